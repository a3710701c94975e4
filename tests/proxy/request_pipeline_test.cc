/*
 * Tests the request side of ProxyEngine. It checks which strings of chat, tool and responses-style
 * bodies are replaced by labels, and how labels are numbered and reused across requests and
 * profiles through the session's fragment cache. It also checks how a configuration change resets
 * that memory without reusing numbers, and that each failure (regex, encode, JSON depth, JSON
 * parse, a body that is not UTF-8) returns an empty body instead of one to forward. Most tests go
 * through the fixture's engine_, state_ and log_; rows that need numbering from 0 build their own
 * ProxyEngine. The last tests check the event-log entry, the diagnostic log text, and that
 * concurrent requests of one profile never share or repeat a label.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "tests/proxy/proxy_fixture.h"

namespace Corvane {
namespace {

using nlohmann::json;
using Testing::MakeProfile;

// Adds no members: the tests below use the fixture's engine_, state_, log_ and helpers unchanged.
class RequestPipelineTest : public Testing::ProxyEngineTest {};

// Counts hits of needle, overlapping ones included, because each search resumes one character past
// the last hit: Count("aaa", "aa") is 2.
size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
    ++n;
  }
  return n;
}

// The expected bodies write the first keyword label as "@K@".
std::string WithLabel(const std::string& expected) {
  std::string out = expected;
  // The search resumes at the start of the inserted label, and it cannot loop there because the
  // label holds no "@K@". Every placeholder is replaced in one left-to-right pass.
  for (size_t pos = out.find("@K@"); pos != std::string::npos; pos = out.find("@K@", pos)) {
    out.replace(pos, 3, "<<REDACTED_KEYWORD_0>>");
  }
  return out;
}

// Which strings of the three request dialects are redacted. Every eligible
// "secret" becomes the first keyword label; everything else must arrive as sent.
TEST_F(RequestPipelineTest, SkipSetAndToolCallRules) {
  // The prefix "data:image/png;base64,secret" is 28 characters, so padding with 200 - 28 and 300 -
  // 28 'A's gives URLs of exactly 200 and 300 characters, on either side of any length cut-off the
  // engine might use.
  const std::string dataUrl200 = "data:image/png;base64,secret" + std::string(200 - 28, 'A');
  const std::string dataUrl300 = "data:image/png;base64,secret" + std::string(300 - 28, 'A');
  // Pasted text that merely starts with "data:" (an event stream, a log) is
  // no inline data URL, however long.
  const std::string pasted = "data: {'note': 'secret'}" + std::string(300, '.');
  // One row: the trace name, the body as sent and the expected forwarded body with "@K@"
  // placeholders.
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  };
  // Expected bodies are compact and their keys are sorted, as the engine re-serialises JSON it
  // reads, so each expectation lists keys alphabetically rather than in the order sent. The first
  // row shows that the root "model" stays while root "id" and "type" are redacted.
  const Case cases[] = {
      {"chat messages, stop sequences; only protocol positions are skipped",
       R"({"model":"secret","messages":[{"role":"user","content":"my secret","name":"secret"}],
           "stop":["secret"],"stop_sequences":["secret"],"id":"secret","type":"secret"})",
       R"({"id":"@K@","messages":[{"content":"my @K@","name":"@K@","role":"user"}],"model":"secret","stop":["@K@"],"stop_sequences":["@K@"],"type":"@K@"})"},
      {"tool definitions: names and types stay, descriptions and schemas are examined",
       R"({"tools":[{"type":"function","function":{"name":"secret","description":"secret",
           "parameters":{"type":"object","properties":{"secret":{"description":"secret"}}}}}],
           "functions":[{"name":"secret","description":"secret"}]})",
       R"({"functions":[{"description":"@K@","name":"secret"}],"tools":[{"function":{"description":"@K@","name":"secret","parameters":{"properties":{"@K@":{"description":"@K@"}},"type":"object"}},"type":"function"}]})"},
      {"user objects: every name and value, protocol-looking ones too",
       R"({"metadata":{"id":"secret","type":"secret","secret":1},"messages":[{"role":"user",
           "content":[{"type":"tool_result","tool_use_id":"t","content":[{"type":"text",
           "text":"x","id":"secret"}]}]}],"x":{"role":"secret","model":"secret"}})",
       R"({"messages":[{"content":[{"content":[{"id":"secret","text":"x","type":"text"}],"tool_use_id":"t","type":"tool_result"}],"role":"user"}],"metadata":{"@K@":1,"id":"@K@","type":"@K@"},"x":{"model":"@K@","role":"@K@"}})"},
      {"member names at protocol positions that are no field names",
       R"({"my secret":"a","messages":[{"role":"user","content":"c","secret x":"b"}]})",
       R"({"messages":[{"@K@ x":"b","content":"c","role":"user"}],"my @K@":"a"})"},
      {"opaque protocol values stay",
       R"({"messages":[{"role":"assistant","content":[{"type":"thinking","thinking":"secret",
           "signature":"secret"},{"type":"redacted_thinking","data":"secret"},
           {"type":"text","text":"x","signature":"secret"}]},
           {"role":"user","content":[{"type":"input_audio","input_audio":{"data":"secret","format":"wav"}}]}],
           "input":[{"type":"reasoning","id":"secret","encrypted_content":"secret",
           "summary":[{"type":"summary_text","text":"secret"}]}]})",
       R"({"input":[{"encrypted_content":"secret","id":"secret","summary":[{"text":"@K@","type":"summary_text"}],"type":"reasoning"}],"messages":[{"content":[{"signature":"secret","thinking":"@K@","type":"thinking"},{"data":"secret","type":"redacted_thinking"},{"signature":"@K@","text":"x","type":"text"}],"role":"assistant"},{"content":[{"input_audio":{"data":"secret","format":"wav"},"type":"input_audio"}],"role":"user"}]})"},
      {"base64 sources: media stays, text sources and non-base64 data are examined",
       R"({"messages":[{"role":"user","content":[
           {"type":"image","source":{"type":"base64","media_type":"image/png","data":"secretAA"}},
           {"type":"document","source":{"type":"text","media_type":"text/plain","data":"secret"}},
           {"type":"document","source":{"type":"base64","media_type":"text/plain","data":"c2VjcmV0IQ=="}},
           {"type":"image","source":{"type":"base64","media_type":"image/png","data":"secret!"}}]}]})",
       R"({"messages":[{"content":[{"source":{"data":"secretAA","media_type":"image/png","type":"base64"},"type":"image"},{"source":{"data":"@K@","media_type":"text/plain","type":"text"},"type":"document"},{"source":{"data":"PDxSRURBQ1RFRF9LRVlXT1JEXzA+PiE=","media_type":"text/plain","type":"base64"},"type":"document"},{"source":{"data":"@K@!","media_type":"image/png","type":"base64"},"type":"image"}],"role":"user"}]})"},
      {"chat tool call: name stays, arguments redacted",
       R"({"messages":[{"role":"assistant","content":null,"tool_calls":[{"id":"call_secret",
           "type":"function","function":{"name":"secret","arguments":"{\"q\":\"secret\"}"}}]},
           {"role":"tool","tool_call_id":"secret","name":"secret","content":"secret result"}]})",
       R"({"messages":[{"content":null,"role":"assistant","tool_calls":[{"function":{"arguments":"{\"q\":\"@K@\"}","name":"secret"},"id":"call_secret","type":"function"}]},{"content":"@K@ result","name":"secret","role":"tool","tool_call_id":"secret"}]})"},
      {"anthropic tool_use and tool_result",
       R"({"system":"secret","messages":[{"role":"assistant","content":[{"type":"tool_use",
           "id":"secret","name":"secret","input":{"q":"secret","name":"secret"}}]},
           {"role":"user","content":[{"type":"tool_result","tool_use_id":"secret",
           "content":"secret"}]}]})",
       R"({"messages":[{"content":[{"id":"secret","input":{"name":"@K@","q":"@K@"},"name":"secret","type":"tool_use"}],"role":"assistant"},{"content":[{"content":"@K@","tool_use_id":"secret","type":"tool_result"}],"role":"user"}],"system":"@K@"})"},
      {"responses function call and output",
       R"({"instructions":"secret","previous_response_id":"secret","input":[
           {"type":"function_call","call_id":"secret","name":"secret","arguments":"secret"},
           {"type":"function_call_output","call_id":"secret","output":"secret"}]})",
       R"({"input":[{"arguments":"@K@","call_id":"secret","name":"secret","type":"function_call"},{"call_id":"secret","output":"@K@","type":"function_call_output"}],"instructions":"@K@","previous_response_id":"secret"})"},
      {"tool_choice and function_call at the root keep names",
       R"({"tool_choice":{"type":"function","function":{"name":"secret"}},
           "function_call":{"name":"secret","note":"secret"}})",
       R"({"function_call":{"name":"secret","note":"@K@"},"tool_choice":{"function":{"name":"secret"},"type":"function"}})"},
      {"JSON in a string is read as JSON, so its escapes hide nothing",
       R"({"messages":[{"role":"assistant","tool_calls":[{"id":"c","type":"function",
           "function":{"name":"f","arguments":"{\"q\": \"s\\u0065cret\"}"}}]},
           {"role":"user","content":"{\"note\": \"no escapes, a secret\"}"}]})",
       R"({"messages":[{"role":"assistant","tool_calls":[{"function":{"arguments":"{\"q\":\"@K@\"}","name":"f"},"id":"c","type":"function"}]},{"content":"{\"note\": \"no escapes, a @K@\"}","role":"user"}]})"},
      {"base64 image data URLs stay, whatever their length",
       R"({"a":")" + dataUrl200 + R"(","b":")" + dataUrl300 + R"("})",
       R"({"a":")" + dataUrl200 + R"(","b":")" + dataUrl300 + R"("})"},
      {"textual data URLs are examined in their encoding",
       R"({"a":"data:text/plain,a secret","b":"data:text/plain,a%20secret%21",
           "c":"data:;base64,YSBzZWNyZXQ=","d":"data:image/png;base64,not base64 secret"})",
       R"({"a":"data:text/plain,a @K@","b":"data:text/plain,a%20%3C%3CREDACTED_KEYWORD_0%3E%3E%21","c":"data:;base64,YSA8PFJFREFDVEVEX0tFWVdPUkRfMD4+","d":"data:image/png;base64,not base64 @K@"})"},
      {"long text starting with data: is redacted", R"({"a":")" + pasted + R"("})",
       R"({"a":"data: {'note': '@K@'})" + std::string(300, '.') + R"("})"},
      {"nothing to redact: compact, keys sorted", "{ \"b\": 1,\n \"a\": [1, 2.5, true, null] }",
       R"({"a":[1,2.5,true,null],"b":1})"},
      {"plain text body is one text", "a secret note", "a @K@ note"},
      {"empty body stays empty", "", ""},
  };
  // Each row runs in isolation, so a failure names its row through the trace and no row's labels
  // leak into another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The profile's only keyword is "secret", so every "@K@" in the expectations stands for label
    // 0.
    ApiKeyProfile profile = MakeProfile(L"p", {{L"secret", true, true}});
    // Fresh engine per row, so the label is always the first keyword label.
    ProxyEngine engine(nullptr, &log_, [] {});
    RedactionState state;
    // Sent with no headers; state receives the redacted text and mappings of this one request.
    RedactionResult result = engine.ProcessRequest(profile, "POST", L"/v1/x", {}, c.body, state);
    ASSERT_TRUE(result.ok);
    // WithLabel turns each "@K@" into the label, so a row with no placeholder expects its body to
    // arrive exactly as listed.
    EXPECT_EQ(result.body, WithLabel(c.expected));
    // redactedBody is the forwarded UTF-8 body widened, so both views of the output must agree.
    EXPECT_EQ(state.redactedBody, Utils::Utf8ToWide(result.body));
  }
  // A body that is not UTF-8 text cannot be examined: it is refused.
  RedactionResult refused = Redact(MakeProfile(L"p", {{L"secret", true, true}}), "secret \xff\xfe");
  // ok false together with unsupportedBody marks a refusal before any stage ran, and the empty
  // body leaves nothing that could be forwarded.
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.unsupportedBody);
  EXPECT_TRUE(refused.body.empty());
}

TEST_F(RequestPipelineTest, LabelsAreReusedAndHistoryComesFromTheCache) {
  // This keyword's first flag is false, and "ACME" and "acme" both match it below; the regex
  // matches lowercase mail addresses.
  ApiKeyProfile profile =
      MakeProfile(L"p", {{L"Acme", false, true}}, {{L"[a-z]+@example\\.com", true}});
  const std::string first =
      R"({"messages":[{"role":"user","content":"Mail bob@example.com about ACME"}]})";
  RedactionResult r1 = Redact(profile, first);
  ASSERT_TRUE(r1.ok);
  // Regex and keyword labels are numbered independently, each starting at 0 for the profile.
  EXPECT_EQ(json::parse(r1.body)["messages"][0]["content"],
            "Mail <<REDACTED_REGEX_0>> about <<REDACTED_KEYWORD_0>>");
  // The mapping records the configured spelling "Acme", not the "ACME" found in the text.
  EXPECT_EQ(state_.keywordMappings, (LabelMap{{L"<<REDACTED_KEYWORD_0>>", L"Acme"}}));

  // The conversation is sent again with one new turn.
  const std::string second =
      R"({"messages":[{"role":"user","content":"Mail bob@example.com about ACME"},
          {"role":"assistant","content":"Done."},
          {"role":"user","content":"Also amy@example.com and bob@example.com, acme"}]})";
  // The fixture's state_ and engine_ carry over between the two calls, so this request sees the
  // session built by the first one.
  RedactionResult r2 = Redact(profile, second);
  ASSERT_TRUE(r2.ok);
  json messages = json::parse(r2.body)["messages"];
  EXPECT_EQ(messages[0]["content"], "Mail <<REDACTED_REGEX_0>> about <<REDACTED_KEYWORD_0>>");
  // amy is new and takes REGEX_1, while bob keeps REGEX_0 and every spelling of acme keeps
  // KEYWORD_0.
  EXPECT_EQ(messages[2]["content"],
            "Also <<REDACTED_REGEX_1>> and <<REDACTED_REGEX_0>>, <<REDACTED_KEYWORD_0>>");
  // The cached turn still contributes its labels to this request.
  EXPECT_EQ(state_.regexMappings, (LabelMap{{L"<<REDACTED_REGEX_0>>", L"bob@example.com"},
                                            {L"<<REDACTED_REGEX_1>>", L"amy@example.com"}}));
  SessionState session = engine_.GetSessionState(L"p");
  // The counters count labels ever issued for the profile, 2 regex and 1 keyword, not labels in
  // this request.
  EXPECT_EQ(session.regexCounter, 2);
  EXPECT_EQ(session.keywordCounter, 1);
  // One cache entry per distinct text: the first turn, "Done." and the new turn.
  EXPECT_EQ(session.fragmentCache.size(), 3u);
  // The repeated turn was served without running the detectors.
  EXPECT_EQ(Count(DiagnosticLog(), "CACHE_HIT (skipping redaction engines)"), 1u);
  // TIMING is logged once per text, cached ones included: 1 text in the first request plus 3 in
  // the second make 4.
  EXPECT_EQ(Count(DiagnosticLog(), "[RedactionPipeline] TIMING total="), 4u);

  // Another profile numbers its own labels from 0.
  ApiKeyProfile other = MakeProfile(L"q", {{L"Acme", false, true}});
  // Profile "q" has its own session, so its first keyword label is 0 again while "p"'s session is
  // left untouched.
  ASSERT_TRUE(Redact(other, R"({"content":"acme"})").ok);
  EXPECT_EQ(state_.keywordMappings, (LabelMap{{L"<<REDACTED_KEYWORD_0>>", L"Acme"}}));
}

TEST_F(RequestPipelineTest, ConfigurationChangeResetsMemoryButNotNumbers) {
  // A named edit applied to a copy of the profile.
  struct Change {
    const char* name;
    void (*apply)(ApiKeyProfile&);
  };
  const Change changes[] = {
      {"threshold 0.9 to 0.8", [](ApiKeyProfile& p) { p.pii_confidence_threshold = 0.8f; }},
      {"one keyword disabled", [](ApiKeyProfile& p) { p.keywords[1].enabled = false; }},
      {"port and key are not part of it",
       [](ApiKeyProfile& p) {
         p.port = 9999;
         p.api_key = L"other";
       }},
  };
  // Each edit gets a fresh engine, so label numbers and the cache start empty.
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    ApiKeyProfile profile = MakeProfile(L"p", {{L"Acme", true, true}, {L"Zeta", true, true}});
    ProxyEngine engine(nullptr, &log_, [] {});
    RedactionState state;
    // First request: "Acme" takes KEYWORD_0 and fills the cache with one entry.
    ASSERT_TRUE(engine.ProcessRequest(profile, "POST", L"/", {}, "Acme", state).ok);
    EXPECT_EQ(state.redactedBody, L"<<REDACTED_KEYWORD_0>>");
    // Whether the edit resets memory is read from ComputeConfigHash on an edited copy, so each row
    // checks the behaviour the hash implies; profile itself is still unedited at this point.
    const bool resets = ProxyEngine::ComputeConfigHash(profile) != [&] {
      ApiKeyProfile changed = profile;
      change.apply(changed);
      return ProxyEngine::ComputeConfigHash(changed);
    }();
    change.apply(profile);
    // A fresh state keeps only the second request's output and mappings.
    state = RedactionState();
    ASSERT_TRUE(engine.ProcessRequest(profile, "POST", L"/", {}, "Acme", state).ok);
    SessionState session = engine.GetSessionState(L"p");
    // After a reset the text memory and cache are dropped but the counter is kept: "Acme" takes
    // KEYWORD_1, the counter reaches 2 and the text map holds only the new entry.
    if (resets) {
      // Same text, new number: the old one is never handed out again.
      EXPECT_EQ(state.redactedBody, L"<<REDACTED_KEYWORD_1>>");
      EXPECT_EQ(session.keywordCounter, 2);
      EXPECT_EQ(session.keywordTextToLabel.size(), 1u);
    } else {
      // Without a reset the cached text is reused: same label, counter still 1.
      EXPECT_EQ(state.redactedBody, L"<<REDACTED_KEYWORD_0>>");
      EXPECT_EQ(session.keywordCounter, 1);
    }
    // Either way there is one cache entry: the new one after a reset, the hit entry otherwise.
    EXPECT_EQ(session.fragmentCache.size(), 1u);
  }
}

TEST_F(RequestPipelineTest, ForwardPropagationCarriesFindingsToLaterTexts) {
  // The regex only matches the code as a separate word; once found, the code
  // is withheld wherever it occurs, in this request and later ones.
  ApiKeyProfile profile = MakeProfile(L"p", {}, {{L"\\bX\\d{3}\\b", true}});
  // In "b" the code sits inside a word, where \b does not hold, yet it is replaced because "a"
  // found it first in the same request.
  ASSERT_TRUE(Redact(profile, R"({"a":"code X123","b":"refX123ok"})").ok);
  EXPECT_EQ(state_.redactedBody,
            L"{\"a\":\"code <<REDACTED_REGEX_0>>\",\"b\":\"ref<<REDACTED_REGEX_0>>ok\"}");
  // A later request replaces the code from session memory alone; the regex does not match
  // "zX123z".
  ASSERT_TRUE(Redact(profile, R"({"c":"zX123z"})").ok);
  EXPECT_EQ(state_.redactedBody, L"{\"c\":\"z<<REDACTED_REGEX_0>>z\"}");
  // A propagated replacement still lists its label in this request's mappings.
  EXPECT_EQ(state_.regexMappings, (LabelMap{{L"<<REDACTED_REGEX_0>>", L"X123"}}));
}

// Calls ApplyForwardPropagation directly on a hand-built session, without an engine or detectors.
TEST(ForwardPropagation, LongestFirstAndNeverInsideItsOwnLabels) {
  SessionState session;
  // "Acme" is a prefix of "Acme Corp"; trying longer texts first keeps "Acme Corp" from becoming
  // "<<REDACTED_KEYWORD_0>> Corp".
  session.keywordTextToLabel = {{L"Acme", L"<<REDACTED_KEYWORD_0>>"},
                                {L"Acme Corp", L"<<REDACTED_KEYWORD_1>>"}};
  // A withheld text that occurs inside its own label must not be found again there.
  session.regexTextToLabel = {{L"REGEX", L"<<REDACTED_REGEX_0>>"}, {L"", L"<<REDACTED_REGEX_1>>"}};
  session.piiTextToLabel = {{L"Bob", L"<<REDACTED_PII_0>>"}};
  struct Case {
    std::wstring in;
    std::wstring out;
    size_t pii, regex, keyword;  // entries added to each map
  };
  const Case cases[] = {
      {L"Acme Corp and Acme", L"<<REDACTED_KEYWORD_1>> and <<REDACTED_KEYWORD_0>>", 0, 0, 2},
      {L"BobBobBob", L"<<REDACTED_PII_0>><<REDACTED_PII_0>><<REDACTED_PII_0>>", 1, 0, 0},
      {L"REGEX REGEX", L"<<REDACTED_REGEX_0>> <<REDACTED_REGEX_0>>", 0, 1, 0},
      {L"acme corp", L"acme corp", 0, 0, 0},
      {L"", L"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.in));
    // Fresh maps per row collect only the labels this text used.
    LabelMap pii, regex, keyword;
    EXPECT_EQ(ProxyEngine::ApplyForwardPropagation(c.in, session, pii, regex, keyword), c.out);
    EXPECT_EQ(pii.size(), c.pii);
    EXPECT_EQ(regex.size(), c.regex);
    EXPECT_EQ(keyword.size(), c.keyword);
  }
}

// A redaction that cannot complete must not let anything through: before,
// the body went upstream as received.
TEST_F(RequestPipelineTest, FailureFailsClosedWithoutCountingOrRecording) {
  std::string longOutput;
  // 100000 characters alternating 'a' and 'b'; the pattern (a|b)+ over this run makes the regex
  // stage fail, as failedStage shows below.
  for (int i = 0; i < 100000; ++i) longOutput.push_back(i % 2 == 0 ? 'a' : 'b');
  // Runs once with the sensitive view off and once on, to check what the diagnostic log may
  // contain in each.
  for (bool sensitive : {false, true}) {
    SCOPED_TRACE(sensitive ? "sensitive view on" : "sensitive view off");
    // A temporary directory per pass holds both the diagnostic log and the state file, so each
    // pass inspects only its own output.
    Testing::TempDir dir;
    Utils::InitializeLogging(dir.path());
    log_.SetShowSensitive(sensitive);
    log_.ClearLogs();
    ProxyEngine engine(nullptr, &log_, [] {});
    // Setting a state file path lets the test check that a failed request writes no state at all.
    engine.SetStateFilePath(dir.path() / "redaction_state.json");
    // The keyword and the regex are both enabled, so the keyword stage labels "XYZ" before the
    // regex stage fails.
    ApiKeyProfile profile = MakeProfile(L"p", {{L"XYZ", true, true}}, {{L"(a|b)+", true}});
    // "a_note" is walked first and gets its label before the tool output fails.
    const std::string body =
        R"({"a_note":"XYZ","messages":[{"role":"tool","content":")" + longOutput + R"("}]})";
    RedactionState state;
    RedactionResult result = engine.ProcessRequest(profile, "POST", L"/v1/x", {}, body, state);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failedStage, L"regex");
    EXPECT_TRUE(result.body.empty());
    EXPECT_TRUE(state.redactedBody.empty());
    // Nothing is kept from the failed request: no mappings in the state, no session matches, no
    // state file and no event-log entry.
    EXPECT_FALSE(state.HasMappings());
    EXPECT_TRUE(engine.GetSessionMatches(L"p").empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "redaction_state.json"));
    EXPECT_TRUE(log_.GetRecentLogs(10).empty());
    // The diagnostic log is read back from the file written to the temporary directory.
    const std::string diagnostic = dir.Read("corvane.log");
    EXPECT_NE(diagnostic.find("Redaction failed in stage regex; request not forwarded"),
              std::string::npos);
    // The failing pattern is always logged; the matched text appears only in the sensitive view.
    EXPECT_NE(diagnostic.find("pattern=[(a|b)+]"), std::string::npos);
    EXPECT_EQ(diagnostic.find("ababababab") != std::string::npos, sensitive);

    // The engine keeps working for the next request.
    profile.regex_patterns = {{L"[ab]{4}", true}};
    state = RedactionState();
    result = engine.ProcessRequest(profile, "POST", L"/v1/x", {}, R"({"c":"abab XYZ"})", state);
    ASSERT_TRUE(result.ok);
    // The number used by the failed request is not handed out again.
    EXPECT_EQ(result.body, R"({"c":"<<REDACTED_REGEX_0>> <<REDACTED_KEYWORD_1>>"})");
  }
  // Returns the log to its non-sensitive view.
  log_.SetShowSensitive(false);
}

// A match boundary inside a surrogate pair leaves half a character that cannot
// be written as UTF-8; the string must not silently go out emptied.
TEST_F(RequestPipelineTest, SplitSurrogatePairFailsClosed) {
  // ^\S{5} takes the first five non-space code units of the string.
  ApiKeyProfile profile = MakeProfile(L"p", {}, {{L"^\\S{5}", true}});
  // "abcd" plus é is five code units, so the whole word is replaced. With the emoji, the fifth
  // unit is the first half of a surrogate pair, and the half left behind cannot be written as
  // UTF-8.
  for (const std::string& body : {std::string(R"({"c":"abcd\u00e9 ok"})"),
                                  std::string("{\"c\":\"abcd\xF0\x9F\x98\x80 ok\"}")}) {
    SCOPED_TRACE(body);
    RedactionResult result = Redact(profile, body);
    // Only the emoji body contains the byte 0xF0, which selects the expected outcome for each row.
    const bool emoji = body.find('\xF0') != std::string::npos;
    EXPECT_EQ(result.ok, !emoji);
    if (emoji) {
      // The failure is reported as the encode stage, with no body to forward.
      EXPECT_EQ(result.failedStage, L"encode");
      EXPECT_TRUE(result.body.empty());
    } else {
      EXPECT_EQ(result.body, R"({"c":"<<REDACTED_REGEX_0>> ok"})");
    }
  }
}

TEST_F(RequestPipelineTest, DeeplyNestedJsonFailsClosedInsteadOfCrashing) {
  ApiKeyProfile profile = MakeProfile(L"p", {{L"Acme", true, true}});
  // 100000 levels of nesting must give a json_depth failure instead of exhausting the stack.
  const std::string deep = std::string(100000, '[') + "\"Acme\"" + std::string(100000, ']');
  RedactionResult result = Redact(profile, deep);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failedStage, L"json_depth");
  EXPECT_TRUE(result.body.empty());
  // Nesting well within the limit is fine.
  const std::string nested = std::string(100, '[') + "\"Acme\"" + std::string(100, ']');
  result = Redact(profile, nested);
  ASSERT_TRUE(result.ok);
  EXPECT_NE(result.body.find("<<REDACTED_KEYWORD_0>>"), std::string::npos);
}

// A body that looks like JSON but cannot be read as JSON would go out as one
// raw text, where "\u" escapes hide withheld text from every detector while
// a lenient upstream still decodes them.
TEST_F(RequestPipelineTest, UnreadableJsonFailsClosed) {
  // "Zoë" and "secret" are withheld texts that the escapes in these bodies would spell out.
  ApiKeyProfile profile = MakeProfile(L"p", {{L"Zo\u00eb", true, true}, {L"secret", true, true}});
  // A lone high-surrogate escape, a leading UTF-8 byte-order mark followed by a bare NaN, and a
  // body cut off mid-string: each must be rejected as json_parse.
  const std::string bodies[] = {
      R"({"messages":[{"role":"user","content":"I am Zo\u00eb, my s\u0065cret \ud83d"}]})",
      "\xEF\xBB\xBF [{\"content\":\"s\\u0065cret\"}, NaN]",
      R"({"messages":[{"role":"user","content":"s\u0065cret and more)",  // cut short
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    RedactionResult result = Redact(profile, body);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failedStage, L"json_parse");
    EXPECT_TRUE(result.body.empty());
  }
}

TEST_F(RequestPipelineTest, EventLogEntry) {
  // One body, the sensitive view setting and the expected summary line.
  struct Case {
    const char* body;
    bool sensitive;
    std::wstring summary;
  };
  const Case cases[] = {
      {R"({"c":"nothing"})", false, L"Request: POST /api/messages"},
      {R"({"c":"Acme 42"})", false, L"Request: POST /api/messages | Regex: 1 | Keywords: 1"},
      {R"({"c":"Acme"})", true, L"Request: POST /api/messages | Keywords: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    log_.ClearLogs();
    log_.SetShowSensitive(c.sensitive);
    ApiKeyProfile profile = MakeProfile(L"p", {{L"Acme", true, true}}, {{L"\\d+", true}});
    // This overload of the fixture's Redact also takes the method and path that appear in the
    // summary.
    ASSERT_TRUE(Redact(profile, c.body, "POST", L"/api/messages").ok);
    // One request makes exactly one event-log entry.
    std::vector<LogEntry> entries = log_.GetRecentLogs(10);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].direction, LogDirection::FromClient);
    EXPECT_EQ(entries[0].profileAlias, L"alias-p");
    EXPECT_EQ(entries[0].summary, c.summary);
    const std::wstring redactedPart =
        L"=== REDACTED REQUEST BODY (to upstream) ===\n" + state_.redactedBody;
    const std::wstring rawPart =
        L"=== RAW REQUEST BODY (from client) ===\n" + state_.receivedBody + L"\n";
    // The sensitive view puts the raw body, ending in a newline, before the redacted body;
    // otherwise only the redacted part is shown.
    EXPECT_EQ(entries[0].details, c.sensitive ? rawPart + redactedPart : redactedPart);
  }
  // Long bodies are cut.
  log_.ClearLogs();
  log_.SetShowSensitive(false);
  // A profile with no keywords or patterns, so the 60000 'x' body is logged as sent, apart from
  // the cut.
  ASSERT_TRUE(Redact(MakeProfile(L"p", {}), std::string(60000, 'x')).ok);
  std::vector<LogEntry> entries = log_.GetRecentLogs(1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(Utils::EndsWith(entries[0].details, std::wstring(10, L'x') + L"...[truncated]"));
  // The 44-character "=== REDACTED REQUEST BODY (to upstream) ===\n" header, then the body cut to
  // 50000 characters, then the 14-character "...[truncated]" marker.
  EXPECT_EQ(entries[0].details.size(), 44 + 50000 + 14u);

  // With the event log off there is no entry, and no whole-body copies are
  // made for it; the body sent upstream is the same.
  log_.ClearLogs();
  // Event logging off for the rest of the test.
  log_.SetLoggingEnabled(false);
  ApiKeyProfile profile = MakeProfile(L"quiet", {{L"Acme", true, true}});
  RedactionResult quiet = Redact(profile, R"({"c":"Acme"})");
  ASSERT_TRUE(quiet.ok);
  EXPECT_EQ(quiet.body, R"({"c":"<<REDACTED_KEYWORD_0>>"})");
  // The body copies for the log stay empty, while the mappings the response side needs are still
  // filled.
  EXPECT_TRUE(state_.receivedBody.empty());
  EXPECT_TRUE(state_.redactedBody.empty());
  EXPECT_EQ(state_.keywordMappings.size(), 1u);
  EXPECT_TRUE(log_.GetRecentLogs(10).empty());
}

TEST_F(RequestPipelineTest, SensitiveViewLogsWithheldValuesAndStages) {
  // Sensitive view on, so withheld values and stage snapshots go to the diagnostic log.
  log_.SetShowSensitive(true);
  ApiKeyProfile profile = MakeProfile(L"p", {{L"Acme", true, true}}, {{L"\\d{3}", true}});
  ASSERT_TRUE(Redact(profile, R"({"c":"Acme 123"})").ok);
  // The second, identical request is served from the cache.
  ASSERT_TRUE(Redact(profile, R"({"c":"Acme 123"})").ok);
  const std::string log = DiagnosticLog();
  // Each withheld value is logged once per request, so the cached request also logs its values: 2
  // of each.
  EXPECT_EQ(Count(log, "[REDACTED: regex] raw=\"123\""), 2u);
  EXPECT_EQ(Count(log, "[REDACTED: keyword] raw=\"Acme\""), 2u);
  EXPECT_NE(log.find("[RedactionPipeline] INPUT (text seen by AI/PII model): Acme 123"),
            std::string::npos);
  // The snapshot after the keyword stage already holds the regex label, so the regex stage ran
  // before it.
  EXPECT_NE(log.find("[RedactionPipeline] AFTER_KEYWORDS (before forward propagation): "
                     "<<REDACTED_KEYWORD_0>> <<REDACTED_REGEX_0>>"),
            std::string::npos);
  EXPECT_NE(log.find("[RedactionPipeline] CACHE_HIT original: Acme 123"), std::string::npos);
  log_.SetShowSensitive(false);
  // With the sensitive view off, new text appears nowhere in the diagnostic log.
  ASSERT_TRUE(Redact(profile, R"({"c":"Acme 456"})").ok);
  EXPECT_EQ(DiagnosticLog().find("Acme 456"), std::string::npos);
}

// Concurrent requests of one profile behave as if run one after another: no
// label number is handed out twice, and no text gets two labels.
TEST_F(RequestPipelineTest, ConcurrentRequestsNeverShareOrRepeatLabels) {
  // Event logging is turned off for this test, which checks only labels and counters.
  log_.SetLoggingEnabled(false);
  constexpr int kThreads = 4;
  constexpr int kRequests = 40;
  // Two profiles with the same pattern, so requests of "other" interleave with "shared" on a
  // separate session.
  ApiKeyProfile shared = MakeProfile(L"shared", {{L"Acme", true, true}}, {{L"item-\\d+", true}});
  ApiKeyProfile other = MakeProfile(L"other", {}, {{L"item-\\d+", true}});
  std::mutex resultsMutex;
  // Every label each text received across all threads and requests of "shared".
  std::map<std::wstring, std::set<std::wstring>> labelsByText;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequests; ++i) {
        // Every thread also sends numbers another thread sends.
        const std::string item = "item-" + std::to_string((t * kRequests + i) % 50);
        RedactionState state;
        // Every third request goes to "other", mixing a second session into the traffic.
        const ApiKeyProfile& profile = (i % 3 == 0) ? other : shared;
        RedactionResult result = engine_.ProcessRequest(profile, "POST", L"/", {},
                                                        R"({"c":")" + item + R"( Acme"})", state);
        ASSERT_TRUE(result.ok);
        // Only "shared" results are collected; "other" numbers its labels independently.
        if (&profile != &shared) continue;
        std::lock_guard<std::mutex> lock(resultsMutex);
        // Merged under the mutex because all threads write to the same map.
        for (const auto& [label, text] : state.regexMappings) labelsByText[text].insert(label);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::wstring> allLabels;
  for (const auto& [text, labels] : labelsByText) {
    // One label per text: no text was labelled twice by racing requests.
    EXPECT_EQ(labels.size(), 1u) << Utils::WideToUtf8(text);
    allLabels.insert(labels.begin(), labels.end());
  }
  // As many distinct labels as texts, so no label was handed to two texts.
  EXPECT_EQ(allLabels.size(), labelsByText.size());
  // The counter equals the number of texts, so every number was used and none issued twice.
  EXPECT_EQ(engine_.GetSessionState(L"shared").regexCounter,
            static_cast<int32_t>(labelsByText.size()));
  EXPECT_EQ(engine_.GetSessionState(L"shared").keywordCounter, 1);
}

}  // namespace
}  // namespace Corvane
