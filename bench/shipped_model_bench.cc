// The shipped PII model (pii_model/) on this machine: the whole DetectPII
// call for a typical turn (about 2,000 tokens of mixed chat and code) and
// for 100 KB of text, and the bare model run on the 100 KB token ids with 1,
// 2 and 4 intra-operation threads, to choose the detector's thread count.
// Prints the engine's resident memory with the model loaded.
#include <benchmark/benchmark.h>
#include <onnxruntime_cxx_api.h>
#include <onnxruntime_session_options_config_keys.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/localization.h"
#include "common/utils.h"
#include "detect/bpe_tokenizer.h"
#include "detect/pii_detector.h"
#include "detect/recognizers.h"
#include "detect/repeated_findings.h"

namespace Corvane {
namespace {

// The turn is measured in tokenizer tokens, not characters; Setup grows the text until it reaches
// this count.
constexpr size_t kTurnTokens = 2000;        // tokens of a typical turn
constexpr size_t kLargeBytes = 100 * 1024;  // the large text

const char* const kPieces[] = {
    "Can you help me fix this function? It crashes when the list is empty.\n",
    "def total(items):\n    return sum(i.price * i.qty for i in items)\n",
    "Please write to Margaret Ellison (margaret.ellison@gmail.com) about the lease.\n",
    "2024-05-03T10:22:01Z ERROR api: request_id=7f9c2a1e-3b4d-4c5e-9f10-112233445566 timeout\n",
    "OPETEJ_MEC_DWC=no-vapn-Ly9Uf8CyB9iEb2HwW9lUw1XbFj0BqZ0qIwPs6MtAr9Hi\n",
    "Meine IBAN ist DE44 5001 0517 5407 3249 31, bitte überweisen.\n",
    "const client = new Client({ timeout: 30000 });\nawait client.users.list();\n",
    "The meeting moved to Monday; Kubernetes 1.29 was released last week.\n",
    "患者：佐藤 美咲、生年月日：1984年5月12日。\n",
    "{\"id\": 42, \"status\": \"active\", \"created_at\": \"2024-01-01T00:00:00Z\"}\n",
};

// The seeded mt19937 gives the same text for the same seed on every run. Whole pieces are appended
// until at least `bytes` UTF-8 bytes, so the text can overshoot by up to one piece. Converted
// afterwards, the wide string has fewer characters than bytes wherever a piece holds multibyte
// characters.
std::wstring MakeText(size_t bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < bytes) text += kPieces[rng() % (sizeof(kPieces) / sizeof(kPieces[0]))];
  return Utils::Utf8ToWide(text);
}

// CORVANE_SOURCE_DIR is fixed at compile time, so the model is read from the source tree.
const std::filesystem::path kModelDir = std::filesystem::path(CORVANE_SOURCE_DIR) / "pii_model";

// Members are initialised in declaration order before the constructor body runs. They are
// destroyed in reverse, so the sessions go before `env`.
struct Setup {
  std::wstring turn;
  std::wstring large = MakeText(kLargeBytes, 5);
  PIIDetector detector{kModelDir, nullptr};
  BPETokenizer tokenizer{kModelDir};
  std::vector<int64_t> ids;
  Ort::Env env{ORT_LOGGING_LEVEL_ERROR, "bench"};
  std::map<int, std::unique_ptr<Ort::Session>> sessions;

  Setup() {
    if (!detector.Initialize() || !tokenizer.Initialize()) std::fprintf(stderr, "no model\n");
    // Printed after Initialize but before the three sessions below are created, so the figure
    // covers the detector without them.
    std::fprintf(stderr, "rss with the detector loaded: %zu MiB\n",
                 static_cast<size_t>(Utils::GetProcessRssBytes() >> 20));
    // Grow the turn until it holds the typical number of tokens.
    std::wstring text;
    // Each step appends about 400 bytes from a new seed and re-encodes the whole text. The loop
    // stops the first time the count reaches 2,000, so the turn can exceed it by part of the last
    // chunk.
    for (uint32_t seed = 1; tokenizer.Encode(text).size() < kTurnTokens; ++seed) {
      text += MakeText(400, seed);
    }
    turn = text;
    // The token ids of the large text are kept for the bare model run, so tokenizing is never
    // inside its timed loop.
    for (const TokenPiece& p : tokenizer.Encode(large)) ids.push_back(p.id);
    std::fprintf(stderr, "turn: %zu tokens; large: %zu characters, %zu tokens\n",
                 tokenizer.Encode(turn).size(), large.size(), ids.size());
    // One session per thread count is built once and keyed by that count for range(0) to look up.
    // Intra-operation spinning is turned off, so idle pool threads do not busy-wait.
    for (int threads : {1, 2, 4}) {
      Ort::SessionOptions options;
      options.SetGraphOptimizationLevel(ORT_ENABLE_ALL);
      options.SetIntraOpNumThreads(threads);
      options.AddConfigEntry(kOrtSessionOptionsConfigAllowIntraOpSpinning, "0");
      sessions[threads] = std::make_unique<Ort::Session>(
          env, (kModelDir / "onnx/model_quantized.onnx").c_str(), options);
    }
  }
};

// A function-local static, built on the first call by whichever benchmark runs first. The call
// comes before the timed loop, so loading is never timed, and every benchmark shares the same
// instance.
Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_DetectPII_Turn2000Tokens(benchmark::State& state) {
  Setup& s = Shared();
  size_t found = 0;
  for (auto _ : state) {
    found = s.detector.DetectPII(s.turn, DEFAULT_PII_TYPES, 0.9f).entities.size();
  }
  state.counters["entities"] = static_cast<double>(found);
}

void BM_DetectPII_100KB(benchmark::State& state) {
  Setup& s = Shared();
  size_t found = 0;
  for (auto _ : state) {
    found = s.detector.DetectPII(s.large, DEFAULT_PII_TYPES, 0.9f).entities.size();
  }
  state.counters["entities"] = static_cast<double>(found);
}

// The whole PII stage over 100 KB: the model, the recognizers and the
// repeats of what they found.
void BM_PiiStage_100KB(benchmark::State& state) {
  Setup& s = Shared();
  size_t found = 0;
  for (auto _ : state) {
    // Model findings and recognizer findings are merged, overlaps resolved, then repeats added;
    // the counter is the final count.
    std::vector<PIIEntity> entities =
        s.detector.DetectPII(s.large, DEFAULT_PII_TYPES, 0.9f).entities;
    RecognizerResult recognized = RunRecognizers(s.large, DEFAULT_PII_TYPES);
    entities.insert(entities.end(), recognized.entities.begin(), recognized.entities.end());
    found = WithRepeats(s.large, ResolveOverlaps(std::move(entities))).size();
  }
  state.counters["entities"] = static_cast<double>(found);
}

// Repeats when a large export holds thousands of distinct values.
void BM_WithRepeats_5000Values(benchmark::State& state) {
  std::wstring text;
  std::vector<PIIEntity> found;
  // Each line is "to: <email>; cc Anna Weber", and the email starts 4 characters in, past "to: ".
  // The first, user0.name@mail-host.org, has 24 characters and spans [4, 28).
  for (int i = 0; i < 5000; ++i) {
    const std::wstring email = L"user" + std::to_wstring(i) + L".name@mail-host.org";
    found.push_back(
        {L"private_email", email, text.size() + 4, text.size() + 4 + email.size(), 1.0f});
    text += L"to: " + email + L"; cc Anna Weber\n";
  }
  // The name is given once, at its first occurrence, though the text holds it on every line; 10 is
  // its length. The counter shows how many entities WithRepeats returns from these 5,001.
  found.push_back({L"private_person", L"Anna Weber", text.find(L"Anna Weber"),
                   text.find(L"Anna Weber") + 10, 1.0f});
  size_t out = 0;
  for (auto _ : state) out = WithRepeats(text, found).size();
  state.counters["entities"] = static_cast<double>(out);
}

void BM_ModelRun_100KB_Threads(benchmark::State& state) {
  Setup& s = Shared();
  // at() throws for a thread count with no session, so the benchmark's arguments must stay within
  // the keys 1, 2 and 4.
  Ort::Session& session = *s.sessions.at(static_cast<int>(state.range(0)));
  const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  // A mask of all ones makes every token attended, in a batch of one with shape {1, n}.
  std::vector<int64_t> mask(s.ids.size(), 1);
  const std::array<int64_t, 2> shape{1, static_cast<int64_t>(s.ids.size())};
  const std::array<const char*, 2> inputNames{"input_ids", "attention_mask"};
  const std::array<const char*, 1> outputNames{"logits"};
  for (auto _ : state) {
    // The tensors wrap the existing id and mask buffers; rebuilding them each iteration creates
    // only the wrappers.
    std::array<Ort::Value, 2> inputs{
        Ort::Value::CreateTensor<int64_t>(memory, s.ids.data(), s.ids.size(), shape.data(), 2),
        Ort::Value::CreateTensor<int64_t>(memory, mask.data(), mask.size(), shape.data(), 2)};
    auto out =
        session.Run(Ort::RunOptions{}, inputNames.data(), inputs.data(), 2, outputNames.data(), 1);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_DetectPII_Turn2000Tokens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectPII_100KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PiiStage_100KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WithRepeats_5000Values)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelRun_100KB_Threads)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Corvane

BENCHMARK_MAIN();
