// Labels inserted by an earlier stage are opaque to the later ones: the regex
// stage, the keyword stage and forward propagation never match inside a
// label, so the upstream never sees a label cut apart and every answer can be
// restored.
#include <gtest/gtest.h>

#include "common/utils.h"
#include "detect/keyword_engine.h"
#include "detect/regex_engine.h"
#include "proxy/proxy_engine.h"

namespace Corvane {
namespace {

enum class Stage { kRegex, kKeyword, kPropagation };

struct Case {
  const char* name;
  Stage stage;
  std::vector<std::wstring> items;  // regex patterns, or case-insensitive keywords
  std::wstring in;
  std::wstring out;
  LabelMap labels;           // the request's labels of the stage afterwards
  int32_t counter = 0;       // the stage's counter before
  int32_t counterAfter = 0;  // and after
};

TEST(LabelOpacity, LaterStagesNeverEditInsideALabel) {
  const Case cases[] = {
      // Regexes.
      {"digits inside a label",
       Stage::kRegex,
       {L"\\d+"},
       L"<<REDACTED_PII_3>>",
       L"<<REDACTED_PII_3>>",
       {},
       0,
       0},
      {"digits right after a label still match",
       Stage::kRegex,
       {L"\\d+"},
       L"x<<REDACTED_PII_0>>1234",
       L"x<<REDACTED_PII_0>><<REDACTED_REGEX_0>>",
       {{L"<<REDACTED_REGEX_0>>", L"1234"}},
       0,
       1},
      {"a label this stage just inserted",
       Stage::kRegex,
       {L"\\d+"},
       L"12345 3",
       L"<<REDACTED_REGEX_3>> <<REDACTED_REGEX_4>>",
       {{L"<<REDACTED_REGEX_3>>", L"12345"}, {L"<<REDACTED_REGEX_4>>", L"3"}},
       3,
       5},
      {"capitals inside labels, the same word outside",
       Stage::kRegex,
       {L"[A-Z]{5,}"},
       L"<<REDACTED_KEYWORD_12>> REDACTED",
       L"<<REDACTED_KEYWORD_12>> <<REDACTED_REGEX_0>>",
       {{L"<<REDACTED_REGEX_0>>", L"REDACTED"}},
       0,
       1},
      {"underscore and digit",
       Stage::kRegex,
       {L"_\\d"},
       L"<<REDACTED_PII_3>> a_1",
       L"<<REDACTED_PII_3>> a<<REDACTED_REGEX_0>>",
       {{L"<<REDACTED_REGEX_0>>", L"_1"}},
       0,
       1},
      // "$" is the end of the whole text, which lies inside the label.
      {"anchors are judged on the whole text",
       Stage::kRegex,
       {L"\\d+$"},
       L"12<<REDACTED_PII_0>>",
       L"12<<REDACTED_PII_0>>",
       {},
       0,
       0},
      {"a match spanning a label is withheld whole, the label with it",
       Stage::kRegex,
       {L"\\S+"},
       L"a<<REDACTED_PII_0>>b c",
       L"<<REDACTED_REGEX_0>> <<REDACTED_REGEX_1>>",
       {{L"<<REDACTED_REGEX_0>>", L"a<<REDACTED_PII_0>>b"}, {L"<<REDACTED_REGEX_1>>", L"c"}},
       0,
       2},
      {"an incomplete label is ordinary text",
       Stage::kRegex,
       {L"\\d+"},
       L"<<REDACTED_PII_7>",
       L"<<REDACTED_PII_<<REDACTED_REGEX_0>>>",
       {{L"<<REDACTED_REGEX_0>>", L"7"}},
       0,
       1},
      // Keywords, case-insensitive.
      {"keyword only inside a label takes no number",
       Stage::kKeyword,
       {L"key"},
       L"<<REDACTED_KEYWORD_0>>",
       L"<<REDACTED_KEYWORD_0>>",
       {},
       1,
       1},
      {"keyword next to a label",
       Stage::kKeyword,
       {L"key"},
       L"<<REDACTED_KEYWORD_0>>KEY",
       L"<<REDACTED_KEYWORD_0>><<REDACTED_KEYWORD_1>>",
       {{L"<<REDACTED_KEYWORD_1>>", L"key"}},
       1,
       2},
      {"stem and kind of a label",
       Stage::kKeyword,
       {L"REDACTED", L"PII"},
       L"<<REDACTED_PII_0>> redacted pii",
       L"<<REDACTED_PII_0>> <<REDACTED_KEYWORD_1>> <<REDACTED_KEYWORD_2>>",
       {{L"<<REDACTED_KEYWORD_1>>", L"REDACTED"}, {L"<<REDACTED_KEYWORD_2>>", L"PII"}},
       1,
       3},
      {"a keyword inside the label of a longer one",
       Stage::kKeyword,
       {L"key", L"Turkey"},
       L"turkey",
       L"<<REDACTED_KEYWORD_0>>",
       {{L"<<REDACTED_KEYWORD_0>>", L"Turkey"}},
       0,
       1},
      // Forward propagation of "1" (labelled <<REDACTED_PII_1>>) and of
      // "REDACTED" (labelled <<REDACTED_REGEX_2>>).
      {"withheld text inside a label",
       Stage::kPropagation,
       {},
       L"<<REDACTED_PII_1>>",
       L"<<REDACTED_PII_1>>",
       {}},
      {"withheld text next to a label",
       Stage::kPropagation,
       {},
       L"<<REDACTED_PII_0>>1",
       L"<<REDACTED_PII_0>><<REDACTED_PII_1>>",
       {{L"<<REDACTED_PII_1>>", L"1"}}},
      {"repeated, never inside the labels just inserted",
       Stage::kPropagation,
       {},
       L"111",
       L"<<REDACTED_PII_1>><<REDACTED_PII_1>><<REDACTED_PII_1>>",
       {{L"<<REDACTED_PII_1>>", L"1"}}},
      {"longer first, then the shorter outside its label",
       Stage::kPropagation,
       {},
       L"<<REDACTED_KEYWORD_1>> REDACTED 1",
       L"<<REDACTED_KEYWORD_1>> <<REDACTED_REGEX_2>> "
       L"<<REDACTED_PII_1>>",
       {{L"<<REDACTED_PII_1>>", L"1"}, {L"<<REDACTED_REGEX_2>>", L"REDACTED"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextToLabelMap memory;
    int32_t counter = c.counter;
    LabelMap labels;
    std::wstring out;
    switch (c.stage) {
      case Stage::kRegex: {
        std::vector<RegexEntry> patterns;
        for (const std::wstring& item : c.items) patterns.push_back({item, true});
        RegexEngine engine;
        engine.SetPatterns(patterns);
        RegexRedaction result = engine.Redact(c.in, memory, counter, labels);
        ASSERT_TRUE(result.ok);
        out = result.text;
        break;
      }
      case Stage::kKeyword: {
        std::vector<KeywordEntry> keywords;
        for (const std::wstring& item : c.items) keywords.push_back({item, false, true});
        KeywordEngine engine;
        engine.SetKeywords(keywords);
        out = engine.Redact(c.in, memory, counter, labels).first;
        break;
      }
      case Stage::kPropagation: {
        SessionState session;
        session.piiTextToLabel = {{L"1", L"<<REDACTED_PII_1>>"}};
        session.regexTextToLabel = {{L"REDACTED", L"<<REDACTED_REGEX_2>>"}};
        LabelMap pii, regex, keyword;
        out = ProxyEngine::ApplyForwardPropagation(c.in, session, pii, regex, keyword);
        EXPECT_TRUE(keyword.empty());
        labels = pii;
        labels.insert(regex.begin(), regex.end());
        break;
      }
    }
    EXPECT_EQ(Utils::WideToUtf8(out), Utils::WideToUtf8(c.out));
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(counter, c.counterAfter);
  }
}

}  // namespace
}  // namespace Corvane
