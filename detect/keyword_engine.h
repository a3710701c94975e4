// Replaces configured keywords (literal words or phrases) in a text by
// KEYWORD labels. Matching is plain substring matching, exact or ASCII
// case-insensitive per keyword. Not thread-safe: one redaction at a time per
// instance (the pipeline keeps one instance per profile under that profile's
// lock).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "detect/labels.h"
#include "settings/profile.h"

namespace Corvane {

class KeywordEngine {
 public:
  // Replaces the active list: enabled entries with trimmed, non-empty text,
  // longest first. Never fails.
  void SetKeywords(const std::vector<KeywordEntry>& keywords);

  // Returns the text with every active keyword present replaced by its label,
  // and the labels newly made by this call (label -> keyword). Reads and
  // extends `keywordToLabel` and `counter` (the profile's memory) and
  // `labelToKeyword` (the request's map). Only keywords found consume numbers;
  // labels in the text are opaque, so an occurrence inside one is not found.
  std::pair<std::wstring, LabelMap> Redact(const std::wstring& text, TextToLabelMap& keywordToLabel,
                                           int32_t& counter, LabelMap& labelToKeyword) const;

  const std::vector<KeywordEntry>& ActiveKeywords() const { return active_; }

 private:
  std::vector<KeywordEntry> active_;  // enabled, trimmed, non-empty; longest first
};

}  // namespace Corvane
