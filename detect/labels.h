// Placeholder labels: the text that stands in for withheld text in requests
// that leave the machine, "<<REDACTED_" + kind + "_" + number + ">>". Labels
// are immutable values; the helpers here are stateless and safe from any
// thread (the maps they extend belong to the caller, who guards them).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Corvane {

enum class LabelKind { kPii, kRegex, kKeyword };

// The common start of every label; the live stream unredactor looks for it.
inline constexpr std::wstring_view kLabelStem = L"<<REDACTED_";
inline constexpr std::wstring_view kPiiLabelPrefix = L"<<REDACTED_PII_";
inline constexpr std::wstring_view kRegexLabelPrefix = L"<<REDACTED_REGEX_";
inline constexpr std::wstring_view kKeywordLabelPrefix = L"<<REDACTED_KEYWORD_";
inline constexpr std::wstring_view kLabelTerminator = L">>";

// Label -> withheld text, ordered by plain wide-character comparison (so
// "<<REDACTED_PII_10>>" sorts before "<<REDACTED_PII_1>>").
using LabelMap = std::map<std::wstring, std::wstring>;
// Withheld text -> label, the per-profile memory that makes labels reusable.
using TextToLabelMap = std::map<std::wstring, std::wstring>;

// Returns the label of the kind with the number (digits only, no sign).
std::wstring MakeLabel(LabelKind kind, int32_t number);

// Returns the label for `text`: the one in `textToLabel` when present,
// otherwise a new one numbered with `counter` (which is then incremented)
// and stored in `textToLabel`. In both cases stores label -> text in
// `requestMap`; a new label is also stored in `newLabels` when given.
std::wstring MintLabel(LabelKind kind, const std::wstring& text, TextToLabelMap& textToLabel,
                       int32_t& counter, LabelMap& requestMap, LabelMap* newLabels = nullptr);

}  // namespace Corvane
