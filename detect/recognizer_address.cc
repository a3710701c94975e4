// Street addresses where the text's form says one stands: after an address
// label at the start of a line or as a record's key ("Address: 27 Marlowe
// Road, Leeds", "\"home_address\": \"Calle Mayor 5, Madrid\"", "住所：東京都
// 新宿区西新宿2-8-1"), on the label's line or on the short lines below it;
// in running text only a street with its number right after the writer says
// they live there ("I live at 27 Marlowe Road", "ich wohne in der
// Hauptstraße 12"). The city and postcode fields of the same record as such
// a street are spans of their own. Other addresses in running text are left
// to the model.

#include <algorithm>
#include <cwctype>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "detect/common_words.h"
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
    L"addr",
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
    L"line1",
    L"address1",
    L"addressline1",
    L"address line1",
    L"address line 1",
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
    L"site address",
    L"site / postal",
    L"service address",
    L"supply address",
    L"installation address",
    L"property address",
    L"property",
    L"job site",
    L"delivery",
    L"installatieadres",
    L"leveradres",
    L"adres odbioru",
    L"adres odbioru kuriera",
    L"adres dostawy",
    L"adresse d'intervention",
    L"adresse du chantier",
    L"direcci\u00f3n de entrega",
    L"indirizzo di consegna",
    L"endere\u00e7o de instala\u00e7\u00e3o",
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

// What people write just before the street they live on ("I live at",
// "ich wohne in der", "j'habite au"); lower case, ASCII letters match either
// case. The address itself must follow in a street's form.
constexpr std::wstring_view kResidencePhrases[] = {
    L"i live at",
    L"i live on",
    L"we live at",
    L"we live on",
    L"lives at",
    L"my address is",
    L"my home address is",
    L"ich wohne in der",
    L"ich wohne in",
    L"ich wohne am",
    L"wir wohnen in der",
    L"wir wohnen in",
    L"wohnt in der",
    L"meine adresse ist",
    L"meine adresse lautet",
    L"j'habite au",
    L"j'habite",
    L"nous habitons au",
    L"mon adresse est",
    L"vivo en la",
    L"vivo en",
    L"vive en la",
    L"vive en",
    L"mi direcci\u00f3n es",
    L"abito in",
    L"abita in",
    L"il mio indirizzo \u00e8",
    L"ik woon op",
    L"ik woon aan",
    L"ik woon in de",
    L"woont op",
    L"woont aan",
    L"mijn adres is",
    L"moro na",
    L"moro no",
    L"moro em",
    L"mora na",
    L"meu endere\u00e7o \u00e9",
    L"mieszkam na",
    L"mieszkam przy",
    L"mieszka przy",
    L"m\u00f3j adres to",
    L"adresim",
    L"currently residing at",
    L"residing at",
    L"resides at",
    L"i'm currently at",
    L"i am currently at",
    L"die wohnung ist in der",
    L"wohnt jetzt in der",
    L"wohnt jetzt in",
    L"wohnhaft in der",
    L"wohnhaft in",
    L"wohnhaft",
    L"vit au",
    L"vit seule au",
    L"vit seul au",
    L"habite au",
    L"vive sola en",
    L"vive solo en",
    L"woont in de",
    L"mieszka na",
    L"mora no",
    L"mora em",
};

constexpr std::wstring_view kResidenceInitials = L"iwlmjnvacrdh";

// What makes words a street's name: a street type as a word of its own, or
// as the end of one ("Hauptstraße", "Keizersgracht"). Lower case; ASCII
// letters match either case.
constexpr std::wstring_view kStreetWords[] = {
    L"road",       L"rd",      L"street", L"st",        L"avenue",   L"ave",          L"lane",
    L"drive",      L"close",   L"way",    L"court",     L"crescent", L"terrace",      L"gardens",
    L"grove",      L"square",  L"mews",   L"boulevard", L"rue",      L"place",        L"chemin",
    L"all\u00e9e", L"impasse", L"quai",   L"via",       L"viale",    L"piazza",       L"corso",
    L"calle",      L"avenida", L"plaza",  L"paseo",     L"rua",      L"travessa",     L"ul",
    L"al",         L"os",      L"sokak",  L"cadde",     L"caddesi",  L"bulvar\u0131", L"vale",
    L"walk",       L"row",     L"hill",   L"park",      L"parade",   L"rise",         L"view",
    L"green",      L"blvd",    L"dr",     L"ln",        L"pl",       L"ct",
};
constexpr std::wstring_view kStreetSuffixes[] = {
    L"stra\u00dfe",
    L"strasse",
    L"str",
    L"weg",
    L"platz",
    L"gasse",
    L"allee",
    L"ring",
    L"damm",
    L"ufer",
    L"laan",
    L"straat",
    L"gracht",
    L"plein",
    L"kade",
    L"singel",
    L"soka\u011f\u0131",
};

// Whether one of the words in [start, end) marks a street.
bool HasStreetMark(std::wstring_view text, size_t start, size_t end) {
  for (size_t i = start; i < end;) {
    while (i < end && !IsLatinLetter(text[i])) ++i;
    size_t e = i;
    while (e < end && IsLatinLetter(text[e])) ++e;
    const std::wstring_view word = text.substr(i, e - i);
    for (std::wstring_view w : kStreetWords) {
      if (word.size() == w.size() && StartsWithAt(word, 0, w, true)) return true;
    }
    for (std::wstring_view suffix : kStreetSuffixes) {
      if (word.size() > suffix.size() &&
          StartsWithAt(word, word.size() - suffix.size(), suffix, true)) {
        return true;
      }
    }
    i = e;
  }
  return false;
}

// Street types written in lower case at the start of a street's name.
constexpr std::wstring_view kStreetTypes[] = {
    L"rue", L"avenue",   L"boulevard", L"place", L"chemin", L"all\u00e9e", L"impasse", L"quai",
    L"via", L"viale",    L"piazza",    L"corso", L"calle",  L"avenida",    L"plaza",   L"paseo",
    L"rua", L"travessa", L"ul.",       L"al.",   L"os.",    L"de",         L"la",      L"du",
    L"des", L"del",      L"della",     L"di",    L"do",     L"da",         L"dos",     L"das",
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

// A form's column gap (a tab or three blanks) at `pos`, and right before it.
bool ColumnGapAt(std::wstring_view text, size_t pos) {
  return pos < text.size() &&
         (text[pos] == L'\t' || (pos + 2 < text.size() && text[pos] == L' ' &&
                                 text[pos + 1] == L' ' && text[pos + 2] == L' '));
}
bool AfterColumnGap(std::wstring_view text, size_t pos) {
  return pos > 0 && (text[pos - 1] == L'\t' || (pos >= 3 && ColumnGapAt(text, pos - 3)));
}

// The value of the "name" or "title" key of the JSON object around `pos`,
// or empty.
std::wstring_view RecordName(std::wstring_view text, size_t pos) {
  constexpr size_t kReach = 400;
  size_t open = std::wstring_view::npos;
  int depth = 0;
  for (size_t i = pos; i > 0 && pos - i < kReach; --i) {
    const wchar_t c = text[i - 1];
    if (c == L'}' || c == L']') {
      ++depth;
    } else if (c == L'{' || c == L'[') {
      if (depth == 0) {
        if (c == L'{') open = i - 1;
        break;
      }
      --depth;
    }
  }
  if (open == std::wstring_view::npos) return {};
  depth = 0;
  for (size_t i = open + 1; i < text.size() && i - open < 2 * kReach; ++i) {
    const wchar_t c = text[i];
    if (c == L'{' || c == L'[') {
      ++depth;
    } else if (c == L'}' || c == L']') {
      if (depth-- == 0) break;
    } else if (c == L'"' && depth == 0) {
      for (std::wstring_view key : {std::wstring_view(L"name\""), std::wstring_view(L"title\"")}) {
        if (text.substr(i + 1, key.size()) != key) continue;
        size_t at = SkipSpaces(text, i + 1 + key.size());
        if (at >= text.size() || text[at] != L':') continue;
        at = SkipSpaces(text, at + 1);
        if (at >= text.size() || text[at] != L'"') continue;
        const size_t close = text.find(L'"', at + 1);
        if (close == std::wstring_view::npos || close - at > kMaxValue) continue;
        return text.substr(at + 1, close - at - 1);
      }
    }
  }
  return {};
}

// Whether a record's name is a place's or a business's ("Elizabeth Tower
// (Big Ben)", "Caf\u00e9 Minato Yokohama", "\u30ab\u30d5\u30a7\u30fb\u30df\u30ca\u30c8
// \u6a2a\u6d5c\u5e97"): its address is no one's. Only plain evidence counts; a person's record may
// be named "Home".
bool PlaceOrBusinessName(std::wstring_view name) {
  if (name.empty()) return false;
  if (name.find_first_of(L"(&0123456789\u30fb") != std::wstring_view::npos) return true;
  if (IsOrganization(name) || IsPlace(name) || IsPublicFigure(name)) return true;
  // No surname among them ("Hall", "Park", "Church" are people too).
  static constexpr std::wstring_view kVenueEnds[] = {
      L" hotel",      L" caf\u00e9", L" cafe",        L" restaurant",  L" museum",     L" station",
      L" stadium",    L" pub",       L" shop",        L" store",       L" theatre",    L" theater",
      L" library",    L" cathedral", L" zoo",         L" airport",     L" hospital",   L" school",
      L" university", L" centre",    L" center",      L" bakery",      L"\u5e97",      L"\u9928",
      L"\u99c5",      L"\u5bfa",     L"\u516c\u5712", L"\u75c5\u9662", L"\u5927\u5b66"};
  std::wstring lower;
  for (wchar_t c : name) lower.push_back(LowerAscii(c));
  for (std::wstring_view end : kVenueEnds) {
    if (std::wstring_view(lower).ends_with(end)) return true;
  }
  return false;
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
    if (InRecordOfAPlace(text, start)) return 0;
    Emit(out, text, start, end, L"private_address");
    return end;
  }
  const size_t lineEnd = LineEndWithin(text, at, kMaxValue);
  if (lineEnd == std::wstring_view::npos) return 0;
  // A form's next field may stand on the same line after a gap ("LS6 4NP
  // Time at address: 2 yrs", "Via Saragozza 44      CAP: 40123").
  size_t fieldEnd = at;
  while (fieldEnd < lineEnd && !ColumnGapAt(text, fieldEnd)) ++fieldEnd;
  const size_t sameLine = TrimEnd(text, at, fieldEnd);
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

// A word of a street's name at `pos`: capitalised, or a street type or
// particle in lower case. Returns its end, or 0.
size_t StreetWordAt(std::wstring_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  for (std::wstring_view type : kStreetTypes) {
    if (text.substr(pos, type.size()) == type && pos + type.size() < text.size() &&
        text[pos + type.size()] == L' ') {
      return pos + type.size();
    }
  }
  const wchar_t c = text[pos];
  if (!(IsUpper(c) || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x100 && c <= 0x17F && c % 2 == 0))) {
    return 0;
  }
  size_t end = pos + 1;
  while (end < text.size() && (IsLatinLetter(text[end]) || text[end] == L'-' || text[end] == L'.'))
    ++end;
  return end - pos >= 2 ? end : 0;
}

// A house number at `pos`: one to four digits and perhaps a letter ("27",
// "12a", "5-7"). Returns its end, or 0.
size_t HouseNumberAt(std::wstring_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && IsDigit(text[end]) && end - pos < 5) ++end;
  if (end == pos || end - pos > 4) return 0;
  if (end + 1 < text.size() && text[end] == L'-' && IsDigit(text[end + 1])) {
    end += 2;
    while (end < text.size() && IsDigit(text[end])) ++end;
  }
  if (end < text.size() && IsAsciiAlpha(text[end]) &&
      (end + 1 >= text.size() || !IsLatinLetter(text[end + 1]))) {
    ++end;
  }
  if (end < text.size() && (IsLatinLetter(text[end]) || IsDigit(text[end]))) return 0;
  return end;
}

// Up to four street words from `pos`, each followed by a blank; returns the
// end of the last, or 0.
size_t StreetNameAt(std::wstring_view text, size_t pos, bool needsNumberAfter) {
  size_t end = 0;
  for (size_t words = 0; words < 4; ++words) {
    const size_t e = StreetWordAt(text, pos);
    if (e == 0) break;
    end = e;
    if (e >= text.size() || text[e] != L' ') break;
    pos = e + 1;
    if (needsNumberAfter && HouseNumberAt(text, pos) != 0) break;
  }
  return end;
}

// A street with its number at `pos` ("27 Marlowe Road", "Hauptstra\u00dfe
// 12", "12 rue de la Paix", "ul. D\u0142uga 5"), then the postcode and town
// in comma-separated parts. Returns the end, or 0.
size_t StreetAddressAt(std::wstring_view text, size_t pos) {
  size_t end = 0;
  if (const size_t number = HouseNumberAt(text, pos); number != 0) {
    if (number < text.size() && text[number] == L' ') end = StreetNameAt(text, number + 1, false);
  } else if (const size_t name = StreetNameAt(text, pos, true); name != 0) {
    if (name < text.size() && text[name] == L' ') end = HouseNumberAt(text, name + 1);
  }
  if (end == 0 || !HasStreetMark(text, pos, end)) return 0;
  // ", LS6 2QA Leeds", ", 10115 Berlin": short parts of capitalised words
  // and numbers, up to the end of the clause.
  for (size_t parts = 0; parts < 3; ++parts) {
    if (end + 2 >= text.size() || text[end] != L',' || text[end + 1] != L' ') break;
    size_t at = end + 2;
    size_t partEnd = at;
    size_t words = 0;
    while (partEnd < text.size() && words < 4) {
      const wchar_t c = text[partEnd];
      size_t e = 0;
      if (IsDigit(c) || IsUpper(c)) {
        // A postcode ("LS6", "2QA", "10115") or a town in capitals.
        e = partEnd;
        while (e < text.size() && IsAsciiAlnum(text[e])) ++e;
      }
      if (e == 0 || (e < text.size() && IsLatinLetter(text[e]))) e = StreetWordAt(text, partEnd);
      if (e == 0) break;
      partEnd = e;
      ++words;
      if (partEnd >= text.size() || text[partEnd] != L' ') break;
      if (partEnd + 1 < text.size() && !IsDigit(text[partEnd + 1]) &&
          StreetWordAt(text, partEnd + 1) == 0) {
        break;
      }
      ++partEnd;
    }
    if (words == 0) break;
    end = partEnd;
    while (end > at && text[end - 1] == L' ') --end;
  }
  // The full stop of the sentence is not the address's.
  if (text[end - 1] == L'.') --end;
  return end;
}

// A phrase of residence at `pos` and the street address right after it;
// emits the address and returns its end, or 0.
size_t ResidenceAddress(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  for (std::wstring_view phrase : kResidencePhrases) {
    size_t at = PhraseAt(text, pos, phrase);
    if (at == 0) continue;
    if (at < text.size() && (text[at] == L':' || text[at] == L',')) ++at;
    if (at >= text.size() || text[at] != L' ') continue;
    at = SkipSpaces(text, at);
    const size_t end = StreetAddressAt(text, at);
    if (end == 0 || !LooksLikeAddress(text.substr(at, end - at))) continue;
    Emit(out, text, at, end, L"private_address");
    return end;
  }
  return 0;
}

// One of `labels` at `pos`, at a line start, after a form's column gap or
// opening a quoted key, and its colon (or, with `equals`, "="). Returns the
// position after the colon, or 0.
template <size_t N>
size_t FieldLabelEnd(std::wstring_view text, size_t pos, const std::wstring_view (&labels)[N],
                     bool equals) {
  const bool quoted = pos > 0 && (text[pos - 1] == L'"' || text[pos - 1] == L'\'');
  if (!quoted && !AtLineStart(text, pos) && !AfterColumnGap(text, pos)) return 0;
  for (std::wstring_view label : labels) {
    size_t at = PhraseAt(text, pos, label);
    if (at == 0) continue;
    if (quoted) {
      if (at >= text.size() || text[at] != text[pos - 1]) continue;
      ++at;
    }
    at = SkipSpaces(text, at);
    if (at < text.size() &&
        (text[at] == L':' || text[at] == L'\uff1a' || (equals && text[at] == L'='))) {
      return at + 1;
    }
  }
  return 0;
}

// An address label at `pos` (at a line start, or opening a quoted key).
size_t LabelledAddress(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  const size_t at = FieldLabelEnd(text, pos, kAddressLabels, false);
  return at == 0 ? 0 : AddressValue(text, at, out);
}

// The other fields of the same record as a person's street: its city and
// postcode, each a span of its own. Lower case; ASCII letters match either
// case.
constexpr std::wstring_view kCompanionLabels[] = {
    L"city",
    L"town",
    L"zip",
    L"zip code",
    L"zipcode",
    L"postcode",
    L"post code",
    L"postal code",
    L"postalcode",
    L"plz",
    L"postleitzahl",
    L"ort",
    L"wohnort",
    L"stadt",
    L"ville",
    L"code postal",
    L"ciudad",
    L"localidad",
    L"c\u00f3digo postal",
    L"codigo postal",
    L"citt\u00e0",
    L"cap",
    L"comune",
    L"plaats",
    L"woonplaats",
    L"cidade",
    L"localidade",
    L"miasto",
    L"miejscowo\u015b\u0107",
    L"kod pocztowy",
    L"\u015fehir",
    L"il",
    L"il\u00e7e",
    L"posta kodu",
    L"\u90f5\u4fbf\u756a\u53f7",  // 郵便番号
    L"\u90ae\u7f16",              // 邮编
    L"\u57ce\u5e02",              // 城市
};
constexpr size_t kRecordReach = 250;  // how far around the street its record's fields stand
constexpr size_t kMaxCompanion = 40;  // longest city or postcode value

// A companion field's value at `pos` (a label at a line start or opening a
// quoted key); emits it and returns its end, or 0.
size_t CompanionField(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  size_t at = FieldLabelEnd(text, pos, kCompanionLabels, true);
  if (at == 0) return 0;
  at = SkipSpaces(text, at);
  wchar_t quote = 0;
  if (at < text.size() && (text[at] == L'"' || text[at] == L'\'')) quote = text[at++];
  size_t end = at;
  while (end < text.size() && end - at <= kMaxCompanion && !IsLineEnd(text[end]) &&
         (quote != 0 ? text[end] != quote
                     : text[end] != L',' && text[end] != L';' && !ColumnGapAt(text, end))) {
    ++end;
  }
  if (end - at > kMaxCompanion || (quote != 0 && (end >= text.size() || text[end] != quote)))
    return 0;
  end = TrimEnd(text, at, end);
  const std::wstring_view value = text.substr(at, end - at);
  if (value.empty() || value == L"null" || value == L"None" || IsPlaceholderValue(value) ||
      !std::any_of(value.begin(), value.end(),
                   [](wchar_t c) { return IsLatinLetter(c) || IsDigit(c) || IsCjk(c); })) {
    return 0;
  }
  Emit(out, text, at, end, L"private_address");
  return end;
}

// The city and postcode fields around a street at [start, end).
void CompanionFields(std::wstring_view text, size_t start, size_t end,
                     std::vector<PIIEntity>& out) {
  const size_t from = start > kRecordReach ? start - kRecordReach : 0;
  const size_t to = std::min(text.size(), end + kRecordReach);
  for (size_t pos = from; pos < to; ++pos) {
    if (pos >= start && pos < end) continue;
    const wchar_t c = text[pos];
    const bool wordStart = (IsLatinLetter(c) && (pos == 0 || !IsLatinLetter(text[pos - 1]))) ||
                           (IsCjk(c) && (pos == 0 || !IsCjk(text[pos - 1])));
    if (!wordStart) continue;
    const size_t fieldEnd = CompanionField(text, pos, out);
    if (fieldEnd > pos) pos = fieldEnd - 1;
  }
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Titles and forms of address that may open the name line of a postal
// block; lower case, compared without a final full stop.
constexpr std::wstring_view kBlockTitles[] = {
    L"mr",       L"mrs",        L"ms",   L"miss", L"mx",     L"dr",        L"prof",
    L"herr",     L"frau",       L"m",    L"mme",  L"mlle",   L"sr",        L"sra",
    L"srta",     L"d",          L"dna",  L"sig",  L"sig.ra", L"signor",    L"signora",
    L"spett.le", L"gent.ma",    L"pan",  L"pani", L"dhr",    L"mevr",      L"bay",
    L"bayan",    L"say\u0131n", L"exma", L"exmo", L"dra",    L"dr.\u00aa", L"d.\u00aa",
};

// Whether [start, end) is a line that holds a person's name alone, perhaps
// after titles ("Mrs Gillian Osei", "Spett.le Sig.ra Graziella Montanari"):
// two to four capitalised words, no company or ordinary words.
bool NameLine(std::wstring_view text, size_t start, size_t end) {
  while (start < end && IsBlank(text[start])) ++start;
  while (end > start && (IsBlank(text[end - 1]) || text[end - 1] == L',')) --end;
  size_t words = 0;
  size_t nameStart = end;
  for (size_t at = start; at < end;) {
    size_t wordEnd = at;
    while (wordEnd < end && text[wordEnd] != L' ') ++wordEnd;
    std::wstring lower;
    for (size_t i = at; i < wordEnd; ++i) lower.push_back(LowerAscii(text[i]));
    if (!lower.empty() && lower.back() == L'.') lower.pop_back();
    const bool title = words == 0 && std::find(std::begin(kBlockTitles), std::end(kBlockTitles),
                                               lower) != std::end(kBlockTitles);
    static constexpr std::wstring_view kParticles[] = {L"da", L"de",  L"del", L"dos", L"das",
                                                       L"di", L"van", L"von", L"der", L"den",
                                                       L"y",  L"la",  L"le",  L"e"};
    const bool particle = words > 0 && std::find(std::begin(kParticles), std::end(kParticles),
                                                 lower) != std::end(kParticles);
    if (!title && !particle) {
      if (!IsUpper(text[at]) && !(text[at] >= 0xC0 && text[at] <= 0xDE)) return false;
      for (size_t i = at; i < wordEnd; ++i) {
        if (!IsLatinLetter(text[i]) && text[i] != L'-' && text[i] != L'\'') return false;
      }
      if (nameStart == end) nameStart = at;
      ++words;
    }
    at = wordEnd;
    while (at < end && text[at] == L' ') ++at;
  }
  constexpr size_t kMaxNameWords = 5;  // "Maria da Graça Pinto Carvalhal"
  if (words < 2 || words > kMaxNameWords) return false;
  const std::wstring_view name = text.substr(nameStart, end - nameStart);
  return !IsOrganization(name) && !IsPlace(name) && !AllCommonWords(name) && !IsPublicFigure(name);
}

// Whether the line [a, b) holds a street, perhaps after a flat or building
// part ("Appartement 12, 38 avenue Jean-Jaurès, 69007 Lyon").
bool StreetLine(std::wstring_view text, size_t a, size_t b) {
  if (!LooksLikeAddress(text.substr(a, b - a))) return false;
  if (StreetAddressAt(text.substr(0, b), a) != 0) return true;
  for (size_t comma = text.find(L", ", a); comma < b; comma = text.find(L", ", comma + 1)) {
    if (StreetAddressAt(text.substr(0, b), comma + 2) != 0) return true;
  }
  return false;
}

// Whether the line [a, b) goes on with an address: a town, a postcode or
// both ("Bristol", "BS6 6HS", "31400 Toulouse", "61-821 Poznań"), no field
// label, address or number of another kind.
bool PlaceLine(std::wstring_view text, size_t a, size_t b) {
  constexpr size_t kMaxPlaceLine = 50;
  constexpr size_t kMaxPlaceWords = 4;
  if (b <= a || b - a > kMaxPlaceLine) return false;
  const std::wstring_view line = text.substr(a, b - a);
  if (line.find_first_of(L":@/=|\uff1a") != std::wstring_view::npos) return false;
  size_t words = 0;
  size_t digits = 0;
  for (size_t i = 0; i < line.size();) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L',')) ++i;
    if (i >= line.size()) break;
    const size_t start = i;
    while (i < line.size() && line[i] != L' ' && line[i] != L',') ++i;
    const std::wstring_view word = line.substr(start, i - start);
    ++words;
    const wchar_t first = word.front();
    const size_t wordDigits = static_cast<size_t>(std::count_if(word.begin(), word.end(), IsDigit));
    digits += wordDigits;
    // A long word of letters and digits is an id ("C.F. FRRSFO88T63A944P"):
    // postcodes split theirs in short words.
    constexpr size_t kMaxPostcodeWord = 7;
    if (word.size() > kMaxPostcodeWord && wordDigits > 0 && wordDigits < word.size()) return false;
    if (IsDigit(first)) continue;
    // A word of a town's name or a postcode is capitalised ("Co." and
    // "CDMX" too); a lower-case one is the sentence's.
    if (!(IsLatinLetter(first) && LowerAscii(first) != first) && first != L'(') return false;
  }
  constexpr size_t kMaxPostcodeDigits = 8;  // more is a phone or an account
  return words >= 1 && words <= kMaxPlaceWords && digits <= kMaxPostcodeDigits;
}

// A postal block: a line with a person's name alone, then the street (after
// a building's line perhaps) and the lines of its town and postcode. The
// address is one span across its lines. Under a company's name it is kept.
void PostalBlocks(std::wstring_view text, std::vector<PIIEntity>& out) {
  constexpr size_t kMaxBlockLine = 100;
  constexpr size_t kMaxPlaceLines = 3;
  struct Line {
    size_t a;
    size_t b;
  };
  std::vector<Line> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring_view::npos) end = text.size();
    size_t a = start;
    size_t b = end;
    while (a < b && IsBlank(text[a])) ++a;
    while (b > a && (IsBlank(text[b - 1]) || text[b - 1] == L'\r')) --b;
    lines.push_back({a, b});
    if (end == text.size()) break;
    start = end + 1;
  }
  const auto usable = [&](size_t i) {
    return i < lines.size() && lines[i].b > lines[i].a && lines[i].b - lines[i].a <= kMaxBlockLine;
  };
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!usable(i) || !usable(i + 1) || !NameLine(text, lines[i].a, lines[i].b)) continue;
    size_t street = i + 1;
    if (!StreetLine(text, lines[street].a, lines[street].b)) {
      // A building's or flat's line before the street ("Résidence Les
      // Acacias, bât. B").
      constexpr size_t kMaxBuildingLine = 60;
      const std::wstring_view building =
          text.substr(lines[i + 1].a, lines[i + 1].b - lines[i + 1].a);
      if (!usable(i + 2) || !StreetLine(text, lines[i + 2].a, lines[i + 2].b) ||
          building.size() > kMaxBuildingLine || NameLine(text, lines[i + 1].a, lines[i + 1].b) ||
          building.find_first_of(L":@/=|\uff1a") != std::wstring_view::npos ||
          !(IsUpper(building.front()) || IsDigit(building.front()) ||
            (building.front() >= 0xC0 && building.front() <= 0xDE))) {
        continue;
      }
      street = i + 2;
    }
    size_t last = street;
    while (last - street < kMaxPlaceLines && usable(last + 1) &&
           PlaceLine(text, lines[last + 1].a, lines[last + 1].b) &&
           !NameLine(text, lines[last + 1].a, lines[last + 1].b)) {
      ++last;
    }
    Emit(out, text, lines[i + 1].a, lines[last].b, L"private_address");
    i = last;
  }
}

// A table column whose header is an address label.
int AddressColumn(std::wstring_view header) {
  // "address_line1", "Address line 2", "street2": the first lines of one.
  while (!header.empty() && IsDigit(header.back())) header.remove_suffix(1);
  while (!header.empty() && (header.back() == L' ' || header.back() == L'_'))
    header.remove_suffix(1);
  constexpr std::wstring_view kLine = L"line";
  if (header.size() > kLine.size() &&
      StartsWithAt(header, header.size() - kLine.size(), kLine, true)) {
    header.remove_suffix(kLine.size());
    while (!header.empty() && (header.back() == L' ' || header.back() == L'_'))
      header.remove_suffix(1);
  }
  if (header.empty()) return 0;
  return HeaderIsOneOf(header, kAddressLabels) ? kSpecificColumn : 0;
}

// A column of a postcode ("PLZ", "PostCd"): in a register of people it is a
// part of each one's address.
int PostcodeColumn(std::wstring_view header) {
  static constexpr std::wstring_view kLabels[] = {L"zip",
                                                  L"zip code",
                                                  L"zipcode",
                                                  L"postcode",
                                                  L"post code",
                                                  L"postal code",
                                                  L"postcd",
                                                  L"post cd",
                                                  L"pc",
                                                  L"plz",
                                                  L"postleitzahl",
                                                  L"code postal",
                                                  L"cp",
                                                  L"c\u00f3digo postal",
                                                  L"cap",
                                                  L"cep",
                                                  L"kod pocztowy",
                                                  L"posta kodu",
                                                  L"\u90f5\u4fbf\u756a\u53f7",
                                                  L"\u90ae\u7f16"};
  return HeaderIsOneOf(header, kLabels) ? kSpecificColumn : 0;
}

// A column of a town or region ("City", "Ort", "Prov"): beside a street
// column it is a part of the same address; alone it may be where someone was
// born or works.
int TownColumn(std::wstring_view header) {
  static constexpr std::wstring_view kLabels[] = {L"city",
                                                  L"town",
                                                  L"suburb",
                                                  L"county",
                                                  L"state",
                                                  L"st",
                                                  L"prov",
                                                  L"province",
                                                  L"region",
                                                  L"ort",
                                                  L"wohnort",
                                                  L"stadt",
                                                  L"ville",
                                                  L"ciudad",
                                                  L"localidad",
                                                  L"poblaci\u00f3n",
                                                  L"provincia",
                                                  L"citt\u00e0",
                                                  L"comune",
                                                  L"woonplaats",
                                                  L"plaats",
                                                  L"cidade",
                                                  L"localidade",
                                                  L"estado",
                                                  L"miasto",
                                                  L"miejscowo\u015b\u0107",
                                                  L"\u015fehir",
                                                  L"il",
                                                  L"il\u00e7e",
                                                  L"\u57ce\u5e02",
                                                  L"\u90fd\u9053\u5e9c\u770c",
                                                  L"\u5e02\u533a\u753a\u6751"};
  return HeaderIsOneOf(header, kLabels) ? kSpecificColumn : 0;
}

// A place cell: a word or a code, not a sentence or a placeholder.
bool PlaceCell(std::wstring_view cell) {
  constexpr size_t kMaxPlaceCell = 40;
  if (cell.size() < 2 || cell.size() > kMaxPlaceCell) return false;
  if (cell.find_first_of(L"@/:=") != std::wstring_view::npos) return false;
  if (!std::any_of(cell.begin(), cell.end(), [](wchar_t c) { return c != L'-' && c != L' '; }))
    return false;
  const std::wstring lower = [cell] {
    std::wstring l;
    for (wchar_t c : cell) l.push_back(LowerAscii(c));
    return l;
  }();
  return lower != L"n/a" && lower != L"na" && lower != L"null" && lower != L"none";
}

bool IsFullwidthDigit(wchar_t c) { return c >= 0xFF10 && c <= 0xFF19; }
bool IsAnyDigit(wchar_t c) { return IsDigit(c) || IsFullwidthDigit(c); }
bool IsDash(wchar_t c) {
  return c == L'-' || c == 0x2010 || c == 0x2212 || c == 0x30FC || c == 0xFF0D;
}
bool IsHiragana(wchar_t c) { return c >= 0x3041 && c <= 0x309F; }
bool IsHanOrKatakana(wchar_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x30A1 && c <= 0x30FF) || c == 0x3005;
}
// Municipal units: city, ward, town, village, district.
bool IsMunicipalUnit(wchar_t c) {
  return c == 0x5E02 || c == 0x533A || c == 0x753A || c == 0x6751 || c == 0x90E1;
}

// The postcode after the postal mark ("\u3012812-0011"); returns its end or 0.
size_t JapanesePostcodeAt(std::wstring_view text, size_t pos) {
  size_t at = pos + 1;
  if (at < text.size() && text[at] == L' ') ++at;
  size_t digits = 0;
  size_t end = at;
  while (end < text.size() && (IsAnyDigit(text[end]) || (IsDash(text[end]) && digits == 3))) {
    digits += IsAnyDigit(text[end]) ? 1 : 0;
    ++end;
  }
  return digits == 7 ? end : 0;
}

// The rest of a Japanese address from `pos`: municipal names, block and
// house numbers and a building's name, up to the line's end, punctuation or
// a particle. A place name in hiragana counts before its unit
// ("\u3055\u3044\u305f\u307e\u5e02").
size_t JapaneseAddressBody(std::wstring_view text, size_t pos) {
  constexpr size_t kMaxBody = 60;
  size_t end = pos;
  while (end < text.size() && end - pos < kMaxBody) {
    const wchar_t c = text[end];
    if (IsHiragana(c)) {
      size_t k = end;
      while (k < text.size() && IsHiragana(text[k])) ++k;
      if (k < text.size() && IsMunicipalUnit(text[k])) {
        end = k;
        continue;
      }
      break;
    }
    if (c == L' ') {
      // One blank between the parts ("\u6c60\u5c3b3-18-6 \u30d1\u30fc\u30af..."), not a gap.
      if (end + 1 < text.size() && (IsHanOrKatakana(text[end + 1]) || IsAnyDigit(text[end + 1]))) {
        ++end;
        continue;
      }
      break;
    }
    if (!(IsHanOrKatakana(c) || IsAnyDigit(c) || IsDash(c) || IsAsciiAlpha(c))) break;
    ++end;
  }
  while (end > pos && (text[end - 1] == L' ' || IsDash(text[end - 1]))) --end;
  return end;
}

// Japanese addresses after the postal mark ("\u3012812-0011 \u798f\u5ca1\u770c..."), in any
// text: letters, forms and invoices write it before a postal address. A
// prefecture and city without it are left to the model, as a public place's
// address reads the same.
void JapaneseAddresses(std::wstring_view text, std::vector<PIIEntity>& out) {
  for (size_t pos = text.find(0x3012); pos != std::wstring_view::npos;
       pos = text.find(0x3012, pos + 1)) {
    const size_t code = JapanesePostcodeAt(text, pos);
    if (code == 0) continue;
    size_t end = code;
    size_t at = code;
    while (at < text.size() && (text[at] == L' ' || text[at] == 0x3000)) ++at;
    if (at < text.size() && (IsHanOrKatakana(text[at]) || IsHiragana(text[at])))
      end = std::max(end, JapaneseAddressBody(text, at));
    Emit(out, text, pos, end, L"private_address");
    pos = end - 1;
  }
}

}  // namespace

bool InRecordOfAPlace(std::wstring_view text, size_t pos) {
  return PlaceOrBusinessName(RecordName(text, pos));
}

bool NamesAPlaceOrBusiness(std::wstring_view name) { return PlaceOrBusinessName(name); }

namespace {

constexpr size_t kMaxLetterheadLine = 160;

bool IsBlankLine(std::wstring_view line) {
  return line.find_first_not_of(L" \t\r") == std::wstring_view::npos;
}

// A legal form written as a word of its own ("GmbH", "Pty Ltd", "Sp. z o.o."),
// or a label of a company's registration or tax number.
bool NamesACompany(std::wstring_view line) {
  static constexpr std::wstring_view kForms[] = {
      L"GmbH",    L"AG",      L"KG",        L"e.K.",      L"Ltd",    L"Ltd.", L"LTD",    L"LTD.",
      L"Limited", L"LIMITED", L"Inc.",      L"INC.",      L"Inc",    L"LLC",  L"LLP",    L"plc",
      L"PLC",     L"S.A.",    L"SA",        L"SARL",      L"SAS",    L"EURL", L"S.r.l.", L"S.R.L.",
      L"Srl",     L"S.n.c.",  L"S.N.C.",    L"S.p.A.",    L"S.P.A.", L"S.L.", L"S.L.U.", L"B.V.",
      L"BV",      L"N.V.",    L"NV",        L"Lda",       L"Lda.",   L"LDA",  L"Ltda",   L"Ltda.",
      L"LTDA",    L"Sp.",     L"A.\u015e.", L"\u015eti.", L"S.A.S.", L"Pty"};
  static constexpr std::wstring_view kMarks[] = {L"\u682a\u5f0f\u4f1a\u793e",  // kabushiki kaisha
                                                 L"\u6709\u9650\u516c\u53f8",  // limited company
                                                 L"(\u682a)", L"\uff08\u682a\uff09"};
  static constexpr std::wstring_view kLabels[] = {
      L"USt-Id",
      L"USt.-Id",
      L"UID",
      L"VAT No",
      L"VAT Reg",
      L"VAT:",
      L"ABN",
      L"ACN",
      L"HST #",
      L"HST No",
      L"GST No",
      L"GST Reg",
      L"GSTIN",
      L"SIRET",
      L"SIREN",
      L"TVA intra",
      L"P.IVA",
      L"P. IVA",
      L"Partita IVA",
      L"NIPC",
      L"CNPJ",
      L"KvK",
      L"btw NL",
      L"BTW NL",
      L"CIF",
      L"Vergi No",
      L"Vergi Dairesi",
      L"HRB",
      L"Company No",
      L"Registered in",
      L"Handelsregister",
      L"Steuernummer",
      L"REGON",
      L"KRS",
      L"\u7edf\u4e00\u793e\u4f1a\u4fe1\u7528\u4ee3\u7801",  // unified social credit code
      L"\u6cd5\u4eba\u756a\u53f7",                          // corporate number
      L"\u767b\u9332\u756a\u53f7"};                         // invoice registration number
  for (std::wstring_view mark : kMarks) {
    if (line.find(mark) != std::wstring_view::npos) return true;
  }
  auto boundary = [&](size_t pos) {
    return pos >= line.size() || !(IsLatinLetter(line[pos]) || IsDigit(line[pos]));
  };
  for (std::wstring_view label : kLabels) {
    for (size_t at = line.find(label); at != std::wstring_view::npos;
         at = line.find(label, at + 1)) {
      if ((at == 0 || boundary(at - 1)) && boundary(at + label.size())) return true;
    }
  }
  // Words end at blanks and at the separators letterheads use.
  constexpr std::wstring_view kSeparators = L" \t,;|\u00b7\u2022\u2013\u2014()";
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t start = line.find_first_not_of(kSeparators, pos);
    if (start == std::wstring_view::npos) break;
    size_t end = line.find_first_of(kSeparators, start);
    if (end == std::wstring_view::npos) end = line.size();
    const std::wstring_view word = line.substr(start, end - start);
    // A form closes the company's name: never its first word.
    if (start > 0) {
      for (std::wstring_view form : kForms) {
        if (word != form) continue;
        // "Sp." only before "z o.o." or "j.", "Pty" only before "Ltd".
        const std::wstring_view rest = line.substr(end);
        if (form == L"Sp." && !rest.starts_with(L" z o.o") && !rest.starts_with(L" j.") &&
            !rest.starts_with(L" k.")) {
          continue;
        }
        if (form == L"Pty" && !rest.starts_with(L" Ltd") && !rest.starts_with(L" LTD")) continue;
        return true;
      }
    }
    pos = end;
  }
  return false;
}

// Labels that open a customer's or a person's own line.
bool OpensPersonalLine(std::wstring_view line) {
  static constexpr std::wstring_view kLabels[] = {L"client",
                                                  L"customer",
                                                  L"bill to",
                                                  L"ship to",
                                                  L"deliver to",
                                                  L"site",
                                                  L"job site",
                                                  L"patient",
                                                  L"tenant",
                                                  L"kunde",
                                                  L"empf\u00e4nger",
                                                  L"leistungsort",
                                                  L"mobil",
                                                  L"handy",
                                                  L"mobile",
                                                  L"mob",
                                                  L"m:",
                                                  L"cell",
                                                  L"portable",
                                                  L"m\u00f3vil",
                                                  L"cellulare",
                                                  L"telem\u00f3vel",
                                                  L"celular",
                                                  L"gsm",
                                                  L"kom\u00f3rka",
                                                  L"nabywca",
                                                  L"odbiorca",
                                                  L"cliente",
                                                  L"klant",
                                                  L"m\u00fc\u015fteri",
                                                  L"spett",
                                                  L"destinatario",
                                                  L"adresse d",
                                                  L"morada",
                                                  L"attn",
                                                  L"c/o",
                                                  L"\u643a\u5e2f",   // mobile (ja)
                                                  L"\u624b\u673a"};  // mobile (zh)
  const size_t first = line.find_first_not_of(L" \t");
  if (first == std::wstring_view::npos) return false;
  std::wstring lower;
  for (wchar_t c : line.substr(first)) lower.push_back(static_cast<wchar_t>(std::towlower(c)));
  for (std::wstring_view label : kLabels) {
    for (size_t at = lower.find(label); at != std::wstring::npos; at = lower.find(label, at + 1)) {
      if (at == 0 || !IsLatinLetter(lower[at - 1])) return true;
    }
  }
  return false;
}

// A line in which the writers speak of themselves ("I work at Foo GmbH",
// "my address is ..."): prose, whatever company it names.
bool SpeaksOfTheWriter(std::wstring_view line) {
  static constexpr std::wstring_view kWords[] = {
      L"i",    L"i'm",    L"my",      L"me",       L"we",    L"our",    L"us",
      L"ich",  L"mein",   L"meine",   L"wir",      L"unser", L"unsere", L"je",
      L"j'ai", L"mon",    L"ma",      L"mes",      L"nous",  L"notre",  L"yo",
      L"mi",   L"mis",    L"nuestro", L"nuestra",  L"io",    L"mio",    L"mia",
      L"noi",  L"nostro", L"ik",      L"mijn",     L"wij",   L"ons",    L"onze",
      L"eu",   L"meu",    L"minha",   L"n\u00f3s", L"nosso", L"ja",     L"m\u00f3j",
      L"moja", L"moje",   L"nasz",    L"ben",      L"benim", L"biz",    L"bizim"};
  static constexpr std::wstring_view kMarks[] = {L"\u79c1", L"\u50d5", L"\u6211"};  // 私 僕 我
  for (std::wstring_view mark : kMarks) {
    if (line.find(mark) != std::wstring_view::npos) return true;
  }
  std::wstring word;
  for (size_t i = 0; i <= line.size(); ++i) {
    const wchar_t c = i < line.size() ? line[i] : L' ';
    if (IsLatinLetter(c) || c == L'\'' || c == 0x2019) {
      word.push_back(c == 0x2019 ? L'\'' : static_cast<wchar_t>(std::towlower(c)));
      continue;
    }
    if (!word.empty() &&
        std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords)) {
      return true;
    }
    word.clear();
  }
  return false;
}

}  // namespace

std::pair<size_t, size_t> LineAround(std::wstring_view text, size_t pos) {
  const size_t nl = pos == 0 ? std::wstring_view::npos : text.rfind(L'\n', pos - 1);
  const size_t start = nl == std::wstring_view::npos ? 0 : nl + 1;
  size_t end = text.find(L'\n', pos);
  if (end == std::wstring_view::npos) end = text.size();
  return {start, end};
}

namespace {}  // namespace

std::pair<size_t, size_t> ParagraphAround(std::wstring_view text, size_t pos, size_t limit) {
  pos = std::min(pos, text.size());
  auto [start, end] = LineAround(text, pos);
  while (start > 0) {
    const auto [s, e] = LineAround(text, start - 1);
    if (IsBlankLine(text.substr(s, e - s))) break;
    start = s;
    if (pos - start > limit) return {0, text.size()};
  }
  while (end < text.size()) {
    const auto [s, e] = LineAround(text, end + 1);
    if (IsBlankLine(text.substr(s, e - s))) break;
    end = e;
    if (end - pos > limit) return {0, text.size()};
  }
  return {start, end};
}

namespace {

// An address at a domain reserved for examples ("jane.doe@example.com").
bool HoldsExampleAddress(std::wstring_view block) {
  for (size_t at = block.find(L'@'); at != std::wstring_view::npos; at = block.find(L'@', at + 1)) {
    size_t end = at + 1;
    std::wstring domain;
    while (end < block.size() &&
           (IsAsciiAlnum(block[end]) || block[end] == L'.' || block[end] == L'-')) {
      domain.push_back(LowerAscii(block[end++]));
    }
    while (!domain.empty() && domain.back() == L'.') domain.pop_back();
    for (std::wstring_view reserved : {L"example.com", L"example.org", L"example.net"}) {
      if (domain == reserved || domain.ends_with(L"." + std::wstring(reserved))) return true;
    }
    for (std::wstring_view tld : {L".example", L".test", L".invalid"}) {
      if (domain.ends_with(tld)) return true;
    }
  }
  return false;
}

constexpr size_t kMaxSampleHeading = 100;

// A heading that calls what follows a sample ("NEW CUSTOMER FORM (SAMPLE)",
// "MODULO DI ADESIONE \u2013 FAC-SIMILE").
bool HeadsASample(std::wstring_view line) {
  static constexpr std::wstring_view kWords[] = {L"sample",
                                                 L"specimen",
                                                 L"fac-simile",
                                                 L"facsimile",
                                                 L"beispiel",
                                                 L"muster",
                                                 L"ejemplo",
                                                 L"esempio",
                                                 L"exemple",
                                                 L"exemplo",
                                                 L"voorbeeld",
                                                 L"przyk\u0142ad",
                                                 L"\u00f6rnek",
                                                 L"\u30b5\u30f3\u30d7\u30eb",  // sample (ja)
                                                 L"\u8a18\u5165\u4f8b",  // filled-in example (ja)
                                                 L"\u6837\u4f8b",
                                                 L"\u793a\u4f8b",
                                                 L"\u8303\u4f8b"};
  std::wstring lower;
  for (wchar_t c : line) lower.push_back(static_cast<wchar_t>(std::towlower(c)));
  for (std::wstring_view word : kWords) {
    for (size_t at = lower.find(word); at != std::wstring::npos; at = lower.find(word, at + 1)) {
      const size_t after = at + word.size();
      if ((at > 0 && IsLatinLetter(lower[at - 1])) ||
          (after < lower.size() && IsLatinLetter(lower[after]))) {
        continue;
      }
      // A heading, not a sentence that speaks of a sample of real data:
      // the word in brackets, or a line in capitals.
      const bool bracketed = at > 0 && (line[at - 1] == L'(' || line[at - 1] == L'[') &&
                             after < line.size() && (line[after] == L')' || line[after] == L']');
      const bool capitals =
          std::none_of(line.begin(), line.end(), [](wchar_t c) { return std::iswlower(c) != 0; });
      if (line.size() <= kMaxSampleHeading && (bracketed || capitals)) return true;
    }
  }
  return false;
}

// The record around `pos`: the object it is in and, when that is a field's
// value, the object holding it ("address": {...} in a customer's record);
// an element of a list is a record of its own. Outside braces, its paragraph.
std::pair<size_t, size_t> RecordAround(std::wstring_view text, size_t pos) {
  constexpr size_t kMaxReach = 4000;
  constexpr int kMaxLevels = 2;
  const size_t floor = pos > kMaxReach ? pos - kMaxReach : 0;
  size_t open = std::wstring_view::npos;
  int levels = 0;
  int depth = 0;
  for (size_t i = pos; i > floor && levels < kMaxLevels;) {
    const wchar_t c = text[--i];
    if (c == L'}' || c == L']') {
      ++depth;
    } else if (c == L'{' || c == L'[') {
      if (depth > 0) {
        --depth;
      } else if (c == L'[') {
        break;
      } else {
        open = i;
        ++levels;
      }
    }
  }
  if (open == std::wstring_view::npos) return ParagraphAround(text, pos, kMaxReach);
  depth = 0;
  const size_t ceiling = std::min(text.size(), open + 2 * kMaxReach);
  for (size_t i = open; i < ceiling; ++i) {
    if (text[i] == L'{') ++depth;
    if (text[i] == L'}' && --depth == 0) return {open, i + 1};
  }
  return {open, ceiling};
}

}  // namespace

void DropSampleRecordValues(std::wstring_view text, std::vector<PIIEntity>& found) {
  // Many findings share a record: judge each record once. A long paragraph
  // of prose is no record; its findings stay.
  struct Verdict {
    bool sample = false;
    std::vector<std::wstring> names;
  };
  std::map<std::pair<size_t, size_t>, Verdict> verdicts;
  constexpr size_t kMaxRecord = 8000;
  std::erase_if(found, [&](const PIIEntity& e) {
    const bool contact = e.type == L"private_phone" || e.type == L"private_address" ||
                         e.type == L"private_date" || e.type == L"account_number";
    if (!contact && e.type != L"private_person") return false;
    // Only the values of fields: "Label: value" or a record's "key": value.
    const auto [ls, le] = LineAround(text, e.start);
    if (text.substr(ls, e.start - ls).find(L':') == std::wstring_view::npos) return false;
    const auto record = RecordAround(text, e.start);
    const auto [ps, pe] = record;
    if (pe - ps > kMaxRecord) return false;
    auto [it, fresh] = verdicts.try_emplace(record);
    Verdict& verdict = it->second;
    if (fresh) {
      const std::wstring_view block = text.substr(ps, pe - ps);
      verdict.names = PlaceholderNamesIn(block);
      const auto [fs, fe] = LineAround(text, ps);
      verdict.sample = !verdict.names.empty() || HoldsExampleAddress(block) ||
                       HeadsASample(text.substr(fs, fe - fs));
    }
    if (!verdict.sample) return false;
    const std::vector<std::wstring>& names = verdict.names;
    if (contact) return true;
    // A person only as a placeholder's part ("Juan P\u00e9rez P\u00e9rez", "ROSSI").
    if (IsPlaceholderName(e.text, true)) return true;
    std::wstring lower(e.text);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    for (const std::wstring& name : names) {
      if (lower.starts_with(name + L" ")) return true;
      for (size_t start = 0; start <= name.size();) {
        size_t end = name.find(L' ', start);
        if (end == std::wstring::npos) end = name.size();
        if (name.compare(start, end - start, lower) == 0) return true;
        start = end + 1;
      }
    }
    return false;
  });
}

void DropLetterheadContacts(std::wstring_view text, std::vector<PIIEntity>& found) {
  std::vector<size_t> people;
  for (const PIIEntity& e : found) {
    if (e.type == L"private_person") people.push_back(e.start);
  }
  std::erase_if(found, [&](const PIIEntity& e) {
    if (e.type != L"private_phone" && e.type != L"private_address") return false;
    // An address that opens with a company's name is the company's
    // ("Harcourt & Leigh Solicitors LLP, 3 St Giles").
    if (e.type == L"private_address" && NamesACompany(e.text)) return true;
    if (!InLetterhead(text, e.start, e.end)) return false;
    const std::pair<size_t, size_t> paragraph = ParagraphAround(text, e.start);
    return std::none_of(people.begin(), people.end(),
                        [&](size_t at) { return at >= paragraph.first && at < paragraph.second; });
  });
}

bool InLetterhead(std::wstring_view text, size_t start, size_t end) {
  if (start >= end || end > text.size()) return false;
  const auto [ls, le] = LineAround(text, start);
  const std::wstring_view line = text.substr(ls, le - ls);
  if (line.size() > kMaxLetterheadLine || OpensPersonalLine(line) || SpeaksOfTheWriter(line)) {
    return false;
  }
  // An address may run on over the next lines of the block.
  constexpr int kMaxAddressLines = 3;
  int lines = 1;
  for (size_t next = le; next < end; ++lines) {
    const auto [ns, ne] = LineAround(text, next + 1);
    const std::wstring_view more = text.substr(ns, ne - ns);
    if (lines >= kMaxAddressLines || more.size() > kMaxLetterheadLine || OpensPersonalLine(more)) {
      return false;
    }
    next = ne;
  }
  // The label of a field may stand just before the value on a line of many.
  const size_t from = text.substr(ls, start - ls).find_last_of(L"\u00b7|\u2022\u2013");
  if (from != std::wstring_view::npos &&
      OpensPersonalLine(text.substr(ls + from + 1, start - ls - from - 1))) {
    return false;
  }
  if (NamesACompany(line)) return true;
  // Two lines up (name, street, then the phone) or one down, within the block.
  constexpr int kLinesAbove = 2;
  size_t at = ls;
  for (int k = 0; k < kLinesAbove && at > 0; ++k) {
    const auto [ps, pe] = LineAround(text, at - 1);
    const std::wstring_view other = text.substr(ps, pe - ps);
    if (IsBlankLine(other) || other.size() > kMaxLetterheadLine || SpeaksOfTheWriter(other)) break;
    if (NamesACompany(other)) return true;
    at = ps;
  }
  if (le < text.size()) {
    const auto [ns, ne] = LineAround(text, le + 1);
    const std::wstring_view other = text.substr(ns, ne - ns);
    if (!IsBlankLine(other) && other.size() <= kMaxLetterheadLine && !SpeaksOfTheWriter(other) &&
        NamesACompany(other)) {
      return true;
    }
  }
  return false;
}

void Addresses(std::wstring_view text, std::vector<PIIEntity>& out) {
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const wchar_t c = text[pos];
    const bool wordStart = (IsLatinLetter(c) && (pos == 0 || !IsLatinLetter(text[pos - 1]))) ||
                           (IsCjk(c) && (pos == 0 || !IsCjk(text[pos - 1])));
    if (!wordStart) continue;
    size_t end = LabelledAddress(text, pos, out);
    if (end != 0) CompanionFields(text, pos, end, out);
    if (end == 0 && kResidenceInitials.find(LowerAscii(c)) != std::wstring_view::npos) {
      end = ResidenceAddress(text, pos, out);
    }
    if (end > pos) pos = end - 1;
  }
  PostalBlocks(text, out);
  JapaneseAddresses(text, out);
  ColumnCells(text, AddressColumn, [&](size_t start, size_t end, int) {
    if (LooksLikeAddress(text.substr(start, end - start))) {
      Emit(out, text, start, end, L"private_address");
    }
  });
  const auto placeCell = [&](size_t start, size_t end, int) {
    if (PlaceCell(text.substr(start, end - start))) Emit(out, text, start, end, L"private_address");
  };
  ColumnCells(text, PostcodeColumn, placeCell, PersonColumn);
  ColumnCells(text, TownColumn, placeCell, AddressColumn);
}

}  // namespace Corvane::RecognizerScan
