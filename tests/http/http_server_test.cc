#include "http/http_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/utils.h"
#include "tests/support/http_client.h"

namespace Corvane {
namespace {

using Testing::ParseResponse;
using Testing::SendRaw;

// A server on an ephemeral loopback port whose handler records each request.
class RecordingServer {
 public:
  explicit RecordingServer(std::function<HttpResponse(const HttpRequest&)> respond = nullptr)
      : respond_(std::move(respond)) {
    EXPECT_TRUE(server.Start(
        0,
        [this](const HttpRequest& request) {
          {
            std::lock_guard<std::mutex> lock(mutex_);
            last_ = request;
            ++count_;
          }
          if (respond_) return respond_(request);
          HttpResponse response;
          response.body = "ok";
          return response;
        },
        true));
  }
  HttpRequest Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  HttpServer server;

 private:
  std::function<HttpResponse(const HttpRequest&)> respond_;
  std::mutex mutex_;
  HttpRequest last_;
  int count_ = 0;
};

TEST(HttpServerParse, RequestTable) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::wstring method, path, version;
    std::string body;
    HeaderMap headers;  // headers that must be present with these values
    size_t headerCount;
  };
  const Case cases[] = {
      {"body in three writes",
       {"POST /v1/chat HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", "c", "de"},
       L"POST",
       L"/v1/chat",
       L"HTTP/1.1",
       "abcde",
       {{L"Content-Length", L"5"}},
       1},
      {"no content-length ignores trailing bytes",
       {"POST /x HTTP/1.1\r\nHost: h\r\n\r\nstray bytes"},
       L"POST",
       L"/x",
       L"HTTP/1.1",
       "",
       {{L"Host", L"h"}},
       1},
      {"short request line", {"GET /only\r\n\r\n"}, L"GET", L"/only", L"", "", {}, 0},
      {"names differing in case are distinct, exact duplicates replace",
       {"GET / HTTP/1.1\r\nX-A: 1\r\nx-a: 2\r\nX-A: 3\r\n\r\n"},
       L"GET",
       L"/",
       L"HTTP/1.1",
       "",
       {{L"X-A", L"3"}, {L"x-a", L"2"}},
       2},
      {"leading blanks dropped, trailing kept",
       {"GET / HTTP/1.1\r\nX-V: \t value  \r\nX-Blank:   \r\nNoColonLine\r\n\r\n"},
       L"GET",
       L"/",
       L"HTTP/1.1",
       "",
       {{L"X-V", L"value  "}, {L"X-Blank", L"   "}},
       2},
      {"query kept in path and lower-case length header",
       {"PUT /a?b=1 HTTP/1.1\r\ncontent-length: 3\r\n\r\nxyz"},
       L"PUT",
       L"/a?b=1",
       L"HTTP/1.1",
       "xyz",
       {},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServer rec;
    std::string raw = SendRaw(rec.server.port, c.pieces, 30);
    auto response = ParseResponse(raw);
    ASSERT_TRUE(response.ok) << raw;
    EXPECT_EQ(response.status, 200);
    HttpRequest got = rec.Last();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.version, c.version);
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.headers.size(), c.headerCount);
    for (const auto& [name, value] : c.headers) {
      ASSERT_TRUE(got.headers.count(name)) << std::string(name.begin(), name.end());
      EXPECT_EQ(got.headers.at(name), value);
    }
  }
}

TEST(HttpServerParse, MalformedRequestsGetNoAnswerOrA400) {
  RecordingServer rec;
  // Header section beyond 1 MiB: closed without an answer, handler never called.
  std::string huge = "GET / HTTP/1.1\r\nX-Big: " + std::string(1'100'000, 'a');
  EXPECT_EQ(SendRaw(rec.server.port, {huge}), "");
  // Connection closed before the header section ends.
  EXPECT_EQ(SendRaw(rec.server.port, {"GET / HTTP/1.1\r\nHost: x\r\n"}), "");
  EXPECT_EQ(rec.Count(), 0);

  for (const char* length : {"abc", "-5", "5x", "", "99999999999999999999999"}) {
    SCOPED_TRACE(length);
    auto r =
        ParseResponse(SendRaw(rec.server.port, {std::string("POST / HTTP/1.1\r\nContent-Length: ") +
                                                length + "\r\n\r\nab"}));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_NE(r.body.find("\"error\""), std::string::npos);
  }
  EXPECT_EQ(rec.Count(), 0);
}

// A body is handed on whole or not at all: one over the cap is refused with
// 413 before it is read, one cut short never reaches the handler, and a
// chunked body arrives de-chunked without its transfer coding.
TEST(HttpServerParse, BodyIsWholeOrRefused) {
  RecordingServer rec;
  auto r = ParseResponse(
      SendRaw(rec.server.port, {"POST / HTTP/1.1\r\nContent-Length: 60000000\r\n\r\nab"}));
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body, "{\"error\": \"Request body too large\"}");
  SendRaw(rec.server.port, {"POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"});
  EXPECT_EQ(rec.Count(), 0);

  r = ParseResponse(SendRaw(rec.server.port,
                            {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
                             "A;x=y\r\n0123456789\r\n0\r\n\r\n"},
                            20));
  ASSERT_EQ(rec.Count(), 1);
  EXPECT_EQ(rec.Last().body, "abc0123456789");
  for (const auto& [name, value] : rec.Last().headers) {
    EXPECT_NE(Utils::ToLower(name), L"transfer-encoding");
  }
}

TEST(HttpServerWrite, ResponseTable) {
  struct Case {
    const char* name;
    int status;
    HeaderMap headers;
    std::string body;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> expectHeaders;
    int lengthHeaders;
  };
  const Case cases[] = {
      {"unknown code says OK", 418, {}, "tea", "HTTP/1.1 418 OK", {{"Content-Length", "3"}}, 1},
      {"not found", 404, {}, "", "HTTP/1.1 404 Not Found", {{"Content-Length", "0"}}, 1},
      {"bad gateway", 502, {}, "x", "HTTP/1.1 502 Bad Gateway", {}, 1},
      {"own length header kept alone",
       200,
       {{L"content-LENGTH", L"2"}},
       "hi",
       "HTTP/1.1 200 OK",
       {{"content-LENGTH", "2"}},
       1},
      {"trailing line breaks removed from values",
       201,
       {{L"X-T", L"v \t\r\n"}},
       "",
       "HTTP/1.1 201 Created",
       {{"X-T", "v"}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServer rec([&c](const HttpRequest&) {
      HttpResponse r;
      r.statusCode = c.status;
      r.headers = c.headers;
      r.body = c.body;
      return r;
    });
    std::string raw = SendRaw(rec.server.port, {"GET / HTTP/1.1\r\n\r\n"});
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")), c.statusLine);
    auto r = ParseResponse(raw);
    for (const auto& [name, value] : c.expectHeaders) EXPECT_EQ(r.Header(name), value) << name;
    EXPECT_EQ(r.HeaderCount("content-length"), c.lengthHeaders);
    EXPECT_EQ(r.Header("Connection"), "close");
    EXPECT_EQ(r.body, c.body);
  }
}

TEST(HttpServerWrite, HandlerFailuresGive502) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty handler" : "throwing handler");
    HttpServer server;
    HttpServer::Handler handler;
    if (!empty) handler = [](const HttpRequest&) -> HttpResponse { throw std::runtime_error("x"); };
    ASSERT_TRUE(server.Start(0, handler, true));
    auto r = ParseResponse(SendRaw(server.port, {"GET / HTTP/1.1\r\n\r\n"}));
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, "{\"error\": \"Proxy error\"}");
  }
}

TEST(HttpServerStream, ChunkedCodingAndHeaderForms) {
  RecordingServer rec([](const HttpRequest& request) {
    HttpResponse r;
    r.statusCode = 201;
    r.isStreaming = true;
    r.streamSendsHeaders = request.path == L"/self";
    r.headers[L"Transfer-Encoding"] = L"chunked";
    bool self = r.streamSendsHeaders;
    r.streamHandler = [self](int socket) {
      if (self) {
        std::string head = "HTTP/1.1 299 Custom\r\nTransfer-Encoding: chunked\r\n\r\n";
        send(socket, head.data(), head.size(), MSG_NOSIGNAL);
      }
      std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
      HttpServer::SendChunk(socket, alphabet.data(), alphabet.size());
      HttpServer::SendChunk(socket, "", 0);
      HttpServer::SendChunkedEnd(socket);
    };
    return r;
  });
  std::string raw = SendRaw(rec.server.port, {"GET /server HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "HTTP/1.1 201 OK");
  EXPECT_EQ(ParseResponse(raw).HeaderCount("Content-Length"), 0);
  EXPECT_NE(raw.find("\r\n\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n"), std::string::npos);
  EXPECT_EQ(raw.substr(raw.size() - 5), "0\r\n\r\n");

  raw = SendRaw(rec.server.port, {"GET /self HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "HTTP/1.1 299 Custom");
  EXPECT_EQ(ParseResponse(raw).body, "abcdefghijklmnopqrstuvwxyz");
}

TEST(HttpServerLifecycle, StopWaitsForSlowStreamingWorker) {
  std::atomic<bool> finished{false};
  std::atomic<bool> started{false};
  auto server = std::make_unique<HttpServer>();
  ASSERT_TRUE(server->Start(
      0,
      [&](const HttpRequest&) {
        HttpResponse r;
        r.isStreaming = true;
        r.streamHandler = [&](int socket) {
          started = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(400));
          HttpServer::SendChunk(socket, "late", 4);
          HttpServer::SendChunkedEnd(socket);
          finished = true;
        };
        return r;
      },
      true));
  int port = server->port;
  std::thread client([port] { SendRaw(port, {"GET / HTTP/1.1\r\n\r\n"}); });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  server->Stop();
  EXPECT_TRUE(finished);
  EXPECT_EQ(server->listenSocket, -1);
  EXPECT_FALSE(server->running);
  client.join();
  EXPECT_EQ(Testing::ConnectLoopback(port), -1);
}

TEST(HttpServerLifecycle, StopDoesNotWaitForSilentClients) {
  RecordingServer rec;
  int idle = Testing::ConnectLoopback(rec.server.port);
  ASSERT_GE(idle, 0);
  std::string partial = "POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc";
  int halfBody = Testing::ConnectLoopback(rec.server.port);
  send(halfBody, partial.data(), partial.size(), MSG_NOSIGNAL);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  rec.server.Stop();  // returns although both clients still hold their connections
  EXPECT_FALSE(rec.server.running);
  close(idle);
  close(halfBody);
}

TEST(HttpServerLifecycle, StartRules) {
  HttpServer server;
  auto handler = [](const HttpRequest&) { return HttpResponse{}; };
  ASSERT_TRUE(server.Start(0, handler, true));
  EXPECT_GT(server.port, 0);
  EXPECT_FALSE(server.Start(0, handler, true));  // already running

  HttpServer second;
  EXPECT_FALSE(second.Start(server.port, handler, true));  // port taken
  EXPECT_EQ(second.listenSocket, -1);

  int port = server.port;
  server.Stop();
  server.Stop();                                   // harmless
  ASSERT_TRUE(server.Start(port, handler, true));  // restartable
  EXPECT_EQ(server.port, port);

  HttpServer dual;
  ASSERT_TRUE(dual.Start(0, handler, false));  // all interfaces, IPv4 reaches it too
  EXPECT_EQ(ParseResponse(SendRaw(dual.port, {"GET / HTTP/1.1\r\n\r\n"})).status, 200);
}

TEST(HttpServerLifecycle, ConcurrentClientsAreServed) {
  // Every handler waits until all eight are inside it at once, which only
  // one worker per connection allows.
  constexpr int kClients = 8;
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  RecordingServer rec([&](const HttpRequest&) {
    std::unique_lock<std::mutex> lock(m);
    ++inside;
    cv.notify_all();
    bool all = cv.wait_for(lock, std::chrono::seconds(10), [&] { return inside >= kClients; });
    HttpResponse r;
    r.body = all ? "together" : "alone";
    return r;
  });
  std::vector<std::thread> clients;
  std::atomic<int> together{0};
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      auto body = ParseResponse(SendRaw(rec.server.port, {"GET / HTTP/1.1\r\n\r\n"})).body;
      if (body == "together") ++together;
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(together, kClients);
}

}  // namespace
}  // namespace Corvane
