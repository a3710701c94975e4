// Public figures in tables and in running text: the people and their dates
// that a table of politicians, athletes or artists lists ("Prime Minister |
// Born | Took office"), and the name that a public role introduces ("Prime
// Minister Keir Starmer", "Bundeskanzler Olaf Scholz"), with the dates on
// its line. The guidelines keep public figures and the dates of their lives;
// the detectors would otherwise read such a table as a register of people.

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detect/common_words.h"
#include "detect/recognizer_scanners.h"

namespace Corvane::RecognizerScan {

namespace {

constexpr size_t kMaxTableLines = 400;  // rows of one table judged at most
constexpr size_t kRoleWindow = 40;      // how far before a name its role may stand

// Header words of tables about public figures: offices, terms, medals and
// works, which a register of private people does not head its columns with.
// Lower case; ASCII letters match either case.
constexpr std::wstring_view kPublicHeaderWords[] = {L"took office",
                                                    L"took_office",
                                                    L"in office",
                                                    L"term of office",
                                                    L"amtsantritt",
                                                    L"amtszeit",
                                                    L"olympic",
                                                    L"golds",
                                                    L"medals",
                                                    L"medaillen",
                                                    L"caps",
                                                    L"goals",
                                                    L"albums",
                                                    L"nobel",
                                                    L"prime minister",
                                                    L"president",
                                                    L"chancellor",
                                                    L"bundeskanzler",
                                                    L"kanzler",
                                                    L"premier",
                                                    L"ministre",
                                                    L"presidente",
                                                    L"primeiro-ministro",
                                                    L"cumhurba\u015fkan\u0131",
                                                    L"ba\u015fbakan",
                                                    L"\u9996\u76f8",
                                                    L"\u603b\u7406",
                                                    L"\u7e3d\u7406",
                                                    L"\u4e3b\u5e2d",
                                                    L"\u603b\u7edf",
                                                    L"\u7e3d\u7d71",
                                                    L"\u5927\u7d71\u9818",
                                                    L"\u5728\u4efb",         // 在任
                                                    L"\u5c31\u4efb",         // 就任
                                                    L"\u4efb\u671f",         // 任期
                                                    L"\u5c31\u804c",         // 就职
                                                    L"\u9078\u6319\u533a"};  // 選挙区
// Weaker ones, which private registers also use ("team", "party" of a
// booking): they count beside a row that names a known public figure.
constexpr std::wstring_view kWeakHeaderWords[] = {
    L"party",     L"partei",       L"parti",        L"partido",     L"partito", L"partij",
    L"partia",    L"sport",        L"team",         L"club",        L"genre",   L"instrument",
    L"known for", L"\u9078\u624b", L"\u9009\u624b", L"\u6240\u5c5e"};

// Roles right before a public figure's name in running text. Lower case;
// ASCII letters match either case.
constexpr std::wstring_view kPublicRoles[] = {L"prime minister",
                                              L"president",
                                              L"chancellor",
                                              L"bundeskanzler",
                                              L"bundeskanzlerin",
                                              L"kanzler",
                                              L"kanzlerin",
                                              L"pr\u00e4sident",
                                              L"pr\u00e4sidentin",
                                              L"pr\u00e9sident",
                                              L"pr\u00e9sidente",
                                              L"presidente",
                                              L"premier",
                                              L"premierminister",
                                              L"primo ministro",
                                              L"primeiro-ministro",
                                              L"premier ministre",
                                              L"senator",
                                              L"governor",
                                              L"king",
                                              L"queen",
                                              L"pope",
                                              L"emperor",
                                              L"kaiser",
                                              L"footballer",
                                              L"fu\u00dfballer",
                                              L"striker",
                                              L"goalkeeper",
                                              L"singer",
                                              L"s\u00e4ngerin",
                                              L"s\u00e4nger",
                                              L"chanteuse",
                                              L"chanteur",
                                              L"cantante",
                                              L"cantora",
                                              L"actor",
                                              L"actress",
                                              L"schauspieler",
                                              L"schauspielerin",
                                              L"acteur",
                                              L"actrice",
                                              L"attore",
                                              L"attrice",
                                              L"rapper",
                                              L"composer",
                                              L"komponist",
                                              L"compositeur",
                                              L"physicist",
                                              L"mathematician",
                                              L"novelist",
                                              L"poet",
                                              L"painter",
                                              L"tennis player",
                                              L"golfer",
                                              L"sprinter",
                                              L"astronaut",
                                              L"philosopher",
                                              L"cumhurba\u015fkan\u0131",
                                              L"ba\u015fbakan",
                                              L"futbolcu",
                                              L"\u015fark\u0131c\u0131",
                                              L"pi\u0142karz",
                                              L"piosenkarka",
                                              L"piosenkarz",
                                              L"\u9996\u76f8",
                                              L"\u603b\u7406",
                                              L"\u4e3b\u5e2d",
                                              L"\u603b\u7edf",
                                              L"\u5927\u7d71\u9818",
                                              L"\u6b4c\u624b",
                                              L"\u4ff3\u512a",
                                              L"\u9009\u624b",
                                              L"\u9078\u624b"};

// Words that make a role one of the writer's own circle ("our president").
constexpr std::wstring_view kOwnRole[] = {L"my",      L"our",     L"mein", L"meine", L"unser",
                                          L"unsere",  L"mon",     L"ma",   L"notre", L"mi",
                                          L"nuestro", L"nuestra", L"mio",  L"mia",   L"nostro",
                                          L"mijn",    L"onze",    L"meu",  L"minha", L"nosso"};

// Letters of the Latin scripts and the CJK ones (the process keeps the C
// locale, whose classification knows ASCII only).
bool IsLetter(wchar_t c) { return IsLatinLetter(c) || c >= 0x3040; }

// A capital of the Latin scripts: ASCII, Latin-1 and Latin Extended-A.
bool IsCapital(wchar_t c) {
  return IsUpper(c) || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
         (c >= 0x100 && c <= 0x17F && c % 2 == 0);
}

// Whether `word` (lower case) occurs in `line` as a word of its own.
bool HasWord(std::wstring_view line, std::wstring_view word) {
  for (size_t at = 0; at + word.size() <= line.size(); ++at) {
    if ((at == 0 || !IsLetter(line[at - 1]) || word[0] >= 0x3000) &&
        PhraseAt(line, at, word) != 0) {
      return true;
    }
  }
  return false;
}

// The separator of a table row: the one of "|", tab, ";" and "," that occurs
// twice or more in the line, or 0.
wchar_t RowSeparator(std::wstring_view line) {
  for (wchar_t sep : {L'|', L'\t', L';', L','}) {
    if (std::count(line.begin(), line.end(), sep) >= 2) return sep;
  }
  return 0;
}

// Whether a cell of `row` is a public figure's name.
bool RowNamesAPublicFigure(std::wstring_view row, wchar_t sep) {
  size_t start = 0;
  while (start <= row.size()) {
    size_t end = row.find(sep, start);
    if (end == std::wstring_view::npos) end = row.size();
    std::wstring_view cell = row.substr(start, end - start);
    while (!cell.empty() && (cell.front() == L' ' || cell.front() == L'"')) cell.remove_prefix(1);
    while (!cell.empty() && (cell.back() == L' ' || cell.back() == L'"' || cell.back() == L'\r'))
      cell.remove_suffix(1);
    if (cell.size() >= 4 && IsPublicFigure(cell)) return true;
    start = end + 1;
  }
  return false;
}

// The table around the line [ls, le): its non-blank lines with the same
// separator. Returns its first and last line's bounds.
std::pair<size_t, size_t> TableAround(std::wstring_view text, size_t ls, size_t le, wchar_t sep) {
  size_t first = ls;
  for (size_t n = 0; first > 0 && n < kMaxTableLines; ++n) {
    const auto [s, e] = LineAround(text, first - 1);
    if (RowSeparator(text.substr(s, e - s)) != sep) break;
    first = s;
  }
  size_t last = le;
  for (size_t n = 0; last < text.size() && n < kMaxTableLines; ++n) {
    const auto [s, e] = LineAround(text, last + 1);
    if (s >= text.size() || RowSeparator(text.substr(s, e - s)) != sep) break;
    last = e;
  }
  return {first, last};
}

// Whether the table [first, last) lists public figures: its header names
// their offices, parties, teams or works, or two of its rows name one.
bool ListsPublicFigures(std::wstring_view text, size_t first, size_t last, wchar_t sep) {
  const auto [hs, he] = LineAround(text, first);
  const std::wstring_view header = text.substr(hs, he - hs);
  for (std::wstring_view word : kPublicHeaderWords) {
    if (HasWord(header, word)) return true;
  }
  bool weak = false;
  for (std::wstring_view word : kWeakHeaderWords) weak = weak || HasWord(header, word);
  int rows = 0;
  for (size_t pos = first; pos < last;) {
    const auto [s, e] = LineAround(text, pos);
    if (RowNamesAPublicFigure(text.substr(s, e - s), sep) && ++rows >= (weak ? 1 : 2)) {
      return true;
    }
    pos = e + 1;
  }
  return false;
}

// Whether a public role stands right before [start, end): "Prime Minister
// Keir Starmer", "the striker Thomas Müller", not "our president Anna".
bool AfterPublicRole(std::wstring_view text, size_t start) {
  const size_t from = start > kRoleWindow ? start - kRoleWindow : 0;
  std::wstring_view before = text.substr(from, start - from);
  while (!before.empty() && (before.back() == L' ' || before.back() == L','))
    before.remove_suffix(1);
  for (std::wstring_view role : kPublicRoles) {
    if (before.size() < role.size()) continue;
    const size_t at = before.size() - role.size();
    if (PhraseAt(before, at, role) == 0) continue;
    if (role[0] < 0x3000 && at > 0 && IsLetter(before[at - 1])) continue;
    // The word before the role.
    std::wstring_view head = before.substr(0, at);
    while (!head.empty() && head.back() == L' ') head.remove_suffix(1);
    size_t wordStart = head.size();
    while (wordStart > 0 && IsLetter(head[wordStart - 1])) --wordStart;
    std::wstring word(head.substr(wordStart));
    for (wchar_t& c : word) c = static_cast<wchar_t>(std::towlower(c));
    if (std::find(std::begin(kOwnRole), std::end(kOwnRole), word) != std::end(kOwnRole)) {
      return false;
    }
    return true;
  }
  return false;
}

// Whether a sentence ends at the stop at `pos`: a word's last letter before
// it and a blank and a capital after it ("1958 geboren. Our"), not the
// stop of an ordinal ("14. Juni").
bool SentenceEndsAt(std::wstring_view text, size_t pos) {
  if (!(text[pos] == L'.' || text[pos] == L'!' || text[pos] == L'?') || pos == 0 ||
      pos + 2 >= text.size() || text[pos + 1] != L' ' || !IsCapital(text[pos + 2])) {
    return text[pos] == L'\u3002';
  }
  // A year or a word before the stop; a day's one or two digits are an ordinal.
  size_t digits = 0;
  while (digits < pos && IsDigit(text[pos - 1 - digits])) ++digits;
  return digits >= 3 || IsLetter(text[pos - 1]) || text[pos - 1] == L')';
}

// The sentence around `pos` within its line [ls, le), or one longer than
// `limit` (whose bounds are then only near `pos`).
std::pair<size_t, size_t> SentenceAround(std::wstring_view text, size_t ls, size_t le, size_t pos,
                                         size_t limit) {
  size_t start = pos;
  while (start > ls && pos - start <= limit && !SentenceEndsAt(text, start - 1)) --start;
  size_t end = pos;
  while (end < le && end - start <= limit && !SentenceEndsAt(text, end)) ++end;
  return {start, end};
}

// Whether the line names a public figure: two or three capitalised words
// that are one, or a name right after a public role.
bool LineNamesAPublicFigure(std::wstring_view text, size_t ls, size_t le) {
  const std::wstring_view line = text.substr(ls, le - ls);
  std::vector<std::pair<size_t, size_t>> words;  // capitalised words of the line
  for (size_t i = 0; i < line.size();) {
    if (!IsCapital(line[i]) || (i > 0 && IsLetter(line[i - 1]))) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < line.size() && (IsLetter(line[end]) || line[end] == L'-' || line[end] == L'\''))
      ++end;
    words.emplace_back(i, end);
    if (AfterPublicRole(text, ls + i)) return true;
    i = end;
  }
  for (size_t w = 0; w < words.size(); ++w) {
    for (size_t n = 2; n <= 3 && w + n <= words.size(); ++n) {
      const size_t s = words[w].first;
      const size_t e = words[w + n - 1].second;
      // Only words joined by single blanks.
      bool joined = true;
      for (size_t k = w; k + 1 < w + n; ++k)
        joined = joined && words[k + 1].first == words[k].second + 1;
      if (joined && IsPublicFigure(line.substr(s, e - s))) return true;
    }
  }
  return false;
}

}  // namespace

void DropPublicFigureFindings(std::wstring_view text, std::vector<PIIEntity>& found) {
  // Judge each table and each sentence once: an export holds many findings.
  struct Table {
    size_t first;
    size_t last;
    bool lists;
  };
  std::vector<Table> tables;
  std::map<size_t, bool> lines;
  std::erase_if(found, [&](const PIIEntity& e) {
    if (e.type != L"private_person" && e.type != L"private_date") return false;
    // Plain names, not structured bindings: the lambda below captures one.
    const std::pair<size_t, size_t> line = LineAround(text, e.start);
    const size_t ls = line.first;
    const size_t le = line.second;
    const wchar_t sep = RowSeparator(text.substr(ls, le - ls));
    if (sep != 0) {
      auto table = std::find_if(tables.begin(), tables.end(),
                                [ls](const Table& t) { return t.first <= ls && ls <= t.last; });
      if (table == tables.end()) {
        const auto [first, last] = TableAround(text, ls, le, sep);
        tables.push_back({first, last, ListsPublicFigures(text, first, last, sep)});
        table = std::prev(tables.end());
      }
      if (table->lists) return true;
    }
    if (e.type == L"private_person") return AfterPublicRole(text, e.start);
    // A date in a sentence about a public figure is a date of a public life.
    constexpr size_t kMaxSentence = 600;
    const auto [ss, se] = SentenceAround(text, ls, le, e.start, kMaxSentence);
    if (se - ss > kMaxSentence) return false;
    auto [it, fresh] = lines.try_emplace(ss, false);
    if (fresh) it->second = LineNamesAPublicFigure(text, ss, se);
    return it->second;
  });
}

}  // namespace Corvane::RecognizerScan
