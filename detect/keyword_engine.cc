#include "detect/keyword_engine.h"

#include <algorithm>

#include "common/utils.h"

namespace Corvane {

namespace {

// The "C" locale's single-character lowering: ASCII letters only.
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }

bool ContainsKeyword(const std::wstring& text, const std::wstring& keyword, bool caseSensitive) {
  if (caseSensitive) return text.find(keyword) != std::wstring::npos;
  if (keyword.empty()) return true;
  auto equal = [](wchar_t a, wchar_t b) { return FoldAscii(a) == FoldAscii(b); };
  return std::search(text.begin(), text.end(), keyword.begin(), keyword.end(), equal) != text.end();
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
    if (!ContainsKeyword(working, entry.text, entry.case_sensitive)) continue;
    std::wstring label = MintLabel(LabelKind::kKeyword, entry.text, keywordToLabel, counter,
                                   labelToKeyword, &newLabels);
    working = entry.case_sensitive ? Utils::ReplaceAll(working, entry.text, label)
                                   : Utils::ReplaceAllCaseInsensitive(working, entry.text, label);
  }
  return {std::move(working), std::move(newLabels)};
}

}  // namespace Corvane
