#include "detect/redaction_state.h"

#include "common/utils.h"

namespace Corvane {

bool RedactionState::HasMappings() const {
  return !piiMappings.empty() || !regexMappings.empty() || !keywordMappings.empty();
}

std::wstring UnredactText(std::wstring_view text, const RedactionState& state) {
  // Every label starts with the stem, so a text without it has nothing to
  // restore; withheld values can only enter through a replaced label.
  if (text.find(kLabelStem) == std::wstring_view::npos) return std::wstring(text);
  std::wstring out(text);
  for (const LabelMap* map : {&state.piiMappings, &state.regexMappings, &state.keywordMappings}) {
    for (const auto& [label, withheld] : *map) {
      if (out.find(label) == std::wstring::npos) continue;
      out = Utils::ReplaceAll(out, label, withheld);
    }
  }
  return out;
}

}  // namespace Corvane
