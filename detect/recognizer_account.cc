// Bank and card numbers: IBANs (the country's length and the mod-97 check),
// card numbers (an issuer's range, its lengths and the Luhn check), and the
// customer and account ids of payment providers. The published test numbers
// are kept: they open no account.

#include <algorithm>
#include <string>

#include "detect/recognizer_scanners.h"

namespace Corvane::RecognizerScan {

namespace {

constexpr size_t kMaxIbanChars = 34;   // longest IBAN, without spaces
constexpr size_t kMinCardDigits = 12;  // shortest card number (some Maestro)
constexpr size_t kMaxCardDigits = 19;  // longest card number

struct IbanCountry {
  wchar_t a;
  wchar_t b;
  unsigned length;
};

// IBAN lengths per country, from the IBAN registry.
constexpr IbanCountry kIbanCountries[] = {
    {'A', 'D', 24}, {'A', 'E', 23}, {'A', 'L', 28}, {'A', 'T', 20}, {'A', 'Z', 28}, {'B', 'A', 20},
    {'B', 'E', 16}, {'B', 'G', 22}, {'B', 'H', 22}, {'B', 'R', 29}, {'B', 'Y', 28}, {'C', 'H', 21},
    {'C', 'R', 22}, {'C', 'Y', 28}, {'C', 'Z', 24}, {'D', 'E', 22}, {'D', 'K', 18}, {'D', 'O', 28},
    {'E', 'E', 20}, {'E', 'G', 29}, {'E', 'S', 24}, {'F', 'I', 18}, {'F', 'O', 18}, {'F', 'R', 27},
    {'G', 'B', 22}, {'G', 'E', 22}, {'G', 'I', 23}, {'G', 'L', 18}, {'G', 'R', 27}, {'G', 'T', 28},
    {'H', 'R', 21}, {'H', 'U', 28}, {'I', 'E', 22}, {'I', 'L', 23}, {'I', 'Q', 23}, {'I', 'S', 26},
    {'I', 'T', 27}, {'J', 'O', 30}, {'K', 'W', 30}, {'K', 'Z', 20}, {'L', 'B', 28}, {'L', 'C', 32},
    {'L', 'I', 21}, {'L', 'T', 20}, {'L', 'U', 20}, {'L', 'V', 21}, {'M', 'C', 27}, {'M', 'D', 24},
    {'M', 'E', 22}, {'M', 'K', 19}, {'M', 'R', 27}, {'M', 'T', 31}, {'M', 'U', 30}, {'N', 'L', 18},
    {'N', 'O', 15}, {'P', 'K', 24}, {'P', 'L', 28}, {'P', 'S', 29}, {'P', 'T', 25}, {'Q', 'A', 29},
    {'R', 'O', 24}, {'R', 'S', 22}, {'S', 'A', 24}, {'S', 'C', 31}, {'S', 'E', 24}, {'S', 'I', 19},
    {'S', 'K', 24}, {'S', 'M', 27}, {'S', 'T', 25}, {'S', 'V', 28}, {'T', 'L', 23}, {'T', 'N', 24},
    {'T', 'R', 26}, {'U', 'A', 29}, {'V', 'A', 22}, {'V', 'G', 24}, {'X', 'K', 20},
};

// The sample IBANs of the registry, the banks' documentation and the
// standards, and the test cards of the payment providers' documentation.
constexpr std::wstring_view kPublishedTestNumbers[] = {
    L"GB82WEST12345698765432",
    L"GB29NWBK60161331926819",
    L"GB33BUKB20201555555555",
    L"DE89370400440532013000",
    L"DE44500105175407324931",
    L"DE02120300000000202051",
    L"FR1420041010050500013M02606",
    L"FR7630006000011234567890189",
    L"ES9121000418450200051332",
    L"IT60X0542811101000000123456",
    L"NL91ABNA0417164300",
    L"BE68539007547034",
    L"CH9300762011623852957",
    L"AT611904300234573201",
    L"PL61109010140000071219812874",
    L"PT50000201231234567890154",
    L"TR330006100519786457841326",
    L"NO9386011117947",
    L"DK5000400440116243",
    L"SE4550000000058398257466",
    L"FI2112345600000785",
    L"IE29AIBK93115212345678",
    L"LU280019400644750000",
    L"CZ6508000000192000145399",
    L"4111111111111111",
    L"4242424242424242",
    L"4012888888881881",
    L"4222222222222",
    L"4000056655665556",
    L"4000000000000002",
    L"4000000000009995",
    L"4000002500003155",
    L"4000000000000077",
    L"4000000000000093",
    L"4000000000000341",
    L"4000000000003220",
    L"4000000000000069",
    L"4000000000000127",
    L"4000000000000119",
    L"4000000000000101",
    L"4000000000000010",
    L"4000000000000028",
    L"4000000000000036",
    L"4000000000000044",
    L"4000000000000259",
    L"4000000000003063",
    L"4000002760003184",
    L"4000008260003178",
    L"4000000760000002",
    L"4000001240000000",
    L"4000004840008001",
    L"4000000000000036",
    L"4917610000000000",
    L"4917484589897107",
    L"4001919257537193",
    L"4007702835532454",
    L"4263982640269299",
    L"4917300800000000",
    L"4484070000000000",
    L"5555555555554444",
    L"5200828282828210",
    L"5105105105105100",
    L"2223003122003222",
    L"5425233430109903",
    L"2222420000001113",
    L"2223000048410010",
    L"5454545454545454",
    L"5555555555555557",
    L"5500000000000004",
    L"5431111111111111",
    L"378282246310005",
    L"371449635398431",
    L"378734493671000",
    L"340000000000009",
    L"370000000000002",
    L"374245455400126",
    L"6011111111111117",
    L"6011000990139424",
    L"6011000000000004",
    L"6011981111111113",
    L"6011601160116611",
    L"6445644564456445",
    L"3056930009020004",
    L"36227206271667",
    L"30569309025904",
    L"38520000023237",
    L"36006666333344",
    L"36700102000000",
    L"36148900647913",
    L"3566002020360505",
    L"3530111333300000",
    L"3566111111111113",
    L"3569990010095841",
    L"6200000000000005",
    L"6200000000000047",
    L"6205500000000000004",
    L"6250941006528599",
    L"6759649826438453",
    L"6799990100000000019",
    L"5018000000000009",
    L"6304000000000000",
};

bool IsPublishedTestNumber(std::wstring_view compact) {
  for (std::wstring_view n : kPublishedTestNumbers) {
    if (n == compact) return true;
  }
  return false;
}

unsigned IbanLength(wchar_t a, wchar_t b) {
  for (const IbanCountry& c : kIbanCountries) {
    if (c.a == a && c.b == b) return c.length;
  }
  return 0;
}

bool IbanChecks(std::wstring_view iban) {
  // Move the first four characters to the end, letters as 10..35, mod 97.
  unsigned remainder = 0;
  auto feed = [&remainder](wchar_t c) -> bool {
    if (IsDigit(c)) {
      remainder = (remainder * 10 + static_cast<unsigned>(c - L'0')) % 97;
    } else if (IsUpper(c)) {
      const unsigned v = static_cast<unsigned>(c - L'A') + 10;
      remainder = (remainder * 100 + v) % 97;
    } else {
      return false;
    }
    return true;
  };
  for (size_t i = 4; i < iban.size(); ++i) {
    if (!feed(iban[i])) return false;
  }
  for (size_t i = 0; i < 4; ++i) {
    if (!feed(iban[i])) return false;
  }
  return remainder == 1;
}

// Whether [start, end) is written as groups of four separated by single
// blanks (the last group may be shorter), as IBANs are printed.
bool PrintedInGroups(std::wstring_view text, size_t start, size_t end) {
  size_t group = 0;
  size_t groups = 1;
  for (size_t i = start; i < end; ++i) {
    if (text[i] == L' ' || text[i] == 0x00A0) {
      if (group != 4) return false;
      group = 0;
      ++groups;
    } else {
      ++group;
    }
  }
  return groups >= 4 && group >= 1 && group <= 4;
}

// Whether "IBAN" (any case) ends within a few characters before `start`.
bool IbanLabelBefore(std::wstring_view text, size_t start) {
  constexpr size_t kLabelWindow = 12;  // "IBAN: ", "IBAN\": \"", "iban = '"
  const size_t from = start > kLabelWindow ? start - kLabelWindow : 0;
  for (size_t i = from; i + 4 <= start; ++i) {
    if (LowerAscii(text[i]) == L'i' && LowerAscii(text[i + 1]) == L'b' &&
        LowerAscii(text[i + 2]) == L'a' && LowerAscii(text[i + 3]) == L'n' &&
        (i + 4 == start || !IsAsciiAlnum(text[i + 4]))) {
      return true;
    }
  }
  return false;
}

// Tries an IBAN starting at `start` (two capitals and two digits). Groups of
// characters may be separated by single spaces.
size_t TryIban(std::wstring_view text, size_t start, std::vector<PIIEntity>& out) {
  const unsigned length = IbanLength(text[start], text[start + 1]);
  if (length == 0) return start + 1;
  std::wstring compact;
  size_t i = start;
  size_t end = start;
  while (i < text.size() && compact.size() < length) {
    const wchar_t c = text[i];
    if (IsDigit(c) || IsUpper(c)) {
      compact.push_back(c);
      ++i;
      end = i;
    } else if ((c == L' ' || c == 0x00A0 || c == L'-') && i + 1 < text.size() &&
               IsAsciiAlnum(text[i + 1]) && compact.size() >= 4) {
      ++i;
    } else {
      break;
    }
  }
  // One printed in groups of four but a few characters short is a mistyped
  // IBAN all the same.
  constexpr size_t kMinIbanChars = 15;  // the shortest country's length
  if (compact.size() != length &&
      !(compact.size() >= kMinIbanChars && PrintedInGroups(text, start, end))) {
    return start + 1;
  }
  if (end < text.size() && IsAsciiAlnum(text[end])) return start + 1;
  if (compact.size() > kMaxIbanChars) return start + 1;
  // A mistyped or made-up IBAN is still someone's account as far as the text
  // goes: one that fails the check counts when printed in groups of four or
  // labelled as an IBAN, where nothing else has that shape.
  if (!IbanChecks(compact) && !PrintedInGroups(text, start, end) && !IbanLabelBefore(text, start))
    return start + 1;
  if (IsPublishedTestNumber(compact) || compact.find(L"123456789") != std::wstring::npos)
    return end;
  Emit(out, text, start, end, L"account_number");
  return end;
}

// A Polish account number as banks print it: the IBAN without "PL", two
// digits and six groups of four ("73 1140 2004 0000 3702 7784 1925").
size_t PolishAccountEnd(std::wstring_view text, size_t start) {
  if (start > 0 && (IsAsciiAlnum(text[start - 1]) || text[start - 1] == L'.')) return 0;
  constexpr size_t kGroups = 6;
  constexpr size_t kGroupDigits = 4;
  size_t i = start;
  for (size_t k = 0; k < 2; ++k, ++i) {
    if (i >= text.size() || !IsDigit(text[i])) return 0;
  }
  for (size_t g = 0; g < kGroups; ++g) {
    if (i >= text.size() || text[i] != L' ') return 0;
    ++i;
    for (size_t k = 0; k < kGroupDigits; ++k, ++i) {
      if (i >= text.size() || !IsDigit(text[i])) return 0;
    }
  }
  if (i < text.size() &&
      (IsAsciiAlnum(text[i]) || (text[i] == L' ' && i + 1 < text.size() && IsDigit(text[i + 1])))) {
    return 0;
  }
  return i;
}

// A Chinese resident identity number: six digits of the region, the date of
// birth, three of sequence and a check character (ISO 7064 MOD 11-2).
size_t ChineseResidentIdEnd(std::wstring_view text, size_t start) {
  constexpr size_t kLength = 18;
  if (text.size() - start < kLength) return 0;
  for (size_t k = 0; k + 1 < kLength; ++k) {
    if (!IsDigit(text[start + k])) return 0;
  }
  const wchar_t last = text[start + kLength - 1];
  if (!IsDigit(last) && last != L'X' && last != L'x') return 0;
  const size_t end = start + kLength;
  if (end < text.size() && (IsAsciiAlnum(text[end]) || text[end] == L'_')) return 0;
  const auto number = [&](size_t at, size_t length) {
    int n = 0;
    for (size_t k = 0; k < length; ++k) n = n * 10 + (text[start + at + k] - L'0');
    return n;
  };
  constexpr int kFirstYear = 1900;
  constexpr int kLastYear = 2039;
  const int year = number(6, 4);
  const int month = number(10, 2);
  const int day = number(12, 2);
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > 31) {
    return 0;
  }
  static constexpr int kWeights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (size_t k = 0; k + 1 < kLength; ++k) sum += (text[start + k] - L'0') * kWeights[k];
  static constexpr std::wstring_view kCheck = L"10X98765432";
  return kCheck[static_cast<size_t>(sum % 11)] == (last == L'x' ? L'X' : last) ? end : 0;
}

// An Indian PAN of an individual: five letters, the fourth "P" (a person),
// four digits and a letter ("AOTPD3318H").
size_t IndianPanEnd(std::wstring_view text, size_t start) {
  constexpr size_t kLength = 10;
  if (text.size() - start < kLength) return 0;
  const std::wstring_view v = text.substr(start, kLength);
  for (size_t k = 0; k < kLength; ++k) {
    const bool digit = k >= 5 && k < 9;
    if (digit ? !IsDigit(v[k]) : !IsUpper(v[k])) return 0;
  }
  if (v[3] != L'P') return 0;
  const size_t end = start + kLength;
  if (end < text.size() && (IsAsciiAlnum(text[end]) || text[end] == L'_' || text[end] == L'-')) {
    return 0;
  }
  return end;
}

bool LuhnChecks(std::wstring_view digits) {
  unsigned sum = 0;
  bool twice = false;
  for (size_t i = digits.size(); i-- > 0;) {
    unsigned d = static_cast<unsigned>(digits[i] - L'0');
    if (twice) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0;
}

unsigned PrefixValue(std::wstring_view digits, size_t n) {
  unsigned v = 0;
  for (size_t i = 0; i < n && i < digits.size(); ++i)
    v = v * 10 + static_cast<unsigned>(digits[i] - L'0');
  return v;
}

// Issuer identification ranges and the lengths each issuer uses.
bool InIssuerRange(std::wstring_view d) {
  const size_t n = d.size();
  const unsigned p1 = PrefixValue(d, 1);
  const unsigned p2 = PrefixValue(d, 2);
  const unsigned p3 = PrefixValue(d, 3);
  const unsigned p4 = PrefixValue(d, 4);
  const unsigned p6 = PrefixValue(d, 6);
  if (p1 == 4) return n == 13 || n == 16 || n == 19;                         // Visa
  if ((p2 >= 51 && p2 <= 55) || (p4 >= 2221 && p4 <= 2720)) return n == 16;  // Mastercard
  if (p2 == 34 || p2 == 37) return n == 15;                                  // American Express
  if (p4 == 6011 || (p3 >= 644 && p3 <= 649) || p2 == 65 || (p6 >= 622126 && p6 <= 622925)) {
    return n >= 16 && n <= 19;  // Discover
  }
  if (p4 >= 3528 && p4 <= 3589) return n >= 16 && n <= 19;             // JCB
  if ((p3 >= 300 && p3 <= 305) || p2 == 36 || p2 == 38 || p2 == 39) {  // Diners Club
    return n >= 14 && n <= 19;
  }
  if (p2 == 62) return n >= 16 && n <= 19;                            // UnionPay
  if (p2 == 50 || (p2 >= 56 && p2 <= 69)) return n >= 12 && n <= 19;  // Maestro
  if (p4 >= 2200 && p4 <= 2204) return n == 16;                       // Mir
  if (p4 == 9792) return n == 16;                                     // Troy
  return false;
}

// Tries a card number starting at the digit `start`: digits in groups
// separated by one space or hyphen.
size_t TryCard(std::wstring_view text, size_t start, std::vector<PIIEntity>& out) {
  std::wstring digits;
  size_t i = start;
  size_t end = start;
  wchar_t separator = 0;
  while (i < text.size() && digits.size() <= kMaxCardDigits) {
    const wchar_t c = text[i];
    if (IsDigit(c)) {
      digits.push_back(c);
      ++i;
      end = i;
    } else if ((c == L' ' || c == L'-' || c == 0x00A0) && i + 1 < text.size() &&
               IsDigit(text[i + 1]) && (separator == 0 || separator == c)) {
      separator = c;
      ++i;
    } else {
      break;
    }
  }
  if (digits.size() < kMinCardDigits || digits.size() > kMaxCardDigits) return end;
  if (end < text.size() && (IsWordUnit(text[end]) && text[end] < 0x3000)) return end;
  if (end < text.size() && (text[end] == L'.' || text[end] == L'-') && end + 1 < text.size() &&
      IsDigit(text[end + 1])) {
    return end;
  }
  if (!InIssuerRange(digits) || !LuhnChecks(digits) || IsPublishedTestNumber(digits)) return end;
  Emit(out, text, start, end, L"account_number");
  return end;
}

// Payment-provider customer and account ids ("cus_", "acct_") and telephony
// account ids ("AC" and 32 hex digits).
struct IdFormat {
  std::wstring_view prefix;
  size_t minBody;
  size_t maxBody;
  bool hexBody;
};
constexpr IdFormat kIdFormats[] = {
    {L"cus_", 14, 32, false},
    {L"acct_", 16, 32, false},
    {L"AC", 32, 32, true},
};

size_t TryProviderId(std::wstring_view text, size_t start, std::vector<PIIEntity>& out) {
  for (const IdFormat& f : kIdFormats) {
    if (!StartsWithAt(text, start, f.prefix)) continue;
    size_t end = start + f.prefix.size();
    while (end < text.size() &&
           (f.hexBody ? (IsDigit(text[end]) || (text[end] >= L'a' && text[end] <= L'f'))
                      : IsAsciiAlnum(text[end]))) {
      ++end;
    }
    const size_t body = end - start - f.prefix.size();
    if (body < f.minBody || body > f.maxBody) continue;
    if (end < text.size() && (IsAsciiAlnum(text[end]) || text[end] == L'_')) continue;
    std::wstring_view value = text.substr(start, end - start);
    if (IsPlaceholderValue(value.substr(f.prefix.size()))) continue;
    // A Stripe id carries letters and digits; "cus_abcdefghijklmn" is prose.
    bool digit = false;
    for (wchar_t c : value.substr(f.prefix.size())) digit = digit || IsDigit(c);
    if (!digit) continue;
    Emit(out, text, start, end, L"account_number");
    return end;
  }
  return start + 1;
}

// Words that label a customer, member, policy, patient or national number.
// The value after them has no fixed form, so the label decides.
constexpr std::wstring_view kIdLabels[] = {
    L"customer number",
    L"customer no",
    L"customer id",
    L"customer",
    L"client number",
    L"client id",
    L"member",
    L"mbr",
    L"cust",
    L"mitgl",
    L"mitglieds",
    L"member id",
    L"member no",
    L"member number",
    L"membership number",
    L"membership no",
    L"policy number",
    L"policy no",
    L"policy",
    L"mrn",
    L"patient",
    L"patient id",
    L"patient number",
    L"nhs number",
    L"hospital no",
    L"hospital number",
    L"insurance number",
    L"loyalty card",
    L"account number",
    L"account no",
    L"account",
    L"acct",
    L"sort code",
    L"merchant id",
    L"ssn",
    L"social security number",
    L"national insurance number",
    L"kundennummer",
    L"kundennr",
    L"kunde",
    L"mitgliedsnummer",
    L"versichertennr",
    L"versichertennummer",
    L"versicherungsschein",
    L"versicherungsnummer",
    L"vertragsnummer",
    L"dni",
    L"nie",
    L"nhc",
    L"n\u00famero de cliente",
    L"n\u00ba de cliente",
    L"socio",
    L"n\u00b0 client",
    L"num\u00e9ro client",
    L"num\u00e9ro de client",
    L"num\u00e9ro de s\u00e9curit\u00e9 sociale",
    L"codice fiscale",
    L"codice cliente",
    L"tessera",
    L"bsn",
    L"polisnummer",
    L"klantnummer",
    L"pesel",
    L"nr klienta",
    L"numer klienta",
    L"cpf",
    L"utente sns",
    L"n.\u00ba de utente sns",
    L"c\u00f3digo",
    L"kimlik no",
    L"m\u00fc\u015fteri no",
    L"m\u00fc\u015fteri numaras\u0131",
    L"acc",
    L"a/c",
    L"c/c",
    L"bsb",
    L"accountnumber",
    L"national insurance",
    L"ni number",
    L"ni no",
    L"pps",
    L"chi",
    L"rewards",
    L"client",
    L"ref client",
    L"r\u00e9f client",
    L"adh\u00e9rent",
    L"cliente",
    L"p\u00f3liza",
    L"curp",
    L"cipa",
    L"historia clinica",
    L"c.f",
    L"tessera sanitaria",
    L"klantnr",
    L"kdnr",
    L"nif",
    L"pasep",
    L"sv nummer",
    L"sozialversicherungsnummer",
    L"rentenversicherungsnummer",
    L"\u4f4f\u9662\u53f7",
    L"\u8a3a\u5bdf\u5238\u756a\u53f7",
    L"\u8eab\u4efd\u8bc1\u53f7",
    L"\u75c5\u6848\u53f7",
    L"\u5ba2\u6237\u7f16\u53f7",
    L"\u4f1a\u5458\u53f7",
    L"\u4f1a\u54e1\u756a\u53f7",
    L"\u30ab\u30eb\u30c6\u756a\u53f7",
    L"\u60a3\u8005\u756a\u53f7",
    L"\u9867\u5ba2\u756a\u53f7",
    L"\u4fdd\u967a\u8a3c\u756a\u53f7",
    L"health card",
    L"health card number",
    L"ohip",
    L"medicare",
    L"medicare number",
    L"carte vitale",
    L"tarjeta sanitaria",
    L"health insurance number",
    // National and tax ids of individuals (South Africa, India, New Zealand's NHI).
    L"id number",
    L"identity number",
    L"pan",
    L"aadhaar",
    L"nhi",
    // Utility subscribers, health-fund affiliations, medical records and
    // bank accounts written with the bank's own words.
    L"abone no",
    L"abone numaras\u0131",
    L"tesisat no",
    L"n\u00b0 d'affiliation",
    L"num\u00e9ro d'affiliation",
    L"cartella clinica",
    L"transit",
    L"\u666e\u901a\u9810\u91d1",  // 普通預金
    L"\u5f53\u5ea7\u9810\u91d1",  // 当座預金
    L"\u53e3\u5ea7\u756a\u53f7",  // 口座番号
    L"\u8a18\u53f7",              // 記号 (a postal bank account)
    // Bank cards and accounts, member cards, health and tax numbers.
    L"\u666e\u901a",                          // 普通 (an ordinary account)
    L"\u4f1a\u5458\u7f16\u53f7",              // 会员编号
    L"\u4f1a\u5458\u5361\u53f7",              // 会员卡号
    L"\u5de5\u8d44\u5361",                    // 工资卡
    L"\u94f6\u884c\u5361",                    // 银行卡
    L"\u5f00\u6237\u884c\u53ca\u8d26\u53f7",  // 开户行及账号
    L"\u8d26\u53f7",                          // 账号
    L"nhs",
    L"hosp",
    L"tax file number",
    L"tfn",
    L"gp visit card",
    L"hasta dosya",
    L"zorgpasnummer",
};

// "Customer no." and "Nr." after the label word.
constexpr std::wstring_view kNumberAbbreviations[] = {
    L"",          L" no", L" nr",     L" n\u00b0", L" n\u00ba",
    L" n.\u00ba", L" n",  L" number", L" id",      L" ref"};

constexpr size_t kMaxLabelledId = 32;     // longest labelled id read
constexpr size_t kMinLabelledDigits = 5;  // fewest digits of a labelled id

// A label character as compared: ASCII and Latin-1 letters in lower case,
// "_" and "-" as spaces.
wchar_t LabelChar(wchar_t c) {
  if (c == L'_' || c == L'-') return L' ';
  if (c < 0x80) return LowerAscii(c);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<wchar_t>(c + 32);
  return c;
}

// Returns whether the text before `end` ends with `label` (as compared by LabelChar).
bool EndsWithLabel(std::wstring_view text, size_t end, std::wstring_view label) {
  if (end < label.size()) return false;
  for (size_t k = 0; k < label.size(); ++k) {
    if (LabelChar(text[end - 1 - k]) != label[label.size() - 1 - k]) return false;
  }
  return true;
}

bool LabelledBefore(std::wstring_view text, size_t start) {
  // Skip the punctuation between label and value (": ", "\": \"", " #",
  // " no. ", "\uff1a") and the abbreviations of "number".
  size_t end = start;
  size_t skipped = 0;
  while (end > 0 && skipped < 8) {
    const wchar_t c = text[end - 1];
    if (c == L' ' || c == L':' || c == L'#' || c == L'"' || c == L'\'' || c == L'=' || c == L'(' ||
        c == 0xFF1A || c == 0xFF08 || c == L'\t' || c == L'.') {
      --end;
      ++skipped;
      continue;
    }
    break;
  }
  // The label must end in a letter; most numbers in logs and code fail here.
  if (end == 0 || !(IsAsciiAlpha(text[end - 1]) || text[end - 1] >= 0xC0 || text[end - 1] == 0xB0 ||
                    text[end - 1] == 0xBA)) {  // "n\u00b0", "n.\u00ba"
    return false;
  }
  for (std::wstring_view abbreviation : kNumberAbbreviations) {
    if (!EndsWithLabel(text, end, abbreviation)) continue;
    const size_t labelEnd = end - abbreviation.size();
    for (std::wstring_view label : kIdLabels) {
      if (labelEnd < label.size() || !EndsWithLabel(text, labelEnd, label)) continue;
      const size_t at = labelEnd - label.size();
      // The label is a word of its own ("account", not "discount").
      if (at == 0 || label[0] >= 0x3000 ||
          !(IsAsciiAlpha(text[at - 1]) || (text[at - 1] >= 0xC0 && text[at - 1] < 0x3000))) {
        return true;
      }
    }
  }
  return false;
}

// Whether `value` (digits in three groups) reads as a day, month and year
// in some order: "11.02.1949" does, the sort code "60-72-48" does not.
bool ReadsAsDate(std::wstring_view value) {
  size_t groups[3] = {};
  size_t widths[3] = {};
  size_t n = 0;
  bool inGroup = false;
  for (wchar_t c : value) {
    if (IsDigit(c)) {
      if (!inGroup && n++ == 3) return false;
      inGroup = true;
      groups[n - 1] = groups[n - 1] * 10 + static_cast<size_t>(c - L'0');
      ++widths[n - 1];
    } else if (c == L'.' || c == L'/' || c == L'-') {
      inGroup = false;
    } else {
      return false;
    }
  }
  if (n != 3) return false;
  const auto dayMonth = [](size_t a, size_t b) {
    return a >= 1 && b >= 1 && ((a <= 31 && b <= 12) || (a <= 12 && b <= 31));
  };
  if (widths[0] == 4) return dayMonth(groups[2], groups[1]);
  return (widths[2] == 2 || widths[2] == 4) && dayMonth(groups[0], groups[1]);
}

// The end of a value at `start` shaped like a customer, member or policy id
// (letters, digits and separators with enough digits, not a date or a
// placeholder), or 0. An id with letters and a hyphen ("LRC-0412") may have
// fewer digits than a bare number.
size_t IdValueEnd(std::wstring_view text, size_t start, size_t minDigits = kMinLabelledDigits) {
  size_t end = start;
  size_t digits = 0;
  bool letter = false;
  bool hyphen = false;
  // A capital alone between or after digit groups ("H" in "12 150384 H 513",
  // "C" in "JK 41 77 20 C"), not a word of the sentence after the id.
  const auto upperAlone = [&](size_t at) {
    if (at >= text.size() || !IsUpper(text[at])) return false;
    if (at + 1 == text.size()) return true;
    const wchar_t next = text[at + 1];
    if (next == L' ')
      return at + 2 < text.size() && (IsDigit(text[at + 2]) || text[at + 2] == L' ');
    return next == L'\n' || next == L'\r' || next == L'\t' || next == L',' || next == L';' ||
           next == L')';
  };
  while (end < text.size() && end - start < kMaxLabelledId) {
    const wchar_t c = text[end];
    if (IsAsciiAlnum(c) || c == L'-' || c == L'/' || c == L'.') {
      if (IsDigit(c)) ++digits;
      letter = letter || IsAsciiAlpha(c);
      hyphen = hyphen || c == L'-';
      ++end;
    } else if (c == L' ' && end + 1 < text.size() && IsDigit(text[end + 1]) && digits > 0 &&
               (IsDigit(text[end - 1]) || (IsUpper(text[end - 1]) && text[end - 2] == L' '))) {
      ++end;  // digit groups: "4471 2209 83"
    } else if (c == L' ' && end + 1 < text.size() && IsDigit(text[end + 1]) && digits == 0 &&
               end - start <= 3 && IsUpper(text[start]) && IsUpper(text[end - 1])) {
      ++end;  // a prefix in capitals: "JK 41 77 20 C", "GV 4482 1093"
    } else if (c == L' ' && digits > 0 && IsDigit(text[end - 1]) && upperAlone(end + 1)) {
      end += 2;  // a letter between or after digit groups
      letter = true;
    } else {
      break;
    }
  }
  if (end - start >= kMaxLabelledId) return 0;
  while (end > start && (text[end - 1] == L'.' || text[end - 1] == L'-' || text[end - 1] == L'/' ||
                         text[end - 1] == L' ')) {
    --end;
  }
  constexpr size_t kMinStructuredDigits = 3;
  if (digits < minDigits && !(letter && hyphen && digits >= kMinStructuredDigits)) return 0;
  if (end < text.size() && (text[end] == L'@' || (text[end] >= 0xC0 && text[end] < 0x3000)))
    return 0;
  std::wstring_view value = text.substr(start, end - start);
  // Dates are no ids ("geb. 11.02.1949").
  if (ReadsAsDate(value)) return 0;
  wchar_t firstDigit = 0;
  bool oneDigit = true;  // "000.000.000-00" is a form's placeholder
  for (wchar_t c : value) {
    if (!IsDigit(c)) continue;
    if (firstDigit == 0) firstDigit = c;
    oneDigit = oneDigit && c == firstDigit;
  }
  if (oneDigit || IsPlaceholderValue(value)) return 0;
  return end;
}

// Tries a labelled id starting at `start`; returns its end or 0.
size_t TryLabelledId(std::wstring_view text, size_t start, std::vector<PIIEntity>& out) {
  const size_t end = IdValueEnd(text, start);
  if (end == 0 || !LabelledBefore(text, start)) return 0;
  Emit(out, text, start, end, L"account_number");
  return end;
}

// A table column whose header is an id label ("customer_no", "Member No",
// "num_socio", "会員番号").
int IdColumn(std::wstring_view header) {
  std::wstring h;
  for (wchar_t c : header) h.push_back(LabelChar(c));
  static constexpr std::wstring_view kPrefixes[] = {
      L"",        L"num ",   L"nr ",  L"no ",  L"n\u00ba ", L"n\u00b0 ", L"n\u00famero ",
      L"numero ", L"numer ", L"nro ", L"nro. "};
  // A header may name two kinds of id ("DNI/NIE").
  std::wstring_view rest_of_header = h;
  while (!rest_of_header.empty()) {
    const size_t slash = rest_of_header.find(L'/');
    const std::wstring_view part = rest_of_header.substr(0, slash);
    rest_of_header =
        slash == std::wstring_view::npos ? std::wstring_view() : rest_of_header.substr(slash + 1);
    for (std::wstring_view prefix : kPrefixes) {
      if (part.substr(0, prefix.size()) != prefix) continue;
      const std::wstring_view rest = part.substr(prefix.size());
      for (std::wstring_view abbreviation : kNumberAbbreviations) {
        if (rest.size() < abbreviation.size() ||
            rest.substr(rest.size() - abbreviation.size()) != abbreviation) {
          continue;
        }
        const std::wstring_view core = rest.substr(0, rest.size() - abbreviation.size());
        for (std::wstring_view label : kIdLabels) {
          if (core == label) return 1;
        }
      }
    }
  }
  return 0;
}

}  // namespace

void AccountNumbers(std::wstring_view text, std::vector<PIIEntity>& out) {
  size_t i = 0;
  while (i < text.size()) {
    const wchar_t c = text[i];
    const bool boundary = i == 0 || !(IsAsciiAlnum(text[i - 1]) || text[i - 1] == L'_');
    const bool cjkBefore = i > 0 && text[i - 1] >= 0x3000;
    if ((boundary || cjkBefore) && IsAsciiAlnum(c)) {
      const size_t end = TryLabelledId(text, i, out);
      if (end != 0) {
        i = end;
        continue;
      }
    }
    if (!boundary || !(IsDigit(c) || IsUpper(c) || c == L'c' || c == L'a')) {
      ++i;
      continue;
    }
    if (IsDigit(c)) {
      // A digit glued to a sign, a decimal point or a hyphenated id is part
      // of something else.
      if (i > 0 && (text[i - 1] == L'.' || text[i - 1] == L'-') && i > 1 &&
          IsAsciiAlnum(text[i - 2])) {
        while (i < text.size() && IsDigit(text[i])) ++i;
        continue;
      }
      if (const size_t id = ChineseResidentIdEnd(text, i); id != 0) {
        Emit(out, text, i, id, L"account_number");
        i = id;
        continue;
      }
      if (const size_t nrb = PolishAccountEnd(text, i); nrb != 0) {
        Emit(out, text, i, nrb, L"account_number");
        i = nrb;
        continue;
      }
      i = std::max(TryCard(text, i, out), i + 1);
      continue;
    }
    if (IsUpper(c) && i + 3 < text.size() && IsUpper(text[i + 1]) && IsDigit(text[i + 2]) &&
        IsDigit(text[i + 3])) {
      i = TryIban(text, i, out);
      continue;
    }
    if (const size_t pan = IsUpper(c) ? IndianPanEnd(text, i) : 0; pan != 0) {
      Emit(out, text, i, pan, L"account_number");
      i = pan;
      continue;
    }
    i = TryProviderId(text, i, out);
  }
  ColumnCells(text, IdColumn, [&](size_t start, size_t end, int) {
    // Under an id's header a short number is one ("Mitgl.-Nr." 0417).
    constexpr size_t kMinColumnDigits = 4;
    if (IdValueEnd(text, start, kMinColumnDigits) == end)
      Emit(out, text, start, end, L"account_number");
  });
}

}  // namespace Corvane::RecognizerScan
