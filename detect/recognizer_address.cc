// Street addresses where the text's form says one stands: after an address
// label at the start of a line or as a record's key ("Address: 27 Marlowe
// Road, Leeds", "\"home_address\": \"Calle Mayor 5, Madrid\"", "住所：東京都
// 新宿区西新宿2-8-1"), on the label's line or on the short lines below it.
// Addresses in running text are left to the model.

#include <algorithm>
#include <string_view>
#include <vector>

#include "detect/recognizer_scanners.h"

namespace Corvane::RecognizerScan {

namespace {

constexpr size_t kMinValue = 5;
constexpr size_t kMaxValue = 160;
constexpr size_t kMaxLines = 4;
constexpr size_t kMaxLineLength = 80;

// Labels of a person's address, lower case. Labels of a company's or an
// office's address are not among them; neither is a city or postcode field
// alone (a city in a record is often not an address at all).
constexpr std::wstring_view kAddressLabels[] = {
    L"address",
    L"home address",
    L"street address",
    L"postal address",
    L"mailing address",
    L"residential address",
    L"current address",
    L"permanent address",
    L"shipping address",
    L"delivery address",
    L"billing address",
    L"patient address",
    L"street",
    L"adresse",
    L"anschrift",
    L"wohnadresse",
    L"wohnanschrift",
    L"privatadresse",
    L"lieferadresse",
    L"rechnungsadresse",
    L"stra\u00dfe",
    L"strasse",
    L"adresse postale",
    L"adresse de livraison",
    L"adresse de facturation",
    L"domicile",
    L"direcci\u00f3n",
    L"direccion",
    L"direcci\u00f3n postal",
    L"direcci\u00f3n de env\u00edo",
    L"domicilio",
    L"indirizzo",
    L"indirizzo di residenza",
    L"residenza",
    L"adres",
    L"woonadres",
    L"postadres",
    L"afleveradres",
    L"straat",
    L"morada",
    L"endere\u00e7o",
    L"endere\u00e7o de entrega",
    L"adres zamieszkania",
    L"adres do korespondencji",
    L"ulica",
    L"ev adresi",
    L"ikamet adresi",
    L"teslimat adresi",
    L"\u4f4f\u6240",              // 住所
    L"\u73fe\u4f4f\u6240",        // 現住所
    L"\u304a\u5c4a\u3051\u5148",  // お届け先
    L"\u9001\u4ed8\u5148",        // 送付先
    L"\u5730\u5740",              // 地址
    L"\u4f4f\u5740",              // 住址
    L"\u5bb6\u5ead\u4f4f\u5740",  // 家庭住址
    L"\u6536\u8d27\u5730\u5740",  // 收货地址
    L"\u901a\u8baf\u5730\u5740",  // 通讯地址
    L"\u8054\u7cfb\u5730\u5740",  // 联系地址
};

bool IsCjk(wchar_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF); }

bool IsLineEnd(wchar_t c) { return c == L'\n' || c == L'\r'; }

// Whether `value` holds three numbers joined by dots: an IP address or a
// version, which no street address writes.
bool HasDottedNumbers(std::wstring_view value) {
  size_t groups = 0;
  for (size_t i = 0; i < value.size();) {
    if (!IsDigit(value[i])) {
      groups = 0;
      ++i;
      continue;
    }
    while (i < value.size() && IsDigit(value[i])) ++i;
    if (++groups == 3) return true;
    if (i + 1 < value.size() && value[i] == L'.' && IsDigit(value[i + 1])) {
      ++i;
    } else {
      groups = 0;
    }
  }
  return false;
}

// Whether `value` reads as a street address: a house number or postcode
// beside a word (three letters or more, or two CJK characters), and nothing
// that makes it a network address, a template or a reference instead.
bool LooksLikeAddress(std::wstring_view value) {
  if (value.size() < kMinValue || value.size() > kMaxValue) return false;
  const wchar_t first = value.front();
  if (first == L'{' || first == L'[' || first == L'<' || first == L'$' || first == L'%') {
    return false;
  }
  if (value.find(L'@') != std::wstring_view::npos ||
      value.find(L"://") != std::wstring_view::npos || ContainsFolded(value, L"example") ||
      ContainsFolded(value, L"localhost") || ContainsFolded(value, L"0x") ||
      value.find(L"::") != std::wstring_view::npos || HasDottedNumbers(value)) {
    return false;
  }
  bool digit = false;
  bool word = false;
  size_t cjk = 0;
  for (size_t i = 0; i < value.size();) {
    const wchar_t c = value[i];
    if (IsCjk(c)) ++cjk;
    if (IsDigit(c)) digit = true;
    if (!IsAsciiAlnum(c) && !IsLatinLetter(c)) {
      ++i;
      continue;
    }
    // One run of letters and digits: a word counts only when it is all
    // letters ("0x7ffe", "v2" and "eth0" are identifiers, not street names).
    size_t end = i;
    bool letters = true;
    while (end < value.size() && (IsAsciiAlnum(value[end]) || IsLatinLetter(value[end]))) {
      letters = letters && !IsDigit(value[end]);
      ++end;
    }
    if (letters && end - i >= 3) word = true;
    i = end;
  }
  return digit && (word || cjk >= 2);
}

// The end of the line that starts at or before `from`, looking at most
// `limit` characters ahead; npos when the line runs on beyond that (so a
// long line is never scanned once per label on it).
size_t LineEndWithin(std::wstring_view text, size_t from, size_t limit) {
  const size_t stop = std::min(text.size(), from + limit + 1);
  for (size_t i = from; i < stop; ++i) {
    if (IsLineEnd(text[i])) return i;
  }
  return stop == text.size() ? stop : std::wstring_view::npos;
}

// Trims blanks and a trailing separator from [start, end).
size_t TrimEnd(std::wstring_view text, size_t start, size_t end) {
  while (end > start &&
         (text[end - 1] == L' ' || text[end - 1] == L'\t' || text[end - 1] == L',' ||
          text[end - 1] == L';' || text[end - 1] == L'\u3000' || text[end - 1] == L'\r')) {
    --end;
  }
  return end;
}

// The value after a label's colon at `at`: to the closing quote, to the line
// end, or over the short lines below an empty label line. Emits it when it
// reads as an address and returns the end, or 0.
size_t AddressValue(std::wstring_view text, size_t at, std::vector<PIIEntity>& out) {
  at = SkipSpaces(text, at);
  if (at < text.size() && (text[at] == L'"' || text[at] == L'\'')) {
    const wchar_t quote = text[at];
    const size_t start = at + 1;
    const size_t stop = std::min(text.size(), start + kMaxValue + 1);
    size_t end = start;
    while (end < stop && text[end] != quote && !IsLineEnd(text[end])) {
      end += text[end] == L'\\' && end + 1 < stop ? 2 : 1;
    }
    if (end >= text.size() || text[end] != quote) return 0;
    if (!LooksLikeAddress(text.substr(start, end - start))) return 0;
    Emit(out, text, start, end, L"private_address");
    return end;
  }
  const size_t lineEnd = LineEndWithin(text, at, kMaxValue);
  if (lineEnd == std::wstring_view::npos) return 0;
  const size_t sameLine = TrimEnd(text, at, lineEnd);
  if (sameLine > at) {
    if (!LooksLikeAddress(text.substr(at, sameLine - at))) return 0;
    Emit(out, text, at, sameLine, L"private_address");
    return sameLine;
  }
  // "Address:" alone, the address on the lines below it, up to a blank line
  // or another label.
  size_t start = 0;
  size_t end = 0;
  size_t pos = lineEnd;
  for (size_t lines = 0; lines < kMaxLines && pos < text.size(); ++lines) {
    if (text[pos] == L'\r') ++pos;
    if (pos >= text.size() || text[pos] != L'\n') break;
    const size_t lineStart = SkipSpaces(text, pos + 1);
    const size_t next = LineEndWithin(text, lineStart, kMaxLineLength);
    if (next == std::wstring_view::npos) break;
    const size_t trimmed = TrimEnd(text, lineStart, next);
    const std::wstring_view line = text.substr(lineStart, trimmed - lineStart);
    if (line.empty() || line.size() > kMaxLineLength ||
        line.find(L':') != std::wstring_view::npos ||
        line.find(L'\uff1a') != std::wstring_view::npos) {
      break;
    }
    if (start == 0) start = lineStart;
    end = trimmed;
    pos = next;
  }
  if (end == 0 || !LooksLikeAddress(text.substr(start, end - start))) return 0;
  Emit(out, text, start, end, L"private_address");
  return end;
}

// An address label at `pos` (at a line start, or opening a quoted key).
size_t LabelledAddress(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  const bool quoted = pos > 0 && (text[pos - 1] == L'"' || text[pos - 1] == L'\'');
  if (!quoted && !AtLineStart(text, pos)) return 0;
  for (std::wstring_view label : kAddressLabels) {
    size_t at = PhraseAt(text, pos, label);
    if (at == 0) continue;
    if (quoted) {
      if (at >= text.size() || text[at] != text[pos - 1]) continue;
      ++at;
    }
    at = SkipSpaces(text, at);
    if (at >= text.size() || (text[at] != L':' && text[at] != L'\uff1a')) continue;
    return AddressValue(text, at + 1, out);
  }
  return 0;
}

// A table column whose header is an address label.
int AddressColumn(std::wstring_view header) {
  return std::any_of(std::begin(kAddressLabels), std::end(kAddressLabels),
                     [header](std::wstring_view label) {
                       return PhraseAt(header, 0, label) == header.size();
                     })
             ? 1
             : 0;
}

}  // namespace

void Addresses(std::wstring_view text, std::vector<PIIEntity>& out) {
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const wchar_t c = text[pos];
    const bool wordStart = (IsLatinLetter(c) && (pos == 0 || !IsLatinLetter(text[pos - 1]))) ||
                           (IsCjk(c) && (pos == 0 || !IsCjk(text[pos - 1])));
    if (!wordStart) continue;
    const size_t end = LabelledAddress(text, pos, out);
    if (end > pos) pos = end - 1;
  }
  ColumnCells(text, AddressColumn, [&](size_t start, size_t end, int) {
    if (LooksLikeAddress(text.substr(start, end - start))) {
      Emit(out, text, start, end, L"private_address");
    }
  });
}

}  // namespace Corvane::RecognizerScan
