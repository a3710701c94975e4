/*
 * Relays one streamed exchange: the engine forwards the redacted body upstream and calls back with
 * the answer's head and then its chunks. An SSE answer with a 2xx status gets a chunked head at
 * once, and each chunk goes out either untouched through `emit` or through a
 * StreamingSSEUnredactor, which is made only when the body holds the label stem. Any other answer
 * is held whole, capped, restored by ProcessResponse and sent with a Content-Length. The two
 * callbacks share the `wholeAnswer` and `headersSent` flags, and a chunk that arrives while no
 * head went out ends the transfer. When nothing reached the client, it gets a 502 with a JSON
 * error.
 */
#include "proxy/stream_relay.h"

#include <sys/socket.h>

#include <memory>

#include "common/logging.h"
#include "common/utils.h"
#include "detect/labels.h"
#include "http/http_server.h"
#include "proxy/proxy_engine.h"
#include "proxy/streaming_unredactor.h"

namespace Corvane {

namespace {

// The three bodies of the closing 502; the one sent depends on `wholeTooLarge` and on the held
// status.
const char kForwardFailedBody[] = "{\"error\": \"Failed to forward request to upstream\"}";
const char kErrorTooLargeBody[] = "{\"error\": \"Upstream error answer too large\"}";
const char kAnswerTooLargeBody[] = "{\"error\": \"Upstream answer too large\"}";

std::string ConnectionLine(bool keepAlive) {
  return keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
}

bool SendAll(int socket, const std::string& data) {
  return HttpServer::SendAll(socket, data.data(), data.size());
}

// Header values are written between ": " and "\r\n"; trailing blanks and line breaks are cut so
// each one ends in exactly one "\r\n".
std::string TrimLineEnd(std::string value) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                            value.back() == '\n')) {
    value.pop_back();
  }
  return value;
}

// These describe the upstream's framing, length, coding or connection, which the relay replaces
// with its own chunked or Content-Length framing and Connection line; the comparison ignores case.
bool IsDroppedStreamHeader(const std::wstring& name) {
  std::wstring lower = Utils::ToLower(name);
  return lower == L"keep-alive" || lower == L"connection" || lower == L"content-length" ||
         lower == L"content-encoding" || lower == L"proxy-connection" ||
         lower == L"transfer-encoding";
}

}  // namespace

// Example: POST "/v1/Responses?stream=true" is cut to "/v1/Responses", lowered to "/v1/responses"
// and gives true; the same path with GET gives false.
bool IsResponsesRequest(const std::wstring& path, const std::string& method) {
  return method == "POST" &&
         Utils::EndsWith(Utils::ToLower(path.substr(0, path.find(L'?'))), L"/responses");
}

bool IsAnthropicMessagesRequest(const std::wstring& path, const std::string& method) {
  std::wstring lowered = Utils::ToLower(path.substr(0, path.find(L'?')));
  // Candidates are tried in order, so "/v1/messages" is matched before "/messages". A
  // chat-completions or models route also ends the search, but gives false. A path matching no
  // candidate keeps its own value and gives false too.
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

bool RunStreamingExchange(const ProxyEngine& engine, const LogManager* logManager,
                          const StreamExchange& exchange, int clientSocket, bool keepAlive) {
  // Every dialect goes out as the upstream wrote it, event lines included;
  // the unredactor rewrites only the data of events it restored.
  StreamingSSEUnredactor::Emit emit = [&](const std::string& text) {
    return HttpServer::SendChunk(clientSocket, text.data(), text.size());
  };

  std::unique_ptr<StreamingSSEUnredactor> unredactor;
  // Without the label stem the body carries nothing to restore, so no unredactor is made and
  // chunks go out as they arrive.
  if (exchange.redactedBody.find(kLabelStemUtf8) != std::string::npos) {
    unredactor = std::make_unique<StreamingSSEUnredactor>(engine, exchange.state, emit);
    const RedactionState& state = unredactor->State();
    Utils::LogMessage(Utils::FormatString(
        L"[StreamingSSEUnredactor] created, maxLabelLen=%zu, prefixes=%zu, pii=%zu, regex=%zu, "
        L"keyword=%zu",
        unredactor->MaxLabelLen(), unredactor->PrefixCount(), state.piiMappings.size(),
        state.regexMappings.size(), state.keywordMappings.size()));
    // The keyword mappings hold withheld text in plain form, so they are logged only when
    // sensitive output is shown.
    if (logManager != nullptr && logManager->IsShowSensitive()) {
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
  // Set in onHeaders: the whole-answer cap for a 2xx answer that is not an event stream, the
  // error-body cap otherwise.
  size_t wholeCap = 0;
  bool wholeTooLarge = false;
  bool headersSent = false;

  HeadersConsumer onHeaders = [&](int status, const HeaderList& headers) {
    // Returning here sends no head, so `headersSent` stays false and the chunks that follow are
    // only collected.
    if (status < 200 || status > 299 || !ProxyEngine::IsSSE(headers)) {
      wholeStatus = status;
      wholeAnswer = true;
      wholeHeaders = headers;
      wholeCap = status >= 200 && status <= 299 ? UpstreamClient::kMaxWholeAnswerBytes
                                                : kMaxStreamErrorBodyBytes;
      return;
    }
    std::string head =
        "HTTP/1.1 " + std::to_string(status) + " " + HttpServer::ReasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
      if (IsDroppedStreamHeader(name)) continue;
      head += Utils::WideToUtf8(name) + ": " + TrimLineEnd(Utils::WideToUtf8(value)) + "\r\n";
    }
    // The length is unknown and restoration can change it, so the head always announces chunked
    // framing.
    head += "Transfer-Encoding: chunked\r\n" + ConnectionLine(keepAlive) + "\r\n";
    // If the head cannot be sent, `headersSent` stays false, and the first chunk then stops the
    // transfer.
    if (SendAll(clientSocket, head)) {
      headersSent = true;
      Utils::LogMessage(
          Utils::FormatString(L"[EngineApp] Sent streaming headers: status=%d, %d bytes", status,
                              static_cast<int>(head.size())));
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
    if (!headersSent) {
      Utils::LogMessage(L"[EngineApp] Upstream body chunk arrived before headers; aborting stream");
      return false;
    }
    // With no unredactor, each upstream chunk is passed on at once as one client chunk.
    if (!unredactor) return emit(std::string(data, size));
    return unredactor->OnChunk(data, size);
  };

  int status = 0;
  HeaderList responseHeaders;
  bool transferred = engine.ForwardToUpstreamStreaming(
      exchange.profile.upstream_url, exchange.profile.api_key, exchange.profile.alias,
      exchange.method, exchange.path, exchange.headers, exchange.redactedBody, status,
      responseHeaders, onChunk, onHeaders);

  // A held answer is sent only when it arrived whole (`transferred`) and within its cap, so a
  // cut-off body never goes out.
  if (wholeAnswer && !wholeTooLarge && transferred) {
    const std::string body =
        engine.ProcessResponse(exchange.profile, wholeBody, wholeHeaders, exchange.state);
    std::string response =
        "HTTP/1.1 " + std::to_string(wholeStatus) + " " + HttpServer::ReasonPhrase(wholeStatus) +
        "\r\n";
    bool typed = false;
    for (const auto& [name, value] : wholeHeaders) {
      if (IsDroppedStreamHeader(name)) continue;
      // Records whether the upstream named a content type; if not, JSON is declared for the
      // restored body.
      typed = typed || Utils::ToLower(name) == L"content-type";
      response += Utils::WideToUtf8(name) + ": " + TrimLineEnd(Utils::WideToUtf8(value)) + "\r\n";
    }
    if (!typed) response += "Content-Type: application/json\r\n";
    response += "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                ConnectionLine(keepAlive) + "\r\n" + body;
    Utils::LogMessage(
        Utils::FormatString(L"[EngineApp] Streamed request answered whole: status=%d, body=%zu bytes",
                            wholeStatus, body.size()));
    return SendAll(clientSocket, response);
  }
  // The head already promised a chunked body, so no terminating chunk is sent. Returning false
  // keeps the connection from carrying another request.
  if (headersSent && !transferred) {
    Utils::LogMessage(L"[EngineApp] Streaming response failed after headers were sent");
    return false;
  }
  if (headersSent) {
    // Flush releases the held events and any unterminated tail before the zero-length chunk closes
    // the body.
    if (unredactor && !unredactor->Flush()) {
      Utils::LogMessage(L"[EngineApp] Streaming response failed while flushing unredaction buffer");
      return false;
    }
    Utils::LogMessage(L"[EngineApp] Streaming response completed");
    return HttpServer::SendChunkedEnd(clientSocket);
  }
  // No head went out yet: the upstream failed, or its error answer was cut
  // off or too large to hold (never passed on in part).
  std::string body = !wholeTooLarge                             ? kForwardFailedBody
                     : wholeStatus >= 200 && wholeStatus <= 299 ? kAnswerTooLargeBody
                                                                : kErrorTooLargeBody;
  Utils::LogMessage(L"[EngineApp] Streaming response failed before headers; sent 502");
  // Example: a 500 answer of 2 MB sets `wholeTooLarge` with `wholeStatus` 500, so the
  // error-too-large body goes out. A 200 JSON answer over the whole-answer cap gets the
  // answer-too-large body, and every other case gets forward-failed.
  return SendAll(clientSocket,
                 "HTTP/1.1 502 Bad Gateway\r\nContent-Type: application/json\r\n"
                 "Content-Length: " +
                     std::to_string(body.size()) + "\r\n" + ConnectionLine(keepAlive) + "\r\n" +
                     body);
}

}  // namespace Corvane
