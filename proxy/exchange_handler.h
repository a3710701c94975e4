// One proxied exchange, from the request a profile's listener parsed to the
// answer the client receives: the profile is looked up, the request decoded
// and redacted, the upstream called, the withheld text restored (in a whole
// answer, or live, event by event, in a streamed one) and the answer written
// through the listener's ResponseWriter. The engine wires one handler to all
// of its proxy listeners. Thread-safe: each call keeps its exchange to
// itself; the engine, the log and the host guard themselves.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "common/log_manager.h"
#include "detect/redaction_state.h"
#include "http/headers.h"
#include "http/http_types.h"
#include "http/response_writer.h"
#include "proxy/proxy_engine.h"
#include "settings/profile.h"

namespace Corvane {

// What an exchange needs from the application that runs the listeners.
// Called from many connection threads at once.
class ExchangeHost {
 public:
  virtual ~ExchangeHost() = default;
  // Returns a copy of the profile served on `port`, or nothing.
  virtual std::optional<ApiKeyProfile> ProfileForPort(int port) const = 0;
  // True while a master password protects the settings and they are locked.
  virtual bool SettingsLocked() const = 0;
  // Adds one exchange's counts to the profile's statistics, without losing
  // concurrent additions.
  virtual void AddStats(const std::wstring& profileId, const RedactionStats& delta) = 0;
};

// True for a POST whose path (query cut, any prefix allowed) ends in
// "/responses".
bool IsResponsesRequest(const std::wstring& path, const std::string& method);

// True for a POST whose path (query cut, any prefix allowed) ends in
// "/v1/messages" or "/messages".
bool IsAnthropicMessagesRequest(const std::wstring& path, const std::string& method);

// Returns the upstream's headers as they may go to the client: without the
// hop-by-hop headers and without the length and content coding, which the
// proxy sets anew for the body it writes.
HeaderList ClientResponseHeaders(const HeaderList& upstreamHeaders);

// An upstream error answer on a streamed request is relayed whole; beyond
// this size the client gets a 502 instead.
constexpr size_t kMaxStreamErrorBodyBytes = 1'048'576;  // buffered upstream error body cap

class ExchangeHandler {
 public:
  // `engine`, `logManager` (may be null) and `host` are borrowed and must
  // outlive the handler; the listeners using it are stopped first.
  ExchangeHandler(ProxyEngine& engine, LogManager* logManager, ExchangeHost& host);
  ExchangeHandler(const ExchangeHandler&) = delete;
  ExchangeHandler& operator=(const ExchangeHandler&) = delete;

  // Serves one request that arrived on the proxy listener of `port`, writing
  // the whole answer through `writer`. Returns the counts added to the
  // profile's statistics (all zero when the exchange was not counted: no
  // profile, refused, not redacted, or not forwarded).
  RedactionStats Handle(int port, const HttpRequest& request, ResponseWriter& writer) const;

 private:
  // The request as it goes upstream, with what the way back needs.
  struct Exchange {
    ApiKeyProfile profile;
    UpstreamRequest upstream;  // redacted target, headers and body
    RedactionState state;
  };

  // Forwards, waits for the whole answer, restores it, adds `delta` to the
  // profile's statistics and writes the answer. Returns false when nothing
  // came back (the client got a 502 and nothing was counted).
  bool ServeWhole(const Exchange& exchange, const RedactionStats& delta, int port,
                  size_t receivedBytes, std::chrono::steady_clock::time_point started,
                  ResponseWriter& writer) const;
  // Relays a streamed answer live, restoring events as they are released.
  // Returns true when the answer went out whole and framed.
  bool RelayStream(const Exchange& exchange, ResponseWriter& writer) const;

  ProxyEngine& engine_;
  LogManager* const logManager_;  // may be null
  ExchangeHost& host_;
};

}  // namespace Corvane
