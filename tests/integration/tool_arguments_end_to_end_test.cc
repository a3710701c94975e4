// Withheld text put back into tool-call arguments, which carry JSON text of
// their own: through the whole engine against the fake upstream, the client
// must parse the arguments back to the value the user sent, in whole and
// streamed answers of every dialect, whether the value was withheld from a
// message or from arguments the request sent back as history.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

// A value with every character that needs escaping in JSON text: a
// backslash before "n" (a valid escape if left bare), quotes and a line break.
const std::string kValue = "ID<C:\\new \"Q\"\nx>";
// Matches "ID<" up to the first ">". kValue contains no other ">", so a match covers the whole
// value.
const char kPattern[] = "ID<[^>]*>";

// The three request and answer shapes under test: Chat Completions, Responses and Anthropic
// Messages.
enum class Dialect { kChat, kResponses, kAnthropic };

// Builds the client's request. With fromHistory, the value appears only inside earlier tool-call
// arguments (JSON text inside the JSON body); otherwise it appears in the user's text. The
// Anthropic body ignores fromHistory.
std::string RequestBody(Dialect dialect, bool stream, bool fromHistory) {
  // JSON text whose string escapes are escaped again once this text is stored as a string in the
  // body.
  const std::string arguments = json({{"path", kValue}}).dump();
  json body;
  switch (dialect) {
    case Dialect::kChat:
      body = {{"model", "m"}, {"messages", json::array()}};
      if (fromHistory) {
        body["messages"].push_back({{"role", "user"}, {"content", "open it"}});
        body["messages"].push_back(
            {{"role", "assistant"},
             {"tool_calls",
              {{{"id", "c1"},
                {"type", "function"},
                {"function", {{"name", "open"}, {"arguments", arguments}}}}}}});
        // The tool message answers call c1, so the history is a finished call rather than a
        // pending one.
        body["messages"].push_back({{"role", "tool"}, {"tool_call_id", "c1"}, {"content", "ok"}});
      } else {
        body["messages"].push_back({{"role", "user"}, {"content", "open " + kValue}});
      }
      break;
    case Dialect::kResponses:
      body = {{"model", "m"}};
      if (fromHistory) {
        body["input"] = {{{"type", "function_call"},
                          {"call_id", "c1"},
                          {"name", "open"},
                          {"arguments", arguments}},
                         {{"type", "function_call_output"}, {"call_id", "c1"}, {"output", "ok"}}};
      } else {
        body["input"] = "open " + kValue;
      }
      break;
    case Dialect::kAnthropic:
      body = {{"model", "m"},
              {"max_tokens", 10},
              {"messages", {{{"role", "user"}, {"content", "open " + kValue}}}}};
      break;
  }
  if (stream) body["stream"] = true;
  return body.dump();
}

// Adds an `event:` line only when a name is given; Chat Completions events are sent with data
// lines only.
std::string Sse(const json& data, const std::string& event = "") {
  return (event.empty() ? "" : "event: " + event + "\n") + "data: " + data.dump() + "\n\n";
}

// The model's answer: one tool call whose arguments hold `label`, streamed
// with the label cut across three deltas.
Testing::ScriptedAnswer ToolCallAnswer(Dialect dialect, bool stream, const std::string& label) {
  // The label is inserted without escaping. With a label such as `<<REDACTED_REGEX_0>>`, the cuts
  // are `{"path":"<<R`, then `EDACTED_R`, then `EGEX_0>>"}`, so the label is split across all
  // three deltas.
  const std::string arguments = "{\"path\":\"" + label + "\"}";
  const std::vector<std::string> cuts = {arguments.substr(0, 12), arguments.substr(12, 9),
                                         arguments.substr(21)};
  // The whole answer has a Chat shape or a Responses output shape. The case table asks for
  // Anthropic answers only as streams.
  if (!stream) {
    json body;
    if (dialect == Dialect::kChat) {
      body = {{"choices",
               {{{"index", 0},
                 {"message",
                  {{"role", "assistant"},
                   {"tool_calls",
                    {{{"id", "c2"},
                      {"type", "function"},
                      {"function", {{"name", "open"}, {"arguments", arguments}}}}}}}}}}}};
    } else {
      body = {{"output",
               {{{"type", "function_call"},
                 {"call_id", "c2"},
                 {"name", "open"},
                 {"arguments", arguments}}}}};
    }
    return Testing::JsonAnswer(body.dump());
  }
  std::vector<std::string> events;
  for (const std::string& piece : cuts) {
    switch (dialect) {
      case Dialect::kChat:
        events.push_back(Sse(
            {{"choices",
              {{{"index", 0},
                {"delta",
                 {{"tool_calls", {{{"index", 0}, {"function", {{"arguments", piece}}}}}}}}}}}}));
        break;
      case Dialect::kResponses:
        events.push_back(Sse({{"type", "response.function_call_arguments.delta"},
                              {"item_id", "fc_1"},
                              {"output_index", 0},
                              {"delta", piece}},
                             "response.function_call_arguments.delta"));
        break;
      case Dialect::kAnthropic:
        // The Anthropic tool input arrives as partial_json pieces of block 1.
        events.push_back(Sse({{"type", "content_block_delta"},
                              {"index", 1},
                              {"delta", {{"type", "input_json_delta"}, {"partial_json", piece}}}},
                             "content_block_delta"));
        break;
    }
  }
  // Only Responses repeats the full arguments in a done event, which gives the client a second
  // text to check.
  if (dialect == Dialect::kResponses) {
    events.push_back(Sse({{"type", "response.function_call_arguments.done"},
                          {"item_id", "fc_1"},
                          {"output_index", 0},
                          {"arguments", arguments}},
                         "response.function_call_arguments.done"));
  }
  if (dialect == Dialect::kChat) events.push_back("data: [DONE]\n\n");
  return Testing::SseAnswer(events);
}

// Every arguments text the client received: the joined deltas of a stream
// (and a Responses stream's final text), or the whole answer's field.
std::vector<std::string> ReceivedArguments(Dialect dialect, bool stream, const std::string& body) {
  if (!stream) {
    json answer = json::parse(body, nullptr, false);
    // Returns a text that fails the parse check, so a bad answer is reported instead of throwing
    // here.
    if (answer.is_discarded()) return {"<answer is not JSON>"};
    if (dialect == Dialect::kChat) {
      return {answer["choices"][0]["message"]["tool_calls"][0]["function"]["arguments"]
                  .get<std::string>()};
    }
    return {answer["output"][0]["arguments"].get<std::string>()};
  }
  std::string joined;
  std::vector<std::string> texts;
  size_t pos = 0;
  // Reads each `data:` line up to its line end. The `[DONE]` line does not parse to an object and
  // is skipped.
  while ((pos = body.find("data: ", pos)) != std::string::npos) {
    const size_t end = body.find('\n', pos);
    json event = json::parse(body.substr(pos + 6, end - pos - 6), nullptr, false);
    pos = end;
    if (!event.is_object()) continue;
    if (dialect == Dialect::kChat && event.contains("choices")) {
      joined +=
          event["choices"][0]["delta"]["tool_calls"][0]["function"]["arguments"].get<std::string>();
    } else if (event.value("type", "") == "response.function_call_arguments.delta") {
      joined += event["delta"].get<std::string>();
    } else if (event.value("type", "") == "response.function_call_arguments.done") {
      texts.push_back(event["arguments"].get<std::string>());
    } else if (event.value("type", "") == "content_block_delta") {
      joined += event["delta"]["partial_json"].get<std::string>();
    }
  }
  // The joined deltas come first, followed by any whole texts from Responses done events.
  texts.insert(texts.begin(), joined);
  return texts;
}

class ToolArgumentsEndToEnd : public Testing::SettingsTest {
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
      // The regex that withholds kValue; the test below reads its label from the request the
      // upstream received.
      profile.regex_patterns = {{Utils::Utf8ToWide(kPattern), true}};
      // These keywords contain quotes, umlauts and backslashes; only the second test puts them in
      // a request.
      profile.keywords = {{L"Jürgen \"Jo\" Müller", true, true}, {L"C:\\Users\\ana", true, true}};
      ASSERT_TRUE(settings.AddProfile(profile));
      port = profile.port;
    }
    ASSERT_TRUE(app.Initialize(dir.path()));
    ASSERT_TRUE(app.IsProxyRunning(port));
  }

  Testing::FakeUpstream upstream;
  EngineApp app;
  int port = 0;
};

TEST_F(ToolArgumentsEndToEnd, ClientParsesRestoredArgumentsToTheValueSent) {
  struct Case {
    const char* name;
    Dialect dialect;
    const char* path;
    bool stream;
    bool fromHistory;  // withheld from arguments the request sent back
  };
  // Each case differs in dialect, stream flag or where the value sits. Anthropic is covered only
  // as a stream from a message.
  const Case cases[] = {
      {"chat whole, from a message", Dialect::kChat, "/v1/chat/completions", false, false},
      {"chat whole, from history", Dialect::kChat, "/v1/chat/completions", false, true},
      {"chat stream, from a message", Dialect::kChat, "/v1/chat/completions", true, false},
      {"chat stream, from history", Dialect::kChat, "/v1/chat/completions", true, true},
      {"responses whole, from a message", Dialect::kResponses, "/v1/responses", false, false},
      {"responses whole, from history", Dialect::kResponses, "/v1/responses", false, true},
      {"responses stream, from a message", Dialect::kResponses, "/v1/responses", true, false},
      {"responses stream, from history", Dialect::kResponses, "/v1/responses", true, true},
      {"anthropic stream, from a message", Dialect::kAnthropic, "/v1/messages", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string label;
    // Records the first regex label in the request that reached the upstream; the label is empty
    // if there is none. The same label is placed in the tool-call answer.
    upstream.SetScript([&](const Testing::RecordedRequest& request) {
      const size_t begin = request.body.find("<<REDACTED_REGEX_");
      const size_t end = request.body.find(">>", begin);
      // The +2 keeps the closing ">>" in the label.
      label = begin == std::string::npos ? "" : request.body.substr(begin, end + 2 - begin);
      return ToolCallAnswer(c.dialect, c.stream, label);
    });
    const std::string body = RequestBody(c.dialect, c.stream, c.fromHistory);
    const std::string request = std::string("POST ") + c.path +
                                " HTTP/1.1\r\nContent-Type: application/json\r\n"
                                "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    Testing::ParsedResponse r = Testing::ParseResponse(Testing::SendRaw(port, {request}));
    ASSERT_EQ(r.status, 200) << r.raw;

    const std::vector<Testing::RecordedRequest> seen = upstream.Requests();
    ASSERT_FALSE(seen.empty());
    // The value's opening "ID<" must not reach the upstream, wherever the request carried it.
    EXPECT_EQ(seen.back().body.find("ID<"), std::string::npos) << seen.back().body;
    // An empty label means nothing was withheld, so the answer could not test putting the value
    // back.
    ASSERT_FALSE(label.empty()) << seen.back().body;

    // Each received arguments text must parse as JSON back to kValue. This fails if the restored
    // backslashes, quotes or line break are left unescaped or escaped twice.
    for (const std::string& arguments : ReceivedArguments(c.dialect, c.stream, r.body)) {
      json parsed = json::parse(arguments, nullptr, false);
      ASSERT_TRUE(parsed.is_object()) << arguments;
      EXPECT_EQ(parsed.value("path", ""), kValue) << arguments;
    }
  }
}

// Arguments sent back as history are JSON text, where a backslash is spelled
// "\\" and a quote "\"": the upstream must see neither value, and a label put
// back into new arguments must parse to the value itself.
TEST_F(ToolArgumentsEndToEnd, KeywordsWrittenWithEscapesInHistoryAreWithheld) {
  // As JSON text, the path's backslashes are written as `\\` and the owner's quotes as `\"`, so
  // the keywords only match once that text is read as a string.
  const std::string arguments =
      json({{"path", "C:\\Users\\ana\\notes.txt"}, {"owner", "Jürgen \"Jo\" Müller"}}).dump();
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "stream" : "whole");
    std::string pathLabel;
    upstream.SetScript([&](const Testing::RecordedRequest& request) {
      json sent = json::parse(request.body, nullptr, false);
      const std::string args =
          sent["messages"][1]["tool_calls"][0]["function"]["arguments"].get<std::string>();
      // Searching from the "path" key picks the path's label rather than the owner's.
      const size_t begin = args.find("<<REDACTED_KEYWORD_", args.find("\"path\""));
      pathLabel =
          begin == std::string::npos ? "" : args.substr(begin, args.find(">>", begin) + 2 - begin);
      return ToolCallAnswer(Dialect::kChat, stream, pathLabel);
    });
    json body = {{"model", "m"},
                 {"messages",
                  {{{"role", "user"}, {"content", "open my notes"}},
                   {{"role", "assistant"},
                    {"tool_calls",
                     {{{"id", "c1"},
                       {"type", "function"},
                       {"function", {{"name", "open"}, {"arguments", arguments}}}}}}},
                   {{"role", "tool"}, {"tool_call_id", "c1"}, {"content", "ok"}}}}};
    if (stream) body["stream"] = true;
    const std::string text = body.dump();
    const std::string request =
        "POST /v1/chat/completions HTTP/1.1\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(text.size()) + "\r\n\r\n" + text;
    Testing::ParsedResponse r = Testing::ParseResponse(Testing::SendRaw(port, {request}));
    ASSERT_EQ(r.status, 200) << r.raw;

    const std::vector<Testing::RecordedRequest> seen = upstream.Requests();
    ASSERT_FALSE(seen.empty());
    json sent = json::parse(seen.back().body);
    const std::string sentArguments =
        sent["messages"][1]["tool_calls"][0]["function"]["arguments"].get<std::string>();
    json sentValues = json::parse(sentArguments);
    // "ller" is the end of the owner keyword; its absence shows the whole name was withheld.
    EXPECT_EQ(sentValues["owner"].get<std::string>().find("ller"), std::string::npos)
        << sentArguments;
    EXPECT_EQ(sentValues["path"].get<std::string>().find("ana"), std::string::npos)
        << sentArguments;
    // Only the keyword part of the path is replaced: the 10-byte tail `\notes.txt` must still end
    // the sent path.
    EXPECT_EQ(sentValues["path"].get<std::string>().rfind("\\notes.txt"),
              sentValues["path"].get<std::string>().size() - 10)
        << sentArguments;
    ASSERT_FALSE(pathLabel.empty()) << sentArguments;

    for (const std::string& received : ReceivedArguments(Dialect::kChat, stream, r.body)) {
      json parsed = json::parse(received, nullptr, false);
      ASSERT_TRUE(parsed.is_object()) << received;
      // The answer's arguments hold only the path label, so the label must be put back as exactly
      // the keyword `C:\Users\ana`.
      EXPECT_EQ(parsed.value("path", ""), "C:\\Users\\ana") << received;
    }
  }
}

}  // namespace
}  // namespace Corvane
