#include "detect/regex_engine.h"

#include <gtest/gtest.h>

#include <regex>

#include "common/utils.h"

namespace Corvane {
namespace {

std::vector<RegexEntry> Patterns(std::initializer_list<const wchar_t*> patterns) {
  std::vector<RegexEntry> entries;
  for (const wchar_t* p : patterns) entries.push_back({p, true});
  return entries;
}

std::string Narrow(const std::wstring& text) { return Utils::WideToUtf8(text); }

struct RedactCase {
  const char* name;
  std::vector<RegexEntry> patterns;
  std::wstring text;
  std::wstring expected;
  LabelMap labels;
  int32_t nextCounter;  // the counter starts at 0
};

TEST(RegexEngine, RedactionTable) {
  const RedactCase cases[] = {
      {"no enabled pattern", {{L"\\d+", false}, {L"   ", true}}, L"42", L"42", {}, 0},
      {"uncompilable pattern ignored, others apply",
       Patterns({L"(abc", L"\\d+"}),
       L"abc 42",
       L"abc <<REDACTED_REGEX_0>>",
       {{L"<<REDACTED_REGEX_0>>", L"42"}},
       1},
      {"omitted lower bound means 0",
       Patterns({L"xa{,2}y"}),
       L"xy xaay xaaay",
       L"<<REDACTED_REGEX_1>> <<REDACTED_REGEX_0>> xaaay",
       {{L"<<REDACTED_REGEX_0>>", L"xaay"}, {L"<<REDACTED_REGEX_1>>", L"xy"}},
       2},
      {"case-insensitive match restores the text as written",
       Patterns({L"secret-[0-9]+"}),
       L"SECRET-42",
       L"<<REDACTED_REGEX_0>>",
       {{L"<<REDACTED_REGEX_0>>", L"SECRET-42"}},
       1},
      {"two patterns, one match, one label",
       Patterns({L"\\d{4}", L"[0-9]+"}),
       L"pin 1234",
       L"pin <<REDACTED_REGEX_0>>",
       {{L"<<REDACTED_REGEX_0>>", L"1234"}},
       1},
      {"longer match first; the inner match still takes a number",
       Patterns({L"\\d{4}$", L"\\+1 \\d{3}-\\d{3}-\\d{4}"}),
       L"+1 555-867-5309",
       L"<<REDACTED_REGEX_0>>",
       {{L"<<REDACTED_REGEX_0>>", L"+1 555-867-5309"}, {L"<<REDACTED_REGEX_1>>", L"5309"}},
       2},
      {"empty match takes a number and changes nothing",
       Patterns({L"z*"}),
       L"ab",
       L"ab",
       {{L"<<REDACTED_REGEX_0>>", L""}},
       1},
      {"spellings that differ in case are two matches",
       Patterns({L"acme"}),
       L"Acme ACME",
       L"<<REDACTED_REGEX_1>> <<REDACTED_REGEX_0>>",
       {{L"<<REDACTED_REGEX_0>>", L"ACME"}, {L"<<REDACTED_REGEX_1>>", L"Acme"}},
       2},
  };
  for (const RedactCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexEngine engine;
    engine.SetPatterns(c.patterns);
    TextToLabelMap memory;
    int32_t counter = 0;
    LabelMap labels;
    RegexRedaction result = engine.Redact(c.text, memory, counter, labels);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(result.newLabels, c.labels);
    EXPECT_EQ(counter, c.nextCounter);
  }
}

// A match that overlaps labels of an earlier stage is withheld whole: one
// label covers the match and the labels it touches, and its withheld text
// holds their originals, so nothing of the match goes out and the answer
// restores to the text the user wrote.
TEST(RegexEngine, MatchAroundLabelsIsWithheldWhole) {
  const LabelMap earlier = {{L"<<REDACTED_PII_0>>", L"Alice"},
                            {L"<<REDACTED_KEYWORD_3>>", L"db.internal"}};
  struct Case {
    const char* name;
    std::vector<RegexEntry> patterns;
    std::wstring text;
    std::wstring expected;
    LabelMap labels;
  };
  const Case cases[] = {
      {"label inside the match",
       Patterns({L"postgres://\\S+"}),
       L"url postgres://<<REDACTED_PII_0>>:S3cretPass@<<REDACTED_KEYWORD_3>>/prod end",
       L"url <<REDACTED_REGEX_0>> end",
       {{L"<<REDACTED_REGEX_0>>", L"postgres://Alice:S3cretPass@db.internal/prod"}}},
      {"match that cuts into a label takes the whole label",
       Patterns({L"\\d>>:\\w+"}),
       L"<<REDACTED_PII_0>>:S3cret rest",
       L"<<REDACTED_REGEX_0>> rest",
       {{L"<<REDACTED_REGEX_0>>", L"Alice:S3cret"}}},
      {"an unknown label stays as written in the withheld text",
       Patterns({L"key=\\S+"}),
       L"key=<<REDACTED_PII_9>>x",
       L"<<REDACTED_REGEX_0>>",
       {{L"<<REDACTED_REGEX_0>>", L"key=<<REDACTED_PII_9>>x"}}},
      {"a match overlapping the widened one joins it",
       Patterns({L"pass=\\S+", L"xy z"}),
       L"pass=<<REDACTED_PII_0>>xy z",
       L"<<REDACTED_REGEX_0>>",
       {{L"<<REDACTED_REGEX_0>>", L"pass=Alicexy z"}, {L"<<REDACTED_REGEX_1>>", L"xy z"}}},
      {"a match inside one label changes nothing",
       Patterns({L"\\d+"}),
       L"<<REDACTED_PII_0>> and 7",
       L"<<REDACTED_PII_0>> and <<REDACTED_REGEX_0>>",
       {{L"<<REDACTED_REGEX_0>>", L"7"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegexEngine engine;
    engine.SetPatterns(c.patterns);
    TextToLabelMap memory;
    int32_t counter = 0;
    LabelMap labels;
    RegexRedaction result =
        engine.Redact(c.text, memory, counter, labels, [&](const std::wstring& label) {
          auto found = earlier.find(label);
          return found == earlier.end() ? nullptr : &found->second;
        });
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(RegexEngine, SameMatchKeepsItsLabelAcrossCalls) {
  RegexEngine engine;
  engine.SetPatterns(Patterns({L"[a-z]+@[a-z]+\\.com"}));
  TextToLabelMap memory;
  int32_t counter = 5;
  LabelMap first;
  LabelMap second;
  EXPECT_EQ(engine.Redact(L"bob@mail.com", memory, counter, first).text, L"<<REDACTED_REGEX_5>>");
  RegexRedaction again = engine.Redact(L"to bob@mail.com", memory, counter, second);
  EXPECT_EQ(again.text, L"to <<REDACTED_REGEX_5>>");
  EXPECT_TRUE(again.newLabels.empty());
  EXPECT_EQ(second, first);
  EXPECT_EQ(counter, 6);
}

// The pattern that overflowed the stack of a recursive matcher (and killed the
// engine) on a long tool output must fail the call instead.
TEST(RegexEngine, PathologicalPatternOnLongTextFailsInsteadOfCrashing) {
  std::wstring text;
  for (int i = 0; i < 100000; ++i) text.push_back(i % 2 == 0 ? L'a' : L'b');
  RegexEngine engine;
  engine.SetPatterns(Patterns({L"\\d+", L"(a|b)+"}));
  TextToLabelMap memory;
  int32_t counter = 0;
  LabelMap labels;
  RegexRedaction result = engine.Redact(text, memory, counter, labels);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failedPattern, L"(a|b)+");
  EXPECT_TRUE(memory.empty());
  EXPECT_TRUE(labels.empty());
  EXPECT_EQ(counter, 0);

  // A character class does the same job without backtracking state.
  engine.SetPatterns(Patterns({L"[ab]+"}));
  result = engine.Redact(text, memory, counter, labels);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.text, L"<<REDACTED_REGEX_0>>");
}

TEST(RegexEngine, CompileErrorNamesTheProblem) {
  EXPECT_FALSE(RegexEngine::CompileError(L"a{0,2}").has_value());
  std::optional<std::string> error = RegexEngine::CompileError(L"(abc");
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(error->empty());
}

// Our engine must find exactly the matches the standard library's ECMAScript
// engine finds (same grammar, case-insensitive, no multi-line mode).
std::vector<RegexMatch> StdMatches(const std::wstring& pattern, const std::wstring& text) {
  std::wregex regex(pattern, std::regex::ECMAScript | std::regex::icase);
  std::vector<RegexMatch> matches;
  for (std::wsregex_iterator it(text.begin(), text.end(), regex), end; it != end; ++it) {
    matches.push_back({static_cast<size_t>(it->position(0)), it->str(0)});
  }
  return matches;
}

std::vector<RegexMatch> OurMatches(const std::wstring& pattern, const std::wstring& text) {
  RegexEngine engine;
  engine.SetPatterns(Patterns({pattern.c_str()}));
  EXPECT_EQ(engine.Patterns().size(), 1u) << Narrow(pattern);
  RegexMatches found = engine.FindMatches(text);
  EXPECT_TRUE(found.ok);
  return found.matches;
}

std::string Describe(const std::vector<RegexMatch>& matches) {
  std::string out;
  for (const RegexMatch& m : matches)
    out += std::to_string(m.position) + ":" + Narrow(m.text) + " ";
  return out;
}

TEST(RegexEngine, MatchesAgreeWithStandardLibrary) {
  const wchar_t* patterns[] = {
      L"abc",
      L"\\d+",
      L"[a-z]+@[a-z]+\\.com",
      L"^abc",
      L"abc$",
      L"^",
      L"$",
      L"a*",
      L"x*",
      L"b*?",
      L"(a|ab)(c|bcd)",
      L"\\bfoo\\b",
      L"\\Bo",
      L".+",
      L"a.c",
      L"colou?r",
      L"(?:ab)+",
      L"a(?=b)",
      L"a(?!b)",
      L"[^\\s]+",
      L"\\w+",
      L"\\S+@\\S+",
      L"(\\d{3})-\\1",
      L"a{2,3}",
      L"[A-Z]{2}\\d",
      L"\\.",
      L"sk-[a-z0-9]{8,}",
      L"(a)|b",
      L"\u00e9",
      L"[\u00c0-\u00ff]+",
      L"\\s+",
      L"\\D\\W",
      L"\\u0041",
      L"\\x41",
      L"[\\]]",
      L"(?:)",
      L"a|",
      L"\\t",
      L"[^a-c]",
      L"\\d{3}-\\d{4}",
      L"[\\u0041-\\u005a]+",
      L"\\u00e9t",
      L"\\v|\\f",
      L"[\\b]",
      L"\\0",
  };
  const std::wstring texts[] = {
      L"",
      L"abc",
      L"ABC abc\nabc",
      L"foo bar\nfoo fooo",
      L"a\nb\r\nc",
      L"xx aaa b abab",
      L"SECRET-42 secret-7 colour color",
      L"mail: Bob@Example.com bob@example.com",
      L"123-123 456-789 555-1234",
      L"\u00e9t\u00c9 \u00c0la",
      L"tab\tsep ]] x",
      L"a\u2028c a\u2029c a\rc",
      L"sk-abcdef123456 SK-ABCDEF123456",
      L"abcd abd acd",
  };
  for (const wchar_t* pattern : patterns) {
    for (const std::wstring& text : texts) {
      SCOPED_TRACE("pattern " + Narrow(pattern) + " text " + Narrow(text));
      EXPECT_EQ(Describe(OurMatches(pattern, text)), Describe(StdMatches(pattern, text)));
    }
  }
}

// Where the two engines differ, the difference is pinned down here.
TEST(RegexEngine, KnownDifferencesFromStandardLibrary) {
  struct Case {
    std::wstring pattern;
    std::wstring text;
    std::string ours;
    std::string standard;
  };
  const Case cases[] = {
      // Form feed and NEL are line separators for our "." too.
      {L"a.c", L"a\fc", "", "0:a\fc "},
      {L"a.c", L"a\u0085c", "", "0:a\u0085c "},
      // Perl escapes keep their Perl meaning; the standard engine reads them
      // as the plain letter.
      {L"\\z", L"zz", "2: ", "0:z 1:z "},
      {L"\\h", L"a\th", "1:\t ", "2:h "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.pattern) + " on " + Narrow(c.text));
    EXPECT_EQ(Describe(OurMatches(c.pattern, c.text)), c.ours);
    EXPECT_EQ(Describe(StdMatches(c.pattern, c.text)), c.standard);
  }
  // Extensions the standard grammar lacks are accepted.
  EXPECT_EQ(Describe(OurMatches(L"(?<=\\$)\\d+", L"cost $42")), "6:42 ");
}

}  // namespace
}  // namespace Corvane
