// The engine's minimal HTTP/1.1 server: one listener thread, one detached
// worker per connection. Connections persist across requests (HTTP/1.1
// unless the client says "Connection: close"; HTTP/1.0 only when it asks for
// keep-alive) as long as every answer is framed by a length or by chunks;
// idle connections close after `keepAliveIdleMs`, and a connection serves at
// most `maxRequestsPerConnection` requests. Reads and writes have deadlines,
// connections are capped per server (excess ones get 503) and request bodies
// draw on a shared byte budget, so no client can hold a worker, a restart or
// memory for long. The owner configures `logManager`, `quiet` and the limits
// before `Start`; the handler is called concurrently from workers and must be
// thread-safe. `Stop` returns only after every worker has ended, so the owner
// may destroy what the handler uses right after it.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "http/http_types.h"
#include "http/response_writer.h"
#include "http/request_body_budget.h"

namespace Corvane {

class LogManager;

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // A handler that writes its answer itself, through the writer (whole or
  // chunked); one that writes nothing, or throws before writing, gets 502.
  using WriterHandler = std::function<void(const HttpRequest&, ResponseWriter&)>;

  static constexpr size_t kReadBlock = 4096;              // bytes per recv
  static constexpr size_t kMaxHeaderBytes = 1'048'576;    // header section limit
  static constexpr size_t kMaxRequestBytes = 52'428'800;  // head plus body cap
  static constexpr size_t kMaxChunkLineBytes = 4096;      // a chunk-size line with extensions
  static constexpr int kListenBacklog = 128;
  static constexpr int kAcceptPollMs = 100;        // stop flag seen within this
  static constexpr int kLingerRounds = 100;        // drain rounds after the answer
  static constexpr int kLingerPollMs = 50;         // wait per drain round
  static constexpr size_t kLingerReadBytes = 256;  // bytes per drain read
  static constexpr int kKeepAliveIdleMs = 30000;   // wait for a kept connection's next request
  static constexpr int kMaxRequestsPerConnection = 1000;  // then the connection is closed
  static constexpr int kSendStallMs = 30000;  // a send moving no byte this long fails
  static constexpr int kHeaderReadDeadlineMs = 30000;  // a whole header section, from its first byte
  static constexpr int kBodyReadStallMs = 30000;       // a body read receiving no byte this long fails
  static constexpr int kBodyReadDeadlineMs = 600000;   // a whole request body
  static constexpr int kStopGraceMs = 2000;  // Stop lets connections finish, then closes them
  static constexpr int kMaxConnections = 256;  // open connections per server; more get 503

  HttpServer() = default;
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1 when `localhostOnly`, else the dual-stack any-address.
  // Returns false, changing nothing, when already running or on failure.
  bool Start(int requestedPort, Handler newHandler, bool localhostOnly);
  // The same with a handler that writes through a ResponseWriter.
  bool Start(int requestedPort, WriterHandler newHandler, bool localhostOnly);
  // Stops listening and waits for running workers. Must not be called from a
  // worker of this server.
  void Stop();

  // Returns true when everything was written (or the stream handler ran).
  // The answer says "Connection: close".
  bool SendResponse(int socket, const HttpResponse& response);
  // Returns the reason phrase of the status ("OK" for codes without one).
  static const char* ReasonPhrase(int status);
  // Writes every byte, looping over partial sends. Returns false when a send fails.
  static bool SendAll(int socket, const char* data, size_t length);
  // Writes one chunk of the chunked transfer coding; a zero length sends nothing.
  static bool SendChunk(int socket, const char* data, size_t length);
  // Writes the terminating chunk "0\r\n\r\n".
  static bool SendChunkedEnd(int socket);

  // Connections whose worker has not ended yet.
  int ActiveClients() const { return activeClients.load(); }

  int listenSocket = -1;
  int port = 0;  // the bound port after a successful Start
  std::atomic<bool> running{false};
  std::atomic<bool> stopRequested{false};
  // Set before Start; when present its sensitive view decides what is logged.
  const LogManager* logManager = nullptr;
  // Set before Start; no per-request logging at all (the control server).
  bool quiet = false;
  // Set before Start: keeps web pages out (a page can send simple requests
  // to loopback ports without asking first, or reach them by DNS
  // rebinding). Any request carrying an Origin header is refused with 403,
  // preflights included, and no CORS grant is ever made.
  bool refuseBrowsers = false;
  // Set before Start: with refuseBrowsers, a present Host header must also
  // name a loopback name or address with this server's port (off for
  // listeners the user opened to the network).
  bool requireLoopbackHost = false;
  // Set before Start; the keep-alive limits (tests shorten them).
  int keepAliveIdleMs = kKeepAliveIdleMs;
  int maxRequestsPerConnection = kMaxRequestsPerConnection;
  // Set before Start; the deadlines and caps above (tests shorten them).
  int sendStallMs = kSendStallMs;
  int headerReadDeadlineMs = kHeaderReadDeadlineMs;
  int bodyReadStallMs = kBodyReadStallMs;
  int bodyReadDeadlineMs = kBodyReadDeadlineMs;
  int stopGraceMs = kStopGraceMs;
  int maxConnections = kMaxConnections;
  // Set before Start; the budget request bodies are buffered against
  // (borrowed, must outlive the server; null means unlimited).
  RequestBodyBudget* bodyBudget = &RequestBodyBudget::Process();

 private:
  friend class ResponseWriter;

  enum class ParseOutcome {
    kOk,
    kFailed,
    kBadContentLength,
    kTooLarge,          // the body exceeds kMaxRequestBytes
    kBadChunked,         // malformed or cut-off chunked body
    kUnsupportedCoding,  // a transfer coding other than "chunked"
    kBusy                // the body does not fit the body budget now
  };
  using Clock = std::chrono::steady_clock;

  void RunListener();
  void HandleClient(int socket);
  // Reads one request, starting with `carry` (bytes of it already received)
  // and leaving in `carry` what arrived beyond it. `framed` tells whether
  // the request was read exactly to its end, so a next one may follow.
  // The body's bytes are held in `reservation` until the caller drops it.
  ParseOutcome ParseRequest(int socket, HttpRequest& request, std::string& carry, bool& framed,
                            BodyReservation& reservation);
  // Reads a chunked body into `body`, starting with the bytes already
  // received after the head (`pending`); `rest` gets the bytes after it.
  ParseOutcome ReadChunkedBody(int socket, std::string pending, std::string& body,
                               std::string& rest, BodyReservation& reservation);
  // SendResponse that may keep the connection open; `reusable` tells whether
  // it may carry another request (asked to stay open, answer whole and framed).
  bool WriteResponse(int socket, const HttpResponse& response, bool keepAlive, bool& reusable);
  // recv that gives up (returning -1) once the server is stopping, or when
  // `deadline` passes without any byte.
  ssize_t ReceiveRequestBytes(int socket, char* buffer, size_t size, Clock::time_point deadline);
  // The deadline for the next body read: the stall limit, within the body's
  // own deadline.
  Clock::time_point BodyReadDeadline(Clock::time_point bodyDeadline) const;
  // Answers an accepted connection beyond the cap with 503 and closes it,
  // without waiting for the client.
  static void RefuseConnection(int socket);
  bool ShowSensitive() const;
  // The "Connection" (and "Keep-Alive") lines of an answer.
  std::string ConnectionHeaderLines(bool keepAlive) const;
  // Binds and starts listening with the handlers already stored.
  bool Listen(int requestedPort, bool localhostOnly);
  // True when refuseBrowsers applies to the request.
  bool IsBrowserRequest(const HttpRequest& request) const;

  std::thread listenerThread;
  Handler handler;  // written only by Start, before the listener thread exists
  WriterHandler writerHandler_;  // likewise; used instead of handler when set
  std::atomic<int> activeClients{0};
  std::mutex clientsMutex;
  std::condition_variable clientsDone;  // signalled under clientsMutex when a worker ends
  // Sockets of live connections, so that Stop can close them after the
  // grace period. Guarded by clientsMutex; a worker removes its socket
  // before closing it, so Stop never touches a reused descriptor.
  std::set<int> clientSockets_;
};

}  // namespace Corvane
