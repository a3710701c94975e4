// Passwords and one-time codes named in running text, in the supported
// languages: "my wifi password is Sunflower!Tuesday42", "Ihr Code lautet
// 583920", "\u5bc6\u7801\u662fMei1Hua!2024". Part of the secret scan.

#include <algorithm>
#include <array>
#include <initializer_list>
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
    {L"cvv", true},
    {L"cvc", true},
    {L"digicode", true},
};

// Codes of a card's back (three or four digits) and of keypads at doors,
// gates and key boxes ("4821#", "A2580"), which the shortest one-time codes
// and PINs are not.
constexpr std::wstring_view kCardCodeWords[] = {L"cvv", L"cvc"};
// Short words stand after a blank, so that "navigate" or "editor" hold none.
constexpr std::wstring_view kKeypadWords[] = {
    L"door",      L" gate",        L" entry",  L"key box", L"keybox",      L"key safe",
    L"keysafe",   L"alarm",        L"portail", L" porte",  L"digicode",    L"t\u00fcr",
    L" tor",      L"haust\u00fcr", L"portal",  L"puerta",  L"cancello",    L"portone",
    L" deur",     L"poort",        L"drzwi",   L"furtk",   L"port\u00e3o", L" porta",
    L"kap\u0131", L"bah\u00e7e",   L"garage",  L"garaj"};

// Whether a keypad word stands just before the code word at `start`.
bool KeypadBefore(std::wstring_view text, size_t start, std::wstring_view word) {
  if (word == L"digicode") return true;
  const size_t from = start > 16 ? start - 16 : 0;
  const std::wstring_view before = text.substr(from, start - from);
  // and right after it ("code du portail", "código del portal").
  const std::wstring_view after = text.substr(start, std::min<size_t>(28, text.size() - start));
  for (std::wstring_view k : kKeypadWords) {
    if (ContainsFolded(before, k) || ContainsFolded(after, k)) return true;
  }
  return false;
}

// A keypad's code: four to eight digits, perhaps one or two letters and a
// closing "#" or "*".
bool KeypadCode(std::wstring_view token) {
  while (!token.empty() && (token.back() == L'#' || token.back() == L'*')) token.remove_suffix(1);
  size_t digits = 0;
  size_t letters = 0;
  for (wchar_t c : token) {
    if (IsDigit(c)) {
      ++digits;
    } else if (IsAsciiAlpha(c)) {
      ++letters;
    } else {
      return false;
    }
  }
  return digits >= 4 && digits <= kMaxCodeDigits && letters <= 2;
}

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
        const bool cardCode = std::find(std::begin(kCardCodeWords), std::end(kCardCodeWords),
                                        w.word) != std::end(kCardCodeWords);
        const size_t minDigits = cardCode ? 3 : 4;
        const bool digitsOnly =
            std::all_of(token.begin(), token.end(), [](wchar_t c) { return IsDigit(c); });
        const bool keypad = !digitsOnly && KeypadBefore(text, start, w.word) && KeypadCode(token);
        if (((digitsOnly && token.size() >= minDigits && token.size() <= kMaxCodeDigits) ||
             keypad) &&
            !IsPlaceholderValue(token) && token.find(L"1234") == std::wstring_view::npos) {
          Emit(out, text, pos, end, L"secret");
          return end;
        }
        // The first number after the word was its value, and no code
        // ("code SUMMER25 at checkout, error code 5030").
        if (std::any_of(token.begin(), token.end(), [](wchar_t c) { return IsDigit(c); })) return 0;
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

namespace {

// Words naming a wallet's recovery phrase, lower case.
constexpr std::wstring_view kPhraseWords[] = {L"recovery phrase",
                                              L"seed phrase",
                                              L"mnemonic",
                                              L"seed words",
                                              L"backup phrase",
                                              L"wiederherstellungsphrase",
                                              L"phrase de r\u00e9cup\u00e9ration",
                                              L"frase de recuperaci\u00f3n",
                                              L"frase semilla",
                                              L"frase di recupero",
                                              L"herstelzin",
                                              L"fraza odzyskiwania",
                                              L"frase de recupera\u00e7\u00e3o",
                                              L"kurtarma ifadesi"};
constexpr size_t kMinPhraseWords = 12;
constexpr size_t kMaxPhraseWords = 24;

// The words of a recovery phrase from `pos`: twelve to twenty-four short
// lower-case words. Returns the end, or 0.
size_t PhraseWordsEnd(std::wstring_view text, size_t pos) {
  size_t words = 0;
  size_t end = 0;
  size_t at = pos;
  while (words < kMaxPhraseWords) {
    size_t e = at;
    while (e < text.size() && IsLower(text[e])) ++e;
    const size_t length = e - at;
    if (length < 3 || length > 8 || (e < text.size() && IsAsciiAlnum(text[e]))) break;
    ++words;
    end = e;
    if (e + 1 >= text.size() || text[e] != L' ' || !IsLower(text[e + 1])) break;
    at = e + 1;
  }
  return words >= kMinPhraseWords ? end : 0;
}

void RecoveryPhrases(std::wstring_view text, std::vector<PIIEntity>& out) {
  for (size_t pos = 0; pos < text.size(); ++pos) {
    if (!IsAsciiAlpha(text[pos]) || (pos > 0 && IsAsciiAlpha(text[pos - 1]))) continue;
    const wchar_t first = LowerAscii(text[pos]);
    if (std::none_of(std::begin(kPhraseWords), std::end(kPhraseWords),
                     [first](std::wstring_view phrase) { return phrase[0] == first; })) {
      continue;
    }
    for (std::wstring_view phrase : kPhraseWords) {
      if (phrase[0] != first) continue;
      size_t at = PhraseAt(text, pos, phrase);
      if (at == 0) continue;
      // ": ", " is ", " was: ", a quote.
      const size_t limit = std::min(text.size(), at + 16);
      while (at < limit && !IsLower(text[at])) ++at;
      for (std::wstring_view copula : {L"is ", L"was ", L"ist ", L"est ", L"es ", L"to "}) {
        if (StartsWithAt(text, at, copula)) {
          at += copula.size();
          while (at < limit && !IsLower(text[at])) ++at;
          break;
        }
      }
      const size_t end = PhraseWordsEnd(text, at);
      if (end != 0) {
        Emit(out, text, at, end, L"secret");
        pos = end;
      }
      break;
    }
  }
}

// Whether the line around `pos` runs one of `commands` as a word.
bool LineRuns(std::wstring_view text, size_t pos,
              std::initializer_list<std::wstring_view> commands) {
  size_t start = text.rfind(L'\n', pos);
  start = start == std::wstring_view::npos ? 0 : start + 1;
  const std::wstring_view line = text.substr(start, pos - start);
  for (std::wstring_view command : commands) {
    for (size_t at = line.find(command); at != std::wstring_view::npos;
         at = line.find(command, at + 1)) {
      const size_t after = at + command.size();
      if ((at == 0 || !IsAsciiAlnum(line[at - 1])) &&
          (after >= line.size() || line[after] == L' ')) {
        return true;
      }
    }
  }
  return false;
}

// A value on a command line from `pos` to a blank or quote; 0 when it is a
// variable, a prompt or a placeholder ("$DB_PASS", "<password>").
size_t CommandValueEnd(std::wstring_view text, size_t& pos) {
  if (pos < text.size() && (text[pos] == L'"' || text[pos] == L'\'')) ++pos;
  size_t end = pos;
  while (end < text.size() && text[end] > L' ' && text[end] != L'"' && text[end] != L'\'' &&
         text[end] != L'`') {
    ++end;
  }
  constexpr size_t kMinValue = 3;
  if (end - pos < kMinValue || text[pos] == L'$' || text[pos] == L'<' || text[pos] == L'-' ||
      text[pos] == L'{' || IsPlaceholderValue(text.substr(pos, end - pos))) {
    return 0;
  }
  return end;
}

// Passwords on command lines: "mysql -u root -pS3cret", "sshpass -p S3cret",
// "curl -u admin:S3cret" (the password only).
void CommandLinePasswords(std::wstring_view text, std::vector<PIIEntity>& out) {
  const auto emitFrom = [&](size_t start) {
    if (const size_t end = CommandValueEnd(text, start); end != 0)
      Emit(out, text, start, end, L"secret");
  };
  for (size_t pos = text.find(L" -"); pos != std::wstring_view::npos;
       pos = text.find(L" -", pos + 1)) {
    const size_t flag = pos + 1;
    if (StartsWithAt(text, flag, L"-p") && flag + 2 < text.size() && text[flag + 2] != L' ' &&
        LineRuns(text, flag, {L"mysql", L"mariadb", L"mysqldump", L"mysqladmin"})) {
      emitFrom(flag + 2);
    } else if (StartsWithAt(text, flag, L"-p ") && LineRuns(text, flag, {L"sshpass"})) {
      emitFrom(flag + 3);
    } else if ((StartsWithAt(text, flag, L"-u ") || StartsWithAt(text, flag, L"--user ")) &&
               LineRuns(text, flag, {L"curl"})) {
      size_t at = text.find(L' ', flag) + 1;
      const size_t end = CommandValueEnd(text, at);
      const size_t colon = end == 0 ? std::wstring_view::npos : text.find(L':', at);
      if (colon != std::wstring_view::npos && colon < end) emitFrom(colon + 1);
    }
  }
}

// An app password as mail providers print it, four groups of four letters
// ("xjqp mvrt hwlc zkba"), after a password's word on its line.
void AppPasswords(std::wstring_view text, std::vector<PIIEntity>& out) {
  constexpr size_t kGroups = 4;
  constexpr size_t kGroup = 4;
  constexpr size_t kLength = kGroups * kGroup + kGroups - 1;
  for (size_t pos = 0; pos + kLength <= text.size(); ++pos) {
    if (pos > 0 && IsAsciiAlnum(text[pos - 1])) continue;
    bool shape = true;
    for (size_t k = 0; k < kLength && shape; ++k) {
      shape = (k % (kGroup + 1) == kGroup) ? text[pos + k] == L' ' : IsLower(text[pos + k]);
    }
    if (!shape || (pos + kLength < text.size() && IsAsciiAlnum(text[pos + kLength]))) continue;
    const size_t lineStart = text.rfind(L'\n', pos);
    const size_t from = lineStart == std::wstring_view::npos ? 0 : lineStart + 1;
    const std::wstring_view before = text.substr(from, pos - from);
    static constexpr std::wstring_view kWords[] = {
        L"password",        L"passwort",     L"has\u0142o", L"haslo",      L"senha",
        L"contrase\u00f1a", L"mot de passe", L"wachtwoord", L"\u015fifre", L"app pass"};
    if (std::any_of(std::begin(kWords), std::end(kWords),
                    [&](std::wstring_view w) { return ContainsFolded(before, w); })) {
      Emit(out, text, pos, pos + kLength, L"secret");
      pos += kLength;
    }
  }
}

// The password of a login call in code: the second quoted argument of
// "login(", "authenticate(" ("server.login(\"anna@x.com\", \"Harwood#Spring25\")").
void LoginCallPasswords(std::wstring_view text, std::vector<PIIEntity>& out) {
  for (std::wstring_view call : {L"login(", L"authenticate(", L"auth("}) {
    for (size_t at = text.find(call); at != std::wstring_view::npos; at = text.find(call, at + 1)) {
      if (at > 0 && IsAsciiAlnum(text[at - 1]) && call != L"login(") continue;
      size_t pos = at + call.size();
      // The first argument: a quoted string.
      if (pos >= text.size() || (text[pos] != L'"' && text[pos] != L'\'')) continue;
      const size_t firstEnd = text.find(text[pos], pos + 1);
      constexpr size_t kMaxArgument = 128;
      if (firstEnd == std::wstring_view::npos || firstEnd - pos > kMaxArgument) continue;
      pos = firstEnd + 1;
      if (pos >= text.size() || text[pos] != L',') continue;
      while (++pos < text.size() && text[pos] == L' ') {
      }
      if (pos >= text.size() || (text[pos] != L'"' && text[pos] != L'\'')) continue;
      const size_t start = pos + 1;
      const size_t end = text.find(text[pos], start);
      if (end == std::wstring_view::npos || end - start > kMaxArgument) continue;
      const std::wstring_view value = text.substr(start, end - start);
      constexpr size_t kMinPassword = 4;
      if (value.size() < kMinPassword ||
          value.find_first_of(L" \n$<{") != std::wstring_view::npos || IsPlaceholderValue(value)) {
        continue;
      }
      Emit(out, text, start, end, L"secret");
    }
  }
}

}  // namespace

void PhraseAndCommandSecrets(std::wstring_view text, std::vector<PIIEntity>& out) {
  RecoveryPhrases(text, out);
  CommandLinePasswords(text, out);
  AppPasswords(text, out);
  LoginCallPasswords(text, out);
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
