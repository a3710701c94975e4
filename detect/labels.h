// Placeholder labels: the text that stands in for withheld text in requests
// that leave the machine, "<<REDACTED_" + kind + "_" + number + ">>". Labels
// are immutable values; the helpers here are stateless and safe from any
// thread (the maps they extend belong to the caller, who guards them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane {

enum class LabelKind { kPii, kRegex, kKeyword };

// The common start and the end of every label, in wide form (for the
// detectors) and in UTF-8 (for bodies and streams handled as bytes).
inline constexpr std::wstring_view kLabelStem = L"<<REDACTED_";
inline constexpr std::string_view kLabelStemUtf8 = "<<REDACTED_";
inline constexpr std::wstring_view kLabelTerminator = L">>";
inline constexpr std::string_view kLabelTerminatorUtf8 = ">>";
inline constexpr std::wstring_view kPiiLabelPrefix = L"<<REDACTED_PII_";
inline constexpr std::wstring_view kRegexLabelPrefix = L"<<REDACTED_REGEX_";
inline constexpr std::wstring_view kKeywordLabelPrefix = L"<<REDACTED_KEYWORD_";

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

// Where one complete label stands in a text: [begin, end).
struct LabelSpan {
  size_t begin = 0;
  size_t end = 0;
};

// Returns every complete label in `text` (a kind prefix, one or more digits,
// ">>"), in text order. Labels never overlap one another.
std::vector<LabelSpan> FindLabelSpans(std::wstring_view text);

// Returns true when the stretch [begin, begin + length) of a text overlaps one
// of its label `spans` (sorted, as FindLabelSpans returns them). An empty
// stretch overlaps a label only when it lies strictly inside it.
bool OverlapsLabel(const std::vector<LabelSpan>& spans, size_t begin, size_t length);

// Labels are opaque to every stage after the one that inserted them: the two
// functions below never see an occurrence that overlaps a complete label, so
// a label is never cut apart or edited. A case-insensitive search folds the
// ASCII letters only.

// Returns the position of the first occurrence of `from` at or after `start`
// that overlaps no label of `text`, or npos. An empty `from` is never found.
size_t FindOutsideLabels(std::wstring_view text, std::wstring_view from, bool caseSensitive,
                         size_t start = 0);

// Replaces, left to right, every occurrence of `from` at or after `start`
// that overlaps no label of `text` by `to`, resuming after each replaced
// occurrence (so inserted text is never searched). Returns true when
// something was replaced; `text` is unchanged otherwise.
bool ReplaceOutsideLabels(std::wstring& text, std::wstring_view from, std::wstring_view to,
                          bool caseSensitive, size_t start = 0);

}  // namespace Corvane
