// The detector's own work around the model run on a 100 KB text with the
// fixture model (tests/fixtures/pii_model): the whole DetectPII call against
// the bare model run on the same token ids (the baseline), and tokenising
// alone. The fixture model is a table lookup, so its run is far cheaper than
// a real model's; the absolute figures of the detector's own work are what
// carry over.
#include <benchmark/benchmark.h>
#include <onnxruntime_cxx_api.h>
#include <onnxruntime_session_options_config_keys.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "common/utils.h"
#include "detect/bpe_tokenizer.h"
#include "detect/pii_detector.h"

namespace Corvane {
namespace {

constexpr size_t kTextBytes = 100 * 1024;  // the text examined per call

// Names, an order number, an email-like word and two words with non-ASCII letters, so the UTF-8
// text holds multi-byte characters.
const char* const kWords[] = {
    "the",   "meeting",  "is",    "moved", "to",        "Monday",   "and",    "Alice",  "will",
    "send",  "the",      "notes", "to",    "Bob",       "after",    "lunch",  "please", "check",
    "order", "12345678", "or",    "mail",  "jo@ex.com", "John",     "Quincy", "Smith",  "said",
    "that",  "x",        "hello", "world", "caf\u00e9", "Zo\u00eb", "ok.",
};

// The fixed seed gives the same text on every run. Size is counted in UTF-8 bytes, so the wide
// result has fewer characters than kTextBytes: "café" is 5 bytes but 4 characters.
std::wstring MakeText() {
  std::mt19937 rng(3);
  std::string text;
  while (text.size() < kTextBytes) {
    if (!text.empty()) text += ' ';
    text += kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
  }
  return Utils::Utf8ToWide(text);
}

// CORVANE_SOURCE_DIR must be defined by the build for this to compile.
const std::filesystem::path kModelDir =
    std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model";
const std::vector<std::wstring> kTypes = {L"private_person", L"private_email", L"account_number"};

struct Setup {
  std::wstring text = MakeText();
  PIIDetector detector{kModelDir, nullptr};
  BPETokenizer tokenizer{kModelDir};
  // The tokenizer's ids for the text, fed to the bare model run.
  std::vector<int64_t> ids;
  // Declared before session, so the session is destroyed first and the environment outlives it.
  Ort::Env env{ORT_LOGGING_LEVEL_ERROR, "bench"};
  std::unique_ptr<Ort::Session> session;

  Setup() {
    // A missing model is only reported; the benchmarks still run.
    if (!detector.Initialize() || !tokenizer.Initialize()) std::fprintf(stderr, "no model\n");
    for (const TokenPiece& p : tokenizer.Encode(text)) ids.push_back(p.id);
    Ort::SessionOptions options;
    options.SetGraphOptimizationLevel(ORT_ENABLE_ALL);
    // Uses the detector's own thread-count constant.
    options.SetIntraOpNumThreads(PIIDetector::kIntraOpThreads);
    options.AddConfigEntry(kOrtSessionOptionsConfigAllowIntraOpSpinning, "0");  // as the detector
    session = std::make_unique<Ort::Session>(env, (kModelDir / "onnx/model_quantized.onnx").c_str(),
                                             options);
    std::fprintf(stderr, "%zu characters, %zu tokens\n", text.size(), ids.size());
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_DetectPII_100KB(benchmark::State& state) {
  Setup& s = Shared();
  size_t found = 0;
  // Threshold 0.9; only the last iteration's entity count is kept for the counter.
  for (auto _ : state) found = s.detector.DetectPII(s.text, kTypes, 0.9f).entities.size();
  state.counters["entities"] = static_cast<double>(found);
}

// The same run the detector makes: tensors over copies of the ids, output copied out.
void BM_ModelRunOnly_100KB(benchmark::State& state) {
  Setup& s = Shared();
  const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  const std::array<const char*, 2> inputs{"input_ids", "attention_mask"};
  const std::array<const char*, 1> outputs{"logits"};
  for (auto _ : state) {
    std::vector<int64_t> ids = s.ids;
    // An all-ones mask: one unpadded sequence, matching the shape {1, n} below.
    std::vector<int64_t> mask(ids.size(), 1);
    const std::array<int64_t, 2> shape{1, static_cast<int64_t>(ids.size())};
    std::vector<Ort::Value> values;
    values.push_back(Ort::Value::CreateTensor<int64_t>(memory, ids.data(), ids.size(), shape.data(),
                                                       shape.size()));
    values.push_back(Ort::Value::CreateTensor<int64_t>(memory, mask.data(), mask.size(),
                                                       shape.data(), shape.size()));
    Ort::RunOptions runOptions;
    // Two inputs and one output by name; the tensors borrow ids and mask, which live until the end
    // of the iteration.
    std::vector<Ort::Value> out =
        s.session->Run(runOptions, inputs.data(), values.data(), 2, outputs.data(), 1);
    const size_t count = out[0].GetTensorTypeAndShapeInfo().GetElementCount();
    const float* data = out[0].GetTensorData<float>();
    std::vector<float> scores(data, data + count);
    benchmark::DoNotOptimize(scores.data());
  }
}

void BM_TokenizeOnly_100KB(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    // Encode alone on the same text that Setup tokenised for the ids.
    std::vector<TokenPiece> pieces = s.tokenizer.Encode(s.text);
    benchmark::DoNotOptimize(pieces.data());
  }
}

BENCHMARK(BM_DetectPII_100KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelRunOnly_100KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeOnly_100KB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Corvane

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Corvane::Bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Times are read back from the reporter after all runs have finished.
  const double whole = reporter.Time("BM_DetectPII_100KB");
  const double model = reporter.Time("BM_ModelRunOnly_100KB");
  const double tokenize = reporter.Time("BM_TokenizeOnly_100KB");
  // Prints only when both times are positive, which also keeps the division away from zero.
  // Example: 12 ms whole and 9 ms model give 3.00 ms of 12.00 ms, share 25.0%.
  if (whole > 0 && model > 0) {
    std::printf("detector's own work: %.2f ms of %.2f ms per call (share %.1f%%)\n", whole - model,
                whole, 100.0 * (whole - model) / whole);
  }
  // The share is of the whole call: 2 ms of 12 ms is 16.7%.
  if (whole > 0 && tokenize > 0) {
    std::printf("tokenising: %.2f ms (share %.1f%%)\n", tokenize, 100.0 * tokenize / whole);
  }
  benchmark::Shutdown();
  return 0;
}
