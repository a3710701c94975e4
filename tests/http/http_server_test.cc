/*
 * Checks HttpServer over real loopback sockets: how it parses requests (headers, length and
 * chunked bodies, malformed input), how it writes answers and streamed answers, how it starts and
 * stops, keep-alive and pipelining, and its refusal of requests a browser page could send.
 * RecordingServer starts a server on an ephemeral port and records the last request and a request
 * count under a mutex, because the handler runs on server threads while the test thread reads the
 * results. Tests send raw bytes with SendRaw or KeptConnection and check what comes back with
 * ParseResponse. Most tests walk a table of cases, and each case starts a fresh server.
 */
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
  // Starts at once on port 0, so the system picks a free port, which is then read from
  // server.port. With no responder, every request gets a 200 answer with body "ok".
  explicit RecordingServer(std::function<HttpResponse(const HttpRequest&)> respond = nullptr)
      : respond_(std::move(respond)) {
    EXPECT_TRUE(server.Start(
        0,
        [this](const HttpRequest& request) {
          {
            // The lock pairs with Last and Count, which the test thread calls while workers may
            // still be writing.
            std::lock_guard<std::mutex> lock(mutex_);
            last_ = request;
            ++count_;
          }
          // The request is recorded before a custom responder runs, so Count includes requests
          // whose responder throws or blocks.
          if (respond_) return respond_(request);
          HttpResponse response;
          response.body = "ok";
          return response;
        },
        true));
  }
  // Returns a copy taken under the lock, so the caller never reads a request a worker is
  // overwriting.
  HttpRequest Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  // Public so that tests can read port, Stop and restart the server, and change its limits in
  // between.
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
    // headerCount is the exact size of the parsed header map; headers holds the entries that must
    // be present with these values.
    HeaderMap headers;  // headers that must be present with these values
    size_t headerCount;
  };
  // Cases: a body split over three writes must come back as "abcde". Without a Content-Length the
  // body is empty and the stray bytes are ignored. A request line with no version gives an empty
  // version and no headers. X-A and x-a stay separate entries, and the later X-A: 3 replaces X-A:
  // 1, for 2 headers in all. "NoColonLine" is dropped, leaving X-V and X-Blank. A lower-case
  // content-length still frames the body.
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

// A header section over 1 MiB (1,048,576 bytes) and one cut off before its blank line both end
// with the connection closed and no bytes sent back.
TEST(HttpServerParse, MalformedRequestsGetNoAnswerOrA400) {
  RecordingServer rec;
  // Header section beyond 1 MiB: closed without an answer, handler never called.
  std::string huge = "GET / HTTP/1.1\r\nX-Big: " + std::string(1'100'000, 'a');
  EXPECT_EQ(SendRaw(rec.server.port, {huge}), "");
  // Connection closed before the header section ends.
  EXPECT_EQ(SendRaw(rec.server.port, {"GET / HTTP/1.1\r\nHost: x\r\n"}), "");
  EXPECT_EQ(rec.Count(), 0);

  // Bad Content-Length values: letters, a sign, trailing junk, empty, and a 23-digit number beyond
  // any 64-bit count. Each is refused with a JSON 400 before the handler runs.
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
  // A declared 60,000,000-byte body is refused with 413 from its length alone, although only "ab"
  // follows the header section.
  RecordingServer rec;
  auto r = ParseResponse(
      SendRaw(rec.server.port, {"POST / HTTP/1.1\r\nContent-Length: 60000000\r\n\r\nab"}));
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body, "{\"error\": \"Request body too large\"}");
  // 10 bytes declared but only 3 sent before the close: the cut body never reaches the handler, so
  // the count stays 0.
  SendRaw(rec.server.port, {"POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"});
  EXPECT_EQ(rec.Count(), 0);

  // A chunk of size 3, then one of size hex A = 10 carrying the extension ";x=y", which is
  // skipped, then the zero chunk. The second write begins at a chunk boundary.
  r = ParseResponse(SendRaw(rec.server.port,
                            {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
                             "A;x=y\r\n0123456789\r\n0\r\n\r\n"},
                            20));
  ASSERT_EQ(rec.Count(), 1);
  EXPECT_EQ(rec.Last().body, "abc0123456789");
  // The handler sees the decoded body, and no Transfer-Encoding header in any letter case.
  for (const auto& [name, value] : rec.Last().headers) {
    EXPECT_NE(Utils::ToLower(name), L"transfer-encoding");
  }
}

// Cases: code 599 has no known phrase, so its status line ends after the space. A handler's own
// "content-LENGTH" keeps its casing, and no second length header is added. Trailing blanks and
// line breaks are cut from header values, so "v \t\r\n" becomes "v".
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
      {"an unknown code has an empty phrase",
       599,
       {},
       "tea",
       "HTTP/1.1 599 ",
       {{"Content-Length", "3"}},
       1},
      {"not found", 404, {}, "", "HTTP/1.1 404 Not Found", {{"Content-Length", "0"}}, 1},
      {"conflict is not OK", 409, {}, "", "HTTP/1.1 409 Conflict", {}, 1},
      {"body too large", 413, {}, "", "HTTP/1.1 413 Content Too Large", {}, 1},
      {"media type", 415, {}, "", "HTTP/1.1 415 Unsupported Media Type", {}, 1},
      {"rate limited", 429, {}, "", "HTTP/1.1 429 Too Many Requests", {}, 1},
      {"not implemented", 501, {}, "", "HTTP/1.1 501 Not Implemented", {}, 1},
      {"gateway timeout", 504, {}, "", "HTTP/1.1 504 Gateway Timeout", {}, 1},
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
    // The handler captures the current case by reference and answers with its status, headers and
    // body.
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
    // Every answer carries exactly one length header, whether the server added it or the handler
    // supplied it.
    EXPECT_EQ(r.HeaderCount("content-length"), c.lengthHeaders);
    EXPECT_EQ(r.Header("Connection"), "keep-alive");  // an HTTP/1.1 request keeps it
    EXPECT_EQ(r.body, c.body);
  }
}

// An empty std::function handler and a throwing handler both end in the same JSON 502, so a
// handler failure never leaves the client without an answer.
TEST(HttpServerWrite, HandlerFailuresGive502) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty handler" : "throwing handler");
    HttpServer server;
    HttpServer::Handler handler;
    // The explicit return type is needed because the lambda's body only throws.
    if (!empty) handler = [](const HttpRequest&) -> HttpResponse { throw std::runtime_error("x"); };
    ASSERT_TRUE(server.Start(0, handler, true));
    auto r = ParseResponse(SendRaw(server.port, {"GET / HTTP/1.1\r\n\r\n"}));
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, "{\"error\": \"Proxy error\"}");
  }
}

// /server lets the server write the head; /self sets streamSendsHeaders, so the handler writes its
// own head with the custom 299 status line.
TEST(HttpServerStream, ChunkedCodingAndHeaderForms) {
  RecordingServer rec([](const HttpRequest& request) {
    HttpResponse r;
    r.statusCode = 201;
    r.isStreaming = true;
    r.streamSendsHeaders = request.path == L"/self";
    r.headers[L"Transfer-Encoding"] = L"chunked";
    bool self = r.streamSendsHeaders;
    r.streamHandler = [self](int socket, bool) {
      if (self) {
        std::string head = "HTTP/1.1 299 Custom\r\nTransfer-Encoding: chunked\r\n\r\n";
        send(socket, head.data(), head.size(), MSG_NOSIGNAL);
      }
      std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
      // 26 letters are framed as chunk size "1a" (26 in hex). The checks then expect the zero
      // chunk right after them and at the very end of the answer.
      HttpServer::SendChunk(socket, alphabet.data(), alphabet.size());
      HttpServer::SendChunk(socket, "", 0);
      return HttpServer::SendChunkedEnd(socket);
    };
    return r;
  });
  std::string raw = SendRaw(rec.server.port, {"GET /server HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "HTTP/1.1 201 OK");
  // A streamed answer must not carry a Content-Length next to its chunked coding.
  EXPECT_EQ(ParseResponse(raw).HeaderCount("Content-Length"), 0);
  EXPECT_NE(raw.find("\r\n\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n"), std::string::npos);
  EXPECT_EQ(raw.substr(raw.size() - 5), "0\r\n\r\n");

  raw = SendRaw(rec.server.port, {"GET /self HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "HTTP/1.1 299 Custom");
  EXPECT_EQ(ParseResponse(raw).body, "abcdefghijklmnopqrstuvwxyz");
}

// The stream handler sleeps 400 ms after it starts. Stop, called mid-stream, must return only
// after the handler has finished, with the listener closed and the port refusing connections.
TEST(HttpServerLifecycle, StopWaitsForSlowStreamingWorker) {
  std::atomic<bool> finished{false};
  std::atomic<bool> started{false};
  auto server = std::make_unique<HttpServer>();
  ASSERT_TRUE(server->Start(
      0,
      [&](const HttpRequest&) {
        HttpResponse r;
        r.isStreaming = true;
        r.streamHandler = [&](int socket, bool) {
          started = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(400));
          HttpServer::SendChunk(socket, "late", 4);
          HttpServer::SendChunkedEnd(socket);
          finished = true;
          return false;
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
  // The pause gives the server time to take both connections before Stop, so Stop really has
  // silent clients to leave behind.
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
  // A second Start on a running server fails.
  EXPECT_FALSE(server.Start(0, handler, true));  // already running

  HttpServer second;
  // The port is taken, so Start fails and leaves no listening socket behind.
  EXPECT_FALSE(second.Start(server.port, handler, true));  // port taken
  EXPECT_EQ(second.listenSocket, -1);

  int port = server.port;
  server.Stop();
  server.Stop();                                   // harmless
  // After Stop the same port can be bound again, and Start keeps that port number.
  ASSERT_TRUE(server.Start(port, handler, true));  // restartable
  EXPECT_EQ(server.port, port);

  HttpServer dual;
  // With false the server listens on all interfaces, and an IPv4 loopback client still reaches it.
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
  // Each handler waits up to 10 s for the count to reach kClients. The body says "alone" if that
  // wait times out, so eight "together" answers prove all eight handlers ran at once.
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

// Keep-alive: which requests keep the connection, and that a kept
// connection carries the next request.
TEST(HttpServerKeepAlive, ConnectionRulesTable) {
  struct Case {
    const char* version;
    const char* connection;  // "" sends no Connection header
    bool kept;
  };
  // HTTP/1.1 keeps the connection unless close appears, even inside a list with keep-alive.
  // HTTP/1.0 keeps it only when Keep-Alive is named. A request line without a version never keeps
  // it.
  const Case kCases[] = {
      {"HTTP/1.1", "", true},
      {"HTTP/1.1", "keep-alive", true},
      {"HTTP/1.1", "close", false},
      {"HTTP/1.1", "Keep-Alive, Close", false},
      {"HTTP/1.0", "", false},
      {"HTTP/1.0", "Keep-Alive", true},
      {"", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.version) + " / " + c.connection);
    RecordingServer rec;
    Testing::KeptConnection client(rec.server.port);
    std::string head = std::string("POST /a ") + c.version + "\r\nContent-Length: 3\r\n";
    if (*c.connection) head += std::string("Connection: ") + c.connection + "\r\n";
    ASSERT_TRUE(client.Send(head + "\r\nabc"));
    auto first = client.ReadResponse();
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.body, "ok");
    EXPECT_EQ(first.HeaderCount("Connection"), 1);
    // Exactly one Connection header is sent, and its value states the server's decision.
    EXPECT_EQ(first.Header("Connection"), c.kept ? "keep-alive" : "close");
    if (c.kept) {
      // The second request asks for close, so in every case the connection must end afterwards.
      ASSERT_TRUE(client.Send("GET /b HTTP/1.1\r\nConnection: close\r\n\r\n"));
      auto second = client.ReadResponse();
      ASSERT_TRUE(second.ok);
      EXPECT_EQ(second.Header("Connection"), "close");
      EXPECT_EQ(rec.Last().path, L"/b");
      EXPECT_EQ(rec.Count(), 2);
    }
    EXPECT_TRUE(client.PeerCloses());
  }
}

// Four requests sent in one write are split by their own framing: lengths 5 and 2, a chunked body
// ending at its zero chunk, and a GET with no body, answered "got ".
TEST(HttpServerKeepAlive, PipelinedRequestsAreFramedByTheirLengths) {
  RecordingServer rec([](const HttpRequest& request) {
    HttpResponse r;
    r.body = "got " + request.body;
    return r;
  });
  Testing::KeptConnection client(rec.server.port);
  // A chunked body ends at its last chunk's trailers; what follows is the
  // next request, not part of the body.
  ASSERT_TRUE(client.Send(
      "POST /1 HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloPOST /2 HTTP/1.1\r\nContent-Length: "
      "2\r\n\r\nhiPOST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"
      "GET /3 HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(client.ReadResponse().body, "got hello");
  EXPECT_EQ(client.ReadResponse().body, "got hi");
  EXPECT_EQ(client.ReadResponse().body, "got abc");
  EXPECT_EQ(client.ReadResponse().body, "got ");
  EXPECT_EQ(rec.Count(), 4);
}

// Requests whose end cannot be told (bytes after a header section without a
// length) are answered and the connection then ends; nothing left over is
// taken for a request.
TEST(HttpServerKeepAlive, UnframedRequestsCloseTheConnection) {
  // Without a length the POST gets an empty body. The bytes after it are not parsed as a second
  // request, so /smuggled never reaches the handler.
  const char* kRequests[] = {
      "POST / HTTP/1.1\r\n\r\nGET /smuggled HTTP/1.1\r\n\r\n",
  };
  for (const char* request : kRequests) {
    SCOPED_TRACE(request);
    RecordingServer rec;
    Testing::KeptConnection client(rec.server.port);
    ASSERT_TRUE(client.Send(request));
    auto answer = client.ReadResponse();
    EXPECT_EQ(answer.Header("Connection"), "close");
    EXPECT_TRUE(client.PeerCloses());
    EXPECT_EQ(rec.Count(), 1);
    EXPECT_EQ(rec.Last().path, L"/");
  }
}

// Cases: a handler Content-Length of 9 on a 4-byte body; a handler's lower-case "connection:
// close"; and a stream sent without chunked coding whose handler returns keepAlive anyway. Each
// ends the connection.
TEST(HttpServerKeepAlive, AnswersWithoutTrustworthyFramingClose) {
  RecordingServer rec([](const HttpRequest& request) {
    HttpResponse r;
    r.body = "four";
    if (request.path == L"/wrong-length") r.headers[L"Content-Length"] = L"9";
    if (request.path == L"/handler-close") r.headers[L"connection"] = L"close";
    if (request.path == L"/unchunked-stream") {
      r.isStreaming = true;
      r.streamHandler = [](int socket, bool keepAlive) {
        HttpServer::SendAll(socket, "raw", 3);
        return keepAlive;  // claims reuse; the head had no framing
      };
    }
    return r;
  });
  for (const char* path : {"/wrong-length", "/handler-close", "/unchunked-stream"}) {
    SCOPED_TRACE(path);
    Testing::KeptConnection client(rec.server.port);
    ASSERT_TRUE(client.Send(std::string("GET ") + path + " HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(client.PeerCloses());
  }
  // The handler's own close header is not doubled by the server's: exactly one Connection header
  // comes back.
  auto raw = SendRaw(rec.server.port, {"GET /handler-close HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(ParseResponse(raw).HeaderCount("Connection"), 1);
  EXPECT_EQ(ParseResponse(raw).Header("Connection"), "close");
}

TEST(HttpServerKeepAlive, StreamsEndWithTheTerminatingChunkAndKeepTheConnection) {
  RecordingServer rec([](const HttpRequest& request) {
    HttpResponse r;
    r.isStreaming = true;
    r.streamSendsHeaders = request.path == L"/self";
    r.headers[L"Transfer-Encoding"] = L"chunked";
    const bool self = r.streamSendsHeaders;
    const bool cut = request.path == L"/cut";
    r.streamHandler = [self, cut](int socket, bool keepAlive) {
      if (self) {
        std::string head = std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n") +
                           (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
        HttpServer::SendAll(socket, head.data(), head.size());
      }
      HttpServer::SendChunk(socket, "part", 4);
      // Returning false without the zero chunk leaves the answer unframed, so the server must
      // close instead of reading a next request.
      if (cut) return false;  // ended without its terminating chunk
      return HttpServer::SendChunkedEnd(socket);
    };
    return r;
  });
  Testing::KeptConnection client(rec.server.port);
  // Streams that end with the zero chunk, whether the server or the handler wrote the head, let
  // the same connection carry the next request.
  for (const char* path : {"/server", "/self", "/server"}) {
    ASSERT_TRUE(client.Send(std::string("GET ") + path + " HTTP/1.1\r\n\r\n"));
    auto answer = client.ReadResponse();
    ASSERT_TRUE(answer.ok) << path;
    EXPECT_EQ(answer.body, "part");
    EXPECT_NE(answer.Header("Connection"), "close");
  }
  ASSERT_TRUE(client.Send("GET /cut HTTP/1.1\r\n\r\n"));
  EXPECT_TRUE(client.PeerCloses());
  EXPECT_EQ(rec.Count(), 4);
}

TEST(HttpServerKeepAlive, LimitsEndTheConnection) {
  {
    RecordingServer rec;
    // The server is stopped and restarted on the same port, so the limit set in between applies to
    // the connections that follow.
    rec.server.Stop();
    rec.server.maxRequestsPerConnection = 2;
    ASSERT_TRUE(rec.server.Start(
        rec.server.port, [](const HttpRequest&) { return HttpResponse{}; }, true));
    Testing::KeptConnection client(rec.server.port);
    ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\n\r\n"));
    // With a cap of 2, the first answer keeps the connection and the second announces close.
    EXPECT_EQ(client.ReadResponse().Header("Connection"), "keep-alive");
    ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.ReadResponse().Header("Connection"), "close");
    EXPECT_TRUE(client.PeerCloses());
  }
  {
    RecordingServer rec;
    rec.server.Stop();
    // After 100 ms with no next request, a kept connection is closed by the server.
    rec.server.keepAliveIdleMs = 100;
    ASSERT_TRUE(rec.server.Start(
        rec.server.port, [](const HttpRequest&) { return HttpResponse{}; }, true));
    Testing::KeptConnection client(rec.server.port);
    ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(client.ReadResponse().ok);
    EXPECT_TRUE(client.PeerCloses());  // idle past the limit
  }
}

TEST(HttpServerKeepAlive, StopEndsIdleKeptConnections) {
  auto rec = std::make_unique<RecordingServer>();
  Testing::KeptConnection client(rec->server.port);
  ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\n\r\n"));
  ASSERT_EQ(client.ReadResponse().Header("Connection"), "keep-alive");
  // Stop must also end a kept connection whose worker is waiting for a next request.
  rec->server.Stop();  // the kept connection waits for a request that never comes
  EXPECT_TRUE(client.PeerCloses());
}

// What a web page can send (a simple cross-site request, a preflight, a
// request through DNS rebinding) is refused before the handler runs.
TEST(HttpServerBrowsers, OriginsAndForeignHostsAreRefused) {
  RecordingServer rec;
  rec.server.Stop();
  rec.server.refuseBrowsers = true;
  rec.server.requireLoopbackHost = true;
  int port = rec.server.port;
  std::atomic<int> calls{0};
  ASSERT_TRUE(rec.server.Start(
      port,
      [&calls](const HttpRequest&) {
        ++calls;
        return HttpResponse{};
      },
      true));
  const std::string p = std::to_string(port);
  // port + 1, wrapping to 1 at 65535, so the port always differs from p and is still a valid port.
  const std::string other = std::to_string(port == 65535 ? 1 : port + 1);
  struct Case {
    std::string head;
    int status;
  };
  const Case kCases[] = {
      {"POST / HTTP/1.1\r\nHost: 127.0.0.1:" + p, 200},
      {"POST / HTTP/1.1\r\nHost: LocalHost:" + p, 200},
      {"POST / HTTP/1.1\r\nHost: [::1]:" + p, 200},
      {"POST / HTTP/1.1\r\nHost: 127.0.0.2:" + p, 200},
      {"POST / HTTP/1.1", 200},  // no Host: not a browser
      {"POST / HTTP/1.1\r\nHost: 127.0.0.1", 403},
      {"POST / HTTP/1.1\r\nHost: 127.0.0.1:" + other, 403},
      {"POST / HTTP/1.1\r\nHost: evil.test:" + p, 403},
      {"POST / HTTP/1.1\r\nHost: localhost.evil.test:" + p, 403},
      {"POST / HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nOrigin: http://evil.test", 403},
      {"POST / HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\norigin: null", 403},
      {"OPTIONS / HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p +
           "\r\nAccess-Control-Request-Method: POST",
       403},
  };
  int allowed = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.head);
    // text/plain is a content type a page can send cross-site without a preflight, so these cases
    // stand for simple requests.
    auto r = ParseResponse(SendRaw(port, {c.head + "\r\nContent-Type: text/plain\r\n\r\n"}));
    EXPECT_EQ(r.status, c.status);
    // No answer, allowed or refused, may carry any Access-Control- header.
    for (const auto& [name, value] : r.headers) {
      EXPECT_EQ(name.rfind("Access-Control-", 0), std::string::npos) << name;
    }
    if (c.status == 200) ++allowed;
  }
  EXPECT_EQ(calls, allowed);  // refused requests never reach the handler

  // Opened to the network: any Host, still no Origin.
  rec.server.Stop();
  // With the loopback-host check off, any Host is served, but an Origin is still refused.
  rec.server.requireLoopbackHost = false;
  ASSERT_TRUE(rec.server.Start(
      port, [](const HttpRequest&) { return HttpResponse{}; }, true));
  EXPECT_EQ(
      ParseResponse(SendRaw(port, {"GET / HTTP/1.1\r\nHost: laptop.lan:" + p + "\r\n\r\n"})).status,
      200);
  EXPECT_EQ(ParseResponse(SendRaw(port, {"GET / HTTP/1.1\r\nOrigin: http://x\r\n\r\n"})).status,
            403);
}

}  // namespace
}  // namespace Corvane
