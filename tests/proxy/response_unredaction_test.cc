/*
 * Tests the response side of ProxyEngine: putting withheld text back where labels stand, in plain
 * and JSON answers, and rebuilding event streams of chat completions, Anthropic-style content
 * blocks and responses-style items. In a stream, a label split over several events is restored,
 * and its text is shared out over those same events, per choice, field, tool call, block or item.
 * The fixture preloads state_ with PII and keyword mappings, including labels 1 and 10, whose
 * texts start alike, and a keyword made of surrogate pairs. Events parses a rebuilt stream back
 * into per-event data for the checks.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "tests/proxy/proxy_fixture.h"

namespace Corvane {
namespace {

using nlohmann::json;

class ResponseTest : public Testing::ProxyEngineTest {
 protected:
  // "<<REDACTED_PII_1" is a prefix of "<<REDACTED_PII_10>>", so restoring must match whole labels.
  // KEYWORD_1's one-character text and KEYWORD_2's pairs test how restored text is shared out over
  // pieces.
  ResponseTest() {
    state_.piiMappings = {{L"<<REDACTED_PII_0>>", L"Alice"},
                          {L"<<REDACTED_PII_1>>", L"Bob"},
                          {L"<<REDACTED_PII_10>>", L"Carol"}};
    state_.keywordMappings = {
        {L"<<REDACTED_KEYWORD_0>>", L"Acme Corporation"},
        {L"<<REDACTED_KEYWORD_1>>", L"Z"},
        // Three emoji: six UTF-16 code units.
        {L"<<REDACTED_KEYWORD_2>>",
         Utils::Utf8ToWide("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80")}};
  }

  // The data of every event of a rebuilt stream, parsed where it is JSON.
  static std::vector<json> Events(const std::string& sse) {
    std::vector<json> events;
    size_t start = 0;
    while (start < sse.size()) {
      // Every rebuilt event must end at a blank line of two "\n"; a missing one is reported and
      // ends the loop.
      size_t end = sse.find("\n\n", start);
      EXPECT_NE(end, std::string::npos) << "event without blank line";
      if (end == std::string::npos) break;
      std::string line = sse.substr(start, end - start);
      // Rebuilt events carry a single "data: " line: event and id lines and comments are not part
      // of the output.
      EXPECT_EQ(line.rfind("data: ", 0), 0u) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << "one data line per event";
      std::string data = line.substr(6);
      // Parsed without throwing; data that is not JSON, such as "[DONE]", is kept as a JSON
      // string.
      json parsed = json::parse(data, nullptr, false);
      events.push_back(parsed.is_discarded() ? json(data) : parsed);
      // Skips the blank line to the next event.
      start = end + 2;
    }
    return events;
  }

  // One chat-completion event; line breaks in `delta` (for readability) are dropped.
  static std::string Chat(std::string delta) {
    // Only the newlines added for readability are removed; the JSON inside stays valid.
    std::erase(delta, '\n');
    return "data: {\"choices\":[{\"index\":0,\"delta\":" + delta + "}]}\n\n";
  }
};

TEST_F(ResponseTest, IsSSETable) {
  struct Case {
    HeaderList headers;
    bool sse;
  };
  // Only the Content-Type header counts. Its name and value match in any case, and parameters may
  // follow the type. With two Content-Type headers the first decides, so application/json first
  // gives false.
  const Case cases[] = {
      {{{L"Content-Type", L"text/event-stream"}}, true},
      {{{L"content-type", L"text/event-stream; charset=utf-8"}}, true},
      {{{L"CONTENT-TYPE", L"TEXT/EVENT-STREAM"}}, true},
      {{{L"Content-Type", L"application/json"}, {L"Content-Type", L"text/event-stream"}}, false},
      {{{L"X-Other", L"text/event-stream"}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers.empty() ? "none" : Utils::WideToUtf8(c.headers[0].second));
    EXPECT_EQ(ProxyEngine::IsSSE(c.headers), c.sse);
  }
}

TEST_F(ResponseTest, ProcessResponsePaths) {
  const HeaderList jsonHeaders = {{L"Content-Type", L"application/json"}};
  const HeaderList sse = {{L"Content-Type", L"text/event-stream"}};
  // Plain answers: every label, also the 1/10 pair, without JSON escaping.
  EXPECT_EQ(engine_.ProcessResponse({}, R"({"t":"<<REDACTED_PII_1>>, <<REDACTED_PII_10>>"})",
                                    jsonHeaders, state_),
            R"({"t":"Bob, Carol"})");
  // Binary answers come through untouched instead of empty.
  const std::string binary = std::string("RIFF") + '\0' + "\xff\xfe<<REDACTED_PII_0>>";
  // An audio answer holding label bytes is returned exactly as it came.
  EXPECT_EQ(engine_.ProcessResponse({}, binary, {{L"Content-Type", L"audio/wav"}}, state_), binary);
  EXPECT_EQ(engine_.ProcessResponse({}, "", jsonHeaders, state_), "");
  // An event stream when nothing was withheld: byte for byte.
  const std::string stream = "event: x\ndata: {\"a\" : 1}\r\n\r\n: ping\n\n";
  // With an empty state the stream goes back byte for byte, CRLF, event line and comment included.
  EXPECT_EQ(engine_.ProcessResponse({}, stream, sse, RedactionState()), stream);
  // With labels it is rebuilt.
  EXPECT_EQ(engine_.ProcessResponse({}, stream, sse, state_), "data: {\"a\":1}\n\n");
}

// Withheld text holding a quote, a backslash or a line break goes back into a
// JSON answer as a valid JSON string, as the buffered and live streams do;
// other bodies get it as it was.
TEST_F(ResponseTest, WithheldTextIsEscapedInsideJsonAnswers) {
  RedactionState state;
  // A Windows-style path with backslashes, a non-ASCII ë, quotes, a newline and a tab: every
  // character JSON must escape or encode.
  state.regexMappings = {{L"<<REDACTED_REGEX_0>>", L"C:\\Users\\zo\u00eb \"x\"\n\t"}};
  const std::string body = R"({"t":"at <<REDACTED_REGEX_0>>", "n" : 1.50})";
  const std::string restored =
      engine_.ProcessResponse({}, body, {{L"Content-Type", L"application/json"}}, state);
  json parsed = json::parse(restored, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << restored;
  // The restored answer parses, and the value equals the withheld text with ë in UTF-8.
  EXPECT_EQ(parsed["t"], "at C:\\Users\\zo\xc3\xab \"x\"\n\t");
  // Everything else stays as the upstream wrote it.
  EXPECT_NE(restored.find(R"(, "n" : 1.50})"), std::string::npos);
  // A text/plain answer gets the withheld text raw, without JSON escaping.
  EXPECT_EQ(engine_.ProcessResponse({}, "at <<REDACTED_REGEX_0>>",
                                    {{L"Content-Type", L"text/plain"}}, state),
            "at C:\\Users\\zo\xc3\xab \"x\"\n\t");
}

TEST_F(ResponseTest, ChatStreamsRestorePerChoiceFieldAndToolCall) {
  // The comment, event and id lines sit before the first chat event with no blank line between, so
  // they belong to that event and yield no event of their own.
  const std::string body =
      ": comment\n"
      "event: chunk\nid: 7\n" +
      Chat(R"({"role":"assistant","content":""})") + Chat(R"({"content":"Hi <<REDACTED_"})") +
      Chat(R"({"content":"PII_"})") + Chat(R"({"content":"0>>!"})") +
      "data: {\"choices\":[{\"delta\":{\"reasoning\":\"<<REDACTED_PII_1\"}},"
      "{\"delta\":{\"content\":\"<<REDACTED_PII_10>>\"}}]}\n\n" +
      Chat(R"({"reasoning":">> thinks","tool_calls":[
             {"index":0,"function":{"arguments":"{\"a\":\"<<REDACTED_"}},
             {"index":1,"function":{"name":"f","arguments":"{\"b\":\"<<REDACTED_PII"}}]})") +
      Chat(R"({"tool_calls":[{"index":1,"function":{"arguments":"_0>>\"}"}},
             {"index":0,"function":{"arguments":"PII_1>>\"}"}}],"refusal":"<<REDACTED_PII_0>>"})") +
      "data: [DONE]\n\n";
  std::vector<json> events = Events(engine_.RebuildSSE(body, state_));
  // Four content events, the two-choice event, two tool-call events and [DONE] make 8.
  ASSERT_EQ(events.size(), 8u);
  auto delta = [&](size_t event, size_t choice = 0) {
    return events[event]["choices"][choice]["delta"];
  };
  // The first piece arrived empty and stays empty; the label spread over three
  // events comes back whole across the same events.
  EXPECT_EQ(delta(0)["content"], "");
  EXPECT_EQ(delta(1)["content"].get<std::string>() + delta(2)["content"].get<std::string>() +
                delta(3)["content"].get<std::string>(),
            "Hi Alice!");
  // The second choice, in the same event as choice 0's split reasoning label, is restored on its
  // own.
  EXPECT_EQ(delta(4, 1)["content"], "Carol");
  // The reasoning label starts in event 4 and ends in event 5, and comes back as "Bob" across
  // them.
  EXPECT_EQ(delta(4)["reasoning"].get<std::string>() + delta(5)["reasoning"].get<std::string>(),
            "Bob thinks");
  // Tool calls are followed by their "index" field, not array position: index 0 is at position 0
  // in event 5 but position 1 in event 6.
  std::string args0 = delta(5)["tool_calls"][0]["function"]["arguments"].get<std::string>() +
                      delta(6)["tool_calls"][1]["function"]["arguments"].get<std::string>();
  std::string args1 = delta(5)["tool_calls"][1]["function"]["arguments"].get<std::string>() +
                      delta(6)["tool_calls"][0]["function"]["arguments"].get<std::string>();
  // Each call's joined arguments must parse, so restored text went into valid JSON strings.
  EXPECT_EQ(json::parse(args0), json::parse(R"({"a":"Bob"})"));
  EXPECT_EQ(json::parse(args1), json::parse(R"({"b":"Alice"})"));
  // Fields outside the known shapes pass unchanged, labels included.
  EXPECT_EQ(delta(6)["refusal"], "<<REDACTED_PII_0>>");
  EXPECT_EQ(events[7], "[DONE]");
  // The diagnostic log counts the events that carried reasoning text: 2.
  EXPECT_NE(DiagnosticLog().find("[RebuildSSE] reasoning events=2"), std::string::npos);
}

// The cost of a rebuild must follow the size of the answer: one event with a
// huge "choices" array among many small events once cost choices times
// events (an upstream could stall the connection for hours).
TEST_F(ResponseTest, WideChoicesArrayAmongManyEventsIsRebuiltInOnePass) {
  // One event with a choices array of 1,000,000 zeros.
  std::string body = "data: {\"choices\":[";
  for (int i = 0; i < 1'000'000; ++i) body += i == 0 ? "0" : ",0";
  body += "]}\n\n";
  // 50,000 empty events between the wide one and the last.
  for (int i = 0; i < 50'000; ++i) body += "data: {}\n\n";
  body += Chat(R"({"content":"Hi <<REDACTED_PII_0>>"})");
  std::vector<json> events = Events(engine_.RebuildSSE(body, state_));
  // Every event survives: the wide one, 50,000 empty ones and the chat event at the end.
  ASSERT_EQ(events.size(), 50'002u);
  EXPECT_EQ(events[0]["choices"].size(), 1'000'000u);
  EXPECT_EQ(events.back()["choices"][0]["delta"]["content"], "Hi Alice");
}

// Restored text must stay inside its content block: a label of the text block
// must not push characters into the tool's JSON input, or the tool call breaks.
TEST_F(ResponseTest, AnthropicBlocksAreRestoredSeparately) {
  // Builds one Anthropic-style event: an event line naming the type, then a data line.
  auto event = [](const std::string& type, const std::string& data) {
    return "event: " + type + "\ndata: " + data + "\n\n";
  };
  const std::string body =
      event("message_start", R"({"type":"message_start","message":{"id":"m"}})") +
      event(
          "content_block_start",
          R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
      event(
          "content_block_delta",
          R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Ask <<REDACTED_KEY"}})") +
      event(
          "content_block_delta",
          R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"WORD_0>>."}})") +
      event("content_block_stop", R"({"type":"content_block_stop","index":0})") +
      event(
          "content_block_start",
          R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"t","name":"f","input":{}}})") +
      event(
          "content_block_delta",
          R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"to\": \"<<REDACTED_"}})") +
      event(
          "content_block_delta",
          R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"KEYWORD_1>>\"}"}})") +
      event(
          "content_block_delta",
          R"({"type":"content_block_delta","index":1,"delta":{"type":"thinking_delta","thinking":"<<REDACTED_PII_0>>"}})") +
      event("message_stop", R"({"type":"message_stop"})");
  std::vector<json> events = Events(engine_.RebuildSSE(body, state_));
  // Each of the 10 events sent comes back as one event.
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events[0]["message"]["id"], "m");
  EXPECT_EQ(events[1]["content_block"]["text"], "");
  // The keyword split over two text_delta events of block 0 comes back whole across them.
  EXPECT_EQ(
      events[2]["delta"]["text"].get<std::string>() + events[3]["delta"]["text"].get<std::string>(),
      "Ask Acme Corporation.");
  // The tool_use block's start is left without any partial_json added to it.
  EXPECT_FALSE(events[5]["content_block"].contains("partial_json"));
  // Block 1's input pieces joined must be valid JSON, so the restored "Z" stayed inside block 1
  // and inside its string.
  const std::string input = events[6]["delta"]["partial_json"].get<std::string>() +
                            events[7]["delta"]["partial_json"].get<std::string>();
  json parsed = json::parse(input, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << input;
  EXPECT_EQ(parsed, json::parse(R"({"to":"Z"})"));
  // A thinking_delta arriving under the tool_use block's index is left as it came.
  EXPECT_EQ(events[8]["delta"]["thinking"], "<<REDACTED_PII_0>>");
  EXPECT_NE(DiagnosticLog().find("[RebuildSSE] anthropic fields=5"), std::string::npos);
}

TEST_F(ResponseTest, ResponsesStreamsRestorePerItemAndWholeTexts) {
  // Builds one responses-style output_text.delta event for an item.
  auto delta = [](const std::string& item, const std::string& text) {
    return "data: {\"type\":\"response.output_text.delta\",\"item_id\":\"" + item +
           "\",\"output_index\":0,\"delta\":\"" + text + "\"}\n\n";
  };
  const std::string body =
      "event: response.created\ndata: {\"type\":\"response.created\"}\n\n" +
      delta("a", "<<REDACTED_") + delta("b", "<<REDACTED_PII_1") + delta("a", "PII_0>>") +
      delta("b", ">>") +
      "data: {\"type\":\"response.completed\",\"response\":{\"output\":[{\"content\":[{"
      "\"type\":\"output_text\",\"text\":\"<<REDACTED_PII_0>> and <<REDACTED_PII_1>>\"}]}],"
      "\"output_text\":\"<<REDACTED_PII_10>>\",\"note\":\"<<REDACTED_PII_0>>\"}}\n\n"
      "data: not json\n\n"
      "data:   \n\n";
  std::vector<json> events = Events(engine_.RebuildSSE(body, state_));
  // created, four deltas, completed and "not json" make 7; the blank data event is dropped.
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[1]["delta"].get<std::string>() + events[3]["delta"].get<std::string>(), "Alice");
  EXPECT_EQ(events[2]["delta"].get<std::string>() + events[4]["delta"].get<std::string>(), "Bob");
  const json& response = events[5]["response"];
  // In the completed response, output texts and output_text are restored whole, while "note" is
  // outside the known shape and stays.
  EXPECT_EQ(response["output"][0]["content"][0]["text"], "Alice and Bob");
  EXPECT_EQ(response["output_text"], "Carol");
  EXPECT_EQ(response["note"], "<<REDACTED_PII_0>>");
  // Non-JSON data is kept as it came; blank data is dropped.
  EXPECT_EQ(events[6], "not json");
}

// How restored text is shared out over the pieces it came in.
TEST_F(ResponseTest, StreamRestorationShares) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> expected;
  };
  // One emoji: four UTF-8 bytes, two UTF-16 code units.
  const std::string grin = "\xF0\x9F\x98\x80";
  const Case cases[] = {
      {"a share of 0 still gets one character",
       {"<<REDACTED_KEYWORD_1>>", "x", "y"},
       {"Zx", "y", ""}},
      {"a piece that arrived empty stays empty",
       {"<<REDACTED_KEYWORD_1>>", "", "x"},
       {"Z", "", "x"}},
      {"trailing empty pieces stay empty; the last non-empty one takes the rest",
       {"a<<REDACTED_PII_0>>", "b", ""},
       {"aAlice", "b", ""}},
      {"a cut never splits a surrogate pair", {"<<REDACTED_KEY", "WORD_2>>"}, {grin + grin, grin}},
      {"no label: pieces unchanged", {"a", "", "bc"}, {"a", "", "bc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body;
    // Each piece becomes one chat event, serialised with json so the piece is escaped correctly.
    for (const std::string& piece : c.pieces) body += Chat(json{{"content", piece}}.dump());
    std::vector<json> events = Events(engine_.RebuildSSE(body, state_));
    // The rebuilt stream has one event per piece: pieces are never merged or dropped, even when
    // one ends up empty.
    ASSERT_EQ(events.size(), c.expected.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i]["choices"][0]["delta"]["content"], c.expected[i]) << i;
    }
  }
}

TEST_F(ResponseTest, DoneMarkerKeepsItsPlaceAndDataLinesJoin) {
  // Too deep to re-serialise safely: passed on as text.
  const std::string deep = std::string(1000, '[') + std::string(1000, ']');
  // The first event's JSON is split over two data lines and followed by a [DONE] line and a deep
  // line in the same block; the last event has no closing blank line.
  const std::string body =
      "data: {\"choices\":[{\"delta\":\ndata: {\"content\":\"<<REDACTED_PII_1>>\"}}]}\n"
      "data: [DONE]\n"
      "data: " +
      deep +
      "\n\n"
      "data: {\"x\":1}";
  // The split data lines are joined into one event, [DONE] keeps its place as its own event, the
  // deep data passes unchanged, and the unterminated last event gets its closing blank line.
  EXPECT_EQ(engine_.RebuildSSE(body, state_),
            "data: {\"choices\":[{\"delta\":{\"content\":\"Bob\"}}]}\n\n"
            "data: [DONE]\n\n"
            "data: " +
                deep +
                "\n\n"
                "data: {\"x\":1}\n\n");
}

}  // namespace
}  // namespace Corvane
