// The per-profile redaction memory: which texts were withheld under which
// labels, the label counters, and the results of earlier texts. Plain values;
// the proxy engine keeps one per profile and guards it with that profile's
// lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "detect/labels.h"
#include "proxy/fragment_cache.h"
#include "proxy/withheld_value_index.h"

namespace Corvane {

struct SessionState {
  uint64_t configHash = 0;  // configuration the state was built for; 0 when new
  // The whole text before redaction (UTF-8) -> its result; bounded in bytes.
  FragmentCache fragmentCache;
  // The text-to-label maps only grow; ClearMemory empties them together with
  // the index below, which is kept in step with them.
  TextToLabelMap piiTextToLabel;                       // entity text -> PII label
  std::map<std::wstring, std::wstring> piiTextToType;  // entity text -> entity type
  TextToLabelMap regexTextToLabel;                     // matched text -> REGEX label
  TextToLabelMap keywordTextToLabel;                   // keyword -> KEYWORD label
  // Every text of the three text-to-label maps, searchable in one pass;
  // brought up to date by forward propagation and the cache lookup.
  WithheldValueIndex withheldValues;
  int32_t piiCounter = 0;      // next PII label number
  int32_t regexCounter = 0;    // next REGEX label number
  int32_t keywordCounter = 0;  // next KEYWORD label number

  // Empties the cache, the maps and the index; the counters stay.
  void ClearMemory() {
    fragmentCache.clear();
    piiTextToLabel.clear();
    piiTextToType.clear();
    regexTextToLabel.clear();
    keywordTextToLabel.clear();
    withheldValues.Clear();
  }
};

}  // namespace Corvane
