// The model download over loopback from the range-capable file server of the
// tests: a 200 MB file fetched as one stream (the baseline), in the segments
// the product picks for that size (64 MiB units: 2), and in 8 segments.
// Reports the throughput ratio against the single stream and the process's
// peak resident memory above its level before each download, also for a
// 50 MB file, to show that memory does not grow with the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "common/logging.h"
#include "common/utils.h"
#include "model/http_download.h"
#include "platform/process_info.h"
#include "tests/support/range_file_server.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kLargeBytes = 200'000'000;
constexpr uint64_t kSmallBytes = 50'000'000;
constexpr uint64_t kEightSegmentUnit = kLargeBytes / 8 / 2;  // small enough for 8 of 200 MB
constexpr int kSampleMs = 5;                                 // resident memory sampling

struct Fixture {
  Testing::TempDir logs;
  Testing::TempDir served;
  Testing::TempDir out;
  std::unique_ptr<Testing::RangeFileServer> server;

  Fixture() {
    Utils::InitializeLogging(logs.path());
    for (uint64_t size : {kLargeBytes, kSmallBytes}) {
      std::ofstream file(served.path() / std::to_string(size), std::ios::binary);
      std::mt19937_64 random(size);
      std::vector<uint64_t> block(1 << 17);
      for (uint64_t written = 0; written < size;) {
        for (auto& word : block) word = random();
        const uint64_t take = std::min<uint64_t>(block.size() * 8, size - written);
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(take));
        written += take;
      }
    }
    server = std::make_unique<Testing::RangeFileServer>(served.path());
  }
};

Fixture& Shared() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

// args: file size, segment unit (0: one stream), maximum segments.
void BM_Download(benchmark::State& state) {
  Fixture& f = Shared();
  const uint64_t size = static_cast<uint64_t>(state.range(0));
  Utils::DownloadOptions options;
  options.expectedSize = size;
  if (state.range(1) == 0) {
    options.maxSegments = 1;
  } else {
    options.segmentUnitBytes = static_cast<uint64_t>(state.range(1));
    options.maxSegments = static_cast<size_t>(state.range(2));
  }
  const std::wstring url = Utils::Utf8ToWide(f.server->Url("/" + std::to_string(size)));
  const fs::path dest = f.out.path() / "weights";
  uint64_t peakAbove = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(dest);
    const uint64_t before = Platform::ProcessResidentBytes();
    std::atomic<bool> done{false};
    std::atomic<uint64_t> peak{before};
    std::thread sampler([&] {
      while (!done.load()) {
        peak.store(std::max(peak.load(), Platform::ProcessResidentBytes()));
        std::this_thread::sleep_for(std::chrono::milliseconds(kSampleMs));
      }
    });
    state.ResumeTiming();
    const bool ok = Utils::HttpDownloadFileSegmented(url, dest, {}, options);
    state.PauseTiming();
    done.store(true);
    sampler.join();
    if (!ok) state.SkipWithError("download failed");
    peakAbove = std::max(peakAbove, peak.load() > before ? peak.load() - before : 0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["peak_rss_above_start_MB"] = static_cast<double>(peakAbove) / 1e6;
}

BENCHMARK(BM_Download)
    ->Args({kLargeBytes, 0, 1})
    ->Args({kLargeBytes, static_cast<int64_t>(Utils::kDownloadSegmentUnitBytes), 8})
    ->Args({kLargeBytes, kEightSegmentUnit, 8})
    ->Args({kSmallBytes, kEightSegmentUnit / 4, 8})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace Corvane

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
  Corvane::Bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string single = "BM_Download/200000000/0/1/iterations:3/real_time";
  reporter.PrintRatio("one stream / product segments (2) (time, >1: segments faster)", single,
                      "BM_Download/200000000/67108864/8/iterations:3/real_time");
  reporter.PrintRatio("one stream / 8 segments (time, >1: segments faster)", single,
                      "BM_Download/200000000/12500000/8/iterations:3/real_time");
  benchmark::Shutdown();
  return 0;
}
