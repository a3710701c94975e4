// Passwords and one-time codes named in running text, in the supported
// languages: "my wifi password is Sunflower!Tuesday42", "Ihr Code lautet
// 583920", "\u5bc6\u7801\u662fMei1Hua!2024". Part of the secret scan.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "detect/recognizer_scanners.h"

namespace Corvane::RecognizerScan {

namespace {

constexpr size_t kMaxProseValue = 512;       // longest value read after a password word
constexpr size_t kMinPasswordValue = 6;      // shortest password
constexpr double kMinPasswordEntropy = 2.3;  // bits per character of a password
constexpr size_t kMaxCodeDigits = 8;         // longest one-time code or PIN
constexpr size_t kProseWindow = 48;          // how far after its word a value may follow

// A word that names a password or a one-time code in running text, and
// what follows it ("my wifi password is Sunflower!Tuesday42", "Ihr Code
// lautet 583920", "密码是Mei1Hua!2024").
struct ProseWord {
  std::wstring_view word;
  bool code;  // a one-time code or PIN: digits; otherwise a password
};
constexpr ProseWord kProseWords[] = {
    {L"password", false},
    {L"passwort", false},
    {L"kennwort", false},
    {L"passcode", false},
    {L"passphrase", false},
    {L"contrase\u00f1a", false},
    {L"mot de passe", false},
    {L"wachtwoord", false},
    {L"has\u0142o", false},
    {L"haslo", false},
    {L"senha", false},
    {L"\u015fifre", false},
    {L"sifre", false},
    {L"parola", false},
    {L"\u30d1\u30b9\u30ef\u30fc\u30c9", false},
    {L"\u5bc6\u7801", false},
    {L"\u5bc6\u78bc", false},
    {L"\u6697\u8a3c\u756a\u53f7", true},
    {L"verification code", true},
    {L"one-time code", true},
    {L"security code", true},
    {L"otp", true},
    {L"pin", true},
    {L"best\u00e4tigungscode", true},
    {L"c\u00f3digo de verificaci\u00f3n", true},
    {L"code de v\u00e9rification", true},
    {L"codice di verifica", true},
    {L"verificatiecode", true},
    {L"kod weryfikacyjny", true},
    {L"c\u00f3digo de verifica\u00e7\u00e3o", true},
    {L"do\u011frulama kodu", true},
    {L"\u8a8d\u8a3c\u30b3\u30fc\u30c9", true},
    {L"\u78ba\u8a8d\u30b3\u30fc\u30c9", true},
    {L"\u9a8c\u8bc1\u7801", true},
    {L"\u9a57\u8b49\u78bc", true},
    {L"code", true},
};

// Words between a password word and its value ("is", "ist", ":").
constexpr std::wstring_view kCopulas[] = {
    L"is",      L"ist", L"es",      L"est", L"\u00e8", L"\u00e9", L"to",
    L"lautet",  L"era", L"was",     L"are", L"jest",   L"wynosi", L"e",
    L"\u00e4r", L"er",  L"\u00fcr", L":",   L"=",      L"-",
};

bool StrongPassword(std::wstring_view v) {
  if (v.size() < kMinPasswordValue || v.size() > kMaxProseValue) return false;
  bool letter = false;
  bool digit = false;
  bool symbol = false;
  for (wchar_t c : v) {
    letter = letter || IsAsciiAlpha(c) || (c >= 0xC0 && c < 0x250);
    digit = digit || IsDigit(c);
    symbol = symbol || (c < 0x80 && !IsAsciiAlnum(c) && c != L'-' && c != L'.' && c != L'_');
  }
  // A link or a path is where a password is kept, not the password.
  if (v.find(L"://") != std::wstring_view::npos || v.front() == L'/' || v.starts_with(L"www.")) {
    return false;
  }
  return letter && (digit || symbol) && !IsPlaceholderValue(v) &&
         EntropyBitsPerChar(v) >= kMinPasswordEntropy;
}

// The value after `pos` in running text: up to white space, a closing
// quote or bracket, or CJK text.
size_t ProseValueEnd(std::wstring_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && end - pos <= kMaxProseValue && text[end] > L' ' &&
         text[end] < 0x3000 && text[end] != L'"' && text[end] != L')' && text[end] != L'\u201d' &&
         text[end] != L'`') {
    ++end;
  }
  while (end > pos && (text[end - 1] == L'.' || text[end - 1] == L',' || text[end - 1] == L';' ||
                       text[end - 1] == L'\'')) {
    --end;
  }
  return end;
}

// "zip code 10969", "status code 5030", "area code 0151": not secrets.
bool IsOtherCode(std::wstring_view text, size_t start) {
  static constexpr std::wstring_view kQualifiers[] = {
      L"zip",      L"postal",  L"post",   L"area", L"country",  L"status", L"error",
      L"exit",     L"return",  L"source", L"dial", L"product",  L"promo",  L"discount",
      L"coupon",   L"sort",    L"bar",    L"qr",   L"color",    L"colour", L"language",
      L"currency", L"airport", L"hs",     L"tax",  L"response", L"http"};
  const size_t from = start > 12 ? start - 12 : 0;
  std::wstring_view before = text.substr(from, start - from);
  for (std::wstring_view q : kQualifiers) {
    if (ContainsFolded(before, q)) return true;
  }
  return false;
}

// The prose words by their first character (lower case; all non-ASCII
// first characters share the last slot).
const std::array<std::vector<const ProseWord*>, 129>& ProseWordsByFirst() {
  static const std::array<std::vector<const ProseWord*>, 129> kTable = [] {
    std::array<std::vector<const ProseWord*>, 129> table;
    for (const ProseWord& w : kProseWords) {
      const wchar_t first = LowerAscii(w.word[0]);
      table[first < 128 ? static_cast<size_t>(first) : 128].push_back(&w);
    }
    return table;
  }();
  return kTable;
}

}  // namespace

size_t TryProseSecret(std::wstring_view text, size_t start, std::vector<PIIEntity>& out) {
  const wchar_t first = LowerAscii(text[start]);
  for (const ProseWord* candidate :
       ProseWordsByFirst()[first < 128 ? static_cast<size_t>(first) : 128]) {
    const ProseWord& w = *candidate;
    if (!StartsWithAt(text, start, w.word, true)) continue;
    size_t pos = start + w.word.size();
    // The word itself must end here, apart from an inflection ("\u015fifrem",
    // "passwords").
    size_t inflection = 0;
    while (pos < text.size() && inflection < 3 && IsAsciiAlpha(text[pos])) {
      ++pos;
      ++inflection;
    }
    if (pos < text.size() &&
        ((text[pos] >= 0xC0 && text[pos] < 0x3000) || text[pos] == L'_' || IsDigit(text[pos]))) {
      continue;  // part of an identifier ("password_hash") or a longer word
    }
    const size_t limit = std::min(text.size(), pos + kProseWindow);
    bool copula =
        inflection > 0 && !w.code && text[start] != L'p';  // Turkish possessive: "\u015fifrem X"
    if (w.code) copula = true;  // a code is the first number after its word
    while (pos < limit && text[pos] != L'\n') {
      if (text[pos] == L' ' || text[pos] == L'\t' || text[pos] == 0x3000) {
        ++pos;
        continue;
      }
      // CJK copulas and colons attach to the value.
      if (text[pos] == 0x306F || text[pos] == 0x662F || text[pos] == 0xFF1A ||
          text[pos] == 0x70BA || text[pos] == 0x4E3A) {
        copula = true;
        ++pos;
        continue;
      }
      if (text[pos] == L'"' || text[pos] == L'\'' || text[pos] == 0x201C || text[pos] == 0x300C) {
        ++pos;  // the quotes around a value are not part of it
        continue;
      }
      const size_t end = ProseValueEnd(text, pos);
      if (end == pos) {
        ++pos;
        continue;
      }
      std::wstring_view token = text.substr(pos, end - pos);
      if (w.code) {
        if (w.word == L"code" && IsOtherCode(text, start)) return 0;
        if (token.size() >= 4 && token.size() <= kMaxCodeDigits && !IsPlaceholderValue(token) &&
            token.find(L"1234") == std::wstring_view::npos &&
            std::all_of(token.begin(), token.end(), [](wchar_t c) { return IsDigit(c); })) {
          Emit(out, text, pos, end, L"secret");
          return end;
        }
      } else if (copula) {
        // The value is the word right after "is" / ":"; a sentence that
        // goes on ("my password is there a reset link") names none.
        if (!StrongPassword(token)) return 0;
        Emit(out, text, pos, end, L"secret");
        return end;
      }
      bool isCopula = false;
      std::wstring_view bare = token;
      if (bare.size() > 1 && (bare.back() == L':' || bare.back() == L'=')) {
        bare.remove_suffix(1);
        isCopula = true;
      }
      for (std::wstring_view c : kCopulas) {
        isCopula = isCopula || (bare.size() == c.size() && StartsWithAt(bare, 0, c, true));
      }
      copula = copula || isCopula;
      pos = std::max(end, pos + 1);
      // Skip the rest of a token that ended on CJK text.
      while (pos < limit && text[pos] >= 0x3000 && text[pos] != 0x306F && text[pos] != 0x662F &&
             text[pos] != 0xFF1A) {
        ++pos;
      }
    }
    return 0;
  }
  return 0;
}

bool MayStartProseWord(wchar_t c) {
  switch (LowerAscii(c)) {
    case L'p':
    case L'k':
    case L'c':
    case L'm':
    case L'w':
    case L'h':
    case L's':
    case L'v':
    case L'o':
    case L'b':
    case L'd':
    case 0x015F:
    case 0x30D1:
    case 0x5BC6:
    case 0x6697:
    case 0x8A8D:
    case 0x78BA:
    case 0x9A8C:
    case 0x9A57:
      return true;
    default:
      return false;
  }
}

}  // namespace Corvane::RecognizerScan
