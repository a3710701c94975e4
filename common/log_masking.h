// Which headers and query parameters carry credentials, and the forms of a
// request target and of header values that logs may show. Credentials appear
// in a log only while the sensitive view is on; otherwise they are written as
// "<REDACTED>". Stateless; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace Corvane {

// The text written in place of a credential.
inline constexpr wchar_t kMaskedCredential[] = L"<REDACTED>";

// True for a header (any letter case) that carries a credential:
// Authorization, x-api-key, x-goog-api-key, Cookie and the like.
bool IsCredentialHeader(std::wstring_view name);

// True for a query parameter name (any letter case, already decoded) that
// carries a credential: key, api_key, token, access_token, signature and the like.
bool IsCredentialQueryName(std::wstring_view name);

// Returns the request target for a log. With `showSensitive` it is returned
// as it is; otherwise the value of every credential parameter, and with
// `maskAllValues` (a target not yet redacted) the value of every parameter,
// is replaced by "<REDACTED>".
std::wstring MaskTargetForLog(std::wstring_view target, bool showSensitive, bool maskAllValues);

// Returns the header value for a log: "<REDACTED>" for a credential header
// unless `showSensitive`.
std::wstring MaskHeaderValueForLog(std::wstring_view name, std::wstring_view value,
                                   bool showSensitive);

}  // namespace Corvane
