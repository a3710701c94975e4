#include "detect/labels.h"

#include <algorithm>

namespace Corvane {

namespace {

constexpr std::wstring_view kLabelKinds[] = {L"PII_", L"REGEX_", L"KEYWORD_"};

// Returns the end of the complete label whose stem starts at `pos`, or 0
// when the text there is not a complete label.
size_t LabelEndAt(std::wstring_view text, size_t pos) {
  size_t at = pos + kLabelStem.size();
  const std::wstring_view rest = text.substr(at);
  size_t kindSize = 0;
  for (std::wstring_view kind : kLabelKinds) {
    if (rest.substr(0, kind.size()) == kind) {
      kindSize = kind.size();
      break;
    }
  }
  if (kindSize == 0) return 0;
  at += kindSize;
  const size_t digitsBegin = at;
  while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') ++at;
  if (at == digitsBegin) return 0;
  if (text.substr(at, kLabelTerminator.size()) != kLabelTerminator) return 0;
  return at + kLabelTerminator.size();
}

wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }

// Returns the first occurrence of `from` (not empty) at or after `start`.
size_t Find(std::wstring_view text, std::wstring_view from, bool caseSensitive, size_t start) {
  if (caseSensitive) return text.find(from, start);
  if (start > text.size() || text.size() - start < from.size()) return std::wstring_view::npos;
  const wchar_t first = FoldAscii(from[0]);
  const size_t last = text.size() - from.size();
  for (size_t i = start; i <= last; ++i) {
    if (FoldAscii(text[i]) != first) continue;
    size_t k = 1;
    while (k < from.size() && FoldAscii(text[i + k]) == FoldAscii(from[k])) ++k;
    if (k == from.size()) return i;
  }
  return std::wstring_view::npos;
}

// Returns the first occurrence of `from` at or after `pos` that overlaps none
// of `spans`; `next` indexes the first span that may still overlap and only
// moves forward, so a left-to-right scan costs one pass over the spans.
size_t FindOutside(std::wstring_view text, std::wstring_view from, bool caseSensitive, size_t pos,
                   const std::vector<LabelSpan>& spans, size_t& next) {
  while (true) {
    pos = Find(text, from, caseSensitive, pos);
    if (pos == std::wstring_view::npos) return pos;
    while (next < spans.size() && spans[next].end <= pos) ++next;
    if (next == spans.size() || spans[next].begin >= pos + from.size()) return pos;
    // Every occurrence that starts before this label's end overlaps it too.
    pos = spans[next].end;
  }
}

}  // namespace

std::wstring MakeLabel(LabelKind kind, int32_t number) {
  std::wstring label;
  switch (kind) {
    case LabelKind::kPii:
      label = kPiiLabelPrefix;
      break;
    case LabelKind::kRegex:
      label = kRegexLabelPrefix;
      break;
    case LabelKind::kKeyword:
      label = kKeywordLabelPrefix;
      break;
  }
  label += std::to_wstring(number);
  label += kLabelTerminator;
  return label;
}

std::wstring MintLabel(LabelKind kind, const std::wstring& text, TextToLabelMap& textToLabel,
                       int32_t& counter, LabelMap& requestMap, LabelMap* newLabels) {
  std::wstring label;
  auto found = textToLabel.find(text);
  if (found != textToLabel.end()) {
    label = found->second;
  } else {
    label = MakeLabel(kind, counter);
    ++counter;
    textToLabel.emplace(text, label);
    if (newLabels != nullptr) (*newLabels)[label] = text;
  }
  requestMap[label] = text;
  return label;
}

std::vector<LabelSpan> FindLabelSpans(std::wstring_view text) {
  std::vector<LabelSpan> spans;
  size_t pos = text.find(kLabelStem);
  while (pos != std::wstring_view::npos) {
    const size_t end = LabelEndAt(text, pos);
    if (end != 0) spans.push_back({pos, end});
    // No label can start inside a complete one: it holds no other "<<".
    pos = text.find(kLabelStem, end != 0 ? end : pos + 1);
  }
  return spans;
}

bool OverlapsLabel(const std::vector<LabelSpan>& spans, size_t begin, size_t length) {
  // The first label ending after `begin` is the only candidate: the spans are
  // sorted and disjoint.
  auto it = std::upper_bound(spans.begin(), spans.end(), begin,
                             [](size_t value, const LabelSpan& span) { return value < span.end; });
  if (it == spans.end()) return false;
  return length == 0 ? it->begin < begin : it->begin < begin + length;
}

size_t FindOutsideLabels(std::wstring_view text, std::wstring_view from, bool caseSensitive,
                         size_t start) {
  if (from.empty()) return std::wstring_view::npos;
  const std::vector<LabelSpan> spans = FindLabelSpans(text);
  size_t next = 0;
  return FindOutside(text, from, caseSensitive, start, spans, next);
}

bool ReplaceOutsideLabels(std::wstring& text, std::wstring_view from, std::wstring_view to,
                          bool caseSensitive, size_t start) {
  if (from.empty()) return false;
  const std::vector<LabelSpan> spans = FindLabelSpans(text);
  size_t next = 0;
  size_t pos = FindOutside(text, from, caseSensitive, start, spans, next);
  if (pos == std::wstring::npos) return false;
  std::wstring out;
  out.reserve(text.size() + to.size());
  size_t copied = 0;
  while (pos != std::wstring::npos) {
    out.append(text, copied, pos - copied);
    out.append(to);
    copied = pos + from.size();
    pos = FindOutside(text, from, caseSensitive, copied, spans, next);
  }
  out.append(text, copied, std::wstring::npos);
  text = std::move(out);
  return true;
}

}  // namespace Corvane
