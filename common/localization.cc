/*
 * Holds the engine's English message catalogue and two read-only tables: the default PII entity
 * types and the selectable UI languages with their native names. LocString looks up one key, and
 * LocFormat builds on it by substituting positional "{i}" placeholders. The catalogue is a
 * function-local static, so it is built on the first lookup and only read after that. Both tables
 * are namespace-scope constants that other code reads directly.
 */
#include "common/localization.h"

#include <unordered_map>

namespace Corvane {

namespace {

const std::unordered_map<std::wstring, std::wstring>& Catalogue() {
  // C++ guarantees that a function-local static is initialised exactly once, even when the first
  // calls race on several threads.
  static const std::unordered_map<std::wstring, std::wstring> kCatalogue = {
      {L"MatchType_PII", L"PII"},
      {L"MatchType_Regex", L"Regex"},
      {L"MatchType_Keyword", L"Keyword"},
      {L"ProxyLog_Request", L"Request: {0} {1}"},
      {L"ProxyLog_PII", L"PII: {0}"},
      {L"ProxyLog_Regex", L"Regex: {0}"},
      {L"ProxyLog_Keywords", L"Keywords: {0}"},
  };
  return kCatalogue;
}

}  // namespace

std::wstring LocString(std::wstring_view key) {
  const auto& catalogue = Catalogue();
  auto it = catalogue.find(std::wstring(key));
  // An unknown key comes back unchanged, so a missing entry shows up as its key and is never an
  // empty string.
  return it == catalogue.end() ? std::wstring(key) : it->second;
}

// Example: key "ProxyLog_Request" with arguments {"GET", "/v1"} turns "Request: {0} {1}" into
// "Request: GET /v1". Placeholders beyond the argument count are left as they are.
std::wstring LocFormat(std::wstring_view key, const std::vector<std::wstring_view>& arguments) {
  std::wstring text = LocString(key);
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::wstring token = L"{" + std::to_wstring(i) + L"}";
    size_t pos = text.find(token);
    while (pos != std::wstring::npos) {
      text.replace(pos, token.size(), arguments[i]);
      // Searching resumes after the inserted text, so an argument that itself contains "{i}" for
      // the same i is not expanded again and cannot loop.
      pos = text.find(token, pos + arguments[i].size());
    }
  }
  return text;
}

// Order matters: the header documents these as listed in this order, with all of them enabled for
// a new profile.
const std::vector<std::wstring> DEFAULT_PII_TYPES = {
    L"account_number", L"private_address", L"private_date", L"private_email",
    L"private_person", L"private_phone",   L"private_url",  L"secret",
};

// Each code is the exact tag that gets stored; lookups must match it, hyphenated region or script
// suffix included.
const std::vector<SupportedLanguage> SUPPORTED_LANGUAGES = {
    {L"en", L"English"},
    {L"de", L"Deutsch"},
    {L"es", L"Espa\u00f1ol"},
    {L"fr", L"Fran\u00e7ais"},
    {L"pt", L"Portugu\u00eas"},
    {L"it", L"Italiano"},
    {L"da", L"Dansk"},
    {L"nl", L"Nederlands"},
    {L"sv", L"Svenska"},
    {L"lb", L"L\u00ebtzebuergesch"},
    {L"nb", L"Norsk bokm\u00e5l"},
    {L"fi", L"Suomi"},
    {L"ru", L"\u0420\u0443\u0441\u0441\u043a\u0438\u0439"},
    {L"hr", L"Hrvatski"},
    {L"el", L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"},
    {L"sl", L"Sloven\u0161\u010dina"},
    {L"sr-Latn", L"Srpski"},
    {L"uk", L"\u0423\u043a\u0440\u0430\u0457\u043d\u0441\u044c\u043a\u0430"},
    {L"sq", L"Shqip"},
    {L"lv", L"Latvie\u0161u"},
    {L"hy", L"\u0540\u0561\u0575\u0565\u0580\u0565\u0576"},
    {L"cs", L"\u010ce\u0161tina"},
    {L"et", L"Eesti"},
    {L"sk", L"Sloven\u010dina"},
    {L"bg", L"\u0411\u044a\u043b\u0433\u0430\u0440\u0441\u043a\u0438"},
    {L"ka", L"\u10e5\u10d0\u10e0\u10d7\u10e3\u10da\u10d8"},
    {L"hu", L"Magyar"},
    {L"pl", L"Polski"},
    {L"ro", L"Rom\u00e2n\u0103"},
    {L"lt", L"Lietuvi\u0173"},
    {L"is", L"\u00cdslenska"},
    {L"zh-CN", L"\u7b80\u4f53\u4e2d\u6587"},
    {L"zh-TW", L"\u7e41\u9ad4\u4e2d\u6587"},
    {L"ja", L"\u65e5\u672c\u8a9e"},
    {L"ko", L"\ud55c\uad6d\uc5b4"},
    {L"mt", L"Malti"},
    {L"hi", L"\u0939\u093f\u0928\u094d\u0926\u0940"},
    {L"ta", L"\u0ba4\u0bae\u0bbf\u0bb4\u0bcd"},
    {L"vi", L"Ti\u1ebfng Vi\u1ec7t"},
    {L"sw", L"Kiswahili"},
    {L"af", L"Afrikaans"},
    {L"he", L"\u05e2\u05d1\u05e8\u05d9\u05ea"},
    {L"id", L"Bahasa Indonesia"},
    {L"fil", L"Filipino"},
    {L"ig-NG", L"Igbo"},
    {L"th", L"\u0e44\u0e17\u0e22"},
    {L"tr", L"T\u00fcrk\u00e7e"},
    {L"ur", L"\u0627\u0631\u062f\u0648"},
    {L"ar", L"\u0627\u0644\u0639\u0631\u0628\u064a\u0629"},
    {L"ms", L"Bahasa Melayu"},
    {L"az-Latn", L"Az\u0259rbaycan dili"},
    {L"kk", L"\u049a\u0430\u0437\u0430\u049b \u0442\u0456\u043b\u0456"},
    {L"ha-Latn", L"Hausa"},
};

}  // namespace Corvane
