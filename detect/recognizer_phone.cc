// Phone numbers, found by libphonenumber's matcher. The matcher is slow
// (about a hundred microseconds a call), so a screen of our own picks the
// few digit runs that could be a phone number and rules out the shapes that
// only look like one (dates, times, IP and version numbers, ids glued to
// other characters, bare digit runs without a phone word nearby); the
// matcher then decides each survivor on a short window around it.
//
// Leniency: VALID. POSSIBLE accepts any digit run of a plausible length
// (unix timestamps, card and order numbers were "possible" numbers in a
// probe), while STRICT_GROUPING and EXACT_GROUPING reject numbers written in
// groupings other than the library's own, which is common outside North
// America ("0151 2345678", "06.12.34.56.78"). VALID keeps every number that
// is assigned in its region's numbering plan.

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "detect/recognizer_scanners.h"

namespace Corvane::RecognizerScan {

namespace {

using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

constexpr size_t kMinDigits = 7;         // fewest digits of a subscriber number with its area code
constexpr size_t kMaxDigits = 15;        // most digits of any number (E.164) ...
constexpr size_t kMaxCandidate = 32;     // ... and most characters of its written form
constexpr size_t kContextBefore = 24;    // characters before a candidate that the matcher sees
constexpr size_t kKeywordWindow = 40;    // how far before a bare digit run a phone word may be
constexpr size_t kOtherWordWindow = 24;  // how far before a number another number's word counts
constexpr int kMaxMatcherTries = 16;     // candidates the matcher may try within one window

// Regions whose national formats we accept: those of the supported
// languages. A number written with "+" needs no region.
constexpr std::array<const char*, 16> kRegions = {"US", "GB", "DE", "FR", "ES", "IT", "NL", "PT",
                                                  "BR", "PL", "JP", "CN", "TR", "AT", "CH", "BE"};

bool IsSeparator(wchar_t c) {
  return c == L' ' || c == L'-' || c == L'.' || c == L'/' || c == L'(' || c == L')' ||
         c == 0x00A0 || c == 0x2010 || c == 0x2011 || c == 0x2013 || c == 0x30FC || c == 0xFF0D;
}
bool IsFullwidthDigit(wchar_t c) { return c >= 0xFF10 && c <= 0xFF19; }
bool IsPhoneDigit(wchar_t c) { return IsDigit(c) || IsFullwidthDigit(c); }
bool IsCandidateUnit(wchar_t c) {
  return IsPhoneDigit(c) || IsSeparator(c) || c == L'+' || c == 0xFF0B;
}

// Words that announce a phone number, in the supported languages.
constexpr std::wstring_view kPhoneWords[] = {
    L"tel",          L"phone",        L"mobile",       L"mobil",        L"cell",
    L"call",         L"fax",          L"handy",        L"ruf",          L"fon",
    L"whatsapp",     L"sms",          L"contact",      L"kontakt",      L"t\u00e9l",
    L"portable",     L"num\u00e9ro",  L"m\u00f3vil",   L"movil",        L"cellulare",
    L"celular",      L"telefoon",     L"kom\u00f3rka", L"cep",          L"gsm",
    L"\u96fb\u8a71", L"\u643a\u5e2f", L"\u7535\u8bdd", L"\u624b\u673a", L"\u8054\u7cfb",
    L"\u9023\u7d61", L"\u2706",       L"\u260e",       L"reach",        L"dial",
    L"ring",
};

// Words that announce some other number (an order, a tax or customer
// number); a phone word right before the number still wins.
constexpr std::wstring_view kOtherNumberWords[] = {
    L"order",
    L"invoice",
    L"case",
    L"ticket",
    L"tracking",
    L"ref",
    L"vat",
    L"iva",
    L"ust",
    L"tax",
    L"customer",
    L"account",
    L"konto",
    L"iban",
    L"policy",
    L"member",
    L"patient",
    L"bestell",
    L"rechnung",
    L"kunden",
    L"commande",
    L"facture",
    L"factura",
    L"pedido",
    L"fattura",
    L"ordine",
    L"zamówienie",
    L"faktura",
    L"sipariş",
    L"fatura",
    L"伝票",
    L"注文",
    L"订单",
    L"单号",
    L"nip",
    L"siret",
    L"kvk",
    L"btw",
    L"steuer",
    L"isbn",
    L"serial",
    L"version",
    L"build",
    L"pid",
    L"port",
    // bookings ("numer rezerwacji IC 7734-2019-55")
    L"reserv",
    L"rezerw",
    L"rezerv",
    L"buchung",
    L"booking",
    L"prenotazion",
    L"pnr",
    L"\u4e88\u7d04",
    L"\u9884\u8ba2",
};

// A short Latin word counts only where a word starts: "Salvatore" holds
// "vat" and "Ivano" "iva". Longer ones also end compounds ("Umsatzsteuer").
bool ContainsOtherNumberWord(std::wstring_view before, std::wstring_view word) {
  if (word.size() >= 5 || word[0] >= 0x3000) return ContainsFolded(before, word);
  for (size_t at = 0; at + word.size() <= before.size(); ++at) {
    if ((at == 0 || !IsWordUnit(before[at - 1])) && StartsWithAt(before, at, word, true)) {
      return true;
    }
  }
  return false;
}

bool HasOtherNumberWordBefore(std::wstring_view text, size_t start) {
  const size_t from = start > kOtherWordWindow ? start - kOtherWordWindow : 0;
  std::wstring_view before = text.substr(from, start - from);
  bool other = false;
  for (std::wstring_view w : kOtherNumberWords) other = other || ContainsOtherNumberWord(before, w);
  if (!other) return false;
  for (std::wstring_view w : kPhoneWords) {
    if (ContainsFolded(before, w)) return false;
  }
  return true;
}

// Words that announce a business's hotline.
constexpr std::wstring_view kHotlineWords[] = {
    L"customer service",
    L"kundenservice",
    L"klantenservice",
    L"service client",
    L"hotline",
    L"servicio al cliente",
    L"atenci\u00f3n al cliente",
    L"assistenza clienti",
    L"atendimento",
    L"biuro obs\u0142ugi",
    L"m\u00fc\u015fteri hizmet",
    L"helpdesk",
    L"support line",
    L"\u5ba2\u670d",
    L"\u30b5\u30dd\u30fc\u30c8\u30bb\u30f3\u30bf\u30fc",
};

// Whether one of `words` stands within reach before `start`.
bool HasWordBefore(std::wstring_view text, size_t start, std::span<const std::wstring_view> words) {
  const size_t from = start > kKeywordWindow ? start - kKeywordWindow : 0;
  std::wstring_view before = text.substr(from, start - from);
  return std::any_of(words.begin(), words.end(),
                     [before](std::wstring_view w) { return ContainsFolded(before, w); });
}

bool HasHotlineWordBefore(std::wstring_view text, size_t start) {
  return HasWordBefore(text, start, kHotlineWords);
}

bool HasPhoneWordBefore(std::wstring_view text, size_t start) {
  return HasWordBefore(text, start, kPhoneWords);
}

// Digit groups of the candidate, as lengths.
struct Shape {
  size_t digits = 0;
  size_t groups = 0;
  size_t dots = 0;
  size_t dashes = 0;
  size_t slashes = 0;
  bool plus = false;
  bool separated = false;  // any separator between digits
  std::array<size_t, 8> groupLengths{};
};

Shape ShapeOf(std::wstring_view c) {
  Shape s;
  size_t run = 0;
  for (wchar_t u : c) {
    if (IsPhoneDigit(u)) {
      ++s.digits;
      ++run;
      continue;
    }
    if (run > 0) {
      if (s.groups < s.groupLengths.size()) s.groupLengths[s.groups] = run;
      ++s.groups;
      run = 0;
    }
    if (u == L'+' || u == 0xFF0B) s.plus = true;
    if (u == L'.') ++s.dots;
    if (u == L'-') ++s.dashes;
    if (u == L'/') ++s.slashes;
  }
  if (run > 0) {
    if (s.groups < s.groupLengths.size()) s.groupLengths[s.groups] = run;
    ++s.groups;
  }
  s.separated = s.groups > 1;
  return s;
}

// Shapes that are dates, times, IP or version numbers rather than phones.
bool LooksLikeSomethingElse(const Shape& s) {
  const auto& g = s.groupLengths;
  if (s.plus) return false;
  // 2024-01-15, 2024.01.15, 15.01.2024, 01/15/2024, optionally with a time after.
  // Spaces alone do not make a date: "0541 66 81 927" is a line in Osnabrück.
  if (s.groups >= 3 && s.dashes + s.dots + s.slashes >= 2 &&
      ((g[0] == 4 && g[1] <= 2 && g[2] <= 2) ||
       (g[0] <= 2 && g[1] <= 2 && (g[2] == 4 || g[2] == 2)))) {
    return true;
  }
  // 192.168.1.100 and dotted version numbers.
  if (s.dots >= 2 && s.groups >= 3) {
    bool small = true;
    for (size_t i = 0; i < std::min(s.groups, g.size()); ++i) small = small && g[i] <= 3;
    if (small) return true;
  }
  if (s.slashes >= 2) return true;
  // A range or a ratio: 1000-2000, 1920/1080.
  if (s.groups == 2 && (s.dashes == 1 || s.slashes == 1) && g[0] == g[1] && g[0] >= 4) return true;
  return false;
}

// The matcher works on UTF-8 with byte offsets. Every unit is mapped to one
// ASCII byte (fullwidth digits to digits, letters to "a", the rest to a
// space) so that its offsets are the text's own.
std::string AsciiWindow(std::wstring_view text, size_t from, size_t to) {
  std::string window;
  window.reserve(to - from);
  for (size_t i = from; i < to; ++i) {
    const wchar_t c = text[i];
    if (static_cast<uint32_t>(c) < 128) {
      window.push_back(static_cast<char>(c));
    } else if (IsFullwidthDigit(c)) {
      window.push_back(static_cast<char>('0' + (c - 0xFF10)));
    } else if (c == 0xFF0B) {
      window.push_back('+');
    } else if (c == 0x00A0 || c == 0x2010 || c == 0x2011 || c == 0x2013 || c == 0x30FC ||
               c == 0xFF0D) {
      window.push_back(c == 0x00A0 ? ' ' : '-');
    } else if (c >= 0xC0 && c < 0x250) {
      window.push_back('a');  // Latin letters keep the matcher's letter-boundary check
    } else {
      window.push_back(' ');
    }
  }
  return window;
}

// Numbers reserved for fiction and documentation (Ofcom's drama ranges, the
// North American 555-01xx), and placeholders made of zeros or a counting run.
bool IsFictionalOrPlaceholder(const i18n::phonenumbers::PhoneNumber& number) {
  const std::string national = std::to_string(number.national_number());
  if (national.find("00000") != std::string::npos || national.find("123456") != std::string::npos ||
      national.find("234567") != std::string::npos) {
    return true;
  }
  if (std::all_of(national.begin(), national.end(), [&](char c) { return c == national[0]; }))
    return true;
  return IsFictionalNational(number.country_code(), national);
}

}  // namespace

bool IsFictionalNational(int countryCode, const std::string& national) {
  if (countryCode == 44) {
    static constexpr std::string_view kDrama[] = {
        "2079460", "1134960", "1174960", "1184960", "1214960", "1314960", "1414960", "1514960",
        "1614960", "2896496", "2920180", "1632960", "7700900", "8081570", "9098790", "3069990"};
    for (std::string_view d : kDrama) {
      if (national.starts_with(d)) return true;
    }
  }
  if (countryCode == 1 && national.size() == 10 && national.compare(3, 3, "555") == 0 &&
      national.compare(6, 2, "01") == 0) {
    return true;
  }
  return false;
}

namespace {

// Runs the matcher over the window for one region; returns the first match
// that covers the candidate's start.
enum class MatchOutcome { kNone, kFound, kService, kRejected };

MatchOutcome MatchInWindow(const std::string& window, const char* region, size_t candidateOffset,
                           size_t& matchStart, size_t& matchEnd) {
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  PhoneNumberMatcher matcher(util, window, region, PhoneNumberMatcher::VALID, kMaxMatcherTries);
  PhoneNumberMatch match;
  while (matcher.HasNext() && matcher.Next(&match)) {
    const size_t start = static_cast<size_t>(match.start());
    const size_t end = start + static_cast<size_t>(match.length());
    if (end > candidateOffset) {
      if (IsFictionalOrPlaceholder(match.number())) return MatchOutcome::kRejected;
      // Free, premium and shared-cost service lines and universal access
      // numbers belong to businesses and hotlines, not to a person.
      switch (util.GetNumberType(match.number())) {
        case PhoneNumberUtil::TOLL_FREE:
        case PhoneNumberUtil::PREMIUM_RATE:
        case PhoneNumberUtil::SHARED_COST:
        case PhoneNumberUtil::UAN:
          return MatchOutcome::kService;
        default:
          break;
      }
      matchStart = start;
      matchEnd = end;
      return MatchOutcome::kFound;
    }
  }
  return MatchOutcome::kNone;
}

// `inPhoneColumn`: the cell of a column headed as phones, where a bare digit
// run needs no phone word before it.
void TryCandidate(std::wstring_view text, size_t start, size_t end, std::vector<PIIEntity>& out,
                  bool inPhoneColumn = false) {
  // Trim to begin at "+", "(" or a digit and to end at a digit.
  while (start < end && !IsPhoneDigit(text[start]) && text[start] != L'+' &&
         text[start] != 0xFF0B && text[start] != L'(') {
    ++start;
  }
  while (end > start && !IsPhoneDigit(text[end - 1])) --end;
  if (start >= end || end - start > kMaxCandidate) return;
  std::wstring_view candidate = text.substr(start, end - start);
  const Shape shape = ShapeOf(candidate);
  if (shape.digits < kMinDigits || shape.digits > kMaxDigits) return;

  // Glued to a word, a path, a version or an id: "v1.2345678",
  // "a716-446655440000", "/orders/0151234567".
  if (start > 0) {
    const wchar_t before = text[start - 1];
    if (IsWordUnit(before) && !(before >= 0x3000)) return;
    if ((before == L'-' || before == L'.' || before == L'/' || before == L'#' || before == L'_' ||
         before == L'$' || before == 0x20AC || before == 0xA3) &&
        start > 1 &&
        (IsWordUnit(text[start - 2]) || before == L'$' || before == 0x20AC || before == 0xA3)) {
      return;
    }
  }
  if (end < text.size()) {
    const wchar_t after = text[end];
    if (IsWordUnit(after) && !(after >= 0x3000)) return;
    if ((after == L'-' || after == L'/' || after == L'.' || after == L'_') &&
        end + 1 < text.size() && IsAsciiAlnum(text[end + 1])) {
      return;
    }
  }
  if (LooksLikeSomethingElse(shape)) return;
  // A US ZIP+4 code after its state ("Boston, MA 02110-1301").
  if (end - start == 10 && text[start + 5] == L'-' && start >= 3 && text[start - 1] == L' ' &&
      IsUpper(text[start - 2]) && IsUpper(text[start - 3]) &&
      (start == 3 || !IsAsciiAlpha(text[start - 4]))) {
    return;
  }
  const bool leadingZero =
      IsPhoneDigit(candidate[0]) && (candidate[0] == L'0' || candidate[0] == 0xFF10);
  // A bare digit run is an id, a timestamp or an amount unless something
  // says it is a phone number.
  if (!shape.plus && !shape.separated && !inPhoneColumn && !HasPhoneWordBefore(text, start)) {
    return;
  }
  if (!shape.plus && !shape.separated && leadingZero && shape.digits > 12) return;
  if (HasOtherNumberWordBefore(text, start)) return;

  const size_t from = start > kContextBefore ? start - kContextBefore : 0;
  const size_t to = std::min(text.size(), end + 2);
  const std::string window = AsciiWindow(text, from, to);
  const size_t offset = start - from;
  size_t ms = 0;
  size_t me = 0;
  MatchOutcome outcome = MatchOutcome::kNone;
  if (shape.plus) {
    outcome = MatchInWindow(window, "US", offset, ms, me);
  } else {
    // A national number can be a service line in one region and a person's
    // line in another ("090-4821-6637" is premium-rate in Britain, a mobile
    // in Japan): withheld when any region reads it as a line. A region that
    // reads only its tail ("97421-3386" of "(11) 97421-3386") gives way to
    // one that reads it whole.
    bool found = false;
    bool service = false;
    const bool hotline = HasHotlineWordBefore(text, start);
    for (const char* region : kRegions) {
      size_t s = 0;
      size_t e = 0;
      const MatchOutcome o = MatchInWindow(window, region, offset, s, e);
      if (o == MatchOutcome::kRejected) return;
      if (o == MatchOutcome::kService) service = true;
      if (o != MatchOutcome::kFound) continue;
      if (!found || (s <= offset && ms > offset)) {
        ms = s;
        me = e;
      }
      found = true;
      outcome = MatchOutcome::kFound;
      if (ms <= offset && !hotline) break;
    }
    // ... unless the text says it is a hotline.
    if (service && hotline) return;
  }
  if (outcome != MatchOutcome::kFound) return;
  // An opening bracket without its closing one inside the number encloses
  // the whole number ("(+43 664 6986626)"): it is the sentence's.
  size_t first = from + ms;
  const size_t last = from + me;
  if (first < last && text[first] == L'(' &&
      text.substr(first, last - first).find(L')') == std::wstring_view::npos) {
    ++first;
  }
  if (InRecordOfAPlace(text, first)) return;
  Emit(out, text, first, last, L"private_phone");
}

// A column of phone numbers in an export ("telefon", "\u624b\u673a\u53f7").
int PhoneColumn(std::wstring_view header) {
  static constexpr std::wstring_view kHeaders[] = {L"phone",
                                                   L"phone number",
                                                   L"telephone",
                                                   L"tel",
                                                   L"mobile",
                                                   L"mobile phone",
                                                   L"cell",
                                                   L"cell phone",
                                                   L"handy",
                                                   L"telefon",
                                                   L"telefonnummer",
                                                   L"mobilnummer",
                                                   L"telefono",
                                                   L"tel\u00e9fono",
                                                   L"telefone",
                                                   L"celular",
                                                   L"telem\u00f3vel",
                                                   L"t\u00e9l\u00e9phone",
                                                   L"portable",
                                                   L"gsm",
                                                   L"kom\u00f3rka",
                                                   L"telefoon",
                                                   L"mobiel",
                                                   L"cep",
                                                   L"cep telefonu",
                                                   L"\u96fb\u8a71",
                                                   L"\u96fb\u8a71\u756a\u53f7",
                                                   L"\u643a\u5e2f",  // 電話 電話番号 携帯
                                                   L"\u7535\u8bdd",
                                                   L"\u624b\u673a",
                                                   L"\u624b\u673a\u53f7",  // 电话 手机 手机号
                                                   L"\u8054\u7cfb\u7535\u8bdd"};  // 联系电话
  return HeaderIsOneOf(header, kHeaders) ? 1 : 0;
}

}  // namespace

void Phones(std::wstring_view text, std::vector<PIIEntity>& out) {
  size_t i = 0;
  while (i < text.size()) {
    if (!IsPhoneDigit(text[i])) {
      ++i;
      continue;
    }
    // The run of phone characters around this digit, starting at a "+" or
    // "(" just before it.
    size_t start = i;
    while (start > 0 && i - start < 2 &&
           (text[start - 1] == L'+' || text[start - 1] == L'(' || text[start - 1] == 0xFF0B)) {
      --start;
    }
    size_t end = i;
    size_t digits = 0;
    while (end < text.size() && IsCandidateUnit(text[end])) {
      if (IsPhoneDigit(text[end])) ++digits;
      // Two spaces or a line break end a number.
      if (text[end] == L' ' && end + 1 < text.size() && text[end + 1] == L' ') break;
      ++end;
    }
    if (digits >= kMinDigits && end - start <= kMaxCandidate * 2) {
      // Long runs ("1 2 3 ... ") hold at most a few numbers; split them at
      // spaces into pieces the matcher can take.
      if (end - start <= kMaxCandidate) {
        TryCandidate(text, start, end, out);
      } else {
        size_t pieceStart = start;
        while (pieceStart < end) {
          size_t pieceEnd = std::min(end, pieceStart + kMaxCandidate);
          if (pieceEnd < end) {
            size_t cut = pieceEnd;
            while (cut > pieceStart && text[cut - 1] != L' ') --cut;
            if (cut > pieceStart + 1) pieceEnd = cut;
          }
          TryCandidate(text, pieceStart, pieceEnd, out);
          pieceStart = pieceEnd;
        }
      }
    }
    i = std::max(end, i + 1);
  }
  ColumnCells(text, PhoneColumn, [&](size_t start, size_t end, int) {
    if (end - start > kMaxCandidate) return;
    // Found already where a phone word stood near.
    for (const PIIEntity& e : out) {
      if (e.start < end && start < e.end) return;
    }
    TryCandidate(text, start, end, out, true);
  });
}

}  // namespace Corvane::RecognizerScan

namespace Corvane {

bool IsFictionalPhoneNumber(std::wstring_view text) {
  std::string digits;
  for (wchar_t c : text) {
    if (c >= L'0' && c <= L'9') digits.push_back(static_cast<char>(c));
  }
  const size_t start = text.find_first_not_of(L" (");
  const bool international = start != std::wstring_view::npos && text[start] == L'+';
  constexpr size_t kUkNational = 10;    // digits after "+44" or the trunk "0"
  constexpr size_t kNanpNational = 10;  // digits after "+1"
  int country = 0;
  std::string national = digits;
  if (international && digits.starts_with("44")) {
    country = 44;
    national = digits.substr(digits.starts_with("440") ? 3 : 2);
  } else if (international && digits.starts_with("1") && digits.size() == kNanpNational + 1) {
    country = 1;
    national = digits.substr(1);
  } else if (!international && digits.starts_with("0") && digits.size() == kUkNational + 1) {
    country = 44;
    national = digits.substr(1);
  } else if (!international && digits.size() == kNanpNational && digits[0] >= '2') {
    country = 1;  // area codes open with 2 to 9
  }
  return country != 0 && RecognizerScan::IsFictionalNational(country, national);
}

// Set scores ("7-5 4-6 7-6(4)"): single digits in pairs, no phone's groups.
bool IsScoreLine(std::wstring_view text) {
  size_t pairs = 0;
  size_t i = 0;
  const auto digit = [&](size_t k) {
    return k < text.size() && text[k] >= L'0' && text[k] <= L'9';
  };
  while (i < text.size()) {
    if (text[i] == L' ' || text[i] == L',') {
      ++i;
      continue;
    }
    if (!(digit(i) && i + 1 < text.size() && text[i + 1] == L'-' && digit(i + 2)) || digit(i + 3)) {
      return false;
    }
    i += 3;
    ++pairs;
    // A tie-break in brackets.
    if (i < text.size() && text[i] == L'(') {
      const size_t close = text.find(L')', i);
      if (close == std::wstring_view::npos || close - i > 3) return false;
      i = close + 1;
    }
  }
  return pairs >= 2;
}

// Service lines by the prefixes their plans reserve, as they are written:
// some prefixes are also area codes elsewhere ("01 20 11 84 40" is in Paris,
// "0345" in Halle), so a rule may ask for the prefix to be the whole first
// group of digits, and only prefixes that are no ordinary line in the
// supported languages' regions are here.
bool IsServiceNumber(std::wstring_view text) {
  std::string digits;
  std::string firstGroup;
  bool plus = false;
  bool bracket = false;
  bool inFirstGroup = true;
  for (wchar_t c : text) {
    char d = 0;
    if (c >= L'0' && c <= L'9') d = static_cast<char>(c);
    if (c >= 0xFF10 && c <= 0xFF19) d = static_cast<char>('0' + (c - 0xFF10));
    if (d != 0) {
      digits.push_back(d);
      if (inFirstGroup) firstGroup.push_back(d);
    } else if (digits.empty()) {
      plus = plus || c == L'+' || c == 0xFF0B;
      bracket = bracket || c == L'(';
    } else {
      inFirstGroup = false;
    }
  }
  if (digits.empty()) return false;
  if (plus) {
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    i18n::phonenumbers::PhoneNumber number;
    if (util.Parse("+" + digits, "ZZ", &number) != PhoneNumberUtil::NO_PARSING_ERROR ||
        !util.IsValidNumber(number)) {
      return false;
    }
    const PhoneNumberUtil::PhoneNumberType type = util.GetNumberType(number);
    return type == PhoneNumberUtil::TOLL_FREE || type == PhoneNumberUtil::PREMIUM_RATE ||
           type == PhoneNumberUtil::SHARED_COST;
  }
  struct Rule {
    std::string_view prefix;
    size_t minDigits;
    size_t maxDigits;
    bool wholeGroup;
  };
  static constexpr Rule kRules[] = {
      {"0800", 10, 11, false},  // Europe, Turkey, Brazil, Japan
      {"0808", 10, 11, false},  // Britain
      {"0120", 10, 10, true},   // Japan
      {"0570", 10, 10, true},   // Japan
      {"1800", 10, 11, true},   // Australia, Ireland, India
      {"1300", 10, 10, true},   // Australia
      {"1850", 10, 10, true},   // Ireland
      {"1890", 10, 10, true},   // Ireland
      {"400", 10, 10, true},    // China
      {"800", 9, 9, true},      // Italy, Spain, Portugal, Poland
      {"808", 9, 9, true},      // Portugal
      {"900", 9, 9, true},      // Spain
      {"901", 9, 9, true},      // Spain
      {"902", 9, 9, true},      // Spain
      {"0850", 11, 11, true},   // Turkey
      {"444", 7, 7, true},      // Turkey
  };
  for (const Rule& rule : kRules) {
    if (digits.size() >= rule.minDigits && digits.size() <= rule.maxDigits &&
        digits.starts_with(rule.prefix) && (!rule.wholeGroup || firstGroup == rule.prefix)) {
      return true;
    }
  }
  // North American toll-free codes, after the country's "1" or in brackets
  // ("1-800-882-4410", "(888) 882-4410"); bare, they read as mobiles in India.
  static constexpr std::string_view kNorthAmerican[] = {"800", "888", "877", "866",
                                                        "855", "844", "833"};
  for (std::string_view code : kNorthAmerican) {
    if ((digits.size() == 11 && firstGroup == "1" && digits.compare(1, 3, code) == 0) ||
        (digits.size() == 10 && bracket && firstGroup == code)) {
      return true;
    }
  }
  return false;
}

}  // namespace Corvane
