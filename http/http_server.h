// The engine's minimal HTTP/1.1 server: one listener thread, one detached
// worker per connection, exactly one request per connection, and every answer
// closed with "Connection: close". The owner configures `logManager` and
// `quiet` before `Start`; the handler is called concurrently from workers and
// must be thread-safe. `Stop` returns only after every worker has ended, so
// the owner may destroy what the handler uses right after it.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "http/http_types.h"

namespace Corvane {

class LogManager;

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  static constexpr size_t kReadBlock = 4096;              // bytes per recv
  static constexpr size_t kMaxHeaderBytes = 1'048'576;    // header section limit
  static constexpr size_t kMaxRequestBytes = 52'428'800;  // head plus body cap
  static constexpr size_t kMaxChunkLineBytes = 4096;      // a chunk-size line with extensions
  static constexpr int kListenBacklog = 128;
  static constexpr int kAcceptPollMs = 100;        // stop flag seen within this
  static constexpr int kLingerRounds = 100;        // drain rounds after the answer
  static constexpr int kLingerPollMs = 50;         // wait per drain round
  static constexpr size_t kLingerReadBytes = 256;  // bytes per drain read

  HttpServer() = default;
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1 when `localhostOnly`, else the dual-stack any-address.
  // Returns false, changing nothing, when already running or on failure.
  bool Start(int requestedPort, Handler newHandler, bool localhostOnly);
  // Stops listening and waits for running workers. Must not be called from a
  // worker of this server.
  void Stop();

  // Returns true when everything was written (or the stream handler ran).
  bool SendResponse(int socket, const HttpResponse& response);
  // Returns the reason phrase of the status ("OK" for codes without one).
  static const char* ReasonPhrase(int status);
  // Writes every byte, looping over partial sends. Returns false when a send fails.
  static bool SendAll(int socket, const char* data, size_t length);
  // Writes one chunk of the chunked transfer coding; a zero length sends nothing.
  static bool SendChunk(int socket, const char* data, size_t length);
  // Writes the terminating chunk "0\r\n\r\n".
  static bool SendChunkedEnd(int socket);

  int listenSocket = -1;
  int port = 0;  // the bound port after a successful Start
  std::atomic<bool> running{false};
  std::atomic<bool> stopRequested{false};
  // Set before Start; when present its sensitive view decides what is logged.
  const LogManager* logManager = nullptr;
  // Set before Start; no per-request logging at all (the control server).
  bool quiet = false;

 private:
  enum class ParseOutcome {
    kOk,
    kFailed,
    kBadContentLength,
    kTooLarge,          // the body exceeds kMaxRequestBytes
    kBadChunked,        // malformed or cut-off chunked body
    kUnsupportedCoding  // a transfer coding other than "chunked"
  };

  void RunListener();
  void HandleClient(int socket);
  ParseOutcome ParseRequest(int socket, HttpRequest& request);
  // Reads a chunked body into `body`, starting with the bytes already
  // received after the head (`pending`).
  ParseOutcome ReadChunkedBody(int socket, std::string pending, std::string& body);
  // recv that gives up (returning -1) once the server is stopping.
  ssize_t ReceiveRequestBytes(int socket, char* buffer, size_t size);
  bool ShowSensitive() const;

  std::thread listenerThread;
  Handler handler;  // written only by Start, before the listener thread exists
  std::atomic<int> activeClients{0};
  std::mutex clientsMutex;
  std::condition_variable clientsDone;  // signalled under clientsMutex when a worker ends
};

}  // namespace Corvane
