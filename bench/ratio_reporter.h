// A console reporter that also remembers each benchmark's time per
// iteration, so that a benchmark's main can print ratios against a baseline
// measured in the same run. Used by one thread (the benchmark runner).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Corvane::Bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // In seconds, so that benchmarks reported in different units compare.
      if (run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Returns the time per iteration (seconds) of the named benchmark, or 0
  // when it did not run.
  double Time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }

  // Prints "label: value x" for time(numerator) / time(denominator) when both ran.
  void PrintRatio(const char* label, const std::string& numerator,
                  const std::string& denominator) const {
    const double top = Time(numerator), bottom = Time(denominator);
    if (top > 0 && bottom > 0) std::printf("%s: %.3f\n", label, top / bottom);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace Corvane::Bench
