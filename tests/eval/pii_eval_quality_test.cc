// The shipped model's quality on the hand-written evaluation set must not
// fall below the figures recorded in training/eval/recorded_score.json.
// Runs the real detector over the build's "models" directory. Skipped only
// when that directory holds no model graph at all (a build without a shipped
// model); a model that is present but does not load fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/finding_source.h"
#include "eval/pii_eval_set.h"
#include "eval/pii_scoring.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;

const fs::path kEvalDir = fs::path(CORVANE_SOURCE_DIR) / "training/eval";

TEST(PiiEvalSetTest, CommittedSetLoads) {
  std::string error;
  const auto set = LoadEvalSet(kEvalDir / "eval.jsonl", error);
  ASSERT_TRUE(set.has_value()) << error;
  for (const EvalExample& ex : *set) {
    for (const EvalSpan& s : ex.spans) {
      SCOPED_TRACE(ex.id);
      // Values never start or end with white space (the span rules).
      EXPECT_FALSE(std::u32string_view(U" \t\n").find(ex.text[s.start]) !=
                   std::u32string_view::npos);
      EXPECT_FALSE(std::u32string_view(U" \t\n").find(ex.text[s.end - 1]) !=
                   std::u32string_view::npos);
    }
  }
  // The gold spans themselves as findings score perfectly: no two gold
  // values overlap and every slice of the report adds up.
  std::vector<ExampleFindings> gold;
  for (const EvalExample& ex : *set) {
    std::vector<Finding> f;
    for (const EvalSpan& s : ex.spans) f.push_back({s.start, s.end, s.type, 1.0f});
    gold.push_back(std::move(f));
  }
  const ScoreReport r = ScoreFindings(*set, gold, 0.9f);
  EXPECT_EQ(r.overall.typedFoundSpans, r.overall.goldSpans);
  EXPECT_EQ(r.overall.typedCorrectChars, r.overall.predictedChars);
  EXPECT_EQ(r.overall.leakingExamples, 0u);
  EXPECT_EQ(r.overall.flaggedNegatives, 0u);
  size_t byLang = 0;
  for (const auto& [lang, t] : r.byLang) byLang += t.goldSpans;
  EXPECT_EQ(byLang, r.overall.goldSpans);
}

TEST(PiiEvalQualityTest, ShippedModelKeepsRecordedScores) {
  const fs::path modelDir = fs::path(CORVANE_EXE_PATH).parent_path() / "models";
  if (!HasModelGraph(modelDir)) {
    GTEST_SKIP() << "no model graph in " << modelDir << ": this build ships no model";
  }
  std::ifstream in(kEvalDir / "recorded_score.json");
  ASSERT_TRUE(in) << "training/eval/recorded_score.json is missing";
  const nlohmann::json recorded = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(recorded.is_object());
  for (const char* key :
       {"threshold", "recall", "char_precision", "leak_rate_max", "negative_flag_rate_max"}) {
    ASSERT_TRUE(recorded.contains(key) && recorded[key].is_number()) << key;
  }

  std::string error;
  const auto set = LoadEvalSet(kEvalDir / "eval.jsonl", error);
  ASSERT_TRUE(set.has_value()) << error;
  std::unique_ptr<FindingSource> source = MakeFindingSource("model", modelDir, error);
  ASSERT_NE(source, nullptr) << error;
  std::vector<ExampleFindings> findings;
  for (const EvalExample& ex : *set) findings.push_back(source->Find(ex.text));

  const ScoreReport report = ScoreFindings(*set, findings, recorded["threshold"].get<float>());
  EXPECT_EQ(report.incompleteExamples, 0u);
  const HeadlineScores h = Headline(report);
  const std::string table = ReportToTable(report);
  EXPECT_GE(h.recall, recorded["recall"].get<double>()) << table;
  EXPECT_GE(h.charPrecision, recorded["char_precision"].get<double>()) << table;
  EXPECT_LE(h.leakRate, recorded["leak_rate_max"].get<double>()) << table;
  EXPECT_LE(h.negativeFlagRate, recorded["negative_flag_rate_max"].get<double>()) << table;
}

}  // namespace
}  // namespace Corvane
