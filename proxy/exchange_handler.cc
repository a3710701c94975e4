#include "proxy/exchange_handler.h"

#include <iterator>
#include <memory>
#include <utility>

#include "common/log_masking.h"
#include "common/logging.h"
#include "common/utils.h"
#include "detect/labels.h"
#include "proxy/request_body.h"
#include "proxy/streaming_unredactor.h"

namespace Corvane {

namespace {

using Clock = std::chrono::steady_clock;

// The proxy's fixed answers, in one table. Clients and tests match on these
// texts, so they change only together.
enum class ProxyAnswer {
  kUnsupportedTransferEncoding,
  kUnsupportedContentEncoding,
  kInvalidContentEncoding,
  kRequestTooLarge,
  kUnknownPort,
  // A profile whose key or lists are still sealed cannot be served: its lists
  // would redact nothing and its key is unknown. Locked: unlocking helps.
  kSettingsLocked,
  // Sealed although the store is unlocked: the value cannot be decrypted
  // (machine key lost, value damaged); unlocking does not help.
  kSettingsUndecryptable,
  kUnsupportedBody,
  kRedactionFailed,
  kForwardFailed,
  kAnswerTooLarge,
  kErrorTooLarge,
  kProxyError,  // sent with the upstream's status until its body replaces it
  kCount,
};

struct FixedAnswer {
  int status;
  const char* body;
};

constexpr FixedAnswer kFixedAnswers[] = {
    {501, "{\"error\": \"Unsupported Transfer-Encoding\"}"},
    {415, "{\"error\": \"Unsupported Content-Encoding\"}"},
    {400, "{\"error\": \"Invalid Content-Encoding data\"}"},
    {413, "{\"error\": \"Request body too large\"}"},
    {502, "{\"error\": \"Unknown proxy port\"}"},
    // Both settings answers are 503: the service is unavailable until the user acts.
    {503, "{\"error\": \"Settings are locked\"}"},
    {503, "{\"error\": \"Settings could not be decrypted\"}"},
    {415, "{\"error\": \"Unsupported request body\"}"},
    {502, "{\"error\": \"Redaction failed\"}"},
    {502, "{\"error\": \"Failed to forward request to upstream\"}"},
    {502, "{\"error\": \"Upstream answer too large\"}"},
    {502, "{\"error\": \"Upstream error answer too large\"}"},
    {502, "{\"error\": \"Proxy error\"}"},
};
static_assert(std::size(kFixedAnswers) == static_cast<size_t>(ProxyAnswer::kCount),
              "one fixed answer per ProxyAnswer");

const FixedAnswer& Fixed(ProxyAnswer answer) { return kFixedAnswers[static_cast<size_t>(answer)]; }

const wchar_t* TrueFalse(bool value) { return value ? L"true" : L"false"; }

void EraseHeader(HeaderMap& headers, const std::wstring& lowerName) {
  for (auto it = headers.begin(); it != headers.end();) {
    it = Utils::ToLower(it->first) == lowerName ? headers.erase(it) : std::next(it);
  }
}

HttpResponse JsonAnswer(int status, const char* body) {
  HttpResponse response;
  response.statusCode = status;
  response.headers[L"Content-Type"] = L"application/json";
  response.body = body;
  return response;
}

HttpResponse JsonAnswer(ProxyAnswer answer) {
  return JsonAnswer(Fixed(answer).status, Fixed(answer).body);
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
      return JsonAnswer(ProxyAnswer::kUnsupportedTransferEncoding);
    }
    if (lower == L"content-encoding") {
      if (coding != headers.end())
        return JsonAnswer(ProxyAnswer::kUnsupportedContentEncoding);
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
      return JsonAnswer(ProxyAnswer::kUnsupportedContentEncoding);
    case ContentDecoding::kCorrupt:
      return JsonAnswer(ProxyAnswer::kInvalidContentEncoding);
    case ContentDecoding::kTooLarge:
      return JsonAnswer(ProxyAnswer::kRequestTooLarge);
  }
  return JsonAnswer(ProxyAnswer::kUnsupportedContentEncoding);
}

long long MillisSince(Clock::time_point started) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
}

}  // namespace

bool IsResponsesRequest(const std::wstring& path, const std::string& method) {
  return method == "POST" &&
         Utils::EndsWith(Utils::ToLower(path.substr(0, path.find(L'?'))), L"/responses");
}

bool IsAnthropicMessagesRequest(const std::wstring& path, const std::string& method) {
  std::wstring lowered = Utils::ToLower(path.substr(0, path.find(L'?')));
  static const wchar_t* const kRoutes[] = {L"/v1/messages", L"/v1/chat/completions", L"/v1/models",
                                           L"/messages",    L"/chat/completions",    L"/models"};
  std::wstring route = lowered;
  for (const wchar_t* candidate : kRoutes) {
    if (Utils::EndsWith(lowered, candidate)) {
      route = candidate;
      break;
    }
  }
  return (route == L"/v1/messages" || route == L"/messages") && method == "POST";
}

HeaderList ClientResponseHeaders(const HeaderList& upstreamHeaders) {
  HeaderList kept;
  kept.reserve(upstreamHeaders.size());
  for (const auto& [name, value] : upstreamHeaders) {
    if (IsHopByHopHeader(name)) continue;
    const std::wstring lower = Utils::ToLower(name);
    if (lower == L"content-length" || lower == L"content-encoding") continue;
    kept.emplace_back(name, value);
  }
  return kept;
}

ExchangeHandler::ExchangeHandler(ProxyEngine& engine, LogManager* logManager, ExchangeHost& host)
    : engine_(engine), logManager_(logManager), host_(host) {}

RedactionStats ExchangeHandler::Handle(int port, const HttpRequest& request,
                                       ResponseWriter& writer) const {
  const Clock::time_point started = Clock::now();
  const std::string method = Utils::WideToUtf8(request.method);
  const std::wstring& path = request.path;

  std::optional<ApiKeyProfile> found = host_.ProfileForPort(port);
  if (!found) {
    writer.Respond(JsonAnswer(ProxyAnswer::kUnknownPort));
    return RedactionStats();
  }
  if (found->api_key_sealed || found->keywords_sealed || found->regex_patterns_sealed) {
    // Forwarding now would send the text in clear, with the client's own
    // credential in place of the profile's key.
    const bool locked = host_.SettingsLocked();
    writer.Respond(JsonAnswer(locked ? ProxyAnswer::kSettingsLocked
                                     : ProxyAnswer::kSettingsUndecryptable));
    Utils::LogMessage(Utils::FormatString(
        L"[EngineApp] Request on port %d refused: the profile's settings are %ls", port,
        locked ? L"locked" : L"not decryptable"));
    return RedactionStats();
  }
  HeaderList headers(request.headers.begin(), request.headers.end());
  std::string body = request.body;
  if (std::optional<HttpResponse> refused = DecodeRequestBody(headers, body)) {
    writer.Respond(*refused);
    return RedactionStats();
  }

  Exchange exchange{std::move(*found), UpstreamRequest(), RedactionState()};
  const ApiKeyProfile& profile = exchange.profile;
  RedactionResult redacted =
      engine_.ProcessRequest(profile, method, path, headers, body, exchange.state);
  if (!redacted.ok) {
    // Nothing leaves the machine when redaction could not complete.
    writer.Respond(redacted.unsupportedBody
                       ? JsonAnswer(ProxyAnswer::kUnsupportedBody)
                       : JsonAnswer(ProxyAnswer::kRedactionFailed));
    return RedactionStats();
  }
  exchange.upstream = UpstreamRequest{profile.upstream_url,        profile.api_key,
                                      profile.alias,               method,
                                      std::move(redacted.target),  std::move(redacted.headers),
                                      std::move(redacted.body)};

  const bool isChatCompletions =
      Utils::ToLower(path).find(L"/chat/completions") != std::wstring::npos;
  const bool isAnthropicMessages = IsAnthropicMessagesRequest(path, method);
  const bool isResponses = IsResponsesRequest(path, method);
  const bool canStream =
      (isChatCompletions || isAnthropicMessages || isResponses) && redacted.streamRequested;
  Utils::LogMessage(Utils::FormatString(
      L"[EngineApp] Stream eligibility: isChatCompletions=%ls, isAnthropicMessages=%ls, "
      L"isResponses=%ls, canStream=%ls",
      TrueFalse(isChatCompletions), TrueFalse(isAnthropicMessages), TrueFalse(isResponses),
      TrueFalse(canStream)));

  RedactionStats delta;
  delta.total_requests = 1;
  delta.total_pii_detected = exchange.state.piiMappings.size();
  delta.total_regex_matches = exchange.state.regexMappings.size();
  delta.total_keyword_matches = exchange.state.keywordMappings.size();

  if (!canStream) {
    return ServeWhole(exchange, delta, port, body.size(), started, writer) ? delta
                                                                           : RedactionStats();
  }

  Utils::LogMessage(Utils::FormatString(
      L"[EngineApp] Using chunked streaming proxy on port %d for %ls", port,
      MaskTargetForLog(path, logManager_ != nullptr && logManager_->IsShowSensitive(),
                       /*maskAllValues=*/true)
          .c_str()));
  // Counted and logged before the relay starts, as the answer's head is
  // known to be a stream: a client that has read the stream sees the counts.
  host_.AddStats(profile.id, delta);
  if (logManager_ != nullptr && logManager_->IsLoggingEnabled()) {
    logManager_->AddLog(profile.alias, LogDirection::ToClient,
                        L"HTTP Streaming Response to client: 200 | chunked",
                        L"=== RESPONSE HEADERS ===\n(chunked streaming response)");
  }
  Utils::LogMessage(Utils::FormatString(
      L"[EngineApp] Request timing: total=%lld ms, port=%d, status=%d, bodyIn=%zu, bodyOut=%zu",
      MillisSince(started), port, 200, body.size(), size_t{0}));
  RelayStream(exchange, writer);
  return delta;
}

bool ExchangeHandler::ServeWhole(const Exchange& exchange, const RedactionStats& delta, int port,
                                 size_t receivedBytes, Clock::time_point started,
                                 ResponseWriter& writer) const {
  const ApiKeyProfile& profile = exchange.profile;
  UpstreamResponse upstream = engine_.ForwardToUpstream(exchange.upstream);
  if (!upstream.Ok()) {
    // An answer beyond the buffer cap is refused whole, never restored in part.
    writer.Respond(JsonAnswer(upstream.failure == UpstreamFailure::kTooLarge
                                  ? ProxyAnswer::kAnswerTooLarge
                                  : ProxyAnswer::kForwardFailed));
    return false;
  }
  std::string finalBody =
      engine_.ProcessResponse(profile, upstream.body, upstream.headers, exchange.state);

  HttpResponse response = JsonAnswer(upstream.status, Fixed(ProxyAnswer::kProxyError).body);
  const bool showSensitive = logManager_ != nullptr && logManager_->IsShowSensitive();
  std::wstring headerText;
  bool eventStream = false;
  for (const auto& [name, value] : ClientResponseHeaders(upstream.headers)) {
    if (Utils::ToLower(name) == L"content-type") {
      eventStream = eventStream ||
                    Utils::ToLower(value).find(L"text/event-stream") != std::wstring::npos;
      // The upstream's type replaces the default, whatever its spelling.
      EraseHeader(response.headers, L"content-type");
      response.headers[L"Content-Type"] = value;
    } else {
      response.headers[name] = value;
    }
    headerText += name + L": " + MaskHeaderValueForLog(name, value, showSensitive) + L"; ";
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

  // Counted and logged before the answer goes out: a client that has it
  // sees the counts.
  host_.AddStats(profile.id, delta);

  if (logManager_ != nullptr && logManager_->IsLoggingEnabled()) {
    const std::wstring status = std::to_wstring(response.statusCode);
    if (showSensitive) {
      logManager_->AddLog(profile.alias, LogDirection::ToClient,
                          L"HTTP Response to client: " + status + L" | " +
                              std::to_wstring(finalBody.size()) + L" bytes",
                          L"=== RESPONSE HEADERS ===\n" + headerText +
                              L"\n=== FINAL RESPONSE BODY (to client) ===\n" +
                              TruncateForLog(Utils::Utf8ToWide(finalBody)));
    } else {
      logManager_->AddLog(profile.alias, LogDirection::ToClient,
                          L"HTTP Response to client: " + status + L" | " +
                              std::to_wstring(upstream.body.size()) + L" bytes",
                          L"=== RESPONSE HEADERS ===\n" + headerText +
                              L"\n=== REDACTED RESPONSE BODY (from upstream) ===\n" +
                              TruncateForLog(Utils::Utf8ToWide(upstream.body)));
    }
  }
  Utils::LogMessage(Utils::FormatString(
      L"[EngineApp] Request timing: total=%lld ms, port=%d, status=%d, bodyIn=%zu, bodyOut=%zu",
      MillisSince(started), port, response.statusCode, receivedBytes, finalBody.size()));
  writer.Respond(response);
  return true;
}

bool ExchangeHandler::RelayStream(const Exchange& exchange, ResponseWriter& writer) const {
  // Every dialect goes out as the upstream wrote it, event lines included;
  // the unredactor rewrites only the data of events it restored.
  StreamingSSEUnredactor::Emit emit = [&writer](const std::string& text) {
    return writer.WriteChunk(text);
  };

  std::unique_ptr<StreamingSSEUnredactor> unredactor;
  if (exchange.upstream.body.find(kLabelStemUtf8) != std::string::npos) {
    unredactor = std::make_unique<StreamingSSEUnredactor>(engine_, exchange.state, emit);
    const RedactionState& state = unredactor->State();
    Utils::LogMessage(Utils::FormatString(
        L"[StreamingSSEUnredactor] created, maxLabelLen=%zu, prefixes=%zu, pii=%zu, regex=%zu, "
        L"keyword=%zu",
        unredactor->MaxLabelLen(), unredactor->PrefixCount(), state.piiMappings.size(),
        state.regexMappings.size(), state.keywordMappings.size()));
    if (logManager_ != nullptr && logManager_->IsShowSensitive()) {
      for (const auto& [label, text] : state.keywordMappings) {
        Utils::LogMessage(Utils::FormatString(
            L"[StreamingSSEUnredactor] keyword map: [%ls] -> [%ls]", label.c_str(), text.c_str()));
      }
    }
  }

  // An error status, or an answer that is not an event stream although a
  // stream was asked for: held whole and restored as a whole answer (the
  // event-stream relay would find no events in it and send nothing).
  int wholeStatus = 0;
  bool wholeAnswer = false;
  HeaderList wholeHeaders;
  std::string wholeBody;
  size_t wholeCap = 0;
  bool wholeTooLarge = false;
  bool headSent = false;

  HeadersConsumer onHeaders = [&](int status, const HeaderList& headers) {
    if (status < 200 || status > 299 || !ProxyEngine::IsSSE(headers)) {
      wholeStatus = status;
      wholeAnswer = true;
      wholeHeaders = headers;
      wholeCap = status >= 200 && status <= 299 ? UpstreamClient::kMaxWholeAnswerBytes
                                                : kMaxStreamErrorBodyBytes;
      return;
    }
    if (writer.WriteHead(status, ClientResponseHeaders(headers))) {
      headSent = true;
      Utils::LogMessage(
          Utils::FormatString(L"[EngineApp] Sent streaming headers: status=%d", status));
    }
  };
  ChunkConsumer onChunk = [&](const char* data, size_t size) {
    if (wholeAnswer) {
      // Held whole, so bounded: beyond the cap nothing is passed on in part.
      if (wholeBody.size() + size > wholeCap) {
        wholeTooLarge = true;
        return false;
      }
      wholeBody.append(data, size);
      return true;
    }
    if (!headSent) {
      Utils::LogMessage(L"[EngineApp] Upstream body chunk arrived before headers; aborting stream");
      return false;
    }
    if (!unredactor) return writer.WriteChunk(std::string_view(data, size));
    return unredactor->OnChunk(data, size);
  };

  const bool transferred =
      engine_.ForwardToUpstreamStreaming(exchange.upstream, onHeaders, onChunk).Ok();

  if (wholeAnswer && !wholeTooLarge && transferred) {
    const std::string body =
        engine_.ProcessResponse(exchange.profile, wholeBody, wholeHeaders, exchange.state);
    Utils::LogMessage(Utils::FormatString(
        L"[EngineApp] Streamed request answered whole: status=%d, body=%zu bytes", wholeStatus,
        body.size()));
    return writer.WriteWhole(wholeStatus, ClientResponseHeaders(wholeHeaders), body);
  }
  if (headSent && !transferred) {
    Utils::LogMessage(L"[EngineApp] Streaming response failed after headers were sent");
    return false;
  }
  if (headSent) {
    if (unredactor && !unredactor->Flush()) {
      Utils::LogMessage(L"[EngineApp] Streaming response failed while flushing unredaction buffer");
      return false;
    }
    Utils::LogMessage(L"[EngineApp] Streaming response completed");
    return writer.End();
  }
  // No head went out yet: the upstream failed, or its error answer was cut
  // off or too large to hold (never passed on in part).
  const FixedAnswer& answer = Fixed(!wholeTooLarge ? ProxyAnswer::kForwardFailed
                                    : wholeStatus >= 200 && wholeStatus <= 299
                                        ? ProxyAnswer::kAnswerTooLarge
                                        : ProxyAnswer::kErrorTooLarge);
  Utils::LogMessage(L"[EngineApp] Streaming response failed before headers; sent 502");
  return writer.WriteWhole(answer.status, {{L"Content-Type", L"application/json"}}, answer.body);
}

}  // namespace Corvane
