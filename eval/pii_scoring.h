// Scores findings against the gold spans of the evaluation set:
// - span recall: a gold value counts as found when at least 80 % of its code
//   points are covered by findings of any type (typed recall: of its type);
// - character precision: the share of covered code points that lie inside a
//   gold span (typed: inside a gold span of the finding's type);
// - leak rate: the share of examples with gold spans where some gold value is
//   not covered at all;
// - negative flag rate: the share of examples without personal data that got
//   any finding.
// Every figure is kept as counts, overall and by type, language and kind.
// Plain functions over values; safe from any thread.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/finding_source.h"
#include "eval/pii_eval_set.h"

namespace Corvane {

inline constexpr double kFoundCoverage = 0.8;  // share of a value's characters that must be covered

// Counts of one slice of the set (all of it, one type, one language, one kind).
struct ScoreTally {
  size_t goldSpans = 0;
  size_t foundSpans = 0;       // covered >= kFoundCoverage by any type
  size_t typedFoundSpans = 0;  // covered >= kFoundCoverage by its own type
  size_t predictedChars = 0;
  size_t correctChars = 0;       // predicted and inside some gold span
  size_t typedCorrectChars = 0;  // predicted and inside a gold span of the predicted type
  size_t positiveExamples = 0;
  size_t leakingExamples = 0;  // some gold span with nothing covered
  size_t negativeExamples = 0;
  size_t flaggedNegatives = 0;  // negative examples with any finding

  // Rates; nothing when the slice has no denominator.
  std::optional<double> Recall() const;
  std::optional<double> TypedRecall() const;
  std::optional<double> CharPrecision() const;
  std::optional<double> TypedCharPrecision() const;
  std::optional<double> LeakRate() const;
  std::optional<double> NegativeFlagRate() const;
};

struct ScoreReport {
  float threshold = 0.0f;
  size_t examples = 0;
  size_t incompleteExamples = 0;  // the source could not examine them (counted as no findings)
  ScoreTally overall;
  std::map<std::string, ScoreTally>
      byType;  // gold figures by gold type, predicted by predicted type
  std::map<std::string, ScoreTally> byLang;
  std::map<std::string, ScoreTally> byKind;
};

// Findings of one example; nothing when the source failed on it.
using ExampleFindings = std::optional<std::vector<Finding>>;

// Returns the findings that reach `threshold`, with overlaps resolved by the
// detector's rule (the longer stays; on equal length the earlier), as the PII
// stage resolves the union of its sources once each has dropped what falls
// below the threshold. (Lengths count code points here, UTF-16 units in the
// stage; they differ only around characters outside the BMP.)
std::vector<Finding> FindingsAtThreshold(const std::vector<Finding>& findings, float threshold);

// Returns FindingsAtThreshold of an example's findings and, with `repeats`,
// the repeats of those in its text as the PII stage withholds them.
std::vector<Finding> KeptFindings(const EvalExample& example, const std::vector<Finding>& findings,
                                  float threshold, bool repeats);

// Returns the scores of `findings` (one entry per example, same order) taken
// through KeptFindings. Findings outside their text are clipped to it.
ScoreReport ScoreFindings(const std::vector<EvalExample>& examples,
                          const std::vector<ExampleFindings>& findings, float threshold,
                          bool repeats = false);

// The headline figures a recorded baseline holds: recall, char_precision,
// leak_rate, negative_flag_rate (no predicted characters count as
// precision 1).
struct HeadlineScores {
  double recall = 0.0;
  double charPrecision = 0.0;
  double leakRate = 0.0;
  double negativeFlagRate = 0.0;
};
HeadlineScores Headline(const ScoreReport& report);

nlohmann::json ReportToJson(const ScoreReport& report);
// Returns the report as aligned text tables (overall, by type, language, kind).
std::string ReportToTable(const ScoreReport& report);

}  // namespace Corvane
