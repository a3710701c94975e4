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
#include "tests/support/free_port.h"

namespace Corvane {
namespace {

using nlohmann::json;

// The only keyword in the profile below, so its label is numbered 0. The test checks that no
// upstream body contains it and that every body carries `<<REDACTED_KEYWORD_0>>`. It is also
// passed to the Node script as its last argument.
const char kSecret[] = "Jane Q. Customer";

// Splits the text into small pieces so that labels are cut across events.
std::vector<std::string> Pieces(const std::string& text) {
  // Cuts the text into 5-byte pieces, with a shorter last piece. For example, "Jane Q. Customer"
  // (16 bytes) gives "Jane ", "Q. Cu", "stome" and "r". Empty text gives no pieces.
  std::vector<std::string> pieces;
  for (size_t i = 0; i < text.size(); i += 5) pieces.push_back(text.substr(i, 5));
  return pieces;
}

// Builds a Chat Completions answer. A whole answer is one chat.completion object with the reply as
// the assistant message. A streamed answer is one chat.completion.chunk per piece, followed by the
// end marker.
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
    // Each chunk is an SSE data line closed by a blank line.
    events.push_back("data: " + chunk.dump() + "\n\n");
  }
  // The literal `[DONE]` line ends a Chat Completions stream; it is not a JSON chunk.
  events.push_back("data: [DONE]\n\n");
  return Testing::SseAnswer(events);
}

// Builds a Messages-API answer. A whole answer is a single message with one text block. A streamed
// answer is the event sequence message_start, content_block_start, one text_delta per piece,
// content_block_stop, message_delta and message_stop.
Testing::ScriptedAnswer AnthropicAnswer(const std::string& reply, bool stream) {
  // The same usage object goes into the whole answer and into the message_start event.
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
  // Writes the type both on the `event:` line and inside the data, since these events carry their
  // type in both places.
  auto event = [](const std::string& type, json data) {
    data["type"] = type;
    return "event: " + type + "\ndata: " + data.dump() + "\n\n";
  };
  std::vector<std::string> events;
  // The stream opens with an empty message whose content array is filled only by the block events
  // that follow.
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

// A streamed Responses answer with every kind of delta: a reasoning item
// (summary text and reasoning text), a message (output text and a refusal)
// and a function call, each text cut into small deltas so that the label
// is split across them, then the ".done" events and the completed response
// that repeat the whole texts.
Testing::ScriptedAnswer ResponsesStreamAnswer(const std::string& reply) {
  // JSON text holding the reply as a string. Quotes in the reply are therefore escaped inside the
  // argument deltas the client receives.
  const std::string arguments = json({{"note", reply}}).dump();
  std::vector<std::string> events;
  // Captured by reference, so events are numbered 0, 1, 2 and so on in the order they are pushed.
  int sequence = 0;
  auto event = [&](const std::string& type, json data) {
    data["type"] = type;
    data["sequence_number"] = sequence++;
    events.push_back("event: " + type + "\ndata: " + data.dump() + "\n\n");
  };
  // Emits one event per piece of the text. Each event copies the position fields (item, output and
  // content or summary index) and adds the piece under "delta".
  auto deltas = [&](const std::string& type, json position, const std::string& text) {
    for (const std::string& piece : Pieces(text)) {
      json data = position;
      data["delta"] = piece;
      event(type, data);
    }
  };
  // The response starts in_progress with no output. It is completed with all three items only in
  // the final event.
  json response = {{"id", "resp_1"},          {"object", "response"},  {"created_at", 1},
                   {"status", "in_progress"}, {"model", "test-model"}, {"output", json::array()}};
  event("response.created", {{"response", response}});

  // Output 0 is a reasoning item, streamed first as summary text (summary_index 0) and then as
  // reasoning text (content_index 0).
  json reasoning = {{"type", "reasoning"}, {"id", "rs_1"}, {"summary", json::array()}};
  event("response.output_item.added", {{"output_index", 0}, {"item", reasoning}});
  json summaryPart = {{"type", "summary_text"}, {"text", ""}};
  json summaryAt = {{"item_id", "rs_1"}, {"output_index", 0}, {"summary_index", 0}};
  event("response.reasoning_summary_part.added",
        {{"item_id", "rs_1"}, {"output_index", 0}, {"summary_index", 0}, {"part", summaryPart}});
  deltas("response.reasoning_summary_text.delta", summaryAt, reply);
  event("response.reasoning_summary_text.done",
        {{"item_id", "rs_1"}, {"output_index", 0}, {"summary_index", 0}, {"text", reply}});
  // The part's text is filled only after the deltas, so the part.done event, the item and the
  // completed response repeat the full reply.
  summaryPart["text"] = reply;
  event("response.reasoning_summary_part.done",
        {{"item_id", "rs_1"}, {"output_index", 0}, {"summary_index", 0}, {"part", summaryPart}});
  json reasoningAt = {{"item_id", "rs_1"}, {"output_index", 0}, {"content_index", 0}};
  json reasoningPart = {{"type", "reasoning_text"}, {"text", ""}};
  event("response.content_part.added",
        {{"item_id", "rs_1"}, {"output_index", 0}, {"content_index", 0}, {"part", reasoningPart}});
  deltas("response.reasoning_text.delta", reasoningAt, reply);
  event("response.reasoning_text.done",
        {{"item_id", "rs_1"}, {"output_index", 0}, {"content_index", 0}, {"text", reply}});
  reasoningPart["text"] = reply;
  event("response.content_part.done",
        {{"item_id", "rs_1"}, {"output_index", 0}, {"content_index", 0}, {"part", reasoningPart}});
  // At its done event, the reasoning item carries both the summary part and the content part with
  // their full texts.
  reasoning["summary"] = {summaryPart};
  reasoning["content"] = {reasoningPart};
  event("response.output_item.done", {{"output_index", 0}, {"item", reasoning}});

  // Output 1 is a message with output text at content_index 0 and a refusal at content_index 1.
  // Both are cut into deltas the same way.
  json message = {{"type", "message"},
                  {"id", "msg_1"},
                  {"role", "assistant"},
                  {"status", "in_progress"},
                  {"content", json::array()}};
  event("response.output_item.added", {{"output_index", 1}, {"item", message}});
  json textPart = {{"type", "output_text"}, {"text", ""}, {"annotations", json::array()}};
  json textAt = {{"item_id", "msg_1"}, {"output_index", 1}, {"content_index", 0}};
  event("response.content_part.added",
        {{"item_id", "msg_1"}, {"output_index", 1}, {"content_index", 0}, {"part", textPart}});
  deltas("response.output_text.delta", textAt, reply);
  event("response.output_text.done",
        {{"item_id", "msg_1"}, {"output_index", 1}, {"content_index", 0}, {"text", reply}});
  textPart["text"] = reply;
  event("response.content_part.done",
        {{"item_id", "msg_1"}, {"output_index", 1}, {"content_index", 0}, {"part", textPart}});
  json refusalPart = {{"type", "refusal"}, {"refusal", ""}};
  json refusalAt = {{"item_id", "msg_1"}, {"output_index", 1}, {"content_index", 1}};
  event("response.content_part.added",
        {{"item_id", "msg_1"}, {"output_index", 1}, {"content_index", 1}, {"part", refusalPart}});
  deltas("response.refusal.delta", refusalAt, reply);
  event("response.refusal.done",
        {{"item_id", "msg_1"}, {"output_index", 1}, {"content_index", 1}, {"refusal", reply}});
  refusalPart["refusal"] = reply;
  event("response.content_part.done",
        {{"item_id", "msg_1"}, {"output_index", 1}, {"content_index", 1}, {"part", refusalPart}});
  // The finished message lists both parts in content-index order.
  message["status"] = "completed";
  message["content"] = {textPart, refusalPart};
  event("response.output_item.done", {{"output_index", 1}, {"item", message}});

  // Output 2 is a function call whose JSON arguments are streamed as deltas and then repeated
  // whole in the done event and the item.
  json call = {{"type", "function_call"}, {"id", "fc_1"},    {"call_id", "call_1"},
               {"name", "take_note"},     {"arguments", ""}, {"status", "in_progress"}};
  event("response.output_item.added", {{"output_index", 2}, {"item", call}});
  deltas("response.function_call_arguments.delta", {{"item_id", "fc_1"}, {"output_index", 2}},
         arguments);
  event("response.function_call_arguments.done",
        {{"item_id", "fc_1"}, {"output_index", 2}, {"arguments", arguments}});
  call["arguments"] = arguments;
  call["status"] = "completed";
  event("response.output_item.done", {{"output_index", 2}, {"item", call}});

  // The completed response repeats all three finished items, so the label appears once more in
  // full.
  response["status"] = "completed";
  response["output"] = {reasoning, message, call};
  event("response.completed", {{"response", response}});
  return Testing::SseAnswer(events);
}

// SettingsTest supplies the temporary directory (`dir`) that holds the settings and the copied
// model.
class SdkEndToEnd : public Testing::SettingsTest {};

TEST_F(SdkEndToEnd, OfficialClientsGetTheWithheldTextBack) {
  const std::string node = CORVANE_NODE_PATH;
  const std::filesystem::path e2e = std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/e2e";
  // A missing Node or SDK install fails the test rather than skipping it.
  ASSERT_FALSE(node.empty()) << "node is not installed (scripts/setup.sh installs it)";
  ASSERT_TRUE(std::filesystem::exists(e2e / "node_modules/openai"))
      << "run scripts/setup.sh to install the SDKs";

  Testing::FakeUpstream upstream;
  // Chooses the answer by request path. Paths with /responses always get the streamed Responses
  // answer, whatever the stream flag says. Paths with /messages get the Anthropic shape, and
  // anything else gets Chat Completions.
  upstream.SetScript([](const Testing::RecordedRequest& request) {
    // Parsing without exceptions gives a discarded value on bad JSON, so the is_object checks
    // below stop lookups into a non-object.
    json body = json::parse(request.body, nullptr, false);
    bool stream = body.is_object() && body.value("stream", false);
    if (request.path.find("/responses") != std::string::npos) {
      // The reply echoes the input exactly as the upstream received it, so any label in the
      // request comes back in the answer for the engine to put back.
      std::string said = body.is_object() && body.contains("input") ? body["input"].dump() : "?";
      return ResponsesStreamAnswer("Hello! You wrote " + said);
    }
    std::string said = body.is_object() ? body["messages"][0]["content"].dump() : "?";
    std::string reply = "Hello! You wrote " + said;
    if (request.path.find("/messages") != std::string::npos) return AnthropicAnswer(reply, stream);
    return OpenAiAnswer(reply, stream);
  });

  // The profile asks for PII types, which needs a ready model.
  std::filesystem::copy(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model",
                        dir.path() / "models", std::filesystem::copy_options::recursive);
  // Set inside the block below and read after it, when the proxy is checked and the script is
  // started.
  int port;
  {
    // The settings object lives only in this block, so it is gone before EngineApp reads the same
    // directory.
    SettingsManager settings(dir.path());
    ApiKeyProfile profile(L"sdk");
    profile.upstream_url = Utils::Utf8ToWide(upstream.Url());
    profile.api_key = L"sk-profile";
    port = Testing::FreePort();
    profile.port = port;
    profile.keywords = {{Utils::Utf8ToWide(kSecret), true, true}};
    ASSERT_TRUE(settings.AddProfile(profile));
  }
  EngineApp app;
  ASSERT_TRUE(app.Initialize(dir.path()));
  ASSERT_TRUE(app.IsProxyRunning(port));

  // The script receives the proxy's base URL and the secret, and talks to the proxy rather than to
  // the upstream.
  auto result = Testing::RunProgram(
      {node, (e2e / "sdk_check.mjs").string(), "http://127.0.0.1:" + std::to_string(port), kSecret},
      {}, 60000);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // The script prints this marker on success. Its output and error streams are attached to both
  // checks to help diagnose a failure.
  EXPECT_NE(result.out.find("SDK_CHECK_OK"), std::string::npos) << result.out << result.err;

  auto requests = upstream.Requests();
  // The exact count ties this test to the number of calls the script makes; any change there must
  // change this number.
  EXPECT_EQ(requests.size(), 5u);
  // Every request must have had the secret replaced by its label, not merely lost it.
  for (const auto& request : requests) {
    EXPECT_EQ(request.body.find(kSecret), std::string::npos) << request.body;
    EXPECT_NE(request.body.find("<<REDACTED_KEYWORD_0>>"), std::string::npos);
  }
}

}  // namespace
}  // namespace Corvane
