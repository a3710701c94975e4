// The request walk end to end: user text is examined wherever the protocol
// puts it, and opaque protocol values arrive byte for byte.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/integration/request_coverage_fixture.h"

namespace Corvane {
namespace {

using nlohmann::json;
using Testing::Contains;
using Testing::kApiKey;
using Testing::kEmail;
using Testing::kProject;
using Testing::ParseResponse;
using Testing::Request;
using Testing::RequestCoverageEndToEnd;

// Tool inputs, tool results, metadata, member names, tool definitions, stop
// strings and textual data URLs are all examined; protocol values are not.
TEST_F(RequestCoverageEndToEnd, UserTextIsExaminedWhereverTheProtocolPutsIt) {
  const std::string longDataText =
      std::string("data:text/plain,Notes on ") + kProject + " " + std::string(400, '.');
  const std::string percentDataText =
      "data:text/plain,Owner%3A%20jane.doe%40example.com%20" + std::string(300, 'x');
  const std::string base64DataText =
      "data:text/plain;base64," +
      std::string("Q2FsbCBqYW5lLmRvZUBleGFtcGxlLmNvbQ==");  // "Call jane.doe@example.com"
  const json toolInput = {
      {"id", kEmail}, {"type", kProject}, {kEmail, {{"role", "owner"}, {"note", kApiKey}}}};
  const json body = {
      {"model", "claude-test"},
      {"max_tokens", 64},
      {"stop_sequences", {kProject}},
      {"metadata", {{"user_id", kEmail}}},
      {"system", {{{"type", "text"}, {"text", "You help " + std::string(kEmail)}}}},
      {"tools",
       {{{"name", "lookup_owner"},
         {"description", "Finds the owner of Project Nightingale"},
         {"input_schema",
          {{"type", "object"},
           {"properties", {{kEmail, {{"type", "string"}, {"description", kApiKey}}}}}}}}}},
      {"tool_choice", {{"type", "tool"}, {"name", "lookup_owner"}}},
      {"messages",
       {{{"role", "user"},
         {"content",
          {{{"type", "text"}, {"text", "Who owns it?"}},
           {{"type", "text"}, {"text", longDataText}},
           {{"type", "text"}, {"text", percentDataText}},
           {{"type", "text"}, {"text", base64DataText}}}}},
        {{"role", "assistant"},
         {"content",
          {{{"type", "tool_use"},
            {"id", "toolu_01"},
            {"name", "lookup_owner"},
            {"input", toolInput}}}}},
        {{"role", "user"},
         {"content",
          {{{"type", "tool_result"},
            {"tool_use_id", "toolu_01"},
            {"content", {{{"type", "text"}, {"text", json({{"id", kEmail}}).dump()}}}}}}}}}}};

  // The model calls the tool again with the input it was shown: the answer
  // must give the client back the original names and values.
  upstream.SetScript([](const Testing::RecordedRequest& request) {
    json in = json::parse(request.body);
    json answer = {{"type", "message"},
                   {"role", "assistant"},
                   {"content",
                    {{{"type", "tool_use"},
                      {"id", "toolu_02"},
                      {"name", "lookup_owner"},
                      {"input", in["messages"][1]["content"][0]["input"]}}}}};
    return Testing::JsonAnswer(answer.dump());
  });
  auto r = Send(Request("/v1/messages", body.dump()));
  ASSERT_EQ(r.status, 200) << r.raw;

  const std::string seenText = SeenBody();
  ExpectNothingSensitive(seenText);
  EXPECT_FALSE(Contains(seenText, "amFuZS5kb2VAZXhhbXBsZS5jb2")) << "base64 of the address";
  EXPECT_FALSE(Contains(seenText, "jane.doe%40example.com"));
  const json seen = json::parse(seenText);
  // Protocol values pass unchanged.
  EXPECT_EQ(seen["model"], "claude-test");
  EXPECT_EQ(seen["tools"][0]["name"], "lookup_owner");
  EXPECT_EQ(seen["tool_choice"]["name"], "lookup_owner");
  EXPECT_EQ(seen["tools"][0]["input_schema"]["type"], "object");
  const json& toolUse = seen["messages"][1]["content"][0];
  EXPECT_EQ(toolUse["id"], "toolu_01");
  EXPECT_EQ(toolUse["name"], "lookup_owner");
  EXPECT_EQ(seen["messages"][2]["content"][0]["tool_use_id"], "toolu_01");
  // Inside the tool input even "id" and "type" are the user's data, and the
  // member name holding an address became a label.
  EXPECT_TRUE(Contains(toolUse["input"]["id"].get<std::string>(), "<<REDACTED_"));
  EXPECT_TRUE(Contains(toolUse["input"]["type"].get<std::string>(), "<<REDACTED_"));
  ASSERT_EQ(toolUse["input"].size(), 3u);
  EXPECT_FALSE(toolUse["input"].contains(kEmail));
  // The stop string still works as a stop string: it is the label the model writes.
  EXPECT_TRUE(Contains(seen["stop_sequences"][0].get<std::string>(), "<<REDACTED_KEYWORD_"));
  // Textual data URLs keep their form with the payload redacted.
  const json& blocks = seen["messages"][0]["content"];
  EXPECT_EQ(blocks[1]["text"].get<std::string>().rfind("data:text/plain,Notes on ", 0), 0u);
  EXPECT_EQ(blocks[2]["text"].get<std::string>().rfind("data:text/plain,Owner%3A%20", 0), 0u);
  EXPECT_EQ(blocks[3]["text"].get<std::string>().rfind("data:text/plain;base64,", 0), 0u);

  // The answer restores names and values: the client sees its own input again.
  json answer = json::parse(r.body);
  EXPECT_EQ(answer["content"][0]["input"], toolInput) << r.body;
}

// Values the APIs need back unchanged, and that carry no readable text,
// arrive byte for byte although the profile's rules match them as text.
TEST_F(RequestCoverageEndToEnd, OpaqueProtocolValuesArriveByteForByte) {
  // Valid base64 of binary media (a PNG and a PDF header) whose characters
  // spell the keyword; the other values are opaque tokens holding it.
  const std::string signature = "EqQBCkYIBxgCIkBNightingaleZXJ2ZWQ=";
  const std::string redactedData = "EmwKAhgBEgy3Nightingale+sk-live-abcdef123456";
  const std::string pngData = "iVBORw0KGgoNightingaleAA";
  const std::string pdfData = "JVBERi0xLjQKNightingaleA";
  const std::string encrypted = "gAAAAABoNightingale_sk-live-abcdef123456==";
  const std::string audioData = "UklGRiQAAABXQVZFNightingale=";
  const std::string pngDataUrl = "data:image/png;base64," + pngData;

  const json messages = {
      {"model", "claude-test"},
      {"messages",
       {{{"role", "user"},
         {"content",
          {{{"type", "image"},
            {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", pngData}}}},
           {{"type", "document"},
            {"source", {{"type", "base64"}, {"media_type", "application/pdf"}, {"data", pdfData}}}},
           {{"type", "text"}, {"text", "About Nightingale"}}}}},
        {{"role", "assistant"},
         {"content",
          {{{"type", "thinking"}, {"thinking", "Nightingale again"}, {"signature", signature}},
           {{"type", "redacted_thinking"}, {"data", redactedData}},
           {{"type", "text"}, {"text", "Noted."}}}}}}}};
  auto r = Send(Request("/v1/messages", messages.dump()));
  ASSERT_EQ(r.status, 200) << r.raw;
  std::string seenText = SeenBody();
  json seen = json::parse(seenText);
  const json& userBlocks = seen["messages"][0]["content"];
  const json& assistantBlocks = seen["messages"][1]["content"];
  EXPECT_EQ(userBlocks[0]["source"]["data"], pngData);
  EXPECT_EQ(userBlocks[1]["source"]["data"], pdfData);
  EXPECT_EQ(assistantBlocks[0]["signature"], signature);
  EXPECT_EQ(assistantBlocks[1]["data"], redactedData);
  EXPECT_TRUE(Contains(seenText, "\"" + signature + "\""));
  // The readable text next to them is still withheld.
  EXPECT_FALSE(Contains(userBlocks[2]["text"].get<std::string>(), "Nightingale"));
  EXPECT_FALSE(Contains(assistantBlocks[0]["thinking"].get<std::string>(), "Nightingale"));

  const json responses = {
      {"model", "gpt-test"},
      {"store", false},
      {"include", {"reasoning.encrypted_content"}},
      {"input",
       {{{"type", "reasoning"},
         {"id", "rs_01"},
         {"summary", {{{"type", "summary_text"}, {"text", "Thinking about Nightingale"}}}},
         {"encrypted_content", encrypted}},
        {{"type", "message"},
         {"role", "user"},
         {"content",
          {{{"type", "input_text"}, {"text", "Nightingale status?"}},
           {{"type", "input_image"}, {"image_url", pngDataUrl}}}}}}}};
  r = Send(Request("/v1/responses", responses.dump()));
  ASSERT_EQ(r.status, 200) << r.raw;
  seenText = SeenBody();
  seen = json::parse(seenText);
  EXPECT_EQ(seen["input"][0]["encrypted_content"], encrypted);
  EXPECT_EQ(seen["input"][1]["content"][1]["image_url"], pngDataUrl);
  EXPECT_EQ(seen["include"][0], "reasoning.encrypted_content");
  EXPECT_FALSE(Contains(seen["input"][0]["summary"][0]["text"].get<std::string>(), "Nightingale"));
  EXPECT_FALSE(Contains(seen["input"][1]["content"][0]["text"].get<std::string>(), "Nightingale"));

  const json chat = {
      {"model", "gpt-test"},
      {"messages",
       {{{"role", "user"},
         {"content",
          {{{"type", "input_audio"}, {"input_audio", {{"data", audioData}, {"format", "wav"}}}},
           {{"type", "image_url"}, {"image_url", {{"url", pngDataUrl}, {"detail", "high"}}}},
           {{"type", "text"}, {"text", "Transcribe for Nightingale"}}}}}}},
      {"stop", {kProject}}};
  r = Send(Request("/v1/chat/completions", chat.dump()));
  ASSERT_EQ(r.status, 200) << r.raw;
  seen = json::parse(SeenBody());
  const json& parts = seen["messages"][0]["content"];
  EXPECT_EQ(parts[0]["input_audio"]["data"], audioData);
  EXPECT_EQ(parts[1]["image_url"]["url"], pngDataUrl);
  EXPECT_FALSE(Contains(parts[2]["text"].get<std::string>(), "Nightingale"));
  EXPECT_FALSE(Contains(seen["stop"][0].get<std::string>(), "Nightingale"));
}

}  // namespace
}  // namespace Corvane
