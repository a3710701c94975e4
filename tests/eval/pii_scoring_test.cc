// The scorer's figures on small hand-made cases: the 80 % rule, typed and
// untyped recall, leaks, character precision, flagged negatives and the
// threshold; and the loader's rejection of malformed set files.
#include "eval/pii_scoring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/pii_eval_set.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

// "Call Linda Haverford now" : the name is code points [5, 20).
EvalExample NameExample() {
  // The only positive example in these tests: its single gold value "Linda Haverford" spans 15
  // code points, and every case in the table below is scored against it.
  return {"t1", "en", "chat", false, U"Call Linda Haverford now", {{5, 20, "private_person"}}};
}

// A negative example with no gold spans, so any kept finding on it counts as a flagged negative.
EvalExample NegativeExample() { return {"t2", "en", "log", true, U"GET /health 200 in 3 ms", {}}; }

// Each case scores one set of findings against NameExample alone; a value counts as found when
// kept findings cover at least 80 % of it, so 12 of 15 characters (80 %) is found and 11 of 15 (73
// %) is not.
TEST(PiiScoringTest, CountsEachCaseByItsRule) {
  struct Case {
    const char* name;
    std::vector<Finding> findings;
    float threshold;
    // predicted is the number of characters in kept findings; correct is how many of those lie
    // inside the gold value, so the spill case {0, 20} predicts 20 and gets 15 right.
    size_t found, typedFound, leaking, predicted, correct;
  };
  // Worked cases: the two pieces [5, 10) and [11, 20) cover 5 + 9 = 14 of 15 characters (the space
  // at 10 is left out), which is 93 %. In the overlap case the 15-character person finding beats
  // the 12-character address. When the 24-character address has confidence 0.5, the threshold
  // drops it first, so it cannot displace the person finding.
  const Case cases[] = {
      {"exact", {{5, 20, "private_person", 0.95f}}, 0.9f, 1, 1, 0, 15, 15},
      {"12 of 15 is 80 %", {{5, 17, "private_person", 0.95f}}, 0.9f, 1, 1, 0, 12, 12},
      {"11 of 15 is not found, not leaked",
       {{5, 16, "private_person", 0.95f}},
       0.9f,
       0,
       0,
       0,
       11,
       11},
      {"other type counts untyped only",
       {{5, 20, "private_address", 0.95f}},
       0.9f,
       1,
       0,
       0,
       15,
       15},
      {"two pieces together",
       {{5, 10, "private_person", 0.95f}, {11, 20, "private_person", 0.95f}},
       0.9f,
       1,
       1,
       0,
       14,
       14},
      {"spill outside the value", {{0, 20, "private_person", 0.95f}}, 0.9f, 1, 1, 0, 20, 15},
      {"below the threshold is dropped", {{5, 20, "private_person", 0.5f}}, 0.9f, 0, 0, 1, 0, 0},
      {"nothing found leaks", {}, 0.9f, 0, 0, 1, 0, 0},
      {"elsewhere only still leaks", {{0, 4, "private_person", 0.95f}}, 0.9f, 0, 0, 1, 4, 0},
      {"overlap: the longer stays",
       {{0, 12, "private_address", 0.95f}, {5, 20, "private_person", 0.95f}},
       0.9f,
       1,
       1,
       0,
       15,
       15},
      {"overlap resolved after the threshold",
       {{0, 24, "private_address", 0.5f}, {5, 20, "private_person", 0.95f}},
       0.9f,
       1,
       1,
       0,
       15,
       15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The one example is in "en", so the same found count must show in the overall, per-type and
    // per-language rows.
    const ScoreReport r = ScoreFindings({NameExample()}, {c.findings}, c.threshold);
    EXPECT_EQ(r.overall.goldSpans, 1u);
    EXPECT_EQ(r.overall.foundSpans, c.found);
    EXPECT_EQ(r.overall.typedFoundSpans, c.typedFound);
    EXPECT_EQ(r.overall.leakingExamples, c.leaking);
    EXPECT_EQ(r.overall.predictedChars, c.predicted);
    EXPECT_EQ(r.overall.correctChars, c.correct);
    // Rows are keyed by the gold type, so the other-type case still counts one found span under
    // private_person while typedFound stays 0.
    EXPECT_EQ(r.byType.at("private_person").foundSpans, c.found);
    EXPECT_EQ(r.byLang.at("en").foundSpans, c.found);
  }
}

TEST(PiiScoringTest, NegativeTextsAndSlices) {
  const std::vector<EvalExample> set = {
      NameExample(), NegativeExample(), {"t3", "de", "log", true, U"Status OK", {}}};
  // Findings pair with examples by index; std::nullopt marks an example the source could not
  // process.
  const std::vector<ExampleFindings> findings = {
      std::vector<Finding>{{5, 20, "private_person", 0.99f}},
      std::vector<Finding>{{4, 11, "private_url", 0.97f}},  // "/health" on a negative text
      std::nullopt,                                         // the source failed on this one
  };
  const ScoreReport r = ScoreFindings(set, findings, 0.9f);
  EXPECT_EQ(r.incompleteExamples, 1u);
  // t3 gave no findings, yet it is still counted as one of the two negative examples.
  EXPECT_EQ(r.overall.negativeExamples, 2u);
  EXPECT_EQ(r.overall.flaggedNegatives, 1u);
  // One of the two negatives (t2) was flagged, so the rate is 1 / 2.
  EXPECT_DOUBLE_EQ(*r.overall.NegativeFlagRate(), 0.5);
  // 15 correct characters from the name, over 15 + 7 predicted characters (the name plus
  // "/health", [4, 11)).
  EXPECT_DOUBLE_EQ(*r.overall.CharPrecision(), 15.0 / 22.0);
  // The private_url row has no gold values, but it still counts both negative examples in the set.
  EXPECT_EQ(r.byType.at("private_url").flaggedNegatives, 1u);
  EXPECT_EQ(r.byType.at("private_url").negativeExamples, 2u);
  EXPECT_EQ(r.byType.at("private_url").predictedChars, 7u);
  EXPECT_EQ(r.byType.at("private_url").correctChars, 0u);
  EXPECT_EQ(r.byType.at("secret").goldSpans, 0u);  // every type has a row
  EXPECT_EQ(r.byKind.at("log").flaggedNegatives, 1u);
  EXPECT_EQ(r.byLang.at("de").negativeExamples, 1u);
  // "de" holds only a negative example, so there is nothing to recall and Recall gives no value
  // rather than zero.
  EXPECT_FALSE(r.byLang.at("de").Recall().has_value());

  const HeadlineScores h = Headline(r);
  EXPECT_DOUBLE_EQ(h.recall, 1.0);
  EXPECT_DOUBLE_EQ(h.leakRate, 0.0);
  const nlohmann::json j = ReportToJson(r);
  EXPECT_EQ(j["by_type"]["private_url"]["flagged_negatives"], 1);
  // A recall with no value is written as JSON null.
  EXPECT_TRUE(j["by_lang"]["de"]["recall"].is_null());
}

TEST(PiiEvalSetTest, LoaderRejectsMalformedLines) {
  // Offsets count code points: "Zoë Ng" is 6 code points at [3, 9), while in UTF-8 bytes the ë
  // takes two bytes.
  const std::string good =
      R"({"id":"a","lang":"en","kind":"chat","negative":false,"text":"hi Zoë Ng","spans":[{"start":3,"end":9,"type":"private_person"}]})";
  struct Case {
    const char* name;
    std::string line;
    bool ok;
  };
  const Case cases[] = {
      {"good, offsets in code points", good, true},
      {"span past the end",
       R"({"id":"a","lang":"en","kind":"chat","negative":false,"text":"hi","spans":[{"start":0,"end":3,"type":"secret"}]})",
       false},
      {"negative with a span",
       R"({"id":"a","lang":"en","kind":"chat","negative":true,"text":"hi","spans":[{"start":0,"end":2,"type":"secret"}]})",
       false},
      {"positive without spans",
       R"({"id":"a","lang":"en","kind":"chat","negative":false,"text":"hi","spans":[]})", false},
      {"empty span",
       R"({"id":"a","lang":"en","kind":"chat","negative":false,"text":"hi","spans":[{"start":1,"end":1,"type":"secret"}]})",
       false},
      {"missing kind", R"({"id":"a","lang":"en","negative":true,"text":"hi","spans":[]})", false},
      {"not JSON", "{\"id\":", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::TempDir dir;
    std::string error;
    const auto set = LoadEvalSet(dir.Write("set.jsonl", c.line + "\n"), error);
    EXPECT_EQ(set.has_value(), c.ok) << error;
    if (c.ok) {
      ASSERT_EQ(set->size(), 1u);
      const EvalSpan& s = set->front().spans.front();
      // Slicing the decoded text with the stored offsets must give back exactly the name.
      EXPECT_EQ(set->front().text.substr(s.start, s.end - s.start), U"Zoë Ng");
    } else {
      EXPECT_NE(error.find("set.jsonl:1"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace Corvane
