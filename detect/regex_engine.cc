#include "detect/regex_engine.h"

#include <algorithm>
#include <exception>
#include <set>

#include "common/utils.h"
#include "detect/regex_prefilter.h"
#include "detect/regex_syntax.h"

namespace Corvane {

namespace {

using Iterator = std::wstring::const_iterator;

bool IsHexDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// Boost gives two ECMAScript escapes a Perl meaning: "\u" is its upper-case
// class and "\v" its vertical-space class. The ECMAScript "\uXXXX" (one UTF-16
// code unit) and "\v" (the vertical tab alone) are written "\x{...}" for it.
std::wstring ToBoostSyntax(const std::wstring& pattern) {
  std::wstring out;
  out.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != L'\\' || i + 1 >= pattern.size()) {
      out.push_back(pattern[i]);
      continue;
    }
    if (pattern[i + 1] == L'u' && i + 5 < pattern.size() && IsHexDigit(pattern[i + 2]) &&
        IsHexDigit(pattern[i + 3]) && IsHexDigit(pattern[i + 4]) && IsHexDigit(pattern[i + 5])) {
      out += L"\\x{";
      out.append(pattern, i + 2, 4);
      out += L"}";
      i += 5;
      continue;
    }
    if (pattern[i + 1] == L'v') {
      out += L"\\x{0B}";
      ++i;
      continue;
    }
    out.push_back(pattern[i]);
    out.push_back(pattern[i + 1]);
    ++i;
  }
  return out;
}

// Walks the matches the way the standard regex iterator does: after an empty
// match, first a non-empty match at the same place, else the search moves on
// by one character. The matcher's work and memory bounds throw.
void CollectMatches(const boost::wregex& regex, const std::wstring& text,
                    std::vector<RegexMatch>& out) {
  const Iterator begin = text.begin();
  const Iterator end = text.end();
  boost::match_results<Iterator> match;
  boost::regex_constants::match_flag_type flags = boost::regex_constants::match_default;
  // The last argument tells the matcher where the text really begins, so "^"
  // and "\\b" judge later starts by the character before them.
  if (!boost::regex_search(begin, end, match, regex, flags, begin)) return;
  while (true) {
    out.push_back({static_cast<size_t>(match[0].first - begin), match[0].str()});
    Iterator start = match[0].second;
    if (match[0].first == match[0].second) {
      if (start == end) return;
      if (boost::regex_search(start, end, match, regex,
                              flags | boost::regex_constants::match_not_null |
                                  boost::regex_constants::match_continuous |
                                  boost::regex_constants::match_prev_avail,
                              begin)) {
        continue;
      }
      ++start;
    }
    flags |= boost::regex_constants::match_prev_avail;
    if (!boost::regex_search(start, end, match, regex, flags, begin)) return;
  }
}

// The same walk for a pattern whose matches are never empty, trying the
// matcher only where the prefilter lets a match start. The leftmost match at
// or after a place is the first of those candidates where the matcher,
// anchored there, succeeds; so the matches are the same as above.
void CollectFilteredMatches(const boost::wregex& regex, const RegexPrefilter& filter,
                            const std::wstring& text, std::vector<RegexMatch>& out) {
  const Iterator begin = text.begin();
  const Iterator end = text.end();
  RegexPrefilter::Scanner scanner(filter, text);
  boost::match_results<Iterator> match;
  size_t pos = 0;
  while (true) {
    pos = scanner.Next(pos);
    if (pos == std::wstring::npos) return;
    boost::regex_constants::match_flag_type flags = boost::regex_constants::match_continuous;
    if (pos > 0) flags |= boost::regex_constants::match_prev_avail;
    if (!boost::regex_search(begin + static_cast<std::ptrdiff_t>(pos), end, match, regex, flags,
                             begin)) {
      ++pos;
      continue;
    }
    out.push_back({pos, match[0].str()});
    const size_t next = static_cast<size_t>(match[0].second - begin);
    // An empty match would contradict the filter's shortest length; moving on
    // keeps the walk finite all the same.
    pos = next > pos ? next : pos + 1;
  }
}

// The first of the sorted, disjoint label spans that ends after `pos`.
std::vector<LabelSpan>::const_iterator FirstLabelEndingAfter(const std::vector<LabelSpan>& labels,
                                                             size_t pos) {
  return std::upper_bound(labels.begin(), labels.end(), pos,
                          [](size_t value, const LabelSpan& span) { return value < span.end; });
}

}  // namespace

struct RegexEngine::Compiled {
  boost::wregex regex;
  std::optional<RegexPrefilter> prefilter;  // where matches can start, when known
};

RegexEngine::RegexEngine() = default;
RegexEngine::~RegexEngine() = default;
RegexEngine::RegexEngine(RegexEngine&&) noexcept = default;
RegexEngine& RegexEngine::operator=(RegexEngine&&) noexcept = default;

void RegexEngine::SetPatterns(const std::vector<RegexEntry>& entries) {
  compiled_.clear();
  patterns_.clear();
  for (const RegexEntry& entry : entries) {
    if (!entry.enabled) continue;
    std::wstring trimmed = Utils::Trim(entry.pattern);
    if (trimmed.empty()) continue;
    std::wstring normalised = Utils::NormalizeRegexBraces(trimmed);
    auto compiled = std::make_unique<Compiled>();
    const std::wstring syntax = ToBoostSyntax(normalised);
    try {
      compiled->regex.assign(syntax, kRegexSyntax);
    } catch (const std::exception&) {
      // A pattern that does not compile is left out; the others still apply.
      continue;
    }
    try {
      compiled->prefilter = RegexPrefilter::Build(syntax);
    } catch (const std::exception&) {
      // Memory exhaustion: the pattern still applies, tried everywhere.
    }
    compiled_.push_back(std::move(compiled));
    patterns_.push_back(std::move(normalised));
  }
}

std::optional<std::string> RegexEngine::CompileError(const std::wstring& pattern) {
  try {
    boost::wregex regex(ToBoostSyntax(pattern), kRegexSyntax);
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

RegexMatches RegexEngine::FindMatches(const std::wstring& text, bool usePrefilter) const {
  RegexMatches result;
  for (size_t i = 0; i < compiled_.size(); ++i) {
    const Compiled& compiled = *compiled_[i];
    try {
      if (usePrefilter && compiled.prefilter) {
        CollectFilteredMatches(compiled.regex, *compiled.prefilter, text, result.matches);
      } else {
        CollectMatches(compiled.regex, text, result.matches);
      }
    } catch (const std::exception&) {
      // The matcher's complexity or memory bound, or memory exhaustion.
      result.ok = false;
      result.matches.clear();
      result.failedPattern = patterns_[i];
      return result;
    }
  }
  return result;
}

RegexRedaction RegexEngine::Redact(const std::wstring& text, TextToLabelMap& matchToLabel,
                                   int32_t& counter, LabelMap& labelToMatch,
                                   const LabelResolver& resolve) const {
  RegexRedaction result;
  if (compiled_.empty()) {
    result.text = text;
    return result;
  }
  RegexMatches found = FindMatches(text);
  if (!found.ok) {
    result.ok = false;
    result.failedPattern = std::move(found.failedPattern);
    return result;
  }
  // Labels of earlier stages are opaque: a match is never allowed to cut one
  // apart, or the answer could not be restored. Matches are judged on the
  // whole text (anchors, lookarounds) and only then placed.
  const std::vector<LabelSpan> labels = FindLabelSpans(text);
  struct Stretch {
    size_t begin = 0;
    size_t end = 0;
    bool touchesLabel = false;
  };
  std::vector<Stretch> stretches;
  std::set<std::wstring> distinct;
  for (RegexMatch& match : found.matches) {
    Stretch stretch{match.position, match.position + match.text.size(), false};
    if (!OverlapsLabel(labels, stretch.begin, match.text.size())) {
      stretches.push_back(stretch);
      distinct.insert(std::move(match.text));
      continue;
    }
    if (match.text.empty()) continue;  // strictly inside a label
    // Widen the match to whole labels; withheld only when something of it
    // lies outside them (a match inside one label changes nothing).
    const size_t matchBegin = stretch.begin;
    const size_t matchEnd = stretch.end;
    size_t outside = matchEnd - matchBegin;
    for (auto label = FirstLabelEndingAfter(labels, matchBegin);
         label != labels.end() && label->begin < matchEnd; ++label) {
      outside -= std::min(label->end, matchEnd) - std::max(label->begin, matchBegin);
      stretch.begin = std::min(stretch.begin, label->begin);
      stretch.end = std::max(stretch.end, label->end);
    }
    if (outside == 0) continue;
    stretch.touchesLabel = true;
    stretches.push_back(stretch);
  }

  // Overlapping stretches form one run; a run that touches a label is
  // withheld whole, in place.
  std::sort(stretches.begin(), stretches.end(),
            [](const Stretch& a, const Stretch& b) { return a.begin < b.begin; });
  std::vector<Stretch> runs;
  for (const Stretch& stretch : stretches) {
    if (!runs.empty() && stretch.begin < runs.back().end) {
      runs.back().end = std::max(runs.back().end, stretch.end);
      runs.back().touchesLabel = runs.back().touchesLabel || stretch.touchesLabel;
    } else {
      runs.push_back(stretch);
    }
  }
  std::wstring working;
  working.reserve(text.size());
  size_t copied = 0;
  for (const Stretch& run : runs) {
    if (!run.touchesLabel) continue;
    std::wstring withheld;
    size_t pos = run.begin;
    for (auto label = FirstLabelEndingAfter(labels, run.begin);
         label != labels.end() && label->begin < run.end; ++label) {
      withheld.append(text, pos, label->begin - pos);
      const std::wstring written = text.substr(label->begin, label->end - label->begin);
      const std::wstring* original = resolve ? resolve(written) : nullptr;
      withheld += original != nullptr ? *original : written;
      pos = label->end;
    }
    withheld.append(text, pos, run.end - pos);
    std::wstring label = MintLabel(LabelKind::kRegex, withheld, matchToLabel, counter, labelToMatch,
                                   &result.newLabels);
    working.append(text, copied, run.begin - copied);
    working += label;
    copied = run.end;
  }
  working.append(text, copied, std::wstring::npos);

  std::vector<std::wstring> ordered(distinct.begin(), distinct.end());
  // Longer matches first, so a match inside a longer one does not break it up.
  std::stable_sort(
      ordered.begin(), ordered.end(),
      [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
  for (const std::wstring& match : ordered) {
    std::wstring label =
        MintLabel(LabelKind::kRegex, match, matchToLabel, counter, labelToMatch, &result.newLabels);
    ReplaceOutsideLabels(working, match, label, /*caseSensitive=*/true);
  }
  result.text = std::move(working);
  return result;
}

}  // namespace Corvane
