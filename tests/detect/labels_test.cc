#include "detect/labels.h"

#include <gtest/gtest.h>

#include <random>

#include "common/utils.h"

#include "detect/redaction_state.h"

namespace Corvane {
namespace {

TEST(Labels, FormAndNumbering) {
  EXPECT_EQ(MakeLabel(LabelKind::kPii, 0), L"<<REDACTED_PII_0>>");
  EXPECT_EQ(MakeLabel(LabelKind::kRegex, 10), L"<<REDACTED_REGEX_10>>");
  EXPECT_EQ(MakeLabel(LabelKind::kKeyword, 2147483647), L"<<REDACTED_KEYWORD_2147483647>>");

  TextToLabelMap memory;
  int32_t counter = 7;
  LabelMap request;
  LabelMap fresh;
  EXPECT_EQ(MintLabel(LabelKind::kPii, L"a@b.c", memory, counter, request, &fresh),
            L"<<REDACTED_PII_7>>");
  EXPECT_EQ(MintLabel(LabelKind::kPii, L"x", memory, counter, request, &fresh),
            L"<<REDACTED_PII_8>>");
  // Known text: same label, no number used, not reported as new.
  LabelMap secondRequest;
  LabelMap secondFresh;
  EXPECT_EQ(MintLabel(LabelKind::kPii, L"a@b.c", memory, counter, secondRequest, &secondFresh),
            L"<<REDACTED_PII_7>>");
  EXPECT_EQ(counter, 9);
  EXPECT_EQ(fresh.size(), 2u);
  EXPECT_TRUE(secondFresh.empty());
  EXPECT_EQ(secondRequest, (LabelMap{{L"<<REDACTED_PII_7>>", L"a@b.c"}}));
  // Case matters for the memory: another spelling is another text.
  EXPECT_EQ(MintLabel(LabelKind::kPii, L"A@B.C", memory, counter, request), L"<<REDACTED_PII_9>>");
}

TEST(Labels, CompleteLabelsInAText) {
  struct Case {
    std::wstring text;
    std::vector<std::pair<size_t, size_t>> spans;
  };
  const Case cases[] = {
      {L"", {}},
      {L"<<REDACTED_PII_0>>", {{0, 18}}},
      {L"a<<REDACTED_REGEX_12>><<REDACTED_KEYWORD_3>>b", {{1, 22}, {22, 44}}},
      {L"<<<REDACTED_PII_1>>>", {{1, 19}}},
      {L"<<REDACTED_PII_<<REDACTED_PII_5>>", {{15, 33}}},
      // Not complete labels: no digits, another kind, lower case, one ">".
      {L"<<REDACTED_PII_>> <<REDACTED_NAME_1>> <<REDACTED_pii_1>> <<REDACTED_PII_1>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    std::vector<std::pair<size_t, size_t>> found;
    for (const LabelSpan& span : FindLabelSpans(c.text)) found.emplace_back(span.begin, span.end);
    EXPECT_EQ(found, c.spans);
  }
  // Overlap with the spans of "ab<<REDACTED_PII_0>>cd" (the label is [2, 20)).
  const std::vector<LabelSpan> spans = FindLabelSpans(L"ab<<REDACTED_PII_0>>cd");
  EXPECT_FALSE(OverlapsLabel(spans, 0, 2));
  EXPECT_TRUE(OverlapsLabel(spans, 1, 2));
  EXPECT_TRUE(OverlapsLabel(spans, 19, 1));
  EXPECT_FALSE(OverlapsLabel(spans, 20, 2));
  EXPECT_FALSE(OverlapsLabel(spans, 2, 0));  // empty stretches at the edges
  EXPECT_FALSE(OverlapsLabel(spans, 20, 0));
  EXPECT_TRUE(OverlapsLabel(spans, 3, 0));
}

// Away from labels, replacement is plain replacement: exact, or folding the
// ASCII letters only, left to right, never rescanning what it inserted.
TEST(Labels, ReplacementOutsideLabelsIsPlainReplacementElsewhere) {
  const std::wstring pieces[] = {L"a", L"A", L"ab", L"AB", L"b", L"x", L"\u00e9", L"\u00c9", L" "};
  const std::wstring needles[] = {L"a", L"ab", L"aB", L"aa", L"\u00e9", L"x a", L"B"};
  std::mt19937 random(7);
  for (int i = 0; i < 500; ++i) {
    std::wstring text;
    for (size_t k = random() % 12; k > 0; --k) text += pieces[random() % std::size(pieces)];
    for (const std::wstring& from : needles) {
      SCOPED_TRACE(Utils::WideToUtf8(text + L" / " + from));
      for (bool caseSensitive : {true, false}) {
        std::wstring replaced = text;
        const bool any = ReplaceOutsideLabels(replaced, from, L"<", caseSensitive);
        const std::wstring expected = caseSensitive
                                          ? Utils::ReplaceAll(text, from, L"<")
                                          : Utils::ReplaceAllCaseInsensitive(text, from, L"<");
        EXPECT_EQ(replaced, expected);
        EXPECT_EQ(any, expected != text);
      }
    }
  }
}

TEST(Labels, UnredactionTable) {
  RedactionState state;
  state.piiMappings = {{L"<<REDACTED_PII_1>>", L"Alice"}, {L"<<REDACTED_PII_10>>", L"Bob"}};
  state.regexMappings = {{L"<<REDACTED_REGEX_0>>", L"555-1234"}};
  // A withheld keyword that itself looks like a PII label is not searched again
  // by the PII step, which ran before it.
  state.keywordMappings = {{L"<<REDACTED_KEYWORD_0>>", L"<<REDACTED_PII_1>>"},
                           {L"<<REDACTED_KEYWORD_1>>", L"Acme"}};
  struct Case {
    std::wstring in;
    std::wstring out;
  };
  const Case cases[] = {
      {L"", L""},
      {L"nothing here", L"nothing here"},
      {L"<<REDACTED_PII_1>> and <<REDACTED_PII_10>>", L"Alice and Bob"},
      {L"<<REDACTED_PII_10>><<REDACTED_PII_1>>", L"BobAlice"},
      {L"call <<REDACTED_REGEX_0>>", L"call 555-1234"},
      {L"<<REDACTED_KEYWORD_1>> <<REDACTED_KEYWORD_0>>", L"Acme <<REDACTED_PII_1>>"},
      // Never handed out, wrong case, broken: left as they are.
      {L"<<REDACTED_PII_99>>", L"<<REDACTED_PII_99>>"},
      {L"<<redacted_pii_1>>", L"<<redacted_pii_1>>"},
      {L"<<REDACTED_PII_1>", L"<<REDACTED_PII_1>"},
      {L"<<REDACTED_ PII_1>>", L"<<REDACTED_ PII_1>>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    EXPECT_EQ(UnredactText(c.in, state), c.out);
  }
  EXPECT_EQ(UnredactText(L"<<REDACTED_PII_1>>", RedactionState{}), L"<<REDACTED_PII_1>>");
  EXPECT_TRUE(state.HasMappings());
  EXPECT_FALSE(RedactionState{}.HasMappings());
}

}  // namespace
}  // namespace Corvane
