#include "detect/repeated_findings.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "detect/common_words.h"

namespace Corvane {

namespace {

constexpr size_t kMinRepeatedValue = 4;  // shorter values repeat by chance
constexpr size_t kMinNamePart = 3;       // shortest name part used alone

bool IsWordChar(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
         c == L'_' || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

bool IsUpperStart(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

// Whether the occurrence at `pos` opens a sentence or a line.
bool OpensSentence(std::wstring_view text, size_t pos) {
  while (pos > 0 && (text[pos - 1] == L' ' || text[pos - 1] == L'\t' || text[pos - 1] == L'"' ||
                     text[pos - 1] == L'\'' || text[pos - 1] == L'(')) {
    --pos;
  }
  if (pos == 0) return true;
  const wchar_t c = text[pos - 1];
  return c == L'.' || c == L'!' || c == L'?' || c == L'\n' || c == L'\r' || c == L':' ||
         c == L'-' || c == L'*' || c == L'>' || c == 0x3002;
}

struct Needle {
  std::wstring type;
  float confidence = 0.0f;
  bool namePart = false;
};

}  // namespace

std::vector<PIIEntity> WithRepeats(std::wstring_view text, std::vector<PIIEntity> found) {
  if (found.empty()) return found;
  // The text to look for -> what a repeat of it is. A whole value wins over
  // a name part of the same spelling.
  std::map<std::wstring, Needle, std::less<>> needles;
  for (const PIIEntity& e : found) {
    if (e.text.size() >= kMinRepeatedValue) {
      Needle& n = needles[e.text];
      if (n.type.empty() || n.namePart || e.confidence > n.confidence)
        n = {e.type, e.confidence, false};
    }
    if (e.type != L"private_person" || e.text.find(L' ') == std::wstring::npos) continue;
    size_t start = 0;
    while (start < e.text.size()) {
      size_t end = e.text.find(L' ', start);
      if (end == std::wstring::npos) end = e.text.size();
      const std::wstring_view word = std::wstring_view(e.text).substr(start, end - start);
      // A capital and then small letters, as names are written alone
      // ("SASL" or "McKay" stay whole-name only).
      const bool letters =
          word.size() > 1 && std::all_of(word.begin() + 1, word.end(), [](wchar_t c) {
            return IsWordChar(c) && !(c >= L'0' && c <= L'9') && c != L'_' && !IsUpperStart(c);
          });
      // Not a title or a word for a relative or role ("Nachbarin"), which a
      // name may have kept.
      if (word.size() >= kMinNamePart && letters && IsUpperStart(word[0]) &&
          !AllCommonWords(word) && !IsAmbiguousName(word) && !StandsBeforeNames(word)) {
        auto [it, added] =
            needles.try_emplace(std::wstring(word), Needle{e.type, e.confidence, true});
        if (!added && it->second.namePart)
          it->second.confidence = std::max(it->second.confidence, e.confidence);
      }
      start = end + 1;
    }
  }
  // Where each word of the text starts, by the word: a value that opens with
  // a word is only looked for there, so the cost stays linear in the text
  // however many values were found.
  std::unordered_map<std::wstring_view, std::vector<size_t>> wordStarts;
  for (size_t i = 0; i < text.size();) {
    if (!IsWordChar(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    wordStarts[text.substr(i, end - i)].push_back(i);
    i = end;
  }
  std::vector<PIIEntity> added;
  for (const auto& [value, needle] : needles) {
    const bool wordEdges = IsWordChar(value.front()) || IsWordChar(value.back());
    std::vector<size_t> candidates;
    // The value's first word, at `lead` characters into it ("+49 ..." -> "49").
    size_t lead = 0;
    while (lead < value.size() && !IsWordChar(value[lead])) ++lead;
    if (lead < value.size()) {
      size_t firstEnd = lead;
      while (firstEnd < value.size() && IsWordChar(value[firstEnd])) ++firstEnd;
      auto it = wordStarts.find(std::wstring_view(value).substr(lead, firstEnd - lead));
      if (it == wordStarts.end()) continue;
      for (size_t wordAt : it->second) {
        if (wordAt >= lead && text.compare(wordAt - lead, value.size(), value) == 0) {
          candidates.push_back(wordAt - lead);
        }
      }
    } else {
      for (size_t at = text.find(value); at != std::wstring_view::npos;
           at = text.find(value, at + 1)) {
        candidates.push_back(at);
      }
    }
    for (size_t at : candidates) {
      const size_t end = at + value.size();
      if (wordEdges &&
          ((at > 0 && IsWordChar(text[at - 1])) || (end < text.size() && IsWordChar(text[end])))) {
        continue;
      }
      if (needle.namePart && OpensSentence(text, at)) continue;
      added.push_back({needle.type, value, at, end, needle.confidence});
    }
  }
  // Places already found keep their finding; a longer repeat before a
  // shorter one at the same place.
  std::stable_sort(added.begin(), added.end(), [](const PIIEntity& a, const PIIEntity& b) {
    return a.end - a.start > b.end - b.start;
  });
  // Taken places, start -> end; kept disjoint by merging (a found value's
  // own overlaps are resolved below, with the rest).
  std::map<size_t, size_t> taken;
  const auto overlaps = [&taken](size_t start, size_t end) {
    auto next = taken.lower_bound(start);
    if (next != taken.end() && next->first < end) return true;
    return next != taken.begin() && std::prev(next)->second > start;
  };
  const auto take = [&taken, &overlaps](size_t start, size_t end) {
    // Merge with every taken place it touches.
    while (overlaps(start, end)) {
      auto it = taken.lower_bound(start);
      if (it == taken.end() || it->first >= end) it = std::prev(it);
      start = std::min(start, it->first);
      end = std::max(end, it->second);
      taken.erase(it);
    }
    taken[start] = end;
  };
  std::vector<PIIEntity> all = std::move(found);
  for (const PIIEntity& e : all) take(e.start, e.end);
  for (PIIEntity& e : added) {
    if (overlaps(e.start, e.end)) continue;
    take(e.start, e.end);
    all.push_back(std::move(e));
  }
  return ResolveOverlaps(std::move(all));
}

}  // namespace Corvane
