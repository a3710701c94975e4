// A whole engine in-process in front of a scripted fake upstream: requests go
// out redacted with the profile's key, answers come back restored, streams
// arrive live.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "engine/engine_app.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/fake_upstream.h"
#include "tests/support/free_port.h"
#include "tests/support/http_client.h"

namespace Corvane {
namespace {

using nlohmann::json;
using Testing::FakeUpstream;
using Testing::ParseResponse;

const char kSecret[] = "Acme Corp";
const char kLabel[] = "<<REDACTED_KEYWORD_0>>";

// Reads a streamed answer as it arrives, so a test can wait for a piece.
class StreamingClient {
 public:
  StreamingClient(int port, const std::string& request) {
    fd_ = Testing::ConnectLoopback(port);
    send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
    // Half-closed: the kept connection then ends after the answer, which
    // marks the answer's end for WaitForEnd.
    shutdown(fd_, SHUT_WR);
    reader_ = std::thread([this] {
      char buffer[4096];
      ssize_t n;
      while ((n = recv(fd_, buffer, sizeof(buffer), 0)) > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<size_t>(n));
        changed_.notify_all();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      changed_.notify_all();
    });
  }
  ~StreamingClient() {
    Close();
    if (reader_.joinable()) reader_.join();
  }
  // Waits (bounded) until the received bytes contain `text`.
  bool WaitFor(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      return received_.find(text) != std::string::npos || closed_;
    }) && received_.find(text) != std::string::npos;
  }
  std::string WaitForEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return closed_; });
    return received_;
  }
  void Close() {
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  }

 private:
  int fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string received_;
  bool closed_ = false;
};

std::string PostRequest(const std::string& path, const std::string& body,
                        const std::string& extraHeaders = "") {
  return "POST " + path + " HTTP/1.1\r\nContent-Type: application/json\r\n" +
         "Authorization: Bearer client-own-token\r\n" + extraHeaders +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The "data:" payloads of an SSE body, in order.
std::vector<std::string> EventData(const std::string& body) {
  std::vector<std::string> events;
  size_t pos = 0;
  while ((pos = body.find("data: ", pos)) != std::string::npos) {
    size_t end = body.find('\n', pos);
    events.push_back(body.substr(pos + 6, end - pos - 6));
    pos = end;
  }
  return events;
}

std::string ChatDeltaText(const std::string& body, const char* field = "content") {
  std::string text;
  for (const std::string& data : EventData(body)) {
    json event = json::parse(data, nullptr, false);
    if (!event.is_object() || !event.contains("choices")) continue;
    const json& delta = event["choices"][0]["delta"];
    if (std::string(field) == "arguments") {
      if (delta.contains("tool_calls")) {
        text += delta["tool_calls"][0]["function"]["arguments"].get<std::string>();
      }
    } else if (delta.contains(field) && delta[field].is_string()) {
      text += delta[field].get<std::string>();
    }
  }
  return text;
}

std::string ChatEvent(const std::string& content) {
  return "data: " +
         json({{"choices", {{{"index", 0}, {"delta", {{"content", content}}}}}}}).dump() + "\n\n";
}

class ProxyEndToEnd : public Testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    std::filesystem::copy(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model",
                          dir.path() / "models", std::filesystem::copy_options::recursive);
    {
      SettingsManager settings(dir.path());
      ApiKeyProfile profile(L"work");
      profile.upstream_url = Utils::Utf8ToWide(upstream.Url("/v1"));
      profile.api_key = L"sk-profile-key";
      profile.port = Testing::FreePort();
      profile.keywords = {{Utils::Utf8ToWide(kSecret), true, true}};
      ASSERT_TRUE(settings.AddProfile(profile));
      port = profile.port;
      profileId = profile.id;
    }
    ASSERT_TRUE(app.Initialize(dir.path()));
    ASSERT_TRUE(app.IsProxyRunning(port));
  }
  // The last request the upstream saw.
  Testing::RecordedRequest Seen() {
    auto requests = upstream.Requests();
    return requests.empty() ? Testing::RecordedRequest{} : requests.back();
  }

  FakeUpstream upstream;
  EngineApp app;
  int port = 0;
  std::wstring profileId;
};

TEST_F(ProxyEndToEnd, JsonAnswerIsRestoredAndUpstreamNeverSeesTheSecret) {
  upstream.SetScript([](const Testing::RecordedRequest& request) {
    // Echo the (redacted) user message back, as a model repeating it would.
    json in = json::parse(request.body);
    std::string said = in["messages"][0]["content"];
    auto answer = Testing::JsonAnswer("\n  " + json({{"reply", "You said: " + said}}).dump());
    answer.headers = {{"content-type", "application/json"},
                      {"Content-Encoding", "identity"},
                      {"Keep-Alive", "timeout=5"},
                      {"X-Request-Id", "abc"}};
    return answer;
  });
  json body = {{"model", "m"},
               {"messages", {{{"role", "user"}, {"content", "Tell Acme Corp hi"}}}}};
  auto r =
      ParseResponse(Testing::SendRaw(port, {PostRequest("/v1/chat/completions", body.dump())}));
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(json::parse(r.body)["reply"], "You said: Tell Acme Corp hi");
  EXPECT_EQ(r.body.front(), '{');  // leading blanks of a JSON answer removed
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  EXPECT_EQ(r.HeaderCount("Content-Encoding"), 0);
  // The upstream's own keep-alive terms never reach the client (the server
  // may state its own).
  EXPECT_LE(r.HeaderCount("Keep-Alive"), 1);
  EXPECT_NE(r.Header("Keep-Alive"), "timeout=5");
  EXPECT_EQ(r.Header("X-Request-Id"), "abc");

  Testing::RecordedRequest seen = Seen();
  EXPECT_EQ(seen.body.find(kSecret), std::string::npos);
  EXPECT_NE(seen.body.find(kLabel), std::string::npos);
  EXPECT_EQ(seen.path, "/v1/chat/completions");
  EXPECT_EQ(seen.Header("Authorization"), "Bearer sk-profile-key");

  auto stored = app.Settings()->GetProfileById(profileId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->stats.total_requests, 1u);
  EXPECT_EQ(stored->stats.total_keyword_matches, 1u);
}

// The built-in recognizers withhold structured values and credentials
// without any regex in the profile; the answer that repeats them is restored.
TEST_F(ProxyEndToEnd, RecognizedValuesNeverReachTheUpstream) {
  const std::vector<std::string> values = {"jan.novak@seznam.cz", "+44 20 3318 4471",
                                           "DE82370400440532013999",
                                           "ghp_NqVwYS81VP7Hb1DX8pPd5khxE3pyIgKpaUnA",
                                           "postgres://app:Zx9vLq2Wm7@db.corp.net:5432/prod"};
  std::string content = "Hi, I am reachable at " + values[0] + " or " + values[1] + ". Pay to " +
                        values[2] + ". CI uses " + values[3] + " and DATABASE_URL=" + values[4] +
                        " (do not share)";
  std::atomic<bool> withheld{false};
  upstream.SetScript([&](const Testing::RecordedRequest& request) {
    json in = json::parse(request.body);
    const std::string said = in["messages"][0]["content"];
    bool clean = said.find("<<REDACTED_PII_") != std::string::npos;
    for (const std::string& v : values) clean = clean && request.body.find(v) == std::string::npos;
    withheld = clean;
    return Testing::JsonAnswer(json({{"reply", said}}).dump());
  });
  json body = {{"model", "m"}, {"messages", {{{"role", "user"}, {"content", content}}}}};
  auto r =
      ParseResponse(Testing::SendRaw(port, {PostRequest("/v1/chat/completions", body.dump())}));
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_TRUE(withheld.load());
  EXPECT_EQ(json::parse(r.body)["reply"], content);
}

TEST_F(ProxyEndToEnd, LabelCutAtEveryPositionOfAStreamArrivesRestored) {
  const std::string before = "Hello ";
  const std::string content = before + kLabel + " there";
  for (size_t cut = 1; cut < content.size(); ++cut) {
    SCOPED_TRACE(cut);
    upstream.Answer(Testing::SseAnswer(
        {ChatEvent(content.substr(0, cut)), ChatEvent(content.substr(cut)), "data: [DONE]\n\n"}));
    json body = {{"stream", true}, {"messages", {{{"role", "user"}, {"content", "Acme Corp"}}}}};
    auto r =
        ParseResponse(Testing::SendRaw(port, {PostRequest("/v1/chat/completions", body.dump())}));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(ChatDeltaText(r.body), "Hello Acme Corp there");
    EXPECT_EQ(r.body.find("REDACTED"), std::string::npos);
    EXPECT_NE(r.body.find("data: [DONE]"), std::string::npos);
  }
}

TEST_F(ProxyEndToEnd, StreamIsRelayedLiveAndHeldOnlyWhileALabelIsOpen) {
  // Set once the reader exists; its request may reach the upstream before.
  std::atomic<StreamingClient*> client{nullptr};
  std::atomic<bool> liveOk{true};
  auto answer = Testing::SseAnswer({ChatEvent("first "), ChatEvent("<<REDACTED_KEY"),
                                    ChatEvent("WORD_0>> last"), "data: [DONE]\n\n"});
  answer.afterPiece = [&](size_t index) {
    // The first piece must reach the client before the upstream goes on; the
    // second (an open label) must not reach it on its own.
    if (index != 0) return;
    while (client.load() == nullptr) std::this_thread::yield();
    if (!client.load()->WaitFor("first ")) liveOk = false;
  };
  upstream.Answer(answer);
  json body = {{"stream", true}, {"messages", {{{"role", "user"}, {"content", "Acme Corp"}}}}};
  StreamingClient reader(port, PostRequest("/v1/chat/completions", body.dump()));
  client.store(&reader);
  std::string raw = reader.WaitForEnd();
  EXPECT_TRUE(liveOk);
  auto r = ParseResponse(raw);
  EXPECT_EQ(ChatDeltaText(r.body), "first Acme Corp last");
  EXPECT_EQ(r.body.find("REDACTED"), std::string::npos);
}

TEST_F(ProxyEndToEnd, ToolCallArgumentsCutAcrossDeltasArriveRestored) {
  auto toolEvent = [](const std::string& arguments) {
    json delta = {{"tool_calls", {{{"index", 0}, {"function", {{"arguments", arguments}}}}}}};
    return "data: " + json({{"choices", {{{"index", 0}, {"delta", delta}}}}}).dump() + "\n\n";
  };
  const std::string arguments = std::string("{\"path\": \"") + kLabel + ".txt\"}";
  for (size_t cut : {12u, 20u, 30u}) {
    SCOPED_TRACE(cut);
    upstream.Answer(Testing::SseAnswer({toolEvent(arguments.substr(0, cut)),
                                        toolEvent(arguments.substr(cut)), "data: [DONE]\n\n"}));
    json body = {{"stream", true}, {"messages", {{{"role", "user"}, {"content", "Acme Corp"}}}}};
    auto r =
        ParseResponse(Testing::SendRaw(port, {PostRequest("/v1/chat/completions", body.dump())}));
    EXPECT_EQ(ChatDeltaText(r.body, "arguments"), "{\"path\": \"Acme Corp.txt\"}");
  }
}

TEST_F(ProxyEndToEnd, AnthropicStreamKeepsEventLines) {
  auto event = [](const std::string& type, const json& data) {
    return "event: " + type + "\ndata: " + data.dump() + "\n\n";
  };
  upstream.Answer(Testing::SseAnswer({
      event("message_start", {{"type", "message_start"}, {"message", {{"id", "m1"}}}}),
      event("content_block_start", {{"type", "content_block_start"},
                                    {"index", 0},
                                    {"content_block", {{"type", "text"}, {"text", ""}}}}),
      event("content_block_delta",
            {{"type", "content_block_delta"},
             {"index", 0},
             {"delta", {{"type", "text_delta"}, {"text", "Hi <<REDACTED_"}}}}),
      event("content_block_delta", {{"type", "content_block_delta"},
                                    {"index", 0},
                                    {"delta", {{"type", "text_delta"}, {"text", "KEYWORD_0>>!"}}}}),
      event("message_stop", {{"type", "message_stop"}}),
  }));
  json body = {{"stream", true}, {"messages", {{{"role", "user"}, {"content", "Acme Corp"}}}}};
  auto r =
      ParseResponse(Testing::SendRaw(port, {PostRequest("/v1/messages?beta=true", body.dump())}));
  ASSERT_EQ(r.status, 200);
  std::string text;
  int eventLines = 0;
  for (size_t p = r.body.find("event: "); p != std::string::npos;
       p = r.body.find("event: ", p + 1)) {
    ++eventLines;
  }
  for (const std::string& data : EventData(r.body)) {
    json e = json::parse(data);
    if (e["type"] == "content_block_delta") text += e["delta"]["text"].get<std::string>();
  }
  EXPECT_EQ(text, "Hi Acme Corp!");
  EXPECT_EQ(eventLines, 5);
  EXPECT_NE(r.body.find("event: content_block_delta\ndata: "), std::string::npos);
}

// A streamed Responses answer is relayed as it arrives, like the other
// dialects: its first event reaches the client while the upstream is still
// writing, a label split across deltas arrives whole, and the completed
// response repeats the text restored. Only the label ever went upstream.
TEST_F(ProxyEndToEnd, ResponsesStreamIsRelayedLive) {
  auto event = [](const std::string& type, json data) {
    data["type"] = type;
    return "event: " + type + "\ndata: " + data.dump() + "\n\n";
  };
  auto delta = [&](const std::string& text) {
    return event(
        "response.output_text.delta",
        {{"item_id", "msg_1"}, {"output_index", 0}, {"content_index", 0}, {"delta", text}});
  };
  std::atomic<StreamingClient*> client{nullptr};
  std::atomic<bool> liveOk{true};
  auto answer = Testing::SseAnswer({
      event("response.created", {{"response", {{"id", "resp_1"}}}}),
      delta("Hi <<REDACTED_KEY"),
      delta("WORD_0>>!"),
      event("response.output_text.done",
            {{"item_id", "msg_1"}, {"text", "Hi " + std::string(kLabel) + "!"}}),
      event("response.completed",
            {{"response",
              {{"id", "resp_1"},
               {"output",
                {{{"type", "message"},
                  {"content",
                   {{{"type", "output_text"}, {"text", "Hi " + std::string(kLabel) + "!"}}}}}}}}}}),
  });
  answer.afterPiece = [&](size_t index) {
    if (index != 0) return;
    while (client.load() == nullptr) std::this_thread::yield();
    if (!client.load()->WaitFor("response.created")) liveOk = false;
  };
  upstream.Answer(answer);
  json body = {{"model", "m"}, {"stream", true}, {"store", false}, {"input", "Ask Acme Corp"}};
  StreamingClient reader(port, PostRequest("/v1/responses", body.dump()));
  client.store(&reader);
  auto r = ParseResponse(reader.WaitForEnd());
  EXPECT_TRUE(liveOk) << "the first event waited for the rest of the stream";
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(r.body.find("REDACTED"), std::string::npos) << r.body;
  std::string deltas;
  std::vector<json> events;
  for (const std::string& data : EventData(r.body)) {
    events.push_back(json::parse(data));
    if (events.back()["type"] == "response.output_text.delta") {
      deltas += events.back()["delta"].get<std::string>();
    }
  }
  ASSERT_EQ(events.size(), 5u) << r.body;
  EXPECT_EQ(deltas, "Hi Acme Corp!");
  EXPECT_EQ(events[3]["text"], "Hi Acme Corp!");
  EXPECT_EQ(events[4]["response"]["output"][0]["content"][0]["text"], "Hi Acme Corp!");
  EXPECT_NE(r.body.find("event: response.completed\ndata: "), std::string::npos);
  const std::string seen = Seen().body;
  EXPECT_EQ(seen.find("Acme Corp"), std::string::npos) << seen;
  EXPECT_NE(seen.find(kLabel), std::string::npos) << seen;
}

// An upstream whose lines end in "\r\n" (as some event-stream libraries
// write them) must reach an Anthropic client as well, event by event.
TEST_F(ProxyEndToEnd, AnthropicStreamWithCrLfLineEndsIsRelayed) {
  auto event = [](const std::string& type, const json& data) {
    return "event: " + type + "\r\ndata: " + data.dump() + "\r\n\r\n";
  };
  upstream.Answer(Testing::SseAnswer({
      event("content_block_delta", {{"type", "content_block_delta"},
                                    {"index", 0},
                                    {"delta", {{"type", "text_delta"}, {"text", "Hi there"}}}}),
      event("message_stop", {{"type", "message_stop"}}),
  }));
  json body = {{"stream", true}, {"messages", {{{"role", "user"}, {"content", "nothing secret"}}}}};
  auto r = ParseResponse(Testing::SendRaw(port, {PostRequest("/v1/messages", body.dump())}));
  ASSERT_EQ(r.status, 200);
  std::vector<std::string> data = EventData(r.body);
  ASSERT_EQ(data.size(), 2u) << r.body;
  EXPECT_EQ(json::parse(data[0])["delta"]["text"], "Hi there");
  EXPECT_EQ(json::parse(data[1])["type"], "message_stop");
}

TEST_F(ProxyEndToEnd, FixedAnswersAndErrorPaths) {
  // A streamed request answered with 401 reaches the client as a plain 401.
  upstream.Answer(Testing::JsonAnswer("{\"error\":\"bad key\"}", 401));
  json streamBody = {{"stream", true}, {"messages", json::array()}};
  auto r = ParseResponse(
      Testing::SendRaw(port, {PostRequest("/v1/chat/completions", streamBody.dump())}));
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.reason, "Unauthorized");
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));
  EXPECT_EQ(r.body, "{\"error\":\"bad key\"}");

  // A "stream" that is not a JSON boolean is not streamed.
  upstream.Answer(Testing::JsonAnswer("{}"));
  json stringStream = {{"stream", "true"}, {"messages", json::array()}};
  r = ParseResponse(
      Testing::SendRaw(port, {PostRequest("/v1/chat/completions", stringStream.dump())}));
  EXPECT_EQ(r.Header("Transfer-Encoding"), "");
  EXPECT_EQ(r.Header("Content-Length"), "2");

  // Redaction that cannot complete (the matcher gives up on a pattern that
  // backtracks over a long tool output): nothing is forwarded.
  auto profile = app.Settings()->GetProfileById(profileId);
  profile->regex_patterns = {{L"(a|b)+", true}};
  ASSERT_TRUE(app.Settings()->UpdateProfile(*profile));
  size_t before = upstream.Requests().size();
  std::string longRun(100000, 'a');
  json failing = {{"messages", {{{"role", "tool"}, {"content", longRun}}}}};
  r = ParseResponse(Testing::SendRaw(port, {PostRequest("/v1/chat/completions", failing.dump())}));
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, "{\"error\": \"Redaction failed\"}");
  EXPECT_EQ(upstream.Requests().size(), before);

  // The profile is gone but its listener still runs.
  ASSERT_TRUE(app.Settings()->RemoveProfile(profileId));
  r = ParseResponse(Testing::SendRaw(port, {PostRequest("/v1/chat/completions", "{}")}));
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, "{\"error\": \"Unknown proxy port\"}");
}

TEST_F(ProxyEndToEnd, UnreachableUpstreamGives502ForBothPaths) {
  int deadPort;
  {
    FakeUpstream gone;
    deadPort = gone.port();
  }
  auto profile = app.Settings()->GetProfileById(profileId);
  profile->upstream_url = L"http://127.0.0.1:" + std::to_wstring(deadPort);
  ASSERT_TRUE(app.Settings()->UpdateProfile(*profile));
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream);
    json body = {{"stream", stream}, {"messages", json::array()}};
    auto r =
        ParseResponse(Testing::SendRaw(port, {PostRequest("/v1/chat/completions", body.dump())}));
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.body, "{\"error\": \"Failed to forward request to upstream\"}");
    EXPECT_EQ(r.Header("Content-Length"), "50");
  }
}

TEST_F(ProxyEndToEnd, ConcurrentRequestsAreAllCounted) {
  upstream.Answer(Testing::JsonAnswer("{}"));
  std::vector<std::thread> clients;
  for (int i = 0; i < 2; ++i) {
    clients.emplace_back([this] {
      Testing::SendRaw(port, {PostRequest("/v1/chat/completions", "{\"messages\": []}")});
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(app.Settings()->GetProfileById(profileId)->stats.total_requests, 2u);
}

TEST_F(ProxyEndToEnd, ClientLeavingMidStreamStopsTheUpstreamTransfer) {
  // Shared: the upstream's writer may still be finishing a piece (its send has
  // not failed yet) after this test body has returned.
  auto piecesSent = std::make_shared<std::atomic<size_t>>(0);
  std::vector<std::string> pieces(200, ChatEvent("tick "));
  auto answer = Testing::SseAnswer(pieces, 10);
  answer.afterPiece = [piecesSent](size_t) { ++*piecesSent; };
  upstream.Answer(answer);
  json body = {{"stream", true}, {"messages", json::array()}};
  {
    StreamingClient reader(port, PostRequest("/v1/chat/completions", body.dump()));
    ASSERT_TRUE(reader.WaitFor("tick"));
  }  // the client goes away
  // The engine keeps serving, and the upstream was told to stop long before
  // its 200 pieces were out.
  upstream.Answer(Testing::JsonAnswer("{\"ok\":1}"));
  auto r = ParseResponse(Testing::SendRaw(port, {PostRequest("/v1/chat/completions", "{}")}));
  EXPECT_EQ(r.status, 200);
  app.StopProxyServers();  // waits for the relay worker to finish
  EXPECT_LT(piecesSent->load(), pieces.size());
}

TEST_F(ProxyEndToEnd, ListenersBindLoopbackUnlessOptedIn) {
  auto reachableOverIpv6 = [this] {
    int fd = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(static_cast<uint16_t>(port));
    addr.sin6_addr = in6addr_loopback;
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
  };
  // Bound to 127.0.0.1 only: the IPv6 loopback (another interface address) is refused.
  EXPECT_FALSE(reachableOverIpv6());
  ASSERT_TRUE(app.Settings()->SetListenOnAllInterfaces(true));
  app.RestartProxyServers();
  EXPECT_TRUE(reachableOverIpv6());
}

}  // namespace
}  // namespace Corvane
