/*
 * Scores findings against each example's gold spans and sums the per-example tallies into overall,
 * per-language, per-kind and per-type slices. ScoreFindings first reduces each example's raw
 * findings with KeptFindings, which applies the threshold and overlap resolution and optionally
 * adds repeats. ScoreExample then marks the code points each type covers and compares them with
 * the gold marks. Tallies turn into ratios that are null for a zero denominator, and ReportToJson
 * and ReportToTable render the same report.
 */
#include "eval/pii_scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "common/utils.h"
#include "detect/label_decoding.h"
#include "detect/repeated_findings.h"

namespace Corvane {

namespace {

// The eight types of the guidelines; each gets a row even when absent.
const char* const kTypes[] = {"account_number", "private_address", "private_date", "private_email",
                              "private_person", "private_phone",   "private_url",  "secret"};

// Returns nothing for a zero denominator, so an empty slice shows as null or "-" instead of a
// rate.
std::optional<double> Ratio(size_t num, size_t den) {
  if (den == 0) return std::nullopt;
  return static_cast<double>(num) / static_cast<double>(den);
}

// Per-example figures, added into every slice the example belongs to.
struct ExampleScore {
  ScoreTally all;
  std::map<std::string, ScoreTally> byType;
};

// Works on per-code-point masks. A gold span counts as found when at least kFoundCoverage of its
// code points are covered, and character precision counts covered code points that lie inside
// gold.
ExampleScore ScoreExample(const EvalExample& ex, const std::vector<Finding>& findings) {
  ExampleScore s;
  const size_t n = ex.text.size();
  // Which code points each type's findings cover, and all findings together.
  std::map<std::string, std::vector<bool>> coveredBy;
  std::vector<bool> coveredAny(n, false);
  for (const Finding& f : findings) {
    // Findings are clipped to the text; one that is empty or lies wholly past the end is skipped.
    const size_t end = std::min(f.end, n);
    if (f.start >= end) continue;
    // try_emplace creates an all-false mask of length n only for a type's first finding, so every
    // type with a finding has a mask.
    std::vector<bool>& mine = coveredBy.try_emplace(f.type, n, false).first->second;
    for (size_t i = f.start; i < end; ++i) {
      mine[i] = true;
      coveredAny[i] = true;
    }
  }
  std::vector<bool> inGold(n, false);
  std::map<std::string, std::vector<bool>> inGoldOf;
  for (const EvalSpan& g : ex.spans) {
    std::vector<bool>& mine = inGoldOf.try_emplace(g.type, n, false).first->second;
    for (size_t i = g.start; i < g.end; ++i) {
      mine[i] = true;
      inGold[i] = true;
    }
  }

  // Gold side.
  std::set<std::string> typesPresent, typesLeaking;
  bool leaks = false;
  for (const EvalSpan& g : ex.spans) {
    const auto own = coveredBy.find(g.type);
    size_t any = 0, typed = 0;
    for (size_t i = g.start; i < g.end; ++i) {
      any += coveredAny[i] ? 1 : 0;
      typed += (own != coveredBy.end() && own->second[i]) ? 1 : 0;
    }
    const double len = static_cast<double>(g.end - g.start);
    ScoreTally& t = s.byType[g.type];
    ++t.goldSpans;
    ++s.all.goldSpans;
    // The share is compared in doubles without rounding. With a share of 0.8, a 3-code-point span
    // needs all 3 covered, since 2 < 2.4.
    if (static_cast<double>(any) >= kFoundCoverage * len) {
      ++t.foundSpans;
      ++s.all.foundSpans;
    }
    if (static_cast<double>(typed) >= kFoundCoverage * len) {
      ++t.typedFoundSpans;
      ++s.all.typedFoundSpans;
    }
    typesPresent.insert(g.type);
    // A gold span leaks only when none of its code points is covered by a finding of any type. A
    // partly covered span can be not found without leaking.
    if (any == 0) {
      typesLeaking.insert(g.type);
      leaks = true;
    }
  }
  // Example counts are 0 or 1 per example, so when summed over examples they count examples, not
  // spans.
  if (!ex.spans.empty()) {
    s.all.positiveExamples = 1;
    s.all.leakingExamples = leaks ? 1 : 0;
    for (const std::string& type : typesPresent) {
      s.byType[type].positiveExamples = 1;
      s.byType[type].leakingExamples = typesLeaking.count(type);
    }
  }

  // Predicted side.
  for (size_t i = 0; i < n; ++i) {
    if (!coveredAny[i]) continue;
    ++s.all.predictedChars;
    s.all.correctChars += inGold[i] ? 1 : 0;
    bool typedHit = false;
    for (const auto& [type, covered] : coveredBy) {
      if (!covered[i]) continue;
      const auto gold = inGoldOf.find(type);
      const bool hit = gold != inGoldOf.end() && gold->second[i];
      typedHit = typedHit || hit;
      ScoreTally& t = s.byType[type];
      ++t.predictedChars;
      // A type's correctChars accepts gold of any type, while typedCorrectChars needs gold of that
      // same type.
      t.correctChars += inGold[i] ? 1 : 0;
      t.typedCorrectChars += hit ? 1 : 0;
    }
    // Overall typed precision counts a code point as correct when at least one covering type
    // matches gold of that type there.
    s.all.typedCorrectChars += typedHit ? 1 : 0;
  }
  if (ex.negative) {
    s.all.negativeExamples = 1;
    // A negative example is flagged when any finding survived clipping, and each type with a
    // finding flags it for that type.
    s.all.flaggedNegatives = coveredBy.empty() ? 0 : 1;
    for (const auto& [type, covered] : coveredBy) s.byType[type].flaggedNegatives = 1;
  }
  return s;
}

void Add(ScoreTally& into, const ScoreTally& t) {
  into.goldSpans += t.goldSpans;
  into.foundSpans += t.foundSpans;
  into.typedFoundSpans += t.typedFoundSpans;
  into.predictedChars += t.predictedChars;
  into.correctChars += t.correctChars;
  into.typedCorrectChars += t.typedCorrectChars;
  into.positiveExamples += t.positiveExamples;
  into.leakingExamples += t.leakingExamples;
  into.negativeExamples += t.negativeExamples;
  into.flaggedNegatives += t.flaggedNegatives;
}

nlohmann::json RateJson(const std::optional<double>& rate) {
  return rate ? nlohmann::json(*rate) : nlohmann::json(nullptr);
}

nlohmann::json TallyJson(const ScoreTally& t) {
  return {{"recall", RateJson(t.Recall())},
          {"typed_recall", RateJson(t.TypedRecall())},
          {"char_precision", RateJson(t.CharPrecision())},
          {"typed_char_precision", RateJson(t.TypedCharPrecision())},
          {"leak_rate", RateJson(t.LeakRate())},
          {"negative_flag_rate", RateJson(t.NegativeFlagRate())},
          {"gold_spans", t.goldSpans},
          {"found_spans", t.foundSpans},
          {"typed_found_spans", t.typedFoundSpans},
          {"predicted_chars", t.predictedChars},
          {"correct_chars", t.correctChars},
          {"typed_correct_chars", t.typedCorrectChars},
          {"positive_examples", t.positiveExamples},
          {"leaking_examples", t.leakingExamples},
          {"negative_examples", t.negativeExamples},
          {"flagged_negatives", t.flaggedNegatives}};
}

std::string Cell(const std::optional<double>& rate) {
  if (!rate) return "     -";
  char buf[16];
  // Prints rates with three decimals padded to six columns, the same width as the dash for an
  // empty rate.
  std::snprintf(buf, sizeof(buf), "%6.3f", *rate);
  return buf;
}

void AppendSection(std::string& out, const std::string& title,
                   const std::map<std::string, ScoreTally>& rows) {
  char line[256];
  // Header widths match the row format below, where each rate cell is six characters wide.
  std::snprintf(line, sizeof(line), "\n%-16s %5s %5s %6s %6s %6s %6s %6s %6s %5s\n", title.c_str(),
                "gold", "found", "recall", "typed", "cprec", "tcprec", "leak", "negflg", "neg");
  out += line;
  for (const auto& [name, t] : rows) {
    std::snprintf(line, sizeof(line), "%-16s %5zu %5zu %s %s %s %s %s %s %5zu\n", name.c_str(),
                  t.goldSpans, t.foundSpans, Cell(t.Recall()).c_str(),
                  Cell(t.TypedRecall()).c_str(), Cell(t.CharPrecision()).c_str(),
                  Cell(t.TypedCharPrecision()).c_str(), Cell(t.LeakRate()).c_str(),
                  Cell(t.NegativeFlagRate()).c_str(), t.negativeExamples);
    out += line;
  }
}

}  // namespace

// Keeps findings at or above the threshold and lets ResolveOverlaps choose among overlapping ones
// as the PII stage does. The entities are built with empty text.
std::vector<Finding> FindingsAtThreshold(const std::vector<Finding>& findings, float threshold) {
  std::vector<PIIEntity> entities;
  for (const Finding& f : findings) {
    if (f.confidence >= threshold) {
      entities.push_back({Utils::Utf8ToWide(f.type), L"", f.start, f.end, f.confidence});
    }
  }
  std::vector<Finding> kept;
  for (const PIIEntity& e : ResolveOverlaps(std::move(entities))) {
    kept.push_back({e.start, e.end, Utils::WideToUtf8(e.type), e.confidence});
  }
  return kept;
}

std::vector<Finding> KeptFindings(const EvalExample& example, const std::vector<Finding>& findings,
                                  float threshold, bool repeats) {
  std::vector<Finding> kept = FindingsAtThreshold(findings, threshold);
  // Without repeats, or with nothing kept, the thresholded findings are final.
  if (!repeats || kept.empty()) return kept;
  // wchar_t holds a code point here, so offsets carry over unchanged.
  static_assert(sizeof(wchar_t) == sizeof(char32_t));
  const std::wstring text(example.text.begin(), example.text.end());
  std::vector<PIIEntity> entities;
  for (const Finding& f : kept) {
    if (f.start >= f.end || f.end > text.size()) continue;
    entities.push_back({Utils::Utf8ToWide(f.type), text.substr(f.start, f.end - f.start), f.start,
                        f.end, f.confidence});
  }
  kept.clear();
  for (const PIIEntity& e : WithRepeats(text, std::move(entities))) {
    kept.push_back({e.start, e.end, Utils::WideToUtf8(e.type), e.confidence});
  }
  return kept;
}

std::optional<double> ScoreTally::Recall() const { return Ratio(foundSpans, goldSpans); }
std::optional<double> ScoreTally::TypedRecall() const { return Ratio(typedFoundSpans, goldSpans); }
std::optional<double> ScoreTally::CharPrecision() const {
  return Ratio(correctChars, predictedChars);
}
std::optional<double> ScoreTally::TypedCharPrecision() const {
  return Ratio(typedCorrectChars, predictedChars);
}
std::optional<double> ScoreTally::LeakRate() const {
  return Ratio(leakingExamples, positiveExamples);
}
std::optional<double> ScoreTally::NegativeFlagRate() const {
  return Ratio(flaggedNegatives, negativeExamples);
}

// findings is indexed in step with examples. A missing entry or an empty optional scores that
// example with no findings and counts it as incomplete, so its gold spans still count as missed.
ScoreReport ScoreFindings(const std::vector<EvalExample>& examples,
                          const std::vector<ExampleFindings>& findings, float threshold,
                          bool repeats) {
  ScoreReport report;
  report.threshold = threshold;
  report.examples = examples.size();
  for (size_t k = 0; k < examples.size(); ++k) {
    const EvalExample& ex = examples[k];
    std::vector<Finding> kept;
    if (k < findings.size() && findings[k]) {
      kept = KeptFindings(ex, *findings[k], threshold, repeats);
    } else {
      ++report.incompleteExamples;
    }
    const ExampleScore s = ScoreExample(ex, kept);
    Add(report.overall, s.all);
    Add(report.byLang[ex.lang], s.all);
    Add(report.byKind[ex.kind], s.all);
    for (const auto& [type, t] : s.byType) Add(report.byType[type], t);
  }
  // A type's negative flag rate is over all texts without personal data.
  for (const char* type : kTypes) report.byType[type];
  // ScoreExample leaves the per-type negativeExamples at 0, so this sets the denominator of every
  // type's flag rate.
  for (auto& [type, t] : report.byType) t.negativeExamples = report.overall.negativeExamples;
  return report;
}

// Empty denominators default to 1 for character precision, so no predictions count as fully
// precise, and to 0 for recall, leak rate and flag rate.
HeadlineScores Headline(const ScoreReport& report) {
  const ScoreTally& t = report.overall;
  return {t.Recall().value_or(0.0), t.CharPrecision().value_or(1.0), t.LeakRate().value_or(0.0),
          t.NegativeFlagRate().value_or(0.0)};
}

nlohmann::json ReportToJson(const ScoreReport& report) {
  nlohmann::json j = TallyJson(report.overall);
  // Thresholds are short decimals; keep float noise out of the output.
  j["threshold"] = std::round(static_cast<double>(report.threshold) * 1e4) / 1e4;
  j["examples"] = report.examples;
  j["incomplete_examples"] = report.incompleteExamples;
  // The braced list of name and map-pointer pairs lets one loop write all three sections in the
  // same form.
  for (const auto& [section, rows] :
       {std::pair{"by_type", &report.byType}, std::pair{"by_lang", &report.byLang},
        std::pair{"by_kind", &report.byKind}}) {
    nlohmann::json s = nlohmann::json::object();
    for (const auto& [name, t] : *rows) s[name] = TallyJson(t);
    j[section] = std::move(s);
  }
  return j;
}

std::string ReportToTable(const ScoreReport& report) {
  char line[256];
  std::snprintf(line, sizeof(line), "threshold %.3f, %zu examples (%zu incomplete)\n",
                static_cast<double>(report.threshold), report.examples, report.incompleteExamples);
  std::string out = line;
  // The overall tally is passed as a one-row map named "all", so it shares the section layout.
  AppendSection(out, "overall", {{"all", report.overall}});
  AppendSection(out, "type", report.byType);
  AppendSection(out, "language", report.byLang);
  AppendSection(out, "kind", report.byKind);
  out +=
      "\nrecall: >= 80 % of a value covered by any type; typed: by its own type; cprec: covered\n"
      "characters inside a gold value (tcprec: of the same type); leak: examples with a value\n"
      "left wholly uncovered; negflg: texts without personal data that got any label.\n";
  return out;
}

}  // namespace Corvane
