// The handler behind every proxy port: finds the profile, has the body
// redacted, and either relays a live stream or forwards the request, waits
// for the whole answer and restores the withheld text.

#include <chrono>

#include "common/log_masking.h"
#include "common/logging.h"
#include "common/utils.h"
#include "engine/engine_app.h"
#include "proxy/json_value.h"
#include "proxy/request_body.h"
#include "proxy/stream_relay.h"
#include "proxy/upstream_client.h"

namespace Corvane {

namespace {

const char kProxyErrorBody[] = "{\"error\": \"Proxy error\"}";
// A profile whose key or lists are still sealed cannot be served: its lists
// would redact nothing and its key is unknown. Locked: unlocking helps.
// Both answers are 503: the service is unavailable until the user acts.
constexpr int kSettingsUnavailableStatus = 503;
const char kSettingsLockedBody[] = "{\"error\": \"Settings are locked\"}";
// Sealed although the store is unlocked: the value cannot be decrypted
// (machine key lost, value damaged); unlocking does not help.
const char kSettingsUndecryptableBody[] = "{\"error\": \"Settings could not be decrypted\"}";

// True when the body is a JSON object whose "stream" member is the boolean true.
bool StreamRequested(const std::string& body) {
  std::optional<JsonValue> value = ParseJson(body);
  if (!value || value->kind != JsonValue::Kind::kObject) return false;
  const JsonValue* stream = value->Find("stream");
  return stream != nullptr && stream->kind == JsonValue::Kind::kTrue;
}

const wchar_t* TrueFalse(bool value) { return value ? L"true" : L"false"; }

void EraseHeader(HeaderMap& headers, const std::wstring& lowerName) {
  for (auto it = headers.begin(); it != headers.end();) {
    it = Utils::ToLower(it->first) == lowerName ? headers.erase(it) : std::next(it);
  }
}

HttpResponse Refusal(int status, const char* body) {
  HttpResponse response;
  response.statusCode = status;
  response.headers[L"Content-Type"] = L"application/json";
  response.body = body;
  return response;
}

// Undoes a Content-Encoding we can read, so that the detectors see the words;
// the body then goes upstream decoded and without the header. Returns the
// refusal when the body's framing or coding cannot be read: nothing is sent.
std::optional<HttpResponse> DecodeRequestBody(HeaderList& headers, std::string& body) {
  auto coding = headers.end();
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    const std::wstring lower = Utils::ToLower(it->first);
    // The server removes a transfer coding it undid; one left was not undone.
    if (lower == L"transfer-encoding") {
      return Refusal(501, "{\"error\": \"Unsupported Transfer-Encoding\"}");
    }
    if (lower == L"content-encoding") {
      if (coding != headers.end())
        return Refusal(415, "{\"error\": \"Unsupported Content-Encoding\"}");
      coding = it;
    }
  }
  if (coding == headers.end()) return std::nullopt;
  switch (DecodeContentEncoding(Utils::WideToUtf8(coding->second), body)) {
    case ContentDecoding::kUnchanged:
      return std::nullopt;
    case ContentDecoding::kDecoded:
      headers.erase(coding);
      return std::nullopt;
    case ContentDecoding::kUnsupported:
      return Refusal(415, "{\"error\": \"Unsupported Content-Encoding\"}");
    case ContentDecoding::kCorrupt:
      return Refusal(400, "{\"error\": \"Invalid Content-Encoding data\"}");
    case ContentDecoding::kTooLarge:
      return Refusal(413, "{\"error\": \"Request body too large\"}");
  }
  return Refusal(415, "{\"error\": \"Unsupported Content-Encoding\"}");
}

}  // namespace

HttpResponse EngineApp::HandleProxyRequest(int port, const std::string& method,
                                           const std::wstring& path, const HeaderMap& headers,
                                           const std::string& receivedBody) {
  const auto started = std::chrono::steady_clock::now();
  HttpResponse response;
  response.statusCode = 502;
  response.headers[L"Content-Type"] = L"application/json";
  response.body = kProxyErrorBody;

  std::optional<ApiKeyProfile> found = settings->GetProfileByPort(port);
  if (!found) {
    response.body = "{\"error\": \"Unknown proxy port\"}";
    return response;
  }
  const ApiKeyProfile& profile = *found;
  if (profile.api_key_sealed || profile.keywords_sealed || profile.regex_patterns_sealed) {
    // Forwarding now would send the text in clear, with the client's own
    // credential in place of the profile's key.
    const bool locked = settings->IsMasterPasswordEnabled() && !settings->IsUnlocked();
    response.statusCode = kSettingsUnavailableStatus;
    response.body = locked ? kSettingsLockedBody : kSettingsUndecryptableBody;
    Utils::LogMessage(Utils::FormatString(
        L"[EngineApp] Request on port %d refused: the profile's settings are %ls", port,
        locked ? L"locked" : L"not decryptable"));
    return response;
  }
  HeaderList headerList(headers.begin(), headers.end());
  std::string body = receivedBody;
  if (std::optional<HttpResponse> refused = DecodeRequestBody(headerList, body)) return *refused;

  RedactionState state;
  RedactionResult redacted =
      proxyEngine->ProcessRequest(profile, method, path, headerList, body, state);
  if (!redacted.ok) {
    // Nothing leaves the machine when redaction could not complete.
    if (redacted.unsupportedBody) return Refusal(415, "{\"error\": \"Unsupported request body\"}");
    response.body = "{\"error\": \"Redaction failed\"}";
    return response;
  }

  const bool isChatCompletions =
      Utils::ToLower(path).find(L"/chat/completions") != std::wstring::npos;
  const bool isAnthropicMessages = IsAnthropicMessagesRequest(path, method);
  const bool isResponses = IsResponsesRequest(path, method);
  const bool canStream =
      (isChatCompletions || isAnthropicMessages || isResponses) && StreamRequested(body);
  Utils::LogMessage(Utils::FormatString(
      L"[EngineApp] Stream eligibility: isChatCompletions=%ls, isAnthropicMessages=%ls, "
      L"isResponses=%ls, canStream=%ls",
      TrueFalse(isChatCompletions), TrueFalse(isAnthropicMessages), TrueFalse(isResponses),
      TrueFalse(canStream)));

  std::wstring headerText;
  std::string upstreamBody;
  std::string finalBody;
  if (canStream) {
    Utils::LogMessage(Utils::FormatString(
        L"[EngineApp] Using chunked streaming proxy on port %d for %ls", port,
        MaskTargetForLog(path, logManager->IsShowSensitive(), /*maskAllValues=*/true).c_str()));
    auto exchange = std::make_shared<StreamExchange>(
        StreamExchange{profile, method, redacted.target, redacted.headers, redacted.body, state});
    const ProxyEngine* engine = proxyEngine.get();
    const LogManager* logs = logManager.get();
    response.isStreaming = true;
    response.streamSendsHeaders = true;
    // The proxy listener is stopped (waiting for this worker) before the
    // engine and the log go away, so borrowing them here is safe.
    response.streamHandler = [engine, logs, exchange](int socket, bool keepAlive) {
      return RunStreamingExchange(*engine, logs, *exchange, socket, keepAlive);
    };
    response.statusCode = 200;
    response.headers.clear();
    response.body.clear();
    headerText = L"(chunked streaming response)";
  } else {
    int status = 200;
    HeaderList upstreamHeaders;
    bool tooLarge = false;
    if (!proxyEngine->ForwardToUpstream(profile.upstream_url, profile.api_key, profile.alias,
                                        method, redacted.target, redacted.headers,
                                        redacted.body, status, upstreamHeaders, upstreamBody,
                                        &tooLarge)) {
      // An answer beyond the buffer cap is refused whole, never restored in part.
      response.body = tooLarge ? "{\"error\": \"Upstream answer too large\"}"
                               : "{\"error\": \"Failed to forward request to upstream\"}";
      return response;
    }
    finalBody = proxyEngine->ProcessResponse(profile, upstreamBody, upstreamHeaders, state);
    response.statusCode = status;
    bool eventStream = false;
    for (const auto& [name, value] : upstreamHeaders) {
      std::wstring lower = Utils::ToLower(name);
      if (lower == L"content-type") {
        if (Utils::ToLower(value).find(L"text/event-stream") != std::wstring::npos) {
          eventStream = true;
        }
        EraseHeader(response.headers, L"content-type");
        response.headers[L"Content-Type"] = value;
      } else if (lower == L"content-length" || lower == L"transfer-encoding" ||
                 lower == L"content-encoding" || lower == L"keep-alive" ||
                 lower == L"proxy-connection" || lower == L"connection") {
        continue;
      } else {
        response.headers[name] = value;
      }
      headerText += name + L": " +
                    MaskHeaderValueForLog(name, value, logManager->IsShowSensitive()) + L"; ";
    }
    if (!eventStream) {
      auto type = response.headers.find(L"Content-Type");
      if (type != response.headers.end() &&
          Utils::ToLower(type->second).find(L"application/json") != std::wstring::npos) {
        size_t first = finalBody.find_first_not_of(" \t\r\n");
        finalBody.erase(0, first == std::string::npos ? finalBody.size() : first);
      }
      response.headers[L"Content-Length"] = std::to_wstring(finalBody.size());
    }
    response.body = finalBody;
  }

  // Added under the store's exclusive lock so concurrent requests never lose counts.
  RedactionStats delta;
  delta.total_requests = 1;
  delta.total_pii_detected = state.piiMappings.size();
  delta.total_regex_matches = state.regexMappings.size();
  delta.total_keyword_matches = state.keywordMappings.size();
  settings->AddProfileStats(profile.id, delta);

  if (logManager->IsLoggingEnabled()) {
    if (canStream) {
      logManager->AddLog(profile.alias, LogDirection::ToClient,
                         L"HTTP Streaming Response to client: 200 | chunked",
                         L"=== RESPONSE HEADERS ===\n" + headerText);
    } else if (logManager->IsShowSensitive()) {
      logManager->AddLog(profile.alias, LogDirection::ToClient,
                         L"HTTP Response to client: " + std::to_wstring(response.statusCode) +
                             L" | " + std::to_wstring(finalBody.size()) + L" bytes",
                         L"=== RESPONSE HEADERS ===\n" + headerText +
                             L"\n=== FINAL RESPONSE BODY (to client) ===\n" +
                             TruncateForLog(Utils::Utf8ToWide(finalBody)));
    } else {
      logManager->AddLog(profile.alias, LogDirection::ToClient,
                         L"HTTP Response to client: " + std::to_wstring(response.statusCode) +
                             L" | " + std::to_wstring(upstreamBody.size()) + L" bytes",
                         L"=== RESPONSE HEADERS ===\n" + headerText +
                             L"\n=== REDACTED RESPONSE BODY (from upstream) ===\n" +
                             TruncateForLog(Utils::Utf8ToWide(upstreamBody)));
    }
  }
  long long elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
  Utils::LogMessage(Utils::FormatString(
      L"[EngineApp] Request timing: total=%lld ms, port=%d, status=%d, bodyIn=%zu, bodyOut=%zu",
      elapsedMs, port, canStream ? 200 : response.statusCode, body.size(),
      canStream ? size_t{0} : finalBody.size()));
  return response;
}

}  // namespace Corvane
