// Relays one streamed (SSE) exchange: performs the upstream request and
// passes the answer to the client as it arrives, in the chunked coding,
// restoring withheld text on the fly. Runs on the client connection's worker
// thread; everything it uses is its own copy except the engine and the log.
#pragma once

#include <string>

#include "common/log_manager.h"
#include "detect/redaction_state.h"
#include "proxy/upstream_client.h"
#include "settings/profile.h"

namespace Corvane {

class ProxyEngine;

// True for a POST whose path (query cut, any prefix allowed) ends in
// "/responses".
bool IsResponsesRequest(const std::wstring& path, const std::string& method);

// True for a POST whose path (query cut, any prefix allowed) ends in
// "/v1/messages" or "/messages".
bool IsAnthropicMessagesRequest(const std::wstring& path, const std::string& method);

struct StreamExchange {
  ApiKeyProfile profile;
  std::string method;
  std::wstring path;
  HeaderList headers;
  std::string redactedBody;
  RedactionState state;
};

// An upstream error answer is relayed whole; beyond this size the client
// gets a 502 instead.
constexpr size_t kMaxStreamErrorBodyBytes = 1'048'576;  // buffered upstream error body cap

// Runs the exchange to its end on `clientSocket`, writing the whole response
// (head included); the head announces a persistent connection when
// `keepAlive`. Returns true when the answer went out whole and framed (the
// terminating chunk, or a length), so the connection can carry another
// request. `engine` and `logManager` (may be null) must outlive it.
bool RunStreamingExchange(const ProxyEngine& engine, const LogManager* logManager,
                          const StreamExchange& exchange, int clientSocket, bool keepAlive);

}  // namespace Corvane
