#include "detect/repeated_findings.h"

#include <algorithm>
#include <map>
#include <string>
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

bool IsUpperStart(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }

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
      if (n.type.empty() || n.namePart || e.confidence > n.confidence) n = {e.type, e.confidence, false};
    }
    if (e.type != L"private_person" || e.text.find(L' ') == std::wstring::npos) continue;
    size_t start = 0;
    while (start < e.text.size()) {
      size_t end = e.text.find(L' ', start);
      if (end == std::wstring::npos) end = e.text.size();
      const std::wstring_view word = std::wstring_view(e.text).substr(start, end - start);
      const bool letters = std::all_of(word.begin(), word.end(), [](wchar_t c) {
        return IsWordChar(c) && !(c >= L'0' && c <= L'9') && c != L'_';
      });
      // Not a title or a word for a relative or role ("Dr", "Nachbarin"),
      // which a name may have kept: those open a longer name's prefix.
      if (word.size() >= kMinNamePart && letters && IsUpperStart(word[0]) &&
          !AllCommonWords(word) && !IsAmbiguousName(word) &&
          CommonWordsPrefix(std::wstring(word) + L" X") == 0) {
        auto [it, added] = needles.try_emplace(std::wstring(word), Needle{e.type, e.confidence, true});
        if (!added && it->second.namePart) it->second.confidence = std::max(it->second.confidence, e.confidence);
      }
      start = end + 1;
    }
  }
  std::vector<PIIEntity> added;
  for (const auto& [value, needle] : needles) {
    const bool wordEdges = IsWordChar(value.front()) || IsWordChar(value.back());
    for (size_t at = text.find(value); at != std::wstring_view::npos; at = text.find(value, at + 1)) {
      const size_t end = at + value.size();
      if (wordEdges && ((at > 0 && IsWordChar(text[at - 1])) ||
                        (end < text.size() && IsWordChar(text[end])))) {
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
  std::vector<PIIEntity> all = std::move(found);
  for (PIIEntity& e : added) {
    const bool covered = std::any_of(all.begin(), all.end(), [&e](const PIIEntity& f) {
      return f.start < e.end && e.start < f.end;
    });
    if (!covered) all.push_back(std::move(e));
  }
  return ResolveOverlaps(std::move(all));
}

}  // namespace Corvane
