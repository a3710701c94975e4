#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tests/proxy/proxy_fixture.h"

namespace Corvane {
namespace {

using nlohmann::json;
using Testing::MakeProfile;

class MatchesAndCountersTest : public Testing::ProxyEngineTest {};

TEST_F(MatchesAndCountersTest, MatchesAreKeptPerProfileNewestLast) {
  engine_.SetStateFilePath({});  // no counters file: 200 durable writes add nothing here
  ApiKeyProfile profile = MakeProfile(L"p", {{L"Acme", true, true}}, {{L"n\\d+", true}});
  ASSERT_TRUE(Redact(profile, R"({"a":"Acme n1"})").ok);
  std::vector<SessionMatch> matches = engine_.GetSessionMatches(L"p");
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].type, L"Regex");
  EXPECT_EQ(matches[0].matchedText, L"n1");
  EXPECT_EQ(matches[1].type, L"Keyword");
  EXPECT_EQ(matches[1].matchedText, L"Acme");
  EXPECT_EQ(matches[0].detail, L"");
  EXPECT_EQ(matches[0].timestamp.size(), 5u);  // HH:MM
  EXPECT_EQ(matches[0].timestamp, matches[1].timestamp);

  // Reused labels count again; 201 and more push out the oldest.
  for (int i = 2; i <= 200; ++i) {
    ASSERT_TRUE(Redact(profile, "{\"a\":\"n" + std::to_string(i) + "\"}").ok);
  }
  matches = engine_.GetSessionMatches(L"p");
  ASSERT_EQ(matches.size(), 200u);
  EXPECT_EQ(matches.front().matchedText, L"Acme");
  EXPECT_EQ(matches.back().matchedText, L"n200");
  ASSERT_TRUE(Redact(profile, R"({"a":"n1"})").ok);
  matches = engine_.GetSessionMatches(L"p");
  ASSERT_EQ(matches.size(), 200u);
  EXPECT_EQ(matches.front().matchedText, L"n2");
  EXPECT_EQ(matches.back().matchedText, L"n1");

  EXPECT_TRUE(engine_.GetSessionMatches(L"unknown").empty());
  engine_.ClearSessionMatches(L"unknown");
  engine_.ClearSessionMatches(L"p");
  EXPECT_TRUE(engine_.GetSessionMatches(L"p").empty());
}

TEST_F(MatchesAndCountersTest, CountersFileIsReadOnceAndToleratesBadContent) {
  struct Case {
    const char* name;
    const char* contents;    // null: no file
    bool unreadable;         // the "unreadable" line is logged
    int32_t regex, keyword;  // the next label numbers of profile "p"
  };
  const Case cases[] = {
      {"missing", nullptr, false, 0, 0},
      {"empty", "", true, 0, 0},
      {"malformed", "{\"version\": 1,", true, 0, 0},
      {"other version", R"({"version":2,"profiles":{"p":{"regex":5}}})", false, 0, 0},
      {"no version", R"({"profiles":{"p":{"regex":5}}})", false, 0, 0},
      {"profiles missing", R"({"version":1})", true, 0, 0},
      {"not an object", R"([1])", true, 0, 0},
      {"counter not a number", R"({"version":1,"profiles":{"p":{"regex":"5"}}})", true, 0, 0},
      {"counter too large", R"({"version":1,"profiles":{"p":{"regex":4294967296}}})", true, 0, 0},
      {"counter with no room left", R"({"version":1,"profiles":{"p":{"regex":2147483647}}})", true,
       0, 0},
      {"restart with counters", R"({"version":1,"profiles":{"p":{"pii":7,"regex":2}}})", false, 2,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::TempDir dir;
    Utils::InitializeLogging(dir.path());
    if (c.contents != nullptr) dir.Write("redaction_state.json", c.contents);
    ProxyEngine engine(nullptr, &log_, [] {});
    engine.SetStateFilePath(dir.path() / "redaction_state.json");
    ApiKeyProfile profile = MakeProfile(L"p", {{L"Acme", true, true}}, {{L"n\\d", true}});
    RedactionState state;
    ASSERT_TRUE(engine.ProcessRequest(profile, "POST", L"/", {}, "n1 Acme", state).ok);
    EXPECT_EQ(state.redactedBody, L"<<REDACTED_REGEX_" + std::to_wstring(c.regex) +
                                      L">> <<REDACTED_KEYWORD_" + std::to_wstring(c.keyword) +
                                      L">>");
    EXPECT_EQ(
        dir.Read("corvane.log").find("redaction_state.json unreadable; counters start fresh") !=
            std::string::npos,
        c.unreadable);
  }
}

TEST_F(MatchesAndCountersTest, CountersAreWrittenDurablyOnlyWhenTheyGrow) {
  const std::filesystem::path file = dir_.path() / "redaction_state.json";
  ApiKeyProfile profile = MakeProfile(L"p", {{L"Acme", true, true}});
  ASSERT_TRUE(Redact(profile, "Acme").ok);
  ASSERT_TRUE(Redact(MakeProfile(L"q", {}), "nothing").ok);
  EXPECT_EQ(dir_.Read("redaction_state.json"),
            "{\n  \"profiles\": {\n    \"p\": {\n      \"keyword\": 1,\n      \"pii\": 0,\n"
            "      \"regex\": 0\n    }\n  },\n  \"version\": 1\n}");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Reusing known labels does not rewrite the file.
  std::filesystem::remove(file);
  ASSERT_TRUE(Redact(profile, "Acme again").ok);
  EXPECT_FALSE(std::filesystem::exists(file));

  // A new label does, and a later engine continues from it.
  profile.keywords.push_back({L"Zeta", true, true});
  ASSERT_TRUE(Redact(profile, "Zeta").ok);
  EXPECT_EQ(state_.redactedBody, L"<<REDACTED_KEYWORD_1>>");
  json saved = json::parse(dir_.Read("redaction_state.json"));
  EXPECT_EQ(saved["profiles"]["p"]["keyword"], 2);
  EXPECT_EQ(saved["profiles"]["q"]["keyword"], 0);

  ProxyEngine restarted(nullptr, &log_, [] {});
  restarted.SetStateFilePath(file);
  RedactionState state;
  ASSERT_TRUE(restarted.ProcessRequest(profile, "POST", L"/", {}, "Acme", state).ok);
  EXPECT_EQ(state.redactedBody, L"<<REDACTED_KEYWORD_2>>");
}

}  // namespace
}  // namespace Corvane
