// A whole engine in-process in front of a TLS upstream on loopback (a TLS
// front relaying to the scripted fake upstream, its certificate trusted
// through CORVANE_CA_BUNDLE): client connections are kept, upstream
// connections are reused, and a connection the upstream dropped never
// breaks the next request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "engine/engine_app.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/fake_upstream.h"
#include "tests/support/free_port.h"
#include "tests/support/http_client.h"
#include "tests/support/tls_front.h"

namespace Corvane {
namespace {

using nlohmann::json;

const char kSecret[] = "Acme Corp";
const char kLabel[] = "<<REDACTED_KEYWORD_0>>";

std::string ChatRequest(const std::string& text, bool stream, const std::string& extra = "") {
  std::string body = json({{"model", "m"},
                           {"stream", stream},
                           {"messages", {{{"role", "user"}, {"content", text}}}}})
                         .dump();
  return "POST /v1/chat/completions HTTP/1.1\r\n"
         "Content-Type: application/json\r\nAuthorization: Bearer client\r\n" +
         extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The fake upstream echoes the user's (redacted) text, whole or as two events.
Testing::ScriptedAnswer Echo(const Testing::RecordedRequest& request) {
  json in = json::parse(request.body, nullptr, false);
  std::string said = in.is_object() ? in["messages"][0]["content"].get<std::string>() : "";
  if (in.is_object() && in.value("stream", false)) {
    auto event = [](const std::string& content) {
      return "data: " +
             json({{"choices", {{{"index", 0}, {"delta", {{"content", content}}}}}}}).dump() +
             "\n\n";
    };
    auto answer = Testing::SseAnswer({event("echo: "), event(said), "data: [DONE]\n\n"});
    answer.headers = {{"Content-Type", "text/event-stream"}};
    return answer;
  }
  auto answer = Testing::JsonAnswer(json({{"reply", "echo: " + said}}).dump());
  answer.headers = {{"Content-Type", "application/json"}};
  return answer;
}

class UpstreamReuse : public Testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ASSERT_TRUE(front.ok());
    setenv("CORVANE_CA_BUNDLE", front.CertPath().c_str(), 1);
    upstream.SetScript(Echo);
    std::filesystem::copy(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model",
                          dir.path() / "models", std::filesystem::copy_options::recursive);
    {
      SettingsManager settings(dir.path());
      ApiKeyProfile profile(L"work");
      profile.upstream_url = Utils::Utf8ToWide(front.Url() + "/v1");
      profile.api_key = L"sk-profile-key";
      profile.port = Testing::FreePort();
      profile.keywords = {{Utils::Utf8ToWide(kSecret), true, true}};
      ASSERT_TRUE(settings.AddProfile(profile));
      port = profile.port;
    }
    ASSERT_TRUE(app.Initialize(dir.path()));
    ASSERT_TRUE(app.IsProxyRunning(port));
  }
  void TearDown() override {
    app.Shutdown();
    unsetenv("CORVANE_CA_BUNDLE");
    SettingsTest::TearDown();
  }
  // Nothing sensitive reached the upstream, and every request carried the
  // profile's key.
  void ExpectUpstreamSawOnlyLabels(size_t count) {
    auto seen = upstream.Requests();
    ASSERT_EQ(seen.size(), count);
    for (const auto& request : seen) {
      EXPECT_EQ(request.body.find(kSecret), std::string::npos);
      EXPECT_NE(request.body.find(kLabel), std::string::npos);
      EXPECT_EQ(request.Header("Authorization"), "Bearer sk-profile-key");
    }
  }

  Testing::FakeUpstream upstream;
  Testing::TlsFront front{upstream.port()};
  EngineApp app;
  int port = 0;
};

TEST_F(UpstreamReuse, SequentialRequestsOnOneClientConnectionShareOneUpstreamConnection) {
  Testing::KeptConnection client(port);
  // Whole answers and a live stream alternate on the same two connections.
  const bool kStreamed[] = {false, true, false};
  for (bool stream : kStreamed) {
    ASSERT_TRUE(client.Send(ChatRequest("Tell Acme Corp hi", stream)));
    auto answer = client.ReadResponse();
    ASSERT_EQ(answer.status, 200) << answer.raw;
    EXPECT_NE(answer.Header("Connection"), "close");
    EXPECT_NE(answer.body.find("Tell Acme Corp hi"), std::string::npos) << answer.body;
    EXPECT_EQ(answer.body.find(kLabel), std::string::npos);
  }
  EXPECT_EQ(front.Handshakes(), 1);
  EXPECT_EQ(app.Proxy()->UpstreamConnectionsOpened(), 1u);
  ExpectUpstreamSawOnlyLabels(3);
}

TEST_F(UpstreamReuse, AnUpstreamThatDropsKeptConnectionsDoesNotBreakTheNextRequest) {
  Testing::KeptConnection client(port);
  ASSERT_TRUE(client.Send(ChatRequest("Acme Corp one", false)));
  ASSERT_EQ(client.ReadResponse().status, 200);

  // Dropped while idle: seen as dead before reuse.
  front.CloseAll();
  ASSERT_TRUE(client.Send(ChatRequest("Acme Corp two", false)));
  auto second = client.ReadResponse();
  ASSERT_EQ(second.status, 200) << second.raw;
  EXPECT_NE(second.body.find("Acme Corp two"), std::string::npos);

  // Dropped just as the next request arrives, before any answer byte: sent
  // once more on a new connection, and reaches the upstream once.
  front.DropNextRequestOnKeptConnection();
  ASSERT_TRUE(client.Send(ChatRequest("Acme Corp three", true)));
  auto third = client.ReadResponse();
  ASSERT_EQ(third.status, 200) << third.raw;
  EXPECT_NE(third.body.find("Acme Corp three"), std::string::npos);

  EXPECT_EQ(front.Handshakes(), 3);
  ExpectUpstreamSawOnlyLabels(3);
}

TEST_F(UpstreamReuse, AnswersCutOffAfterTheyBeganAreNeverRetried) {
  upstream.SetScript([](const Testing::RecordedRequest& request) {
    auto answer = Echo(request);
    answer.pieces = {answer.body.substr(0, 5)};
    answer.cutBeforeEnd = true;
    return answer;
  });
  Testing::KeptConnection client(port);
  ASSERT_TRUE(client.Send(ChatRequest("Acme Corp once", false)));
  auto answer = client.ReadResponse();
  EXPECT_EQ(answer.status, 502);
  EXPECT_EQ(answer.body, "{\"error\": \"Failed to forward request to upstream\"}");
  ExpectUpstreamSawOnlyLabels(1);
}

// A streamed request's error answer is relayed whole, or, beyond the cap,
// replaced by a 502; the client connection stays usable either way.
TEST_F(UpstreamReuse, StreamErrorBodiesAreRelayedWholeOrRefused) {
  for (size_t size : {size_t{100}, kMaxStreamErrorBodyBytes + 1}) {
    SCOPED_TRACE(size);
    upstream.Answer(Testing::JsonAnswer(std::string(size, 'e'), 429));
    Testing::KeptConnection client(port);
    ASSERT_TRUE(client.Send(ChatRequest("Acme Corp", true)));
    auto answer = client.ReadResponse();
    if (size <= kMaxStreamErrorBodyBytes) {
      EXPECT_EQ(answer.status, 429);
      EXPECT_EQ(answer.body, std::string(size, 'e'));
    } else {
      EXPECT_EQ(answer.status, 502);
      EXPECT_EQ(answer.body, "{\"error\": \"Upstream error answer too large\"}");
    }
    upstream.SetScript(Echo);
    ASSERT_TRUE(client.Send(ChatRequest("Acme Corp again", false)));
    EXPECT_EQ(client.ReadResponse().status, 200);
  }
}

// A web page's request (no preflight needed for text/plain) never spends
// the profile's key, on the proxy port or on the control port.
TEST_F(UpstreamReuse, WebPagesAreRefused) {
  std::string body = json({{"messages", {{{"role", "user"}, {"content", "Acme Corp"}}}}}).dump();
  for (int target : {port, app.ControlPort()}) {
    auto r = Testing::ParseResponse(Testing::SendRaw(
        target, {"POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(target) +
                 "\r\nOrigin: https://evil.test\r\nContent-Type: text/plain\r\n"
                 "Content-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body}));
    EXPECT_EQ(r.status, 403) << r.raw;
    EXPECT_EQ(r.Header("Access-Control-Allow-Origin"), "");
  }
  auto rebound = Testing::ParseResponse(Testing::SendRaw(
      port, {"GET /v1/models HTTP/1.1\r\nHost: evil.test:" + std::to_string(port) + "\r\n\r\n"}));
  EXPECT_EQ(rebound.status, 403);
  EXPECT_TRUE(upstream.Requests().empty());
}

TEST_F(UpstreamReuse, ConnectionCloseFromTheClientIsHonoured) {
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream);
    Testing::KeptConnection client(port);
    ASSERT_TRUE(client.Send(ChatRequest("Acme Corp bye", stream, "Connection: close\r\n")));
    auto answer = client.ReadResponse();
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.Header("Connection"), "close");
    EXPECT_NE(answer.body.find("Acme Corp bye"), std::string::npos);
    EXPECT_TRUE(client.PeerCloses());
  }
  // Both exchanges still went over one upstream connection.
  EXPECT_EQ(front.Handshakes(), 1);
}

}  // namespace
}  // namespace Corvane
