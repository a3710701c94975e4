#include "tests/support/free_port.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include "http/http_server.h"

namespace Corvane::Testing {
namespace {

constexpr unsigned kFirst = 20000;
constexpr unsigned kCount = 12000;  // up to 31999, below the usual 32768

bool Bindable(int port) {
  HttpServer probe;
  return probe.Start(
      port, [](const HttpRequest&) { return HttpResponse{}; }, true);
}

}  // namespace

int FreePort() {
  // Parallel test processes start at different points of the range and step
  // through it differently, so two of them rarely try the same port.
  static std::atomic<unsigned> next{
      static_cast<unsigned>(getpid()) * 2654435761u +
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int port = static_cast<int>(kFirst + (next.fetch_add(7919) % kCount));
    if (Bindable(port)) return port;
  }
  HttpServer probe;
  probe.Start(
      0, [](const HttpRequest&) { return HttpResponse{}; }, true);
  return probe.port;
}

}  // namespace Corvane::Testing
