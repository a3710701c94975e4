#include "detect/labels.h"

#include <algorithm>
#include <cwchar>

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

// Returns the first position at or after `from` where `c` stands, or `end`.
size_t FindUnit(std::wstring_view text, wchar_t c, size_t from, size_t end) {
  if (from >= end) return end;
  const wchar_t* found = std::wmemchr(text.data() + from, c, end - from);
  return found == nullptr ? end : static_cast<size_t>(found - text.data());
}

// Finds the occurrences of one text, left to right, that overlap no label.
// The labels are located only once an occurrence is found: most searches
// find nothing.
class OutsideLabelSearch {
 public:
  OutsideLabelSearch(std::wstring_view text, std::wstring_view from, bool caseSensitive)
      : text_(text), from_(from), caseSensitive_(caseSensitive) {
    const wchar_t first = FoldAscii(from[0]);
    lower_ = first;
    upper_ = (first >= L'a' && first <= L'z') ? first - L'a' + L'A' : first;
  }

  // Returns the first such occurrence at or after `pos`, or npos. Calls must
  // not go backwards.
  size_t Next(size_t pos) {
    while (true) {
      pos = caseSensitive_ ? text_.find(from_, pos) : FindFolded(pos);
      if (pos == std::wstring_view::npos) return pos;
      if (!spansKnown_) {
        spans_ = FindLabelSpans(text_);
        spansKnown_ = true;
      }
      while (next_ < spans_.size() && spans_[next_].end <= pos) ++next_;
      if (next_ == spans_.size() || spans_[next_].begin >= pos + from_.size()) return pos;
      // Every occurrence that starts before this label's end overlaps it too.
      pos = spans_[next_].end;
    }
  }

 private:
  // ASCII case-insensitive search: the two spellings of the first character
  // are looked up with the library's vectorised scan, then the rest compared.
  size_t FindFolded(size_t pos) {
    if (pos > text_.size() || text_.size() - pos < from_.size()) return std::wstring_view::npos;
    const size_t end = text_.size() - from_.size() + 1;  // one past the last start
    while (pos < end) {
      if (nextLower_ < pos || nextLower_ == kUnknown)
        nextLower_ = FindUnit(text_, lower_, pos, end);
      if (upper_ != lower_ && (nextUpper_ < pos || nextUpper_ == kUnknown)) {
        nextUpper_ = FindUnit(text_, upper_, pos, end);
      }
      const size_t candidate = upper_ != lower_ ? std::min(nextLower_, nextUpper_) : nextLower_;
      if (candidate >= end) return std::wstring_view::npos;
      size_t k = 1;
      while (k < from_.size() && FoldAscii(text_[candidate + k]) == FoldAscii(from_[k])) ++k;
      if (k == from_.size()) return candidate;
      pos = candidate + 1;
    }
    return std::wstring_view::npos;
  }

  static constexpr size_t kUnknown = static_cast<size_t>(-1);

  std::wstring_view text_;
  std::wstring_view from_;
  bool caseSensitive_;
  wchar_t lower_;
  wchar_t upper_;
  size_t nextLower_ = kUnknown;  // where the next lower-case first character stands
  size_t nextUpper_ = kUnknown;  // the same for the upper-case one
  bool spansKnown_ = false;
  std::vector<LabelSpan> spans_;
  size_t next_ = 0;  // the first label that may still overlap
};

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
  return OutsideLabelSearch(text, from, caseSensitive).Next(start);
}

bool ReplaceOutsideLabels(std::wstring& text, std::wstring_view from, std::wstring_view to,
                          bool caseSensitive, size_t start) {
  if (from.empty()) return false;
  OutsideLabelSearch search(text, from, caseSensitive);
  size_t pos = search.Next(start);
  if (pos == std::wstring::npos) return false;
  std::wstring out;
  out.reserve(text.size() + to.size());
  size_t copied = 0;
  while (pos != std::wstring::npos) {
    out.append(text, copied, pos - copied);
    out.append(to);
    copied = pos + from.size();
    pos = search.Next(copied);
  }
  out.append(text, copied, std::wstring::npos);
  text = std::move(out);
  return true;
}

}  // namespace Corvane
