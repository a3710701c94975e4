// The HTTP request parser (head, lengths, chunked bodies, pipelined
// requests), reached as a client reaches it: over a loopback connection to a
// running server. The input is sent whole, the sending side is closed, and
// the answer read to the end.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "http/http_server.h"
#include "tests/support/http_client.h"

namespace {

// How long an input may wait for the server's worker to end. A worker that
// outlives its input would free its memory during the next one, which the
// per-input leak check reads as a leak.
constexpr int kWorkerEndWaitMs = 5000;

// Prepended to every input: nothing for the whole parser; a chunked head for
// the chunked decoder target, whose input is then the body alone.
#ifdef FUZZ_CHUNKED_BODY
constexpr char kPrefix[] = "POST /v1/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
#else
constexpr char kPrefix[] = "";
#endif

Corvane::HttpServer* Server() {
  static Corvane::HttpServer* server = [] {
    auto* s = new Corvane::HttpServer();
    s->quiet = true;
    s->refuseBrowsers = true;
    s->requireLoopbackHost = true;
    s->keepAliveIdleMs = 1000;
    s->Start(
        0,
        [](const Corvane::HttpRequest& request) {
          Corvane::HttpResponse response;
          response.body = std::to_string(request.body.size());
          return response;
        },
        true);
    return s;
  }();
  return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const std::string prefix = kPrefix;
  Corvane::HttpServer* server = Server();
  Corvane::Testing::SendRaw(server->port, {prefix + input});
  for (int waited = 0; server->ActiveClients() > 0 && waited < kWorkerEndWaitMs; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}
