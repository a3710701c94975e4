// The engine's own user-visible texts (English only) and two read-only
// tables: the PII entity types the model knows and the user-interface
// languages. Built once on first use; read-only afterwards and safe from any
// thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Corvane {

// Returns the catalogue text for the key, or the key itself when unknown.
std::wstring LocString(std::wstring_view key);
// Returns LocString(key) with "{i}" replaced by argument i, for i = 0, 1, ...
std::wstring LocFormat(std::wstring_view key, const std::vector<std::wstring_view>& arguments);

struct SupportedLanguage {
  std::wstring code;        // language tag exactly as stored, e.g. "zh-CN"
  std::wstring nativeName;  // the language's name in itself
};

// The detector's entity types, in listing order; all enabled for a new profile.
extern const std::vector<std::wstring> DEFAULT_PII_TYPES;
// The 53 user-interface languages, in listing order.
extern const std::vector<SupportedLanguage> SUPPORTED_LANGUAGES;

}  // namespace Corvane
