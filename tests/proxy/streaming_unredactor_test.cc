#include "proxy/streaming_unredactor.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "proxy/proxy_engine.h"

namespace Corvane {
namespace {

using nlohmann::json;

std::string Chat(const std::string& content) {
  return "data: " +
         json({{"choices", {{{"index", 0}, {"delta", {{"content", content}}}}}}}).dump() + "\n\n";
}

class StreamingUnredactorTest : public ::testing::Test {
 protected:
  StreamingUnredactorTest() { state_.keywordMappings[L"<<REDACTED_KEYWORD_0>>"] = L"Acme"; }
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    emitted_.clear();
    auto unredactor = Make(state_);
    for (const auto& chunk : c.chunks) ASSERT_TRUE(unredactor->OnChunk(chunk.data(), chunk.size()));
    EXPECT_EQ(emitted_.size(), c.emitsBeforeFlush);
    ASSERT_TRUE(unredactor->Flush());
    std::string all;
    for (const auto& e : emitted_) all += e;
    EXPECT_EQ(all.find("REDACTED_KEYWORD_0>>"), std::string::npos) << all;
  }
}

// Lines may end in "\r\n": such events are cut at their blank line as well,
// released live and restored one by one, not merged into one at the end.
TEST_F(StreamingUnredactorTest, EventsWithCrLfLineEndsAreCutLive) {
  auto crlf = [](std::string event) {
    std::string out;
    for (char c : event) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  auto unredactor = Make(state_);
  const std::string first = crlf(Chat("hello "));
  ASSERT_TRUE(unredactor->OnChunk(first.data(), first.size()));
  EXPECT_EQ(emitted_.size(), 1u);
  const std::string rest = crlf(Chat("<<REDACTED_KEY")) + crlf(Chat("WORD_0>>!"));
  ASSERT_TRUE(unredactor->OnChunk(rest.data(), rest.size()));
  EXPECT_EQ(emitted_.size(), 2u);
  ASSERT_TRUE(unredactor->Flush());
  std::string all;
  for (const auto& e : emitted_) all += e;
  std::string text;
  size_t events = 0;
  for (size_t start = 0, end; (end = all.find("\n\n", start)) != std::string::npos;
       start = end + 2) {
    ++events;
    json data = json::parse(all.substr(start + 6, end - start - 6));
    text += data["choices"][0]["delta"]["content"].get<std::string>();
  }
  EXPECT_EQ(events, 3u);
  EXPECT_EQ(text, "hello Acme!");
}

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

TEST_F(StreamingUnredactorTest, EventParsingAndFlushOfAnUnterminatedTail) {
  EXPECT_EQ(StreamingSSEUnredactor::EventData("event: x\ndata: {\"a\":\r\ndata:  1}\nid: 3"),
            "{\"a\":1}");
  auto unredactor = Make(state_);
  std::string chunk =
      "data: " + json({{"choices", {{{"delta", {{"content", "<<REDACTED_KEYWORD_0>>"}}}}}}}).dump();
  ASSERT_TRUE(unredactor->OnChunk(chunk.data(), chunk.size()));  // no closing blank line
  EXPECT_TRUE(emitted_.empty());
  ASSERT_TRUE(unredactor->Flush());
  ASSERT_EQ(emitted_.size(), 1u);
  EXPECT_NE(emitted_[0].find("Acme"), std::string::npos);
  EXPECT_EQ(StreamingSSEUnredactor::SerializeEventsVec({"[DONE]", " \r\n", "{}"}),
            "data: [DONE]\n\ndata: {}\n\n");
}

}  // namespace
}  // namespace Corvane
