// Sends one already-redacted request to a profile's upstream LLM API and
// hands the answer back whole or piece by piece. It is the only place where
// proxied traffic leaves the machine, so it is also where the client's
// credentials are replaced by the profile's API key and hop-by-hop headers
// are dropped. Connections to the upstreams are kept and reused across
// requests (see UpstreamConnectionPool). Thread-safe: each call owns its
// transfer; the pool and the log manager guard themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "http/headers.h"

namespace Corvane {

class LogManager;

// Consumes one piece of the decoded body; false stops the transfer.
using ChunkConsumer = std::function<bool(const char* data, size_t size)>;
// Sees each final (status >= 200) header section: status and headers so far.
using HeadersConsumer = std::function<void(int status, const HeaderList& headers)>;

// The upstream request URL and the path composed from the profile's base
// path and the client's path (overlap joined textually).
struct UpstreamTarget {
  std::string url;
  std::wstring composedPath;
};
UpstreamTarget ComposeUpstreamTarget(const std::wstring& upstreamUrl,
                                     const std::wstring& requestPath);

// The headers sent upstream and the same headers with credentials masked,
// for the logs.
struct UpstreamHeaders {
  HeaderList sent;
  HeaderList masked;
};
UpstreamHeaders BuildUpstreamHeaders(const HeaderList& headers, const std::wstring& apiKey,
                                     const LogManager* logManager);

// One already-redacted request for a profile's upstream.
struct UpstreamRequest {
  std::wstring upstreamUrl;   // the profile's URL: scheme, host and an optional base path
  std::wstring apiKey;        // replaces the client's credential; may be empty
  std::wstring profileAlias;  // names the profile in event-log entries
  std::string method;         // sent unchanged
  std::wstring path;          // the client's request target
  HeaderList headers;         // the client's headers
  std::string body;           // sent byte for byte
};

enum class UpstreamFailure {
  kNone,
  kTransfer,  // no connection, or the transfer failed (not stopped by a consumer)
  kTooLarge,  // a whole answer beyond the client's cap; refused, never passed on in part
};

// The upstream's answer.
struct UpstreamResponse {
  int status = 0;      // the last final status seen; 0 when none was
  HeaderList headers;  // in arrival order
  std::string body;    // the whole body (ForwardToUpstream only)
  UpstreamFailure failure = UpstreamFailure::kNone;
  std::wstring failureReason;  // when failed: what went wrong, for the logs

  bool Ok() const { return failure == UpstreamFailure::kNone; }
};

// Returns the text cut to its first 50000 characters plus "...[truncated]".
std::wstring TruncateForLog(const std::wstring& text);

class UpstreamConnectionPool;

class UpstreamClient {
 public:
  static constexpr long kConnectTimeoutMs = 30000;  // connection set-up limit
  static constexpr long kLowSpeedLimit = 1;         // bytes per second...
  static constexpr long kLowSpeedTimeS = 300;       // ...averaged over this long
  // Idle upstream connections kept per origin (scheme, host and port); a
  // busier moment opens more, which close after their exchange.
  static constexpr size_t kMaxIdleConnectionsPerOrigin = 32;
  // An idle connection older than this is not reused: API front ends commonly
  // drop idle connections after 60 s, and reusing one just as it is dropped
  // costs a failed attempt.
  static constexpr long kMaxIdleConnectionAgeS = 50;
  // A whole (not streamed) answer is buffered to restore it; beyond this the
  // exchange is refused rather than half restored.
  static constexpr size_t kMaxWholeAnswerBytes = 67'108'864;

  // `logManager` must outlive the client; may be null in tests.
  explicit UpstreamClient(LogManager* logManager);
  ~UpstreamClient();
  UpstreamClient(const UpstreamClient&) = delete;
  UpstreamClient& operator=(const UpstreamClient&) = delete;

  // Performs the exchange, delivering headers and body pieces as they
  // arrive; the answer's body stays empty. Fails (kTransfer) when the
  // transfer could not be made or failed without a consumer stopping it; a
  // transfer a consumer stopped counts as done.
  UpstreamResponse ForwardToUpstreamStreaming(const UpstreamRequest& request,
                                              const HeadersConsumer& onHeaders,
                                              const ChunkConsumer& onChunk) const;

  // The same, collecting the whole body. An answer beyond `wholeAnswerCap`
  // fails with kTooLarge and an empty body.
  UpstreamResponse ForwardToUpstream(const UpstreamRequest& request) const;

  // Connections opened to upstreams so far (each new TLS connection is one
  // full handshake); for tests and benchmarks.
  uint64_t ConnectionsOpened() const;

  // Set before use; the whole-answer cap (tests lower it).
  size_t wholeAnswerCap = kMaxWholeAnswerBytes;

 private:
  LogManager* logManager_;                        // not owned
  std::unique_ptr<UpstreamConnectionPool> pool_;  // guards itself
};

}  // namespace Corvane
