// The official OpenAI and Anthropic Node SDKs, pointed at a proxy port in
// front of a fake upstream that answers in each API's own shapes, get the
// withheld text back while the upstream never sees it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "engine/engine_app.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_upstream.h"

namespace Corvane {
namespace {

using nlohmann::json;

const char kSecret[] = "Jane Q. Customer";

// Splits the text into small pieces so that labels are cut across events.
std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces;
  for (size_t i = 0; i < text.size(); i += 5) pieces.push_back(text.substr(i, 5));
  return pieces;
}

Testing::ScriptedAnswer OpenAiAnswer(const std::string& reply, bool stream) {
  if (!stream) {
    return Testing::JsonAnswer(json({{"id", "chatcmpl-1"},
                                     {"object", "chat.completion"},
                                     {"created", 1},
                                     {"model", "test-model"},
                                     {"choices",
                                      {{{"index", 0},
                                        {"message", {{"role", "assistant"}, {"content", reply}}},
                                        {"finish_reason", "stop"}}}}})
                                   .dump());
  }
  std::vector<std::string> events;
  for (const std::string& piece : Pieces(reply)) {
    json chunk = {
        {"id", "chatcmpl-1"},
        {"object", "chat.completion.chunk"},
        {"created", 1},
        {"model", "test-model"},
        {"choices", {{{"index", 0}, {"delta", {{"content", piece}}}, {"finish_reason", nullptr}}}}};
    events.push_back("data: " + chunk.dump() + "\n\n");
  }
  events.push_back("data: [DONE]\n\n");
  return Testing::SseAnswer(events);
}

Testing::ScriptedAnswer AnthropicAnswer(const std::string& reply, bool stream) {
  json usage = {{"input_tokens", 5}, {"output_tokens", 5}};
  if (!stream) {
    return Testing::JsonAnswer(json({{"id", "msg_1"},
                                     {"type", "message"},
                                     {"role", "assistant"},
                                     {"model", "test-model"},
                                     {"content", {{{"type", "text"}, {"text", reply}}}},
                                     {"stop_reason", "end_turn"},
                                     {"stop_sequence", nullptr},
                                     {"usage", usage}})
                                   .dump());
  }
  auto event = [](const std::string& type, json data) {
    data["type"] = type;
    return "event: " + type + "\ndata: " + data.dump() + "\n\n";
  };
  std::vector<std::string> events;
  events.push_back(event("message_start", {{"message",
                                            {{"id", "msg_1"},
                                             {"type", "message"},
                                             {"role", "assistant"},
                                             {"model", "test-model"},
                                             {"content", json::array()},
                                             {"stop_reason", nullptr},
                                             {"stop_sequence", nullptr},
                                             {"usage", usage}}}}));
  events.push_back(event("content_block_start",
                         {{"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}}));
  for (const std::string& piece : Pieces(reply)) {
    events.push_back(event("content_block_delta",
                           {{"index", 0}, {"delta", {{"type", "text_delta"}, {"text", piece}}}}));
  }
  events.push_back(event("content_block_stop", {{"index", 0}}));
  events.push_back(
      event("message_delta", {{"delta", {{"stop_reason", "end_turn"}, {"stop_sequence", nullptr}}},
                              {"usage", {{"output_tokens", 5}}}}));
  events.push_back(event("message_stop", json::object()));
  return Testing::SseAnswer(events);
}

class SdkEndToEnd : public Testing::SettingsTest {};

TEST_F(SdkEndToEnd, OfficialClientsGetTheWithheldTextBack) {
  const std::string node = CORVANE_NODE_PATH;
  const std::filesystem::path e2e = std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/e2e";
  ASSERT_FALSE(node.empty()) << "node is not installed (scripts/setup.sh installs it)";
  ASSERT_TRUE(std::filesystem::exists(e2e / "node_modules/openai"))
      << "run scripts/setup.sh to install the SDKs";

  Testing::FakeUpstream upstream;
  upstream.SetScript([](const Testing::RecordedRequest& request) {
    json body = json::parse(request.body, nullptr, false);
    std::string said = body.is_object() ? body["messages"][0]["content"].dump() : "?";
    std::string reply = "Hello! You wrote " + said;
    bool stream = body.is_object() && body.value("stream", false);
    if (request.path.find("/messages") != std::string::npos) return AnthropicAnswer(reply, stream);
    return OpenAiAnswer(reply, stream);
  });

  // The profile asks for PII types, which needs a ready model.
  std::filesystem::copy(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model",
                        dir.path() / "models", std::filesystem::copy_options::recursive);
  int port;
  {
    SettingsManager settings(dir.path());
    ApiKeyProfile profile(L"sdk");
    profile.upstream_url = Utils::Utf8ToWide(upstream.Url());
    profile.api_key = L"sk-profile";
    HttpServer probe;
    probe.Start(
        0, [](const HttpRequest&) { return HttpResponse{}; }, true);
    profile.port = probe.port;
    port = probe.port;
    probe.Stop();
    profile.keywords = {{Utils::Utf8ToWide(kSecret), true, true}};
    ASSERT_TRUE(settings.AddProfile(profile));
  }
  EngineApp app;
  ASSERT_TRUE(app.Initialize(dir.path()));
  ASSERT_TRUE(app.IsProxyRunning(port));

  auto result = Testing::RunProgram(
      {node, (e2e / "sdk_check.mjs").string(), "http://127.0.0.1:" + std::to_string(port), kSecret},
      {}, 60000);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("SDK_CHECK_OK"), std::string::npos) << result.out << result.err;

  auto requests = upstream.Requests();
  EXPECT_EQ(requests.size(), 4u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.body.find(kSecret), std::string::npos) << request.body;
    EXPECT_NE(request.body.find("<<REDACTED_KEYWORD_0>>"), std::string::npos);
  }
}

}  // namespace
}  // namespace Corvane
