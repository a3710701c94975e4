// Values written with JSON escapes (a JSON text carried in a string, such as
// tool-call arguments sent back as history) are withheld like their plain
// spellings, and the labels stand exactly where the escaped spellings stood.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "detect/keyword_engine.h"
#include "proxy/json_escapes.h"
#include "proxy/proxy_engine.h"

namespace Corvane {
namespace {

TEST(JsonEscapes, DecodesValidEscapesAndKeepsTheRest) {
  struct Case {
    const wchar_t* text;
    const wchar_t* decoded;  // null: nothing to decode
  };
  const Case cases[] = {
      {L"plain text", nullptr},
      {L"C:\\Users", nullptr},  // "\U" escapes nothing
      {L"a\\\"b\\\\c\\/d", L"a\"b\\c/d"},
      {L"x\\n\\t\\r\\b\\fy", L"x\n\t\r\b\fy"},
      {L"M\\u00fcller M\\u00FCller", L"Müller Müller"},
      {L"smile \\ud83d\\ude00!", L"smile \U0001F600!"},
      {L"lone \\ud83d and \\ude00 \\u12 \\u00e9", L"lone \\ud83d and \\ude00 \\u12 é"},
      {L"end \\", nullptr},
      {L"\\\\\\u0041", L"\\A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    const auto decoded = DecodeJsonEscapes(c.text);
    if (c.decoded == nullptr) {
      EXPECT_FALSE(decoded.has_value());
      continue;
    }
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->text, c.decoded);
    // Every decoded character maps to the start of what spelled it.
    const std::wstring source = c.text;
    ASSERT_EQ(decoded->origin.size(), decoded->text.size() + 1);
    EXPECT_EQ(decoded->origin.back(), source.size());
    for (size_t i = 0; i < decoded->text.size(); ++i) {
      EXPECT_LT(decoded->origin[i], decoded->origin[i + 1]);
      const std::wstring spelled =
          source.substr(decoded->origin[i], decoded->origin[i + 1] - decoded->origin[i]);
      EXPECT_TRUE(spelled.size() == 1 ? spelled[0] == decoded->text[i] : spelled[0] == L'\\') << i;
    }
  }
}

class EscapedSpellings : public testing::Test {
 protected:
  void SetUp() override {
    session.piiTextToLabel[L"Zoë Stone"] = L"<<REDACTED_PII_1>>";
    session.regexTextToLabel[L"say \"hi\""] = L"<<REDACTED_REGEX_1>>";
    session.piiTextToLabel[L"Ana \U0001F600"] = L"<<REDACTED_PII_2>>";
    session.piiCounter = 3;
    session.regexCounter = 2;
    session.keywordCounter = 1;
    keywords.SetKeywords({{L"C:\\Users\\ana", true, true}, {L"project x", false, true}});
  }

  std::wstring Apply(const std::wstring& text) {
    return ProxyEngine::ApplyToEscapedSpellings(text, &keywords, session, pii, regex, keyword,
                                                decodedLabels);
  }

  SessionState session;
  KeywordEngine keywords;
  LabelMap pii, regex, keyword;
  std::set<std::wstring> decodedLabels;
};

TEST_F(EscapedSpellings, WithholdsEscapedSpellingsWhereTheyStand) {
  struct Case {
    const wchar_t* text;
    const wchar_t* expected;
  };
  const Case cases[] = {
      // Withheld earlier, now spelled with escapes.
      {L"{\"who\":\"Zo\\u00eb Stone\"}", L"{\"who\":\"<<REDACTED_PII_1>>\"}"},
      {L"{\"q\":\"they say \\\"hi\\\" to\"}", L"{\"q\":\"they <<REDACTED_REGEX_1>> to\"}"},
      {L"[\"Ana \\ud83d\\ude00\"]", L"[\"<<REDACTED_PII_2>>\"]"},
      // Keywords, one folding ASCII case, one holding backslashes.
      {L"{\"path\":\"C:\\\\Users\\\\ana\\\\x.txt\"}",
       L"{\"path\":\"<<REDACTED_KEYWORD_1>>\\\\x.txt\"}"},
      {L"{\"t\":\"PROJECT\\u0020X\\n\"}", L"{\"t\":\"<<REDACTED_KEYWORD_2>>\\n\"}"},
      // Labels already in the text stay; escapes elsewhere stay as written.
      {L"<<REDACTED_PII_1>>\\n\\\"Zo\\u00eb Stone\\\"",
       L"<<REDACTED_PII_1>>\\n\\\"<<REDACTED_PII_1>>\\\""},
      // Nothing decoded, or nothing found: the text as it was.
      {L"Zo\\u00eb Stonehenge\\x", L"<<REDACTED_PII_1>>henge\\x"},
      {L"{\"note\":\"caf\\u00e9\"}", L"{\"note\":\"caf\\u00e9\"}"},
      {L"no escapes, Zoë Stone", L"no escapes, Zoë Stone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(Apply(c.text), c.expected);
  }
  EXPECT_EQ(pii.at(L"<<REDACTED_PII_1>>"), L"Zoë Stone");
  EXPECT_EQ(pii.at(L"<<REDACTED_PII_2>>"), L"Ana \U0001F600");
  EXPECT_EQ(regex.at(L"<<REDACTED_REGEX_1>>"), L"say \"hi\"");
  EXPECT_EQ(keyword.at(L"<<REDACTED_KEYWORD_1>>"), L"C:\\Users\\ana");
  EXPECT_EQ(keyword.size(), 2u);
  // The labels stand for decoded values, which go back escaped.
  EXPECT_EQ(decodedLabels.size(), 5u);
  EXPECT_EQ(decodedLabels.count(L"<<REDACTED_REGEX_1>>"), 1u);
}

}  // namespace
}  // namespace Corvane
