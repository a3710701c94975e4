// The record of one proxied exchange that carries the label mappings from the
// request path to the response path, and the unredaction that puts withheld
// text back in place of labels. A plain copyable value, owned by the handler
// of one exchange and used by that exchange's thread only.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "detect/labels.h"

namespace Corvane {

struct RedactionState {
  // The whole bodies, for the event log: filled only while it records (wide
  // copies of a large body cost more than redacting it from the cache).
  std::wstring receivedBody;  // the client's body as received
  std::wstring redactedBody;  // the body as forwarded upstream
  LabelMap piiMappings;       // PII label -> withheld entity text
  LabelMap regexMappings;     // REGEX label -> withheld matched text
  LabelMap keywordMappings;   // KEYWORD label -> keyword as configured
  // Labels that stood inside a JSON text the request carried in a string
  // (tool-call arguments sent back as history): the text they withhold is
  // in that JSON text's escaped form.
  std::set<std::wstring> labelsInJsonText;

  // Returns true when any of the three maps holds a label.
  bool HasMappings() const;
};

// Returns `text` with every label of the three maps replaced by its withheld
// text: the PII map, then the regex map, then the keyword map, each in label
// order. Label-shaped text not in the maps stays as it is.
std::wstring UnredactText(std::wstring_view text, const RedactionState& state);

}  // namespace Corvane
