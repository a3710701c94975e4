// Cells of tables whose header says what a column holds: comma, semicolon,
// tab and bar separated exports under a header line (Markdown tables too),
// and the rows of an SQL INSERT under its column list. The person, date and
// address scans each pass their own header test and check each cell's form,
// so a column named "name" of products is still left alone.
#include <algorithm>
#include <array>
#include <cwctype>
#include <iterator>
#include <span>

#include "detect/recognizer_scanners.h"

namespace Corvane::RecognizerScan {
namespace {

constexpr size_t kMaxLineLength = 4000;  // longer lines are no table rows
constexpr size_t kMaxHeaderCell = 40;
constexpr size_t kMaxColumns = 64;
constexpr size_t kMaxStatement = 4000;  // longest SQL statement read for assignments
constexpr std::array<wchar_t, 4> kSeparators = {L',', L';', L'\t', L'|'};

struct Span {
  size_t start;
  size_t end;
};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r'; }

// Trims blanks and one pair of surrounding quotes from [start, end).
Span Trimmed(std::wstring_view text, size_t start, size_t end, wchar_t separator) {
  while (start < end && IsBlank(text[start]) && text[start] != separator) ++start;
  while (end > start && IsBlank(text[end - 1]) && text[end - 1] != separator) --end;
  if (end - start >= 2 && (text[start] == L'"' || text[start] == L'\'' || text[start] == L'`') &&
      text[end - 1] == text[start]) {
    ++start;
    --end;
  }
  while (start < end && IsBlank(text[start])) ++start;
  while (end > start && IsBlank(text[end - 1])) --end;
  return {start, end};
}

// The separator that occurs most often outside double quotes on the line, or
// 0 when none does.
wchar_t SeparatorOf(std::wstring_view text, size_t start, size_t end) {
  std::array<size_t, kSeparators.size()> counts{};
  bool quoted = false;
  for (size_t i = start; i < end; ++i) {
    if (text[i] == L'"') quoted = !quoted;
    if (quoted) continue;
    for (size_t k = 0; k < kSeparators.size(); ++k) counts[k] += text[i] == kSeparators[k];
  }
  const auto best = std::max_element(counts.begin(), counts.end());
  return *best == 0 ? 0 : kSeparators[static_cast<size_t>(best - counts.begin())];
}

// Splits a line into cells at `separator` outside double quotes (a doubled
// quote inside them is one quote). Returns false for more than kMaxColumns.
bool SplitLine(std::wstring_view text, size_t start, size_t end, wchar_t separator,
               std::vector<Span>& cells) {
  cells.clear();
  bool quoted = false;
  size_t cellStart = start;
  for (size_t i = start; i <= end; ++i) {
    if (i < end && text[i] == L'"') quoted = !quoted;
    if (i == end || (!quoted && text[i] == separator)) {
      if (cells.size() == kMaxColumns) return false;
      cells.push_back(Trimmed(text, cellStart, i, separator));
      cellStart = i + 1;
    }
  }
  return true;
}

size_t LineEnd(std::wstring_view text, size_t pos) {
  const size_t end = text.find(L'\n', pos);
  return end == std::wstring_view::npos ? text.size() : end;
}

bool BlankLine(std::wstring_view text, size_t start, size_t end) {
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start),
                     text.begin() + static_cast<std::ptrdiff_t>(end), IsBlank);
}

// A ruling of a printed table ("-----+-----", "+----+", "|---|:--|"), which
// database shells put under the header and around the rows.
bool RuleLine(std::wstring_view text, size_t start, size_t end) {
  bool dash = false;
  for (size_t i = start; i < end; ++i) {
    const wchar_t c = text[i];
    dash = dash || c == L'-' || c == L'=';
    if (!(c == L'-' || c == L'=' || c == L'+' || c == L'|' || c == L':' || IsBlank(c)))
      return false;
  }
  return dash;
}

// A header as words: "FName" -> "F Name", "PostCd" -> "Post Cd",
// "Geb.-Dat." -> "Geb Dat", "mbr_no" -> "mbr no".
std::wstring HeaderWords(std::wstring_view header) {
  std::wstring words;
  auto isUpper = [](wchar_t c) { return c >= L'A' && c <= L'Z'; };
  auto isLower = [](wchar_t c) { return c >= L'a' && c <= L'z'; };
  for (size_t i = 0; i < header.size(); ++i) {
    wchar_t c = header[i];
    if (c == L'_' || c == L'-' || c == L'.') c = L' ';
    const bool wordBreak =
        isUpper(c) && i > 0 &&
        (isLower(header[i - 1]) ||
         (isUpper(header[i - 1]) && i + 1 < header.size() && isLower(header[i + 1])));
    if (wordBreak && !words.empty() && words.back() != L' ') words.push_back(L' ');
    if (c == L' ' && (words.empty() || words.back() == L' ')) continue;
    words.push_back(c);
  }
  while (!words.empty() && words.back() == L' ') words.pop_back();
  return words;
}

// A header of a catalogue's or an order line's column: its first word.
bool NamesGoods(std::wstring_view words) {
  static constexpr std::wstring_view kGoods[] = {
      L"sku",           L"price",          L"product",  L"category",     L"stock",
      L"qty",           L"quantity",       L"brand",    L"ean",          L"isbn",
      L"artikel",       L"preis",          L"menge",    L"prix",         L"produit",
      L"quantit\u00e9", L"precio",         L"producto", L"cantidad",     L"prezzo",
      L"prodotto",      L"quantit\u00e0",  L"prijs",    L"aantal",       L"pre\u00e7o",
      L"produto",       L"quantidade",     L"cena",     L"produkt",      L"ilo\u015b\u0107",
      L"fiyat",         L"\u00fcr\u00fcn", L"adet",     L"\u4fa1\u683c", L"\u5358\u4fa1",
      L"\u6570\u91cf",                     // price, unit price, quantity (ja)
      L"\u4ef7\u683c",  L"\u5355\u4ef7"};  // price, unit price (zh)
  std::wstring lower;
  for (wchar_t c : words) {
    if (c == L' ') break;
    lower.push_back(static_cast<wchar_t>(std::towlower(c)));
  }
  return std::find(std::begin(kGoods), std::end(kGoods), lower) != std::end(kGoods);
}

// Tags each header cell; returns whether any column is wanted. A generic
// column (2, "Name") beside a column of one part of the same thing (3,
// "Vorname") holds the other part, so it counts as a specific one (1).
bool TagColumns(std::wstring_view text, const std::vector<Span>& cells, ColumnHeaderTest header,
                std::vector<int>& tags) {
  tags.assign(cells.size(), 0);
  bool any = false;
  bool part = false;
  for (size_t k = 0; k < cells.size(); ++k) {
    const Span c = cells[k];
    if (c.end == c.start || c.end - c.start > kMaxHeaderCell) continue;
    const std::wstring_view cell = text.substr(c.start, c.end - c.start);
    tags[k] = header(cell);
    if (tags[k] == 0) {
      const std::wstring words = HeaderWords(cell);
      if (words != cell && !words.empty()) tags[k] = header(words);
    }
    any = any || tags[k] != 0;
    part = part || tags[k] == kPartColumn;
  }
  if (part) {
    for (int& tag : tags) {
      if (tag == kGenericColumn) tag = kSpecificColumn;
    }
  }
  // Beside a price, a stock count or an article number, "name" names goods.
  if (std::find(tags.begin(), tags.end(), kGenericColumn) != tags.end() &&
      std::any_of(cells.begin(), cells.end(), [&](Span c) {
        return c.end - c.start <= kMaxHeaderCell &&
               NamesGoods(HeaderWords(text.substr(c.start, c.end - c.start)));
      })) {
    for (int& tag : tags) {
      if (tag == kGenericColumn) tag = 0;
    }
    any = std::any_of(tags.begin(), tags.end(), [](int tag) { return tag != 0; });
  }
  return any;
}

// Whether some header cell passes `companion`.
bool AnyColumn(std::wstring_view text, const std::vector<Span>& cells, ColumnHeaderTest companion) {
  std::vector<int> tags;
  return TagColumns(text, cells, companion, tags);
}

// Delimited exports: a header line, then rows with as many cells, up to a
// blank line or a row of another shape.
void DelimitedTables(std::wstring_view text, ColumnHeaderTest header, const ColumnCellSink& sink,
                     ColumnHeaderTest companion) {
  std::vector<Span> cells;
  std::vector<int> tags;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = LineEnd(text, pos);
    const size_t next = end + 1;
    const wchar_t separator = end - pos <= kMaxLineLength ? SeparatorOf(text, pos, end) : 0;
    if (separator == 0 || !SplitLine(text, pos, end, separator, cells) ||
        !TagColumns(text, cells, header, tags) ||
        (companion != nullptr && !AnyColumn(text, cells, companion))) {
      pos = next;
      continue;
    }
    const size_t columns = cells.size();
    pos = next;
    while (pos < text.size()) {
      const size_t rowEnd = LineEnd(text, pos);
      if (RuleLine(text, pos, rowEnd)) {
        pos = rowEnd + 1;
        continue;
      }
      if (rowEnd - pos > kMaxLineLength || BlankLine(text, pos, rowEnd) ||
          !SplitLine(text, pos, rowEnd, separator, cells) || cells.size() < columns) {
        break;  // this line may start the next table: look at it again
      }
      if (cells.size() > columns) {
        // An unquoted separator inside a value ("Flat 2, 8 Novar Drive"):
        // which cell is which is lost for this row alone.
        std::vector<int> rowTags;
        if (TagColumns(text, cells, header, rowTags)) break;  // a new header
        pos = rowEnd + 1;
        continue;
      }
      for (size_t k = 0; k < columns; ++k) {
        if (tags[k] != 0 && cells[k].end > cells[k].start) {
          sink(cells[k].start, cells[k].end, tags[k]);
        }
      }
      pos = rowEnd + 1;
    }
  }
}

// Skips blanks and line breaks.
size_t SkipWhite(std::wstring_view text, size_t pos) {
  while (pos < text.size() && (IsBlank(text[pos]) || text[pos] == L'\n')) ++pos;
  return pos;
}

// One value of an SQL row at `pos`: a quoted string (its inside, '' is a
// quote) or a bare word or number. Returns the position after it, or 0.
size_t SqlValue(std::wstring_view text, size_t pos, Span& value, bool& quoted) {
  quoted = pos < text.size() && text[pos] == L'\'';
  if (quoted) {
    size_t i = pos + 1;
    while (i < text.size()) {
      if (text[i] == L'\'') {
        if (i + 1 < text.size() && text[i + 1] == L'\'') {
          i += 2;
          continue;
        }
        value = {pos + 1, i};
        return i + 1;
      }
      ++i;
    }
    return 0;
  }
  size_t i = pos;
  while (i < text.size() && text[i] != L',' && text[i] != L')' && text[i] != L'\n') ++i;
  value = {pos, i};
  return i;
}

// An INSERT at `pos` (just after "insert into"): the column list, "values"
// and its rows. Returns where the scan goes on.
size_t SqlInsert(std::wstring_view text, size_t pos, ColumnHeaderTest header,
                 const ColumnCellSink& sink) {
  // The table's name, then the column list.
  pos = SkipWhite(text, pos);
  while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != L'(' && text[pos] != L'\n') ++pos;
  pos = SkipWhite(text, pos);
  if (pos >= text.size() || text[pos] != L'(') return pos;
  const size_t close = text.substr(0, std::min(text.size(), pos + kMaxLineLength)).find(L')', pos);
  if (close == std::wstring_view::npos) return pos + 1;
  std::vector<Span> cells;
  std::vector<int> tags;
  if (!SplitLine(text, pos + 1, close, L',', cells)) return close;
  for (Span& c : cells) {
    // Backquoted and bracketed names; a qualified one keeps its last part.
    c = Trimmed(text, c.start, c.end, L',');
    if (c.end > c.start && text[c.start] == L'[' && text[c.end - 1] == L']')
      c = {c.start + 1, c.end - 1};
    const size_t dot = text.substr(c.start, c.end - c.start).rfind(L'.');
    if (dot != std::wstring_view::npos) c.start += dot + 1;
  }
  if (!TagColumns(text, cells, header, tags)) return close;
  pos = SkipWhite(text, close + 1);
  if (PhraseAt(text, pos, L"values") == 0) return pos;
  pos = SkipWhite(text, pos + 6);
  while (pos < text.size() && text[pos] == L'(') {
    size_t column = 0;
    pos = SkipWhite(text, pos + 1);
    while (pos < text.size()) {
      Span value{};
      bool quoted = false;
      const size_t after = SqlValue(text, pos, value, quoted);
      if (after == 0) return text.size();
      if (quoted && column < tags.size() && tags[column] != 0 && value.end > value.start) {
        const Span t = Trimmed(text, value.start, value.end, L',');
        if (t.end > t.start) sink(t.start, t.end, tags[column]);
      }
      ++column;
      pos = SkipWhite(text, after);
      if (pos < text.size() && text[pos] == L',') {
        pos = SkipWhite(text, pos + 1);
        continue;
      }
      break;
    }
    if (pos >= text.size() || text[pos] != L')') return pos;
    pos = SkipWhite(text, pos + 1);
    if (pos >= text.size() || text[pos] != L',') return pos;
    pos = SkipWhite(text, pos + 1);
  }
  return pos;
}

// The assignments and comparisons of an UPDATE, SELECT or DELETE at `pos`
// (just after its keyword), up to its ";": `column = 'value'`, whose column
// says what the value holds as a header would. Returns where the scan goes on.
size_t SqlAssignments(std::wstring_view text, size_t pos, ColumnHeaderTest header,
                      const ColumnCellSink& sink) {
  const size_t end = std::min({text.find(L';', pos), text.size(), pos + kMaxStatement});
  for (size_t i = pos; i < end; ++i) {
    if (text[i] != L'=' || (i + 1 < end && text[i + 1] == L'=')) continue;
    // The column before "=": letters, digits and "_", maybe qualified.
    size_t nameEnd = i;
    while (nameEnd > pos && IsBlank(text[nameEnd - 1])) --nameEnd;
    size_t nameStart = nameEnd;
    while (nameStart > pos && (IsAsciiAlnum(text[nameStart - 1]) || text[nameStart - 1] == L'_'))
      --nameStart;
    if (nameStart == nameEnd || nameEnd - nameStart > kMaxHeaderCell) continue;
    const size_t at = SkipWhite(text, i + 1);
    Span value{};
    bool quoted = false;
    if (at >= end || text[at] != L'\'') continue;
    const size_t after = SqlValue(text, at, value, quoted);
    if (after == 0 || after > end) break;
    const int tag = header(text.substr(nameStart, nameEnd - nameStart));
    if (tag != 0 && value.end > value.start) sink(value.start, value.end, tag);
    i = after - 1;
  }
  return end;
}

void SqlStatements(std::wstring_view text, ColumnHeaderTest header, const ColumnCellSink& sink) {
  static constexpr std::wstring_view kKeywords[] = {L"update", L"select", L"delete"};
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const wchar_t c = LowerAscii(text[pos]);
    if ((c != L'u' && c != L's' && c != L'd') || (pos > 0 && IsAsciiAlnum(text[pos - 1]))) continue;
    for (std::wstring_view keyword : kKeywords) {
      const size_t at = PhraseAt(text, pos, keyword);
      if (at == 0) continue;
      pos = std::max(pos, SqlAssignments(text, at, header, sink));
      break;
    }
  }
}

void SqlInserts(std::wstring_view text, ColumnHeaderTest header, const ColumnCellSink& sink) {
  for (size_t pos = 0; pos < text.size(); ++pos) {
    if (LowerAscii(text[pos]) != L'i' || (pos > 0 && IsAsciiAlnum(text[pos - 1]))) continue;
    const size_t at = PhraseAt(text, pos, L"insert into");
    if (at == 0) continue;
    pos = std::max(pos, SqlInsert(text, at, header, sink));
  }
}

}  // namespace

bool HeaderIsOneOf(std::wstring_view header, std::span<const std::wstring_view> labels) {
  return std::any_of(labels.begin(), labels.end(), [header](std::wstring_view label) {
    return PhraseAt(header, 0, label) == header.size();
  });
}

void ColumnCells(std::wstring_view text, ColumnHeaderTest header, const ColumnCellSink& sink,
                 ColumnHeaderTest companion) {
  DelimitedTables(text, header, sink, companion);
  if (companion != nullptr) return;  // statements name no companion columns here
  SqlInserts(text, header, sink);
  SqlStatements(text, header, sink);
}

}  // namespace Corvane::RecognizerScan
