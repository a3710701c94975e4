/*
 * Checks how ApiKeyProfile is read from JSON by FromJson and written back by ToJson. The tests
 * cover the defaults filled in for absent keys and the json::type_error raised for mistyped
 * fields. They also cover the fields whose wrong shapes are passed over, the lenient reading of
 * strings and list entries, and the sealed flags set by encrypted-looking values. A last test runs
 * a full round trip through dumped text.
 */
#include "settings/profile.h"

#include <gtest/gtest.h>

#include "common/localization.h"

namespace Corvane {
namespace {

using nlohmann::json;

// Only alias is given, so every other field must come out at its default value.
TEST(ProfileRecord, MinimalObjectGetsDefaults) {
  ApiKeyProfile p = ApiKeyProfile::FromJson(json::parse(R"({"alias": "x"})"));
  EXPECT_EQ(p.alias, L"x");
  EXPECT_EQ(p.port, 8080);
  EXPECT_TRUE(p.use_openai_model);
  EXPECT_FLOAT_EQ(p.pii_confidence_threshold, 0.9f);
  EXPECT_TRUE(p.enabled);
  EXPECT_EQ(p.enabled_pii_types, DEFAULT_PII_TYPES);
  EXPECT_TRUE(p.keywords.empty());
  EXPECT_TRUE(p.regex_patterns.empty());
  EXPECT_EQ(p.stats.total_requests, 0u);
  // Only the id's length is checked here, not its format.
  EXPECT_EQ(p.id.size(), 36u);
  // A second parse of the same document gives a different id, so the id is generated on each call
  // rather than derived from the input.
  EXPECT_NE(ApiKeyProfile::FromJson(json::parse(R"({"alias": "x"})")).id, p.id);
}

// Each case puts one mistyped field into an otherwise empty object, and FromJson must throw
// json::type_error naming both the required and the actual JSON type. The stats object shows the
// split: a mistyped counter inside it throws, but stats that is not an object at all is ignored.
TEST(ProfileRecord, WrongTypesFailLoudly) {
  struct Case {
    const char* doc;
    const char* messageStart;  // empty: must not throw
  };
  const Case cases[] = {
      {R"({"id": 5})", "type must be string, but is number"},
      {R"({"alias": true})", "type must be string, but is boolean"},
      {R"({"upstream_url": []})", "type must be string, but is array"},
      {R"({"port": "8080"})", "type must be number, but is string"},
      {R"({"use_openai_model": 1})", "type must be boolean, but is number"},
      {R"({"protocol_mode": 3})", "type must be string, but is number"},
      {R"({"pii_confidence_threshold": "high"})", "type must be number, but is string"},
      {R"({"enabled_pii_types": ["secret", 7]})", "type must be string, but is number"},
      {R"({"keywords": [{"text": "a", "case_sensitive": "no"}]})",
       "type must be boolean, but is string"},
      {R"({"regex_patterns": [{"pattern": "a", "enabled": null}]})",
       "type must be boolean, but is null"},
      {R"({"stats": {"total_requests": "many"}})", "type must be number, but is string"},
      {R"({"stats": {"pii_type_breakdown": {"secret": "x"}}})",
       "type must be number, but is string"},
      {R"({"enabled": "yes"})", "type must be boolean, but is string"},
      // Ignored quietly: odd types for the sensitive fields and the stats.
      {R"({"api_key": 42, "keywords": "k", "regex_patterns": 1, "stats": 3})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    json doc = json::parse(c.doc);
    if (*c.messageStart == '\0') {
      EXPECT_NO_THROW(ApiKeyProfile::FromJson(doc));
      continue;
    }
    // Any other exception type escapes the catch and fails the test, and a normal return reaches
    // ADD_FAILURE, so only a type_error passes.
    try {
      ApiKeyProfile::FromJson(doc);
      ADD_FAILURE() << "no type error";
    } catch (const json::type_error& e) {
      // nlohmann::json puts an exception id in front of its message, so the expected text is
      // searched for anywhere in what().
      EXPECT_NE(std::string(e.what()).find(c.messageStart), std::string::npos) << e.what();
    }
  }
}

// Exercises the lenient reading rules. Surrounding whitespace is trimmed from upstream_url and
// api_key, and an explicit empty enabled_pii_types stays empty instead of taking the defaults.
// Missing flags in list entries default to true.
TEST(ProfileRecord, ReadingRules) {
  ApiKeyProfile p = ApiKeyProfile::FromJson(json::parse(R"({
      "upstream_url": "  https://api.example.test/v1 \n",
      "api_key": "  sk-abc  ",
      "protocol_mode": "openai",
      "enabled_pii_types": [],
      "regex_patterns": ["abc", {"pattern": "\\d+"}],
      "keywords": [{"text": "Acme"}],
      "stats": {"pii_type_breakdown": {"secret": 2}}})"));
  EXPECT_EQ(p.upstream_url, L"https://api.example.test/v1");
  EXPECT_EQ(p.api_key, L"sk-abc");
  // The string "openai" reads as mode 0, which ToJson writes as "none", so this value does not
  // survive a round trip.
  EXPECT_EQ(p.protocol_mode, 0);
  EXPECT_TRUE(p.enabled_pii_types.empty());
  ASSERT_EQ(p.regex_patterns.size(), 2u);
  // A bare string entry is not taken as a pattern; it yields a default entry with an empty pattern
  // that is still enabled.
  EXPECT_EQ(p.regex_patterns[0].pattern, L"");
  EXPECT_TRUE(p.regex_patterns[0].enabled);
  EXPECT_EQ(p.regex_patterns[1].pattern, L"\\d+");
  ASSERT_EQ(p.keywords.size(), 1u);
  // Both case_sensitive and enabled are absent from the entry, and both read as true.
  EXPECT_TRUE(p.keywords[0].case_sensitive);
  EXPECT_TRUE(p.keywords[0].enabled);
  EXPECT_EQ(p.stats.pii_type_breakdown.at("secret"), 2u);

  json written;
  p.ToJson(written);
  EXPECT_EQ(written["protocol_mode"], "none");
}

// An object carrying _enc marks its field as sealed, whatever its _mode and even when _enc is
// empty. The plaintext stays empty and the matching flag is set. An object without _enc leaves the
// field empty and not sealed.
TEST(ProfileRecord, SealedFieldsFromEncryptedValues) {
  ApiKeyProfile sealed = ApiKeyProfile::FromJson(json::parse(R"({
      "api_key": {"_enc": "abc", "_mode": "aes"},
      "keywords": {"_enc": "", "_mode": "none"},
      "regex_patterns": {"_enc": "x", "_mode": "machine"}})"));
  EXPECT_TRUE(sealed.api_key.empty());
  EXPECT_TRUE(sealed.api_key_sealed);
  EXPECT_TRUE(sealed.keywords_sealed);
  EXPECT_TRUE(sealed.regex_patterns_sealed);

  ApiKeyProfile notSealed =
      ApiKeyProfile::FromJson(json::parse(R"({"api_key": {"_mode": "aes"}})"));
  EXPECT_TRUE(notSealed.api_key.empty());
  EXPECT_FALSE(notSealed.api_key_sealed);
}

// Sets every kind of field to a non-default value, including non-ASCII text and wide counters. It
// writes them with ToJson, dumps and reparses the text, and expects every value back unchanged.
TEST(ProfileRecord, RoundTripKeepsEverything) {
  ApiKeyProfile p(L"Caf\u00e9 work");
  p.upstream_url = L"https://api.example.test";
  p.api_key = L"sk-\u00e9";
  p.port = 9123;
  p.use_openai_model = false;
  p.keywords = {{L"Acme", false, true}, {L"Zed", true, false}};
  p.regex_patterns = {{L"\\bid-\\d+", false}};
  // (1<<32)+7 = 4294967303 needs more than 32 bits, and the next value is the largest uint64_t, so
  // a narrower or signed counter would fail here.
  p.stats.total_requests = (1ULL << 32) + 7;
  p.stats.total_keyword_matches = 18446744073709551615ULL;
  p.stats.pii_type_breakdown["private_email"] = (1ULL << 40);
  p.enabled = false;

  json written;
  p.ToJson(written);
  std::string text = written.dump(2);
  // The threshold is the float 0.9, which widens to the double 0.8999999761581421 when written.
  // The text therefore shows that value, and reading it back still compares equal to the float.
  EXPECT_NE(text.find("\"pii_confidence_threshold\": 0.8999999761581421"), std::string::npos)
      << text;
  // Keys come out in ascending order.
  EXPECT_LT(text.find("\"alias\""), text.find("\"api_key\""));
  // nlohmann::json keeps object keys sorted by default, which gives this ordering.
  EXPECT_LT(text.find("\"upstream_url\""), text.find("\"use_openai_model\""));

  // The id is written out, so the reloaded profile keeps it instead of generating a new one.
  ApiKeyProfile back = ApiKeyProfile::FromJson(json::parse(text));
  EXPECT_EQ(back.id, p.id);
  EXPECT_EQ(back.alias, p.alias);
  EXPECT_EQ(back.api_key, p.api_key);
  EXPECT_EQ(back.port, 9123);
  EXPECT_FALSE(back.use_openai_model);
  EXPECT_EQ(back.pii_confidence_threshold, p.pii_confidence_threshold);
  ASSERT_EQ(back.keywords.size(), 2u);
  EXPECT_FALSE(back.keywords[0].case_sensitive);
  EXPECT_FALSE(back.keywords[1].enabled);
  ASSERT_EQ(back.regex_patterns.size(), 1u);
  EXPECT_FALSE(back.regex_patterns[0].enabled);
  EXPECT_EQ(back.stats.total_requests, (1ULL << 32) + 7);
  EXPECT_EQ(back.stats.total_keyword_matches, 18446744073709551615ULL);
  EXPECT_EQ(back.stats.pii_type_breakdown.at("private_email"), 1ULL << 40);
  EXPECT_FALSE(back.enabled);
}

}  // namespace
}  // namespace Corvane
