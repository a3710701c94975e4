#include "detect/keyword_engine.h"

#include <gtest/gtest.h>

namespace Corvane {
namespace {

struct Case {
  const char* name;
  std::vector<KeywordEntry> keywords;
  std::wstring text;
  std::wstring expected;
  LabelMap labels;      // the request map after the call
  int32_t nextCounter;  // counter after the call (it starts at 0)
};

TEST(KeywordEngine, RedactionTable) {
  const Case cases[] = {
      {"no keywords", {}, L"Acme", L"Acme", {}, 0},
      {"absent keyword takes no number",
       {{L"alpha", true, true}, {L"beta", true, true}},
       L"only beta here",
       L"only <<REDACTED_KEYWORD_0>> here",
       {{L"<<REDACTED_KEYWORD_0>>", L"beta"}},
       1},
      {"longer phrase first",
       {{L"York", true, true}, {L"New York", true, true}},
       L"New York and York",
       L"<<REDACTED_KEYWORD_0>> and <<REDACTED_KEYWORD_1>>",
       {{L"<<REDACTED_KEYWORD_0>>", L"New York"}, {L"<<REDACTED_KEYWORD_1>>", L"York"}},
       2},
      {"inside longer words",
       {{L"cat", true, true}},
       L"concatenate",
       L"con<<REDACTED_KEYWORD_0>>enate",
       {{L"<<REDACTED_KEYWORD_0>>", L"cat"}},
       1},
      {"disabled and blank never match",
       {{L"secret", true, false}, {L"   ", true, true}},
       L"secret   text",
       L"secret   text",
       {},
       0},
      {"surrounding blanks trimmed",
       {{L"  Acme \t", true, true}},
       L"Acme Corp",
       L"<<REDACTED_KEYWORD_0>> Corp",
       {{L"<<REDACTED_KEYWORD_0>>", L"Acme"}},
       1},
      {"case-insensitive restores the configured spelling",
       {{L"Foo", false, true}},
       L"FOO and foo",
       L"<<REDACTED_KEYWORD_0>> and <<REDACTED_KEYWORD_0>>",
       {{L"<<REDACTED_KEYWORD_0>>", L"Foo"}},
       1},
      {"case-sensitive ignores other spellings",
       {{L"Foo", true, true}},
       L"FOO and Foo",
       L"FOO and <<REDACTED_KEYWORD_0>>",
       {{L"<<REDACTED_KEYWORD_0>>", L"Foo"}},
       1},
      {"folding covers A to Z only",
       {{L"\u00c9cole", false, true}},
       L"\u00e9cole",
       L"\u00e9cole",
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeywordEngine engine;
    engine.SetKeywords(c.keywords);
    TextToLabelMap memory;
    int32_t counter = 0;
    LabelMap labels;
    auto [text, fresh] = engine.Redact(c.text, memory, counter, labels);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(fresh, c.labels);  // everything was new
    EXPECT_EQ(counter, c.nextCounter);
  }
}

TEST(KeywordEngine, SameKeywordKeepsItsLabelAcrossCalls) {
  KeywordEngine engine;
  engine.SetKeywords({{L"Acme", true, true}, {L"Zeta", true, true}});
  TextToLabelMap memory;
  int32_t counter = 3;
  LabelMap first;
  EXPECT_EQ(engine.Redact(L"Acme", memory, counter, first).first, L"<<REDACTED_KEYWORD_3>>");
  LabelMap second;
  auto [text, fresh] = engine.Redact(L"Zeta, Acme", memory, counter, second);
  EXPECT_EQ(text, L"<<REDACTED_KEYWORD_4>>, <<REDACTED_KEYWORD_3>>");
  EXPECT_EQ(fresh, (LabelMap{{L"<<REDACTED_KEYWORD_4>>", L"Zeta"}}));
  EXPECT_EQ(second.size(), 2u);
  EXPECT_EQ(counter, 5);
}

}  // namespace
}  // namespace Corvane
