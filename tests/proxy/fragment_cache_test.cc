// The fragment cache: whole-text keys, a byte bound with least recently used
// entries dropped first, and results that never differ from redacting the
// text afresh (values withheld after an entry was made are still withheld).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "proxy/fragment_cache.h"
#include "tests/proxy/proxy_fixture.h"

namespace Corvane {
namespace {

using nlohmann::json;
using Testing::MakeProfile;

CachedFragment Result(const std::string& text) {
  CachedFragment fragment;
  fragment.redactedUtf8 = text;
  return fragment;
}

TEST(FragmentCache, DropsTheLeastRecentlyUsedBeyondItsLimit) {
  FragmentCache probe;
  probe.Put("a", Result(std::string(200, 'x')));
  const size_t entryBytes = probe.Bytes();
  FragmentCache cache(3 * entryBytes + entryBytes / 2);  // room for three
  for (const char* text : {"a", "b", "c"}) cache.Put(text, Result(std::string(200, 'x')));
  ASSERT_NE(cache.Find("a"), nullptr);  // now the most recently used
  cache.Put("d", Result(std::string(200, 'x')));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.Find("b"), nullptr);
  EXPECT_NE(cache.Find("a"), nullptr);
  EXPECT_NE(cache.Find("c"), nullptr);
  EXPECT_NE(cache.Find("d"), nullptr);
  EXPECT_LE(cache.Bytes(), cache.Limit());

  // Replacing an entry does not count it twice.
  cache.Put("d", Result(std::string(200, 'y')));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.Find("d")->redactedUtf8, std::string(200, 'y'));

  // A copy keeps the entries and their order of use.
  FragmentCache copy = cache;
  copy.Put("e", Result(std::string(200, 'x')));
  EXPECT_EQ(copy.Find("a"), nullptr);  // least recently used in the copy too
  EXPECT_NE(cache.Find("a"), nullptr);

  // A result larger than the whole limit is not kept (and evicts nothing);
  // a lower limit evicts.
  cache.Put("huge", Result(std::string(10 * entryBytes, 'x')));
  EXPECT_EQ(cache.Find("huge"), nullptr);
  EXPECT_EQ(cache.size(), 3u);
  cache.SetLimit(entryBytes);
  EXPECT_EQ(cache.size(), 1u);
  cache.SetLimit(0);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.Bytes(), 0u);
}

TEST(FragmentCache, KeysAreWholeTexts) {
  FragmentCache cache;
  // Texts that share everything but one character, or differ only in length.
  const std::vector<std::string> texts = {"abc", "abd", "ab", "abc ", std::string("ab\0c", 4)};
  for (const std::string& text : texts) cache.Put(text, Result("r:" + text));
  ASSERT_EQ(cache.size(), texts.size());
  for (const std::string& text : texts) {
    ASSERT_NE(cache.Find(text), nullptr);
    EXPECT_EQ(cache.Find(text)->redactedUtf8, "r:" + text);
  }
  EXPECT_EQ(cache.Find("a"), nullptr);
}

class FragmentCacheEngineTest : public Testing::ProxyEngineTest {};

// The case that used to leak: a text first seen with nothing to withhold,
// a value in it withheld later from another text, the first text again.
TEST_F(FragmentCacheEngineTest, ValueWithheldAfterTheEntryIsWithheldInIt) {
  // The account number only matches after "account ".
  const ApiKeyProfile profile = MakeProfile(L"p", {}, {{L"(?<=account )\\d{8}", true}});
  const std::string early = R"({"content":"ref 12345678 noted"})";
  ASSERT_TRUE(Redact(profile, early).ok);
  EXPECT_EQ(state_.redactedBody, LR"({"content":"ref 12345678 noted"})");
  ASSERT_TRUE(Redact(profile, R"({"content":"account 12345678"})").ok);
  EXPECT_EQ(state_.redactedBody, LR"({"content":"account <<REDACTED_REGEX_0>>"})");
  ASSERT_TRUE(Redact(profile, early).ok);
  EXPECT_EQ(state_.redactedBody, LR"({"content":"ref <<REDACTED_REGEX_0>> noted"})");
  EXPECT_EQ(state_.regexMappings, (LabelMap{{L"<<REDACTED_REGEX_0>>", L"12345678"}}));
  // Made again, the entry is current: the next time it is a plain hit.
  const std::string log = DiagnosticLog();
  ASSERT_TRUE(Redact(profile, early).ok);
  EXPECT_EQ(state_.redactedBody, LR"({"content":"ref <<REDACTED_REGEX_0>> noted"})");
  EXPECT_NE(DiagnosticLog().substr(log.size()).find("CACHE_HIT"), std::string::npos);
}

// The same requests through an engine whose cache holds everything and one
// whose cache holds nothing give the same bodies and the same labels: the
// cache only saves work.
TEST_F(FragmentCacheEngineTest, ResultsDoNotDependOnTheLimit) {
  const ApiKeyProfile profile = MakeProfile(
      L"p", {{L"Acme", false, true}, {L"Acme Corp", true, true}},
      {{L"(?<=account )\\d{6}", true}, {L"[a-z]+@example\\.com", true}, {L"\\bK\\d\\b", true}});
  const std::vector<std::string> history = {
      "ref 123456 and 654321 for bob",        "account 123456 of bob@example.com",
      "ACME corp wrote to bob@example.com",   "K1 then xK1x and 654321",
      "account 654321, Acme Corp, acme corp", "xK2x before K2",
      "ref 123456 and 654321 for bob",        "bob@example.comK1 xK2x",
  };
  LogManager quiet;
  ProxyEngine unbounded(nullptr, &quiet, [] {});
  ProxyEngine uncached(nullptr, &quiet, [] {});
  uncached.SetFragmentCacheLimit(0);
  // Every request re-sends the conversation so far, as chat clients do.
  json messages = json::array();
  for (size_t turn = 0; turn < history.size(); ++turn) {
    SCOPED_TRACE(turn);
    messages.push_back({{"role", "user"}, {"content", history[turn]}});
    const std::string body = json({{"messages", messages}}).dump();
    RedactionState a, b;
    RedactionResult ra = unbounded.ProcessRequest(profile, "POST", L"/", {}, body, a);
    RedactionResult rb = uncached.ProcessRequest(profile, "POST", L"/", {}, body, b);
    ASSERT_TRUE(ra.ok);
    ASSERT_TRUE(rb.ok);
    EXPECT_EQ(ra.body, rb.body);
    EXPECT_EQ(a.piiMappings, b.piiMappings);
    EXPECT_EQ(a.regexMappings, b.regexMappings);
    EXPECT_EQ(a.keywordMappings, b.keywordMappings);
  }
  EXPECT_EQ(uncached.GetRedactionMemory().fragmentCacheEntries, 0u);
  const RedactionMemory memory = unbounded.GetRedactionMemory();
  EXPECT_EQ(memory.fragmentCacheEntries, std::set<std::string>(history.begin(), history.end()).size());
  EXPECT_GT(memory.fragmentCacheBytes, 0u);
  EXPECT_GT(memory.withheldValues, 0u);
  EXPECT_GT(memory.valueIndexBytes, 0u);
}

}  // namespace
}  // namespace Corvane
