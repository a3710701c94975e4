/*
 * Tests the streaming SSE unredactor by feeding raw upstream bytes to OnChunk and recording every
 * string it hands to the emit callback. Flush then releases whatever is still held. The fixture
 * gives the request one label, "<<REDACTED_KEYWORD_0>>", restored as "Acme". The tests check three
 * things: how many emissions happen before Flush (the hold-back rule), that no label text reaches
 * the client, and that event lines, line ends and untouched data go out as the upstream wrote
 * them. Chat builds Chat Completions events, and Resp and RespDelta build Responses events.
 */
#include "proxy/streaming_unredactor.h"

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "proxy/proxy_engine.h"

namespace Corvane {
namespace {

using nlohmann::json;

// Builds one Chat Completions streaming event: a single "data:" line carrying
// choices[0].delta.content, closed by the blank line that ends an SSE event.
std::string Chat(const std::string& content) {
  return "data: " +
         json({{"choices", {{{"index", 0}, {"delta", {{"content", content}}}}}}}).dump() + "\n\n";
}

// One Responses event, with its "event:" line as the API writes it.
std::string Resp(const std::string& type, json data) {
  // The type is written into the JSON as well, so the "event:" line and the data agree.
  data["type"] = type;
  return "event: " + type + "\ndata: " + data.dump() + "\n\n";
}

// Every Responses delta in these tests has this one shape; only the event type, the item id and
// the delta text vary.
std::string RespDelta(const std::string& type, const std::string& item, const std::string& delta) {
  return Resp(type, {{"item_id", item}, {"output_index", 0}, {"content_index", 0}, {"delta", delta}});
}

class StreamingUnredactorTest : public ::testing::Test {
 protected:
  // The single mapping every test built on state_ relies on; "Acme" in the output is the sign of a
  // restored label.
  StreamingUnredactorTest() { state_.keywordMappings[L"<<REDACTED_KEYWORD_0>>"] = L"Acme"; }
  // The state is taken by value, so each call yields an unredactor with its own copy. The callback
  // records each emitted string and returns true, so emission never fails here.
  std::unique_ptr<StreamingSSEUnredactor> Make(RedactionState state) {
    return std::make_unique<StreamingSSEUnredactor>(engine_, std::move(state),
                                                    [this](const std::string& text) {
                                                      emitted_.push_back(text);
                                                      return true;
                                                    });
  }
  ProxyEngine engine_{nullptr, nullptr, [] {}};
  RedactionState state_;
  std::vector<std::string> emitted_;
};

// Each case counts the emissions after all its chunks but before Flush. Zero means everything was
// held, and one means the held events went out in a single call. The two-chunk label case expects
// 1, so the held first event and its completing successor go out together. The substr(0, 10) case
// cuts an event before its blank line. The "other text" case expects 2: once the stem can no
// longer become a label, the held event and each later one are released.
TEST_F(StreamingUnredactorTest, HoldBackRule) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    size_t emitsBeforeFlush;
  };
  const Case cases[] = {
      {"plain text is released at once", {Chat("hello")}, 1},
      {"a trailing '<' holds", {Chat("hello <")}, 0},
      {"an open label holds", {Chat("a <<REDACTED_KEY")}, 0},
      {"open label then its end releases together",
       {Chat("a <<REDACTED_KEY"), Chat("WORD_0>> b")},
       1},
      {"'>>' at the very end releases despite an earlier '<'", {Chat("x < y >>")}, 1},
      {"an event split across chunks waits for its end", {Chat("hi").substr(0, 10)}, 0},
      {"non-JSON data is examined as text", {"data: <<REDACTED_\n\n"}, 0},
      {"a whole label at the end is released", {Chat("a <<REDACTED_KEYWORD_0>>")}, 1},
      // Text that can no longer become one of this request's labels must not
      // hold every later event until the stream ends.
      {"an unclosed stem followed by other text releases every event",
       {Chat("a <<REDACTED_"), Chat(" and more"), Chat(" text")},
       2},
      {"the stem of a label this request did not issue releases", {Chat("<<REDACTED_PII_9")}, 1},
      // Responses streams: every kind of delta is examined.
      {"a Responses text delta ending in a label's start holds",
       {RespDelta("response.output_text.delta", "m", "a <<REDACTED_KEY")},
       0},
      {"a Responses function-call arguments delta holds",
       {RespDelta("response.function_call_arguments.delta", "f", "{\"p\": \"<<REDACTED")},
       0},
      {"a reasoning summary delta releases once its label is complete",
       {RespDelta("response.reasoning_summary_text.delta", "r", "<<REDACTED_KEYWORD"),
        RespDelta("response.reasoning_summary_text.delta", "r", "_0>> done")},
       1},
      {"a delta of any other kind holds as well",
       {RespDelta("response.custom_tool_call_input.delta", "c", "patch <<")},
       0},
      {"a Responses event without text is released at once",
       {Resp("response.created", {{"response", {{"id", "resp_1"}}}})},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    emitted_.clear();
    // A fresh unredactor per case, so no held bytes carry over from the previous case.
    auto unredactor = Make(state_);
    for (const auto& chunk : c.chunks) ASSERT_TRUE(unredactor->OnChunk(chunk.data(), chunk.size()));
    EXPECT_EQ(emitted_.size(), c.emitsBeforeFlush);
    ASSERT_TRUE(unredactor->Flush());
    std::string all;
    for (const auto& e : emitted_) all += e;
    // Looking for the label's tail rather than its whole text also catches a label whose "<<" went
    // out in an earlier emission.
    EXPECT_EQ(all.find("REDACTED_KEYWORD_0>>"), std::string::npos) << all;
  }
}

// Lines may end in "\r\n": such events are cut at their blank line as well,
// released live and restored one by one, not merged into one at the end,
// and go out with the line ends they came with.
TEST_F(StreamingUnredactorTest, EventsWithCrLfLineEndsAreCutLive) {
  // Turns every "\n" into "\r\n", so the "\n\n" event terminator becomes "\r\n\r\n".
  auto crlf = [](std::string event) {
    std::string out;
    for (char c : event) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  auto unredactor = Make(state_);
  const std::string first = crlf(Chat("hello "));
  ASSERT_TRUE(unredactor->OnChunk(first.data(), first.size()));
  // An event with no '<' goes out at once and byte for byte.
  ASSERT_EQ(emitted_.size(), 1u);
  EXPECT_EQ(emitted_[0], first);
  const std::string rest = crlf(Chat("<<REDACTED_KEY")) + crlf(Chat("WORD_0>>!"));
  ASSERT_TRUE(unredactor->OnChunk(rest.data(), rest.size()));
  // The label's two halves arrive in one chunk and make the second emission: held, then released
  // together when the label closes.
  EXPECT_EQ(emitted_.size(), 2u);
  ASSERT_TRUE(unredactor->Flush());
  std::string all;
  for (const auto& e : emitted_) all += e;
  std::string text;
  size_t events = 0;
  // Walks the output event by event. Each event here is exactly "data: " plus JSON, so start + 6
  // skips the prefix and end - start - 6 is the JSON length.
  for (size_t start = 0, end; (end = all.find("\r\n\r\n", start)) != std::string::npos;
       start = end + 4) {
    ++events;
    json data = json::parse(all.substr(start + 6, end - start - 6));
    text += data["choices"][0]["delta"]["content"].get<std::string>();
  }
  // Three events, not two, so the restored halves were not merged into one event.
  EXPECT_EQ(events, 3u);
  EXPECT_EQ(text, "hello Acme!");
  // No bare "\n\n" anywhere, so no line end was converted back to "\n".
  EXPECT_EQ(all.find("\n\n"), std::string::npos) << all;
}

// Every line the upstream sent reaches the client: event names, ids, retry
// fields and comments stay, an event whose data holds no label goes out byte
// for byte, and a restored event has its data in place of its "data:" lines.
TEST_F(StreamingUnredactorTest, EveryLineTheUpstreamSentIsKept) {
  const json restoredData = {{"choices", {{{"delta", {{"content", "Acme"}}}}}}};
  const json labelData = {{"choices", {{{"delta", {{"content", "<<REDACTED_KEYWORD_0>>"}}}}}}};
  const std::string labelText = labelData.dump();
  // The stream holds a comment-only event, an event with retry/id/event lines and oddly spaced
  // JSON, a label event whose JSON is split over two "data:" lines and followed by a comment, and
  // the [DONE] marker.
  const std::string upstream =
      ": keep-alive comment\n\n"
      "retry: 3000\nid: 1\nevent: note\ndata: {\"b\" :  1, \"a\":2}\n\n"
      "event: chunk\nid: 2\ndata: " +
      labelText.substr(0, 20) + "\ndata: " + labelText.substr(20) + "\n: trailing comment\n\n" +
      "data: [DONE]\n\n";
  auto unredactor = Make(state_);
  ASSERT_TRUE(unredactor->OnChunk(upstream.data(), upstream.size()));
  ASSERT_TRUE(unredactor->Flush());
  std::string all;
  for (const auto& e : emitted_) all += e;
  // The label-free event keeps its spacing and key order exactly. In the label event, the two data
  // lines become one "data:" line holding re-serialised restored JSON, between its id line and its
  // trailing comment.
  EXPECT_EQ(all,
            ": keep-alive comment\n\n"
            "retry: 3000\nid: 1\nevent: note\ndata: {\"b\" :  1, \"a\":2}\n\n"
            "event: chunk\nid: 2\ndata: " +
                restoredData.dump() + "\n: trailing comment\n\n" + "data: [DONE]\n\n");
}

// A Responses stream is relayed event by event: an event goes out as soon
// as no label can be open, a label split across deltas of any kind comes
// back whole in those deltas, and the events that repeat whole texts (the
// ".done" events and the completed response) carry them restored.
TEST_F(StreamingUnredactorTest, ResponsesStreamIsRestoredLive) {
  const std::string label = "<<REDACTED_KEYWORD_0>>";
  struct Stream {
    const char* type;
    const char* item;
    std::string before;
    std::string after;
  };
  const Stream streams[] = {
      {"response.output_text.delta", "msg_1", "Ask ", " today."},
      {"response.function_call_arguments.delta", "fc_1", "{\"to\": \"", "\"}"},
      {"response.reasoning_summary_text.delta", "rs_1", "Thinking of ", "."},
      {"response.reasoning_text.delta", "rs_1", "Plan for ", "."},
      {"response.custom_tool_call_input.delta", "ct_1", "*** ", " ***"},
      {"response.refusal.delta", "msg_2", "No, ", "."},
  };
  std::vector<std::string> upstream = {
      Resp("response.created", {{"response", {{"id", "resp_1"}, {"status", "in_progress"}}}})};
  for (const Stream& stream : streams) {
    // The label is cut into three deltas, at a different place per stream.
    const std::string text = stream.before + label + stream.after;
    // The cut moves with the number of events built so far. For the first stream, upstream.size()
    // is 1, so cut = 4 + 3 + 1 = 8: the deltas are "Ask <<RE", "DACTED_KE" and "YWORD_0>> today.".
    const size_t cut = stream.before.size() + 3 + upstream.size() % 7;
    upstream.push_back(RespDelta(stream.type, stream.item, text.substr(0, cut)));
    upstream.push_back(RespDelta(stream.type, stream.item, text.substr(cut, 9)));
    upstream.push_back(RespDelta(stream.type, stream.item, text.substr(cut + 9)));
  }
  // The ".done" events and output_item.done repeat the full texts, label included, in fields that
  // are not deltas.
  upstream.push_back(Resp("response.output_text.done",
                          {{"item_id", "msg_1"}, {"text", "Ask " + label + " today."}}));
  upstream.push_back(Resp("response.function_call_arguments.done",
                          {{"item_id", "fc_1"}, {"arguments", "{\"to\": \"" + label + "\"}"}}));
  upstream.push_back(Resp(
      "response.output_item.done",
      {{"item", {{"type", "custom_tool_call"}, {"id", "ct_1"}, {"input", "*** " + label + " ***"}}}}));
  // The completed response nests the label in a reasoning summary, a message's output text and
  // refusal, and function-call arguments.
  upstream.push_back(Resp(
      "response.completed",
      {{"response",
        {{"id", "resp_1"},
         {"output",
          {{{"type", "reasoning"}, {"summary", {{{"type", "summary_text"}, {"text", label}}}}},
           {{"type", "message"},
            {"content",
             {{{"type", "output_text"}, {"text", "Ask " + label}},
              {{"type", "refusal"}, {"refusal", "No, " + label}}}}},
           {{"type", "function_call"}, {"arguments", "{\"to\": \"" + label + "\"}"}}}}}}}));

  auto unredactor = Make(state_);
  ASSERT_TRUE(unredactor->OnChunk(upstream[0].data(), upstream[0].size()));
  // response.created carries no text, so it goes out unchanged before any later chunk arrives.
  ASSERT_EQ(emitted_.size(), 1u) << "the first event waits for nothing";
  EXPECT_EQ(emitted_[0], upstream[0]);
  for (size_t i = 1; i < upstream.size(); ++i) {
    ASSERT_TRUE(unredactor->OnChunk(upstream[i].data(), upstream[i].size()));
  }
  ASSERT_TRUE(unredactor->Flush());
  // The test expects the final emission, the one from Flush, to be empty, meaning nothing was
  // still held when the stream ended.
  EXPECT_EQ(emitted_.back(), "") << "everything went out before the stream ended";

  std::string all;
  for (const auto& e : emitted_) all += e;
  EXPECT_EQ(all.find("REDACTED"), std::string::npos) << all;
  std::map<std::string, std::string> deltas;
  std::vector<json> events;
  size_t eventLines = 0;
  // Splits on "\n\n" and parses each event's data through EventData, so the "event:" lines are
  // counted but not parsed.
  for (size_t start = 0, end; (end = all.find("\n\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string event = all.substr(start, end - start);
    if (event.rfind("event: ", 0) == 0) ++eventLines;
    json data = json::parse(StreamingSSEUnredactor::EventData(event));
    // Each stream uses its own event type, so concatenating deltas per type rebuilds each stream's
    // restored text.
    if (data.contains("delta")) deltas[data["type"]] += data["delta"].get<std::string>();
    events.push_back(data);
  }
  // The same number of events and "event:" lines as sent: nothing is merged or dropped.
  ASSERT_EQ(events.size(), upstream.size());
  EXPECT_EQ(eventLines, upstream.size());
  for (const Stream& stream : streams) {
    EXPECT_EQ(deltas[stream.type], stream.before + "Acme" + stream.after) << stream.type;
  }
  // The first ".done" event comes after response.created and the 3 × 6 = 18 deltas, at index 19.
  const size_t done = 1 + 3 * std::size(streams);
  EXPECT_EQ(events[done]["text"], "Ask Acme today.");
  EXPECT_EQ(events[done + 1]["arguments"], "{\"to\": \"Acme\"}");
  EXPECT_EQ(events[done + 2]["item"]["input"], "*** Acme ***");
  const json& output = events[done + 3]["response"]["output"];
  EXPECT_EQ(output[0]["summary"][0]["text"], "Acme");
  EXPECT_EQ(output[1]["content"][0]["text"], "Ask Acme");
  EXPECT_EQ(output[1]["content"][1]["refusal"], "No, Acme");
  EXPECT_EQ(output[2]["arguments"], "{\"to\": \"Acme\"}");
}

// With no labels, MaxLabelLen is 0 and the test expects nothing released before Flush, which then
// emits both events in one string.
TEST_F(StreamingUnredactorTest, WithoutLabelsEverythingWaitsForTheFlush) {
  auto unredactor = Make(RedactionState());
  EXPECT_EQ(unredactor->MaxLabelLen(), 0u);
  std::string chunk = Chat("one") + Chat("two");
  ASSERT_TRUE(unredactor->OnChunk(chunk.data(), chunk.size()));
  EXPECT_TRUE(emitted_.empty());
  ASSERT_TRUE(unredactor->Flush());
  ASSERT_EQ(emitted_.size(), 1u);
  EXPECT_NE(emitted_[0].find("two"), std::string::npos);
}

// Per the expected value, the two data values are joined directly: neither the "\r" nor the blanks
// after "data:" remain. The comment line ": c" sets no field.
TEST_F(StreamingUnredactorTest, EventParsingAndFlushOfAnUnterminatedTail) {
  StreamingSSEUnredactor::Fields fields =
      StreamingSSEUnredactor::ParseFields("event: x\ndata: {\"a\":\r\ndata:  1}\nid: 3\n: c");
  EXPECT_EQ(fields.data, "{\"a\":1}");
  EXPECT_EQ(fields.event, "x");
  EXPECT_EQ(fields.id, "3");
  // "datum" is not the data field, so no data is recorded.
  EXPECT_FALSE(StreamingSSEUnredactor::ParseFields("event: x\ndatum: 1").hasData);
  auto unredactor = Make(state_);
  std::string chunk =
      "data: " + json({{"choices", {{{"delta", {{"content", "<<REDACTED_KEYWORD_0>>"}}}}}}}).dump();
  // No blank line ends this event, so it stays held until Flush restores it.
  ASSERT_TRUE(unredactor->OnChunk(chunk.data(), chunk.size()));  // no closing blank line
  EXPECT_TRUE(emitted_.empty());
  ASSERT_TRUE(unredactor->Flush());
  ASSERT_EQ(emitted_.size(), 1u);
  EXPECT_NE(emitted_[0].find("Acme"), std::string::npos);
  // The tail is given its blank line, so the client dispatches it.
  EXPECT_EQ(emitted_[0].substr(emitted_[0].size() - 3), "}\n\n");
}

}  // namespace
}  // namespace Corvane
