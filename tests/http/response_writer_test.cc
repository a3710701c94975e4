// The response writer over real loopback sockets: its framing is what a
// client reads, its completeness decides whether the connection carries the
// next request, and its writes give up on a client that stops reading.
#include "http/response_writer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "http/http_server.h"
#include "tests/support/http_client.h"

namespace Corvane {
namespace {

// Hop-by-hop and length headers a handler passes on are replaced by the
// writer's own framing.
const HeaderList kPassedOn = {{L"Content-Type", L"text/event-stream"},
                              {L"Content-Length", L"999"},
                              {L"Transfer-Encoding", L"gzip"},
                              {L"Connection", L"close"},
                              {L"X-Kept", L"yes \r\n"}};

void Answer(const HttpRequest& request, ResponseWriter& writer) {
  const std::wstring& path = request.path;
  if (path == L"/chunked" || path == L"/cut") {
    if (!writer.WriteHead(201, kPassedOn)) return;
    writer.WriteChunk("data: one\n\n");
    writer.WriteChunk("");
    writer.WriteChunk("data: two\n\n");
    if (path == L"/chunked") writer.End();
  } else if (path == L"/whole") {
    writer.WriteWhole(404, {{L"X-Kept", L"yes"}, {L"Keep-Alive", L"timeout=1"}}, "{\"a\":1}");
  } else if (path == L"/record") {
    HttpResponse response;
    response.statusCode = 200;
    response.body = "record";
    writer.Respond(response);
  }
  // Any other path writes nothing.
}

TEST(ResponseWriter, FramesAnswersAndKeepsOnlyCompleteOnesAlive) {
  struct Case {
    const char* path;
    int status;
    std::string body;
    std::string contentType;
    std::string length;            // "" when absent
    bool chunked;
    bool connectionStaysOpen;
  };
  const Case cases[] = {
      {"/chunked", 201, "data: one\n\ndata: two\n\n", "text/event-stream", "", true, true},
      {"/whole", 404, "{\"a\":1}", "application/json", "7", false, true},
      {"/record", 200, "record", "", "6", false, true},
      // Never ended: the client cannot tell the answer's end from a cut, so
      // the connection closes after it.
      {"/cut", 201, "data: one\n\ndata: two\n\n", "text/event-stream", "", true, false},
      // Nothing written: the server answers for the handler.
      {"/silent", 502, "{\"error\": \"Proxy error\"}", "application/json", "24", false, false},
  };
  HttpServer server;
  ASSERT_TRUE(server.Start(0, HttpServer::WriterHandler(Answer), true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Testing::KeptConnection connection(server.port);
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.Send(std::string("GET ") + c.path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    Testing::ParsedResponse r = connection.ReadResponse();
    if (std::string(c.path) == "/cut") {
      // The connection ends before the terminating chunk: a cut answer.
      EXPECT_FALSE(r.ok);
      EXPECT_TRUE(connection.PeerCloses());
      continue;
    }
    ASSERT_TRUE(r.ok) << r.raw;
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.status, c.status);
    if (!c.contentType.empty()) {
      EXPECT_EQ(r.Header("Content-Type"), c.contentType);
    }
    EXPECT_EQ(r.Header("Content-Length"), c.length);
    EXPECT_EQ(r.HeaderCount("Transfer-Encoding"), c.chunked ? 1 : 0);
    if (c.chunked) {
      EXPECT_EQ(r.Header("Transfer-Encoding"), "chunked");
    }
    EXPECT_EQ(r.HeaderCount("Connection"), 1);
    if (c.status != 502 && std::string(c.path) != "/record") {
      EXPECT_EQ(r.Header("X-Kept"), "yes");
    }
    if (c.connectionStaysOpen) {
      // The same connection carries the next request.
      ASSERT_TRUE(connection.Send("GET /record HTTP/1.1\r\nHost: x\r\n\r\n"));
      Testing::ParsedResponse next = connection.ReadResponse();
      ASSERT_TRUE(next.ok);
      EXPECT_EQ(next.body, "record");
    } else {
      EXPECT_TRUE(connection.PeerCloses());
    }
  }
  server.Stop();
}

// A client that never reads: the writer's chunks fail once no byte has moved
// for the server's send stall limit, and the handler ends.
TEST(ResponseWriter, WritesFailWhenTheClientStopsReading) {
  constexpr int kStallMs = 200;        // the server's send stall limit here
  constexpr int kWaitLimitMs = 20000;  // bound of the wait for the handler to end
  std::atomic<bool> ended{false};
  HttpServer server;
  server.sendStallMs = kStallMs;
  ASSERT_TRUE(server.Start(
      0, HttpServer::WriterHandler([&ended](const HttpRequest&, ResponseWriter& writer) {
        const std::string piece(64 * 1024, 's');
        if (writer.WriteHead(200, {{L"Content-Type", L"text/plain"}})) {
          while (writer.WriteChunk(piece)) {
          }
        }
        // Once a write failed, nothing more goes out.
        EXPECT_FALSE(writer.End());
        ended = true;
      }),
      true));
  const int fd = Testing::ConnectLoopback(server.port);
  ASSERT_GE(fd, 0);
  const std::string request = "GET /big HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  for (int waited = 0; !ended && waited < kWaitLimitMs; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended);
  close(fd);
  server.Stop();
}

}  // namespace
}  // namespace Corvane
