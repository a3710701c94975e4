#include "detect/keyword_engine.h"

#include <algorithm>

#include "common/utils.h"

namespace Corvane {

namespace {

// Returns where the keyword first occurs outside every label of the text
// (npos when nowhere). Case-insensitive matching folds A to Z only, as the
// "C" locale's single-character lowering does.
size_t ContainsKeyword(const std::wstring& text, const std::wstring& keyword, bool caseSensitive) {
  return FindOutsideLabels(text, keyword, caseSensitive);
}

}  // namespace

void KeywordEngine::SetKeywords(const std::vector<KeywordEntry>& keywords) {
  active_.clear();
  for (const KeywordEntry& entry : keywords) {
    if (!entry.enabled) continue;
    std::wstring trimmed = Utils::Trim(entry.text);
    if (trimmed.empty()) continue;
    KeywordEntry copy = entry;
    copy.text = std::move(trimmed);
    active_.push_back(std::move(copy));
  }
  // Longer keywords first, so a phrase is labelled before a word inside it.
  std::stable_sort(
      active_.begin(), active_.end(),
      [](const KeywordEntry& a, const KeywordEntry& b) { return a.text.size() > b.text.size(); });
}

std::pair<std::wstring, LabelMap> KeywordEngine::Redact(const std::wstring& text,
                                                        TextToLabelMap& keywordToLabel,
                                                        int32_t& counter,
                                                        LabelMap& labelToKeyword) const {
  LabelMap newLabels;
  if (active_.empty()) return {text, newLabels};
  std::wstring working = text;
  for (const KeywordEntry& entry : active_) {
    // An occurrence inside a label of an earlier stage does not count.
    const size_t first = ContainsKeyword(working, entry.text, entry.case_sensitive);
    if (first == std::wstring::npos) continue;
    std::wstring label = MintLabel(LabelKind::kKeyword, entry.text, keywordToLabel, counter,
                                   labelToKeyword, &newLabels);
    ReplaceOutsideLabels(working, entry.text, label, entry.case_sensitive, first);
  }
  return {std::move(working), std::move(newLabels)};
}

}  // namespace Corvane
