/*
 * Decides what a log may show of a request target and its header values. Header names and query
 * names are matched against fixed lists after ASCII lower-casing. MaskTargetForLog rebuilds the
 * query string piece by piece, keeping every name as written and replacing values with
 * kMaskedCredential. When the sensitive view is on, both maskers return their input unchanged.
 * Nothing here keeps state, and the lists are constants.
 */
#include "common/log_masking.h"

#include <iterator>

#include "common/utils.h"

namespace Corvane {

namespace {

constexpr const wchar_t* kCredentialHeaders[] = {
    L"authorization", L"proxy-authorization", L"x-api-key",      L"api-key",
    L"x-goog-api-key", L"cookie",             L"set-cookie",     L"x-auth-token",
    L"x-access-token", L"x-amz-security-token", L"ocp-apim-subscription-key"};

constexpr const wchar_t* kCredentialQueryNames[] = {
    L"key",          L"api_key",       L"api-key",      L"apikey",      L"x-api-key",
    L"x-goog-api-key", L"token",       L"access_token", L"id_token",    L"refresh_token",
    L"auth",         L"auth_token",    L"password",     L"passwd",      L"secret",
    L"client_secret", L"sig",          L"signature",    L"code",        L"x-amz-signature",
    L"x-amz-security-token", L"x-goog-signature"};

// The comparison is exact after ASCII lower-casing, so "X-Api-Key" matches "x-api-key", but a name
// with extra spaces does not.
bool IsListed(std::wstring_view name, const wchar_t* const* list, size_t count) {
  const std::wstring lower = Utils::ToLower(name);
  for (size_t i = 0; i < count; ++i) {
    if (lower == list[i]) return true;
  }
  return false;
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Percent escapes of ASCII letters, digits, "-" and "_" decoded (enough to
// recognise a parameter name written as "%6Bey").
std::wstring DecodeName(std::wstring_view name) {
  std::wstring decoded;
  for (size_t i = 0; i < name.size(); ++i) {
    // Needs two characters after "%"; a trailing "%" or "%6" is copied as it is.
    if (name[i] == L'%' && i + 2 < name.size()) {
      const int high = HexValue(name[i + 1]);
      const int low = HexValue(name[i + 2]);
      if (high >= 0 && low >= 0) {
        const wchar_t c = static_cast<wchar_t>(high * 16 + low);
        if (c < 0x80) {
          decoded += c;
          i += 2;
          continue;
        }
      }
    }
    decoded += name[i] == L'+' ? L' ' : name[i];
  }
  return decoded;
}

}  // namespace

bool IsCredentialHeader(std::wstring_view name) {
  return IsListed(name, kCredentialHeaders, std::size(kCredentialHeaders));
}

bool IsCredentialQueryName(std::wstring_view name) {
  return IsListed(name, kCredentialQueryNames, std::size(kCredentialQueryNames));
}

std::wstring MaskTargetForLog(std::wstring_view target, bool showSensitive, bool maskAllValues) {
  const size_t question = target.find(L'?');
  // A target with no query is returned whole, because only query values are masked.
  if (showSensitive || question == std::wstring_view::npos) return std::wstring(target);
  std::wstring masked(target.substr(0, question + 1));
  std::wstring_view query = target.substr(question + 1);
  // A fragment never reaches a server, but a client may send one anyway.
  const size_t hash = query.find(L'#');
  // The fragment is dropped from the logged target altogether, since masked is built only from the
  // truncated query.
  if (hash != std::wstring_view::npos) query = query.substr(0, hash);
  bool first = true;
  while (true) {
    const size_t amp = query.find(L'&');
    // With no "&" left, substr(0, npos) takes the rest. Empty pieces, as in "a&&b", are kept, so
    // the "&" separators survive.
    const std::wstring_view piece = query.substr(0, amp);
    if (!first) masked += L'&';
    first = false;
    const size_t equals = piece.find(L'=');
    if (equals == std::wstring_view::npos) {
      // A bare word can be user text as much as a value can.
      masked += maskAllValues && !piece.empty() ? std::wstring(kMaskedCredential)
                                                : std::wstring(piece);
    } else {
      const std::wstring_view name = piece.substr(0, equals);
      masked += name;
      masked += L'=';
      // The name is decoded only for this check; the logged name stays as sent. Example:
      // "/v1?%6Bey=abc&q=hi" gives "/v1?%6Bey=<REDACTED>&q=hi", or
      // "/v1?%6Bey=<REDACTED>&q=<REDACTED>" with maskAllValues.
      if (maskAllValues || IsCredentialQueryName(DecodeName(name))) {
        masked += kMaskedCredential;
      } else {
        masked += piece.substr(equals + 1);
      }
    }
    if (amp == std::wstring_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return masked;
}

std::wstring MaskHeaderValueForLog(std::wstring_view name, std::wstring_view value,
                                   bool showSensitive) {
  // Only the name decides; the value is never inspected.
  if (!showSensitive && IsCredentialHeader(name)) return kMaskedCredential;
  return std::wstring(value);
}

}  // namespace Corvane
