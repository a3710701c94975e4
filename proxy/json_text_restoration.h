// Putting withheld text back into JSON. Inside a JSON string a withheld text
// goes back escaped as string content. Some string fields carry a JSON
// document of their own (tool-call arguments and their stream deltas,
// Anthropic "partial_json"); there a withheld text must also be valid inside
// that nested document.
//
// The rule for such fields: a label goes back as what its withheld text
// stood for in the request. A text found in plain request text (a message,
// a decoded JSON value) is escaped as JSON string content for the nested
// document. A text found inside a JSON text the request carried in a string
// (tool-call arguments sent back as history, redacted as one text; the
// state's labelsInJsonText) was withheld in that escaped form and goes back
// as it stood. Either way the client's JSON parser reads the arguments back
// as the values the user sent.
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "detect/redaction_state.h"

namespace Corvane {

// Returns the state with every withheld text written as the inside of a JSON
// string (quotes, backslashes and control characters escaped). A text that
// cannot be written as UTF-8 stays as it is.
RedactionState JsonStringContentState(const RedactionState& state);

// Returns the state whose texts go into a field carrying JSON text, by the
// rule above (as decoded string values: the field's own JSON string escaping
// comes on top when the field is written).
RedactionState JsonTextFieldState(const RedactionState& state);

// True for the member names whose string values carry JSON text.
bool IsJsonTextMember(std::string_view name);

// Returns a JSON document (valid JSON text) with its labels restored: in the
// string values of JSON-text members by JsonTextFieldState, everywhere else
// as JSON string content. The document's bytes outside the restored labels
// stay as they were. A document whose pieces cannot be converted comes back
// as it was.
std::string RestoreJsonDocument(const std::string& body, const RedactionState& state);

}  // namespace Corvane
