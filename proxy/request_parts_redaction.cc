// The parts of a request besides its body that can carry user text: the
// values of the query string and of headers that are not protocol headers.
// Each is examined like a text of the body, so a query such as
// "?user=jane.doe@example.com" or a header such as "X-Project: <keyword>"
// goes upstream with labels. Credentials are left to the upstream client,
// which replaces them by the profile's key.

#include <string>
#include <string_view>

#include "common/log_masking.h"
#include "common/utils.h"
#include "proxy/proxy_engine.h"
#include "proxy/request_context.h"

namespace Corvane {

namespace {

// Headers whose values are protocol tokens (versions, feature flags, media
// types, sizes): examining them could only break the request.
constexpr const wchar_t* kProtocolHeaders[] = {
    L"host",           L"content-type",      L"content-length",   L"content-encoding",
    L"transfer-encoding", L"accept",         L"accept-encoding",  L"connection",
    L"keep-alive",     L"proxy-connection",  L"te",               L"expect",
    L"user-agent",     L"anthropic-version", L"anthropic-beta",   L"openai-beta",
    L"openai-organization", L"openai-project"};
// Telemetry headers of the official client libraries (language, runtime,
// retry count), all protocol tokens.
constexpr wchar_t kClientLibraryHeaderPrefix[] = L"x-stainless-";

bool IsProtocolHeader(const std::wstring& name) {
  const std::wstring lower = Utils::ToLower(name);
  for (const wchar_t* listed : kProtocolHeaders) {
    if (lower == listed) return true;
  }
  return Utils::StartsWith(lower, kClientLibraryHeaderPrefix);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query-string decoding: "%XX" escapes and "+" for a space; a "%" that
// starts no escape stays as it is.
std::string DecodeQueryPart(std::string_view part) {
  std::string decoded;
  decoded.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '%' && i + 2 < part.size()) {
      const int high = HexValue(part[i + 1]);
      const int low = HexValue(part[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += part[i] == '+' ? ' ' : part[i];
  }
  return decoded;
}

std::string EncodeQueryPart(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}

}  // namespace

bool ProxyEngine::RedactQueryPart(RequestContext& ctx, std::string_view raw, std::string& out) {
  const std::string decoded = DecodeQueryPart(raw);
  // Text that is not UTF-8 cannot be read by any detector.
  if (!decoded.empty() && Utils::Utf8ToWide(decoded).empty()) {
    ctx.failedStage = L"query";
    return false;
  }
  std::string redacted;
  if (!RedactText(ctx, decoded, /*wholeText=*/false, redacted)) return false;
  // Unchanged parts keep their bytes, so the upstream sees the client's own spelling.
  out = redacted == decoded ? std::string(raw) : EncodeQueryPart(redacted);
  return true;
}

bool ProxyEngine::RedactRequestTarget(RequestContext& ctx, const std::wstring& target,
                                      std::wstring& out) {
  const size_t question = target.find(L'?');
  if (question == std::wstring::npos) {
    out = target;
    return true;
  }
  ctx.stage = L"query";
  const std::string query = Utils::WideToUtf8(std::wstring_view(target).substr(question + 1));
  if (query.empty() && question + 1 < target.size()) {
    ctx.failedStage = L"query";
    return false;
  }
  std::string redacted;
  std::string_view rest = query;
  while (true) {
    const size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    const size_t equals = piece.find('=');
    const std::string_view name = piece.substr(0, equals);
    if (IsCredentialQueryName(Utils::Utf8ToWide(DecodeQueryPart(name)))) {
      redacted += piece;  // a credential: left to the upstream, masked in every log
    } else {
      std::string part;
      if (!RedactQueryPart(ctx, name, part)) return false;
      redacted += part;
      if (equals != std::string_view::npos) {
        if (!RedactQueryPart(ctx, piece.substr(equals + 1), part)) return false;
        redacted += '=';
        redacted += part;
      }
    }
    if (amp == std::string_view::npos) break;
    redacted += '&';
    rest.remove_prefix(amp + 1);
  }
  out = target.substr(0, question + 1) + Utils::Utf8ToWide(redacted);
  return true;
}

bool ProxyEngine::RedactRequestHeaders(RequestContext& ctx, const HeaderList& headers,
                                       HeaderList& out) {
  ctx.stage = L"headers";
  out.clear();
  for (const auto& [name, value] : headers) {
    if (IsProtocolHeader(name) || IsCredentialHeader(name) || value.empty()) {
      out.emplace_back(name, value);
      continue;
    }
    const std::string utf8 = Utils::WideToUtf8(value);
    if (utf8.empty()) {
      ctx.failedStage = L"headers";
      return false;
    }
    std::string redacted;
    if (!RedactText(ctx, utf8, /*wholeText=*/false, redacted)) return false;
    out.emplace_back(name, redacted == utf8 ? value : Utils::Utf8ToWide(redacted));
  }
  return true;
}

}  // namespace Corvane
