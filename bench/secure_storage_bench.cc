// How long turning the master password on and unlocking take, against the
// 10,000-round machine-identifier derivation measured in the same run
// (baseline). Run by hand; uses a scratch data directory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "settings/secure_storage.h"
#include "settings/settings_manager.h"

namespace Corvane {
namespace {

// A fixed salt of 16 equal bytes, so every baseline derivation in the run gets the same input.
const SecureStorage::Bytes kSalt(16, 0x5a);

// Converts a steady_clock span to floating seconds, e.g. a span of 1,500,000 microseconds gives
// 1.5.
double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Seconds per 10,000-round derivation, measured once.
double BaselineSeconds() {
  // The lambda runs only on the first call, so every benchmark's ratio divides by the same figure.
  // It averages 5 derivations: 1.0 s in total gives 0.2 s.
  static const double kBaseline = [] {
    constexpr int kRuns = 5;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
      benchmark::DoNotOptimize(SecureStorage::Pbkdf2("machine-id", kSalt, 10000));
    }
    return Seconds(std::chrono::steady_clock::now() - start) / kRuns;
  }();
  return kBaseline;
}

// Only the spans each benchmark adds to `timed` count, not the setup inside its loop. For example,
// 10 iterations totalling 2.0 s give 0.2 s each, and against a 0.05 s baseline that makes
// x_baseline 4.0.
void Report(benchmark::State& state, std::chrono::steady_clock::duration timed) {
  double perIteration = Seconds(timed) / static_cast<double>(state.iterations());
  state.counters["x_baseline"] = perIteration / BaselineSeconds();
}

void BM_Baseline_MachineIdDerivation10k(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(SecureStorage::Pbkdf2("machine-id", kSalt, 10000));
  }
  // The baseline is the unit of the ratio, so it reports 1.0 rather than dividing its own loop by
  // the separate measurement in BaselineSeconds.
  state.counters["x_baseline"] = 1.0;
}

void BM_SecureStorage_EnableMasterPassword(benchmark::State& state) {
  std::chrono::steady_clock::duration timed{};
  // A fresh store each iteration, so EnableMasterPassword always starts from no password;
  // construction and Initialize fall outside the timed span.
  for (auto _ : state) {
    SecureStorage storage;
    storage.Initialize(nlohmann::json());
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(storage.EnableMasterPassword(L"correct horse battery"));
    timed += std::chrono::steady_clock::now() - start;
  }
  Report(state, timed);
}

// The password is turned on in a separate store, and its config seeds the measured one, so only
// unlocking is timed.
void BM_SecureStorage_UnlockWithPassword(benchmark::State& state) {
  SecureStorage source;
  source.Initialize(nlohmann::json());
  source.EnableMasterPassword(L"correct horse battery");
  SecureStorage storage;
  storage.Initialize(source.GetConfig());
  std::chrono::steady_clock::duration timed{};
  for (auto _ : state) {
    // Locking before each unlock means every iteration unlocks a locked store; Lock itself is not
    // timed.
    storage.Lock();
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(storage.UnlockWithPassword(L"correct horse battery"));
    timed += std::chrono::steady_clock::now() - start;
  }
  Report(state, timed);
}

// The store's whole operation: derivation, re-encryption of one profile and
// the durable save.
void BM_SettingsManager_EnableMasterPassword(benchmark::State& state) {
  // main sets CORVANE_CONFIG_DIR to the scratch directory before any benchmark runs.
  SettingsManager settings({});  // the scratch directory
  ApiKeyProfile profile(L"bench");
  profile.api_key = L"sk-bench";
  profile.keywords = {{L"Acme", true, true}};
  settings.SetProfiles({profile});
  std::chrono::steady_clock::duration timed{};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(settings.EnableMasterPassword(L"correct horse battery"));
    timed += std::chrono::steady_clock::now() - start;
    // Turning the password off after the timed span returns the store to its unprotected state, so
    // the next iteration enables from the same start.
    settings.DisableMasterPassword();
  }
  Report(state, timed);
}

void BM_SettingsManager_Unlock(benchmark::State& state) {
  SettingsManager settings({});  // the scratch directory
  ApiKeyProfile profile(L"bench");
  profile.api_key = L"sk-bench";
  settings.SetProfiles({profile});
  settings.EnableMasterPassword(L"correct horse battery");
  std::chrono::steady_clock::duration timed{};
  for (auto _ : state) {
    settings.Lock();
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(settings.UnlockWithPassword(L"correct horse battery"));
    timed += std::chrono::steady_clock::now() - start;
  }
  Report(state, timed);
}

BENCHMARK(BM_Baseline_MachineIdDerivation10k)->Unit(benchmark::kMillisecond);
// The iteration counts are fixed at 10, so the run length does not depend on the framework's own
// estimate.
BENCHMARK(BM_SecureStorage_EnableMasterPassword)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SecureStorage_UnlockWithPassword)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SettingsManager_EnableMasterPassword)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SettingsManager_Unlock)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace Corvane

int main(int argc, char** argv) {
  // A scratch data directory, so "machine.key" and "settings.json" of the
  // user are never touched.
  std::string scratch = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, which is why the writable buffer is passed. If
  // it fails, the program exits with 1 before any benchmark runs.
  if (mkdtemp(scratch.data()) == nullptr) return 1;
  // The third argument 1 overwrites any value already in the environment.
  setenv("CORVANE_CONFIG_DIR", scratch.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The error_code overload keeps a failed removal from throwing; the exit code stays 0 either
  // way.
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return 0;
}
