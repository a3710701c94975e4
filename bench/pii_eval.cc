// Scores the PII stage on the hand-written evaluation set
// (training/eval/eval.jsonl): span recall, character precision, leaking
// examples and flagged texts without personal data, per type, language and
// kind, at one threshold or over a sweep. Run by hand:
//   build/bench/pii_eval [--model DIR] [--eval FILE] [--threshold T]
//                        [--sweep [T1,T2,...]] [--source NAME] [--json] [--errors]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "eval/finding_source.h"
#include "eval/pii_eval_set.h"
#include "eval/pii_scoring.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;

// Usage prints the same 0.9 as the default of --threshold, so the two must change together.
constexpr float kDefaultThreshold = 0.9f;  // the profiles' default
// Thresholds scored when --sweep is given without a list. Each one filters the same findings, so a
// longer list adds scoring time but no extra pass over the source.
const std::vector<float> kDefaultSweep = {0.3f, 0.5f, 0.6f, 0.7f, 0.8f, 0.85f, 0.9f, 0.95f, 0.99f};

// Command-line settings. The default paths are built from CORVANE_BUILD_DIR and
// CORVANE_SOURCE_DIR, which must be defined when this file is compiled.
struct Options {
  fs::path modelDir = fs::path(CORVANE_BUILD_DIR) / "models";
  fs::path evalFile = fs::path(CORVANE_SOURCE_DIR) / "training/eval/eval.jsonl";
  std::string source = "model";
  float threshold = kDefaultThreshold;
  // Empty means no sweep. ParseArgs fills it either from a comma list or with kDefaultSweep.
  std::vector<float> sweep;
  bool json = false;
  bool errors = false;
};

void Usage() {
  std::string names;
  // Joins the source names with '|', so two names a and b show as "a|b" in the --source line.
  for (const std::string& n : FindingSourceNames()) names += (names.empty() ? "" : "|") + n;
  std::fprintf(stderr,
               "usage: pii_eval [--model DIR] [--eval FILE] [--threshold T] [--sweep [T1,T2,...]]\n"
               "                [--source %s] [--json] [--errors]\n"
               "  --model DIR    model directory (default: the build's models directory)\n"
               "  --eval FILE    evaluation set (default: training/eval/eval.jsonl)\n"
               "  --threshold T  confidence threshold (default 0.9)\n"
               "  --sweep        also score a list of thresholds (default list when none given)\n"
               "  --errors       list leaked values and findings outside gold values\n",
               names.c_str());
}

// Accepts only a string that strtof consumes whole and whose value lies in [0, 1]. "0.5" passes,
// while "0.5x", "" and "1.2" fail. out is written even when the result is false.
bool ParseFloat(const std::string& s, float& out) {
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && out >= 0.0f && out <= 1.0f;
}

bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that takes a value matches only when another argument follows it. Otherwise it
    // falls through to the final else, and the parse fails.
    const bool hasValue = i + 1 < argc;
    if (a == "--model" && hasValue) {
      o.modelDir = argv[++i];
    } else if (a == "--eval" && hasValue) {
      o.evalFile = argv[++i];
    } else if (a == "--source" && hasValue) {
      o.source = argv[++i];
    } else if (a == "--threshold" && hasValue) {
      // A bad threshold fails the whole parse, so Run prints the usage and exits with 2.
      if (!ParseFloat(argv[++i], o.threshold)) return false;
    } else if (a == "--sweep") {
      // The list is optional. If the next argument starts with '-', it is taken as the next
      // option, so "--sweep --json" uses the default list.
      if (hasValue && argv[i + 1][0] != '-') {
        std::stringstream list(argv[++i]);
        std::string item;
        // Every comma-separated item must parse, so "0.5,,0.7" fails on its empty item. Lists from
        // repeated --sweep options append, while a bare --sweep replaces whatever was gathered
        // with the default list.
        while (std::getline(list, item, ',')) {
          float t = 0.0f;
          if (!ParseFloat(item, t)) return false;
          o.sweep.push_back(t);
        }
      } else {
        o.sweep = kDefaultSweep;
      }
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--errors") {
      o.errors = true;
    } else {
      // Unknown arguments reject the command line, and so does a value option given as the last
      // argument.
      return false;
    }
  }
  return true;
}

// Returns the code points [start, end) as UTF-8 on one line.
std::string Slice(const std::u32string& text, size_t start, size_t end) {
  std::string out;
  char buf[4];
  // The loop also stops at the end of the text, so an end past it is clipped. Newlines become
  // spaces so that each error stays on one tab-separated line. The return value of EncodeUtf8 is
  // used as the count of bytes written into buf.
  for (size_t i = start; i < end && i < text.size(); ++i) {
    out.append(buf, Utils::EncodeUtf8(text[i] == U'\n' ? U' ' : text[i], buf));
  }
  return out;
}

// Prints, per example, gold values the findings miss (fully or below the
// found share) and findings that reach outside every gold value.
void PrintErrors(const std::vector<EvalExample>& examples,
                 const std::vector<ExampleFindings>& findings, float threshold, bool repeats) {
  for (size_t k = 0; k < examples.size(); ++k) {
    const EvalExample& ex = examples[k];
    std::vector<Finding> kept;
    // When findings[k] tests false, kept stays empty, and every gold value of that example scores
    // a share of 0.
    if (findings[k]) kept = KeptFindings(ex, *findings[k], threshold, repeats);
    // These are per-character masks sized to the text. covered marks characters inside a kept
    // finding, and gold marks characters inside any gold value.
    std::vector<bool> covered(ex.text.size(), false), gold(ex.text.size(), false);
    for (const Finding& f : kept) {
      for (size_t i = f.start; i < f.end && i < covered.size(); ++i) covered[i] = true;
    }
    for (const EvalSpan& g : ex.spans) {
      size_t hit = 0;
      for (size_t i = g.start; i < g.end; ++i) {
        hit += covered[i] ? 1 : 0;
        gold[i] = true;
      }
      // This is the share of the gold value's characters that are covered. For example, a
      // 10-character value with 7 covered characters gives 0.7, which prints as MISS only when it
      // is below kFoundCoverage.
      const double share = static_cast<double>(hit) / static_cast<double>(g.end - g.start);
      if (share < kFoundCoverage) {
        std::printf("%s\tMISS %-15s %3.0f%%  %s\n", ex.id.c_str(), g.type.c_str(), share * 100.0,
                    Slice(ex.text, g.start, g.end).c_str());
      }
    }
    for (const Finding& f : kept) {
      bool outside = false;
      // A finding is EXTRA if even one of its characters lies outside all gold values. So a
      // finding that runs one character past a gold value also prints.
      for (size_t i = f.start; i < f.end && i < gold.size(); ++i) outside = outside || !gold[i];
      if (outside) {
        std::printf("%s\tEXTRA %-15s %.2f  %s\n", ex.id.c_str(), f.type.c_str(),
                    static_cast<double>(f.confidence), Slice(ex.text, f.start, f.end).c_str());
      }
    }
  }
}

int Run(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) {
    Usage();
    return 2;
  }
  std::string error;
  // A failure to load the set or to make the source exits with 1, which keeps it distinct from the
  // 2 returned for bad arguments.
  const std::optional<std::vector<EvalExample>> examples = LoadEvalSet(o.evalFile, error);
  if (!examples) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<FindingSource> source = MakeFindingSource(o.source, o.modelDir, error);
  if (!source) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  // One pass at every confidence; each threshold only filters.
  std::vector<ExampleFindings> findings;
  findings.reserve(examples->size());
  // findings[k] belongs to (*examples)[k]. ScoreFindings and PrintErrors rely on this pairing by
  // index.
  for (const EvalExample& ex : *examples) findings.push_back(source->Find(ex.text));

  // The flag is read once and passed to every scoring and error pass, so all of them apply the
  // same rule.
  const bool repeats = source->WithholdsRepeats();
  const ScoreReport main = ScoreFindings(*examples, findings, o.threshold, repeats);
  std::vector<ScoreReport> sweep;
  for (float t : o.sweep) sweep.push_back(ScoreFindings(*examples, findings, t, repeats));

  if (o.json) {
    nlohmann::json j = ReportToJson(main);
    j["source"] = o.source;
    j["model"] = o.modelDir.string();
    if (!sweep.empty()) {
      j["sweep"] = nlohmann::json::array();
      for (const ScoreReport& r : sweep) {
        const HeadlineScores h = Headline(r);
        // The threshold is taken from the JSON form of each report, so sweep entries format it the
        // same way as the main report. A missing typed recall is written as 0.
        j["sweep"].push_back({{"threshold", ReportToJson(r)["threshold"]},
                              {"recall", h.recall},
                              {"typed_recall", r.overall.TypedRecall().value_or(0.0)},
                              {"char_precision", h.charPrecision},
                              {"leak_rate", h.leakRate},
                              {"negative_flag_rate", h.negativeFlagRate}});
      }
    }
    // JSON mode returns here, so --errors output never mixes into the JSON document.
    std::printf("%s\n", j.dump(2).c_str());
    return 0;
  }
  std::printf("source %s, model %s\n%s", o.source.c_str(), o.modelDir.string().c_str(),
              ReportToTable(main).c_str());
  if (!sweep.empty()) {
    std::printf("\n%9s %7s %7s %7s %7s %7s\n", "threshold", "recall", "typed", "cprec", "leak",
                "negflg");
    for (const ScoreReport& r : sweep) {
      const HeadlineScores h = Headline(r);
      std::printf("%9.3f %7.3f %7.3f %7.3f %7.3f %7.3f\n", static_cast<double>(r.threshold),
                  h.recall, r.overall.TypedRecall().value_or(0.0), h.charPrecision, h.leakRate,
                  h.negativeFlagRate);
    }
  }
  if (o.errors) {
    std::printf("\n");
    // Error listing uses the main threshold only, never the sweep thresholds.
    PrintErrors(*examples, findings, o.threshold, repeats);
  }
  return 0;
}

}  // namespace
}  // namespace Corvane

int main(int argc, char** argv) { return Corvane::Run(argc, argv); }
