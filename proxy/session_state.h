// The per-profile redaction memory: which texts were withheld under which
// labels, the label counters, and the results of earlier texts. Plain values;
// the proxy engine keeps one per profile and guards it with that profile's
// lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "detect/labels.h"

namespace Corvane {

// The redaction result of one text, replayed when the same text comes again.
struct CachedFragment {
  std::wstring redactedText;
  std::string redactedUtf8;  // the same text as UTF-8, ready for the wire
  LabelMap piiMappings;      // every PII label used in the text
  LabelMap regexMappings;    // every REGEX label used in the text
  LabelMap keywordMappings;  // every KEYWORD label used in the text
};

struct SessionState {
  uint64_t configHash = 0;  // configuration the state was built for; 0 when new
  // Hash of the text before redaction (of its UTF-8 form, which identifies it
  // as well as its wide form) -> its result. Only the hash is kept, so two
  // texts with the same hash count as the same text.
  std::unordered_map<uint64_t, CachedFragment> fragmentCache;
  TextToLabelMap piiTextToLabel;                       // entity text -> PII label
  std::map<std::wstring, std::wstring> piiTextToType;  // entity text -> entity type
  TextToLabelMap regexTextToLabel;                     // matched text -> REGEX label
  TextToLabelMap keywordTextToLabel;                   // keyword -> KEYWORD label
  int32_t piiCounter = 0;                              // next PII label number
  int32_t regexCounter = 0;                            // next REGEX label number
  int32_t keywordCounter = 0;                          // next KEYWORD label number
};

}  // namespace Corvane
