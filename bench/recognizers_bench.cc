// Speed of the built-in recognizers on text that holds nothing to withhold
// (prose, code, logs, JSON with ids, timestamps and version numbers), each
// alone and all together, and on 1 MB without spaces. Throughput is the
// UTF-8 size of the text per second; the ratio is printed against the UTF-8
// to UTF-16 conversion that the pipeline already makes of every text.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "bench/ratio_reporter.h"
#include "common/localization.h"
#include "common/utils.h"
#include "detect/recognizers.h"

namespace Corvane {
namespace {

// The clean text is at least this size. The last piece appended can push it a little over.
constexpr size_t kTextBytes = 4 * 1024 * 1024;  // size of the clean text
constexpr size_t kNoSpaceBytes = 1024 * 1024;   // size of the text without spaces

// These pieces are concatenated round-robin, in order, until kTextBytes is reached.
const char* const kPieces[] = {
    "The service restarts the worker when the queue is drained; see the design notes for why. ",
    "Wir haben die Konfiguration angepasst und den Cache geleert, danach lief der Build wieder. ",
    "for (size_t i = 0; i < items.size(); ++i) { total += items[i].price * items[i].quantity; }\n",
    "2026-12-13T10:23:45.118Z INFO [worker-3] request_id=9f3a2b1c-7d4e-4f21-9b3a-2a6c8e1d4f57 "
    "status=200 bytes=18234 duration_ms=42\n",
    "{\"id\": 48213, \"created\": 1765584000123, \"version\": \"2.14.3\", \"sha\": "
    "\"3f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a\", \"tags\": [\"build\", \"ci\"]}\n",
    "Traceback (most recent call last):\n  File \"/usr/lib/python3/dist-packages/app/main.py\", "
    "line 214, in run\n    raise ValueError(f\"bad value: {value!r}\")\n",
    "SELECT o.id, o.total FROM orders o WHERE o.created_at > '2026-01-01' LIMIT 100;\n",
    "Le module de paiement renvoie une erreur 502 quand le d\xc3\xa9lai d\xc3\xa9passe 30 "
    "secondes. ",
    "\xe8\xa8\xad\xe5\xae\x9a\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe6\x9b"
    "\xb4"
    "\xe6\x96\xb0\xe3\x81\x97\xe3\x81\xa6\xe3\x81\x8f\xe3\x81\xa0\xe3\x81\x95\xe3\x81\x84\xe3\x80"
    "\x82 ",
    "See https://docs.python.org/3/library/re.html and https://github.com/org/project/issues/123 "
    "for details; npm i @scope/pkg@1.2.3. ",
    "  port: 8080\n  replicas: 3\n  image: registry/app:1.27.4\n  memory: 512Mi\n",
};

// Built once on first call by static initialisation and shared by every benchmark, so building the
// text is never timed.
const std::string& CleanUtf8() {
  static const std::string text = [] {
    std::string s;
    size_t i = 0;
    while (s.size() < kTextBytes) s += kPieces[i++ % std::size(kPieces)];
    return s;
  }();
  return text;
}

const std::wstring& CleanWide() {
  // Converted once from CleanUtf8. The recognizer benchmarks still report UTF-8 bytes, so their
  // throughput compares directly with the baseline.
  static const std::wstring text = Utils::Utf8ToWide(CleanUtf8());
  return text;
}

const std::wstring& NoSpaces() {
  static const std::wstring text = [] {
    // The fixed seed 7 makes the text the same on every run.
    std::mt19937 random(7);
    const std::wstring alphabet =
        L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@.-_:/=+$";
    std::wstring s;
    // kNoSpaceBytes characters drawn from an alphabet without spaces. All of them are ASCII, so
    // the wide length reported as bytes equals the UTF-8 size.
    for (size_t i = 0; i < kNoSpaceBytes; ++i) s.push_back(alphabet[random() % alphabet.size()]);
    return s;
  }();
  return text;
}

void BM_Baseline_Utf8ToWide(benchmark::State& state) {
  const std::string& text = CleanUtf8();
  // DoNotOptimize keeps the converted string from being discarded as unused.
  for (auto _ : state) benchmark::DoNotOptimize(Utils::Utf8ToWide(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Baseline_Utf8ToWide)->Unit(benchmark::kMillisecond);

void BM_AllRecognizers(benchmark::State& state) {
  const std::wstring& text = CleanWide();
  size_t found = 0;
  // Findings are summed over iterations and then divided by the iteration count, which gives
  // findings per pass over the text.
  for (auto _ : state) found += RunRecognizers(text, DEFAULT_PII_TYPES).entities.size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CleanUtf8().size()));
  state.counters["findings"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AllRecognizers)->Unit(benchmark::kMillisecond);

void BM_OneRecognizer(benchmark::State& state) {
  // state.range(0) indexes the built-in recognizers, and DenseRange below registers one instance
  // per index.
  const Recognizer& recognizer = BuiltInRecognizers()[static_cast<size_t>(state.range(0))];
  state.SetLabel(std::string(recognizer.name));
  const std::wstring& text = CleanWide();
  for (auto _ : state) {
    // The third argument is a one-element list, so only this recognizer runs.
    benchmark::DoNotOptimize(RunRecognizers(text, DEFAULT_PII_TYPES, {&recognizer, 1}));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CleanUtf8().size()));
}
// The range is computed when the benchmark registers during static initialisation, so
// BuiltInRecognizers is called before main.
BENCHMARK(BM_OneRecognizer)
    ->DenseRange(0, static_cast<int>(BuiltInRecognizers().size()) - 1)
    ->Unit(benchmark::kMillisecond);

void BM_AllRecognizersNoSpaces(benchmark::State& state) {
  const std::wstring& text = NoSpaces();
  for (auto _ : state) benchmark::DoNotOptimize(RunRecognizers(text, DEFAULT_PII_TYPES));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AllRecognizersNoSpaces)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Corvane

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Corvane::Bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Printed after the console table. PrintRatio prints nothing if either benchmark was filtered
  // out.
  reporter.PrintRatio("all recognizers / UTF-8 conversion", "BM_AllRecognizers",
                      "BM_Baseline_Utf8ToWide");
  benchmark::Shutdown();
  return 0;
}
