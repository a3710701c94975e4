// Clients that misbehave (never read, trickle or stall, open too many
// connections, upload too much at once) over real loopback sockets: none of
// them may hold a worker, a listener restart or memory for long.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "http/http_server.h"
#include "http/request_body_budget.h"
#include "tests/support/http_client.h"

namespace Corvane {
namespace {

using Testing::ConnectLoopback;
using Testing::KeptConnection;
using Testing::ParseResponse;
using Testing::SendRaw;

// Bound on waits for something that must happen; a hang fails the test
// instead of blocking the run.
constexpr int kWaitMs = 30000;
// An answer far larger than any loopback socket buffer.
constexpr size_t kHugeAnswerBytes = 30 * 1024 * 1024;
// Short limits, so the tests do not wait for the real ones.
constexpr int kShortMs = 300;

// Waits for `done` to become true; false on timeout.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Reads until the server closes the connection; nothing when it does not
// close within the bound.
std::optional<std::string> ReadUntilClosed(int fd, int timeoutMs = kWaitMs) {
  std::string received;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 50) <= 0) continue;
    ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return received;
    received.append(buffer, static_cast<size_t>(n));
  }
  return std::nullopt;
}

// Runs Stop on another thread; true when it returned within the bound.
// Otherwise `unblock` frees the server so that the test can still end.
bool StopReturns(HttpServer& server, const std::function<void()>& unblock) {
  std::promise<void> stopped;
  std::future<void> done = stopped.get_future();
  std::thread stopper([&] {
    server.Stop();
    stopped.set_value();
  });
  bool returned = done.wait_for(std::chrono::milliseconds(kWaitMs)) == std::future_status::ready;
  if (!returned) unblock();
  stopper.join();
  return returned;
}

HttpResponse Streaming(std::atomic<bool>& ended) {
  HttpResponse response;
  response.isStreaming = true;
  response.headers[L"Transfer-Encoding"] = L"chunked";
  response.streamHandler = [&ended](int socket, bool) {
    const std::string piece(64 * 1024, 's');
    while (HttpServer::SendChunk(socket, piece.data(), piece.size())) {
    }
    ended = true;
    return false;
  };
  return response;
}

// A client that asks for a huge answer and never reads it: the answer's
// sends fail once no byte has moved for the send deadline, and Stop does
// not wait for the client either way.
TEST(HttpServerLimits, ClientThatNeverReadsHoldsNothing) {
  struct Case {
    const char* name;
    bool streamed;
    bool stopEarly;  // Stop before the send deadline could end the send
  };
  const Case kCases[] = {
      {"plain answer, send deadline", false, false},
      {"streamed answer, send deadline", true, false},
      {"plain answer, Stop", false, true},
      {"streamed answer, Stop", true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> ended{false};
    std::atomic<int> calls{0};
    HttpServer server;
    server.sendStallMs = c.stopEarly ? 600000 : kShortMs;
    server.stopGraceMs = kShortMs;
    ASSERT_TRUE(server.Start(
        0,
        [&](const HttpRequest& request) {
          ++calls;
          if (request.path == L"/small") return HttpResponse{};
          if (c.streamed) return Streaming(ended);
          HttpResponse big;
          big.body.assign(kHugeAnswerBytes, 'x');
          return big;
        },
        true));
    int reader = ConnectLoopback(server.port);
    ASSERT_GE(reader, 0);
    const std::string request = "GET /huge HTTP/1.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(send(reader, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    ASSERT_TRUE(WaitFor([&] { return calls.load() == 1; }));
    if (c.stopEarly) {
      EXPECT_TRUE(StopReturns(server, [&] { shutdown(reader, SHUT_RDWR); }));
      if (c.streamed) {
        EXPECT_TRUE(ended);
      }
    } else {
      if (c.streamed) {
        EXPECT_TRUE(WaitFor([&] { return ended.load(); }));
      } else {
        // Well past the send deadline; the plain answer has no other sign.
        std::this_thread::sleep_for(std::chrono::milliseconds(kShortMs * 10));
      }
      // The server gave up on the answer and closed its side: the client
      // reads what the socket buffers held, then the end of the connection.
      std::optional<std::string> received = ReadUntilClosed(reader);
      ASSERT_TRUE(received.has_value());
      EXPECT_LT(received->size(), kHugeAnswerBytes);
      // The server is not held: it still answers and stops at once.
      EXPECT_EQ(ParseResponse(SendRaw(server.port, {"GET /small HTTP/1.1\r\n\r\n"})).status, 200);
      EXPECT_TRUE(StopReturns(server, [&] { shutdown(reader, SHUT_RDWR); }));
    }
    close(reader);
  }
}

// A client that starts a request and then stalls or trickles is dropped
// once the read deadline passes (a cut chunked body is answered 400, as any
// cut chunked body is); the handler never runs.
TEST(HttpServerLimits, StalledRequestsAreDropped) {
  struct Case {
    const char* name;
    std::string sent;
    bool trickle;  // keep sending one byte of header every 50 ms
    int status;    // of the answer; 0 for none
  };
  const Case kCases[] = {
      {"header section stalls", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n", false, 0},
      {"header section trickles", "POST / HTTP/1.1\r\nX-Slow: ", true, 0},
      {"length body stalls", "POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc", false, 0},
      {"chunked body stalls", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
       false, 400},
  };
  std::atomic<int> calls{0};
  HttpServer server;
  server.headerReadDeadlineMs = kShortMs;
  server.bodyReadStallMs = kShortMs;
  ASSERT_TRUE(server.Start(
      0,
      [&](const HttpRequest&) {
        ++calls;
        return HttpResponse{};
      },
      true));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int fd = ConnectLoopback(server.port);
    ASSERT_GE(fd, 0);
    send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
    std::atomic<bool> closed{false};
    std::thread trickler;
    if (c.trickle) {
      trickler = std::thread([&] {
        for (int i = 0; i < 2000 && !closed; ++i) {
          send(fd, "a", 1, MSG_NOSIGNAL);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      });
    }
    std::optional<std::string> answer = ReadUntilClosed(fd);
    closed = true;
    if (trickler.joinable()) trickler.join();
    ASSERT_TRUE(answer.has_value()) << "the server kept the connection";
    if (c.status == 0) {
      EXPECT_EQ(*answer, "");
    } else {
      EXPECT_EQ(ParseResponse(*answer).status, c.status);
    }
    close(fd);
  }
  EXPECT_EQ(calls, 0);
}

// Connections beyond the cap are answered 503 and closed at once, idle or
// not; the connections within it keep working, and a freed slot is usable.
TEST(HttpServerLimits, ConnectionsBeyondTheCapGet503) {
  constexpr int kCap = 3;
  HttpServer server;
  server.maxConnections = kCap;
  ASSERT_TRUE(server.Start(0, [](const HttpRequest&) { return HttpResponse{}; }, true));
  std::vector<std::unique_ptr<KeptConnection>> held;
  for (int i = 0; i < kCap; ++i) {
    held.push_back(std::make_unique<KeptConnection>(server.port));
    ASSERT_TRUE(held.back()->connected());
  }
  struct Case {
    const char* name;
    std::string sent;
  };
  const Case kCases[] = {
      {"idle connection", ""},
      {"connection with a request", "GET / HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int fd = ConnectLoopback(server.port);
    ASSERT_GE(fd, 0);
    if (!c.sent.empty()) send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
    std::optional<std::string> answer = ReadUntilClosed(fd);
    ASSERT_TRUE(answer.has_value());
    auto r = ParseResponse(*answer);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.Header("Retry-After"), "1");
    EXPECT_EQ(r.body, "{\"error\": \"Server busy\"}");
    close(fd);
  }
  // The held connections were never disturbed.
  ASSERT_TRUE(held[0]->Send("GET / HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(held[0]->ReadResponse().status, 200);

  held.pop_back();  // frees a slot once its worker sees the close
  EXPECT_TRUE(WaitFor([&] {
    return ParseResponse(SendRaw(server.port, {"GET / HTTP/1.1\r\n\r\n"})).status == 200;
  }));
  held.clear();
  server.Stop();
}

// The body budget is shared by every server pointing at it: while one
// upload holds most of it, a body that does not fit is refused with 503 on
// any of them, before it is read, and fits again once the first is answered.
TEST(HttpServerLimits, BodyBudgetIsSharedAcrossServers) {
  constexpr size_t kBudget = 1000;
  RequestBodyBudget budget(kBudget);
  std::atomic<int> calls{0};
  auto count = [&calls](const HttpRequest& request) {
    ++calls;
    HttpResponse response;
    response.body = std::to_string(request.body.size());
    return response;
  };
  HttpServer first;
  HttpServer second;
  first.bodyBudget = &budget;
  second.bodyBudget = &budget;
  ASSERT_TRUE(first.Start(0, count, true));
  ASSERT_TRUE(second.Start(0, count, true));

  KeptConnection upload(first.port);
  ASSERT_TRUE(upload.Send("POST / HTTP/1.1\r\nContent-Length: 800\r\n\r\n" + std::string(10, 'u')));
  ASSERT_TRUE(WaitFor([&] { return budget.InUse() == 800; }));

  auto post = [&](int port, size_t length, bool chunked) {
    std::string request = "POST / HTTP/1.1\r\n";
    if (chunked) {
      char size[32];
      snprintf(size, sizeof(size), "%zx", length);
      request += "Transfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n" +
                 std::string(length, 'c') + "\r\n0\r\n\r\n";
    } else {
      request += "Content-Length: " + std::to_string(length) + "\r\n\r\n" + std::string(length, 'b');
    }
    return ParseResponse(SendRaw(port, {request}));
  };
  struct Case {
    const char* name;
    int port;
    size_t length;
    bool chunked;
    int status;
  };
  const Case kCases[] = {
      {"fits, other server", second.port, 200, false, 200},
      {"fits, same server", first.port, 150, true, 200},
      {"too large now, other server", second.port, 300, false, 503},
      {"too large now, chunked", second.port, 300, true, 503},
      {"too large now, same server", first.port, 201, false, 503},
  };
  int served = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = post(c.port, c.length, c.chunked);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 200) {
      ++served;
      EXPECT_EQ(r.body, std::to_string(c.length));
    } else {
      EXPECT_EQ(r.body, "{\"error\": \"Server busy\"}");
    }
  }
  EXPECT_EQ(calls, served);  // refused bodies never reach a handler

  ASSERT_TRUE(upload.Send(std::string(790, 'u')));
  auto r = upload.ReadResponse();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "800");
  EXPECT_TRUE(WaitFor([&] { return budget.InUse() == 0; }));
  EXPECT_EQ(post(second.port, 300, false).status, 200);
  first.Stop();
  second.Stop();
  EXPECT_EQ(budget.InUse(), 0u);
}

}  // namespace
}  // namespace Corvane
