// Downloads against a real range-capable server on loopback: segmented
// fetches, resumes from part files, the single-stream fallback, redirects,
// sizes that do not match, cut and stalled answers.
#include "model/http_download.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/logging.h"
#include "common/utils.h"
#include "tests/support/child_process.h"
#include "tests/support/range_file_server.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;
using Testing::FileRequest;
using Testing::RangeFileServer;

// One unit is 65536 bytes, so a file of 16 units is 1048576 bytes and already splits into eight
// segments of 131072 bytes each.
constexpr uint64_t kUnit = 64 * 1024;  // small segments, so small files split

// The generator is seeded, so the same seed always gives the same bytes and a test can compare the
// downloaded file with exactly what it published.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Reads the file in binary mode so no byte is translated; a file that cannot be opened reads as an
// empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates before writing, so a shorter payload fully replaces a longer one; the parent directory
// must already exist.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The segment requests that reached the file: range headers other than the
// one-byte probe, redirects left out.
std::vector<FileRequest> SegmentRequests(const std::vector<FileRequest>& requests) {
  std::vector<FileRequest> out;
  for (const FileRequest& r : requests) {
    // Requests without a range header are whole-file fetches and are skipped, as are the one-byte
    // probe and 302 answers, so the count is segment requests only.
    if (!r.range.empty() && r.range != "bytes=0-0" && r.status != 302) out.push_back(r);
  }
  return out;
}

// Skips the six characters of "bytes=" and parses up to the dash, so "bytes=403216-524287" gives
// 403216; a range not of that form makes stoull throw.
uint64_t RangeStart(const std::string& range) {
  return std::stoull(range.substr(6, range.find('-') - 6));
}

// server_ is declared after served_, and members are built in declaration order, so the server is
// given a directory path that already exists as an object.
class HttpDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Utils::InitializeLogging(logs_.path());
    // Publish writes into this directory, so it must exist before the first test writes a file.
    fs::create_directories(served_.path());
  }
  // Publishes `bytes` as /file and returns its URL.
  std::wstring Publish(const std::string& bytes, const std::string& name = "file") {
    WriteAll(served_.path() / name, bytes);
    return Utils::Utf8ToWide(server_.Url("/" + name));
  }
  Utils::DownloadOptions Options() const {
    Utils::DownloadOptions options;
    options.segmentUnitBytes = kUnit;
    return options;
  }
  // Segment part files are named from this path through Utils::SegmentPartPath, so clearing it
  // also means clearing those parts.
  fs::path Dest() const { return out_.path() / "weights.partial"; }

  Testing::TempDir logs_;
  Testing::TempDir served_;
  Testing::TempDir out_;
  RangeFileServer server_{served_.path()};
};

TEST_F(HttpDownloadTest, SegmentedDownloadJoinsEightRangesAndReportsProgressInOrder) {
  // 16 units and a remainder: eight segments, the last one longer.
  const std::string bytes = RandomBytes(16 * kUnit + 12345, 1);
  const std::wstring url = Publish(bytes);
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  std::atomic<int> inside{0};
  bool overlapped = false;
  // The reports vector is not locked, so the test also checks that no two callbacks run at once: a
  // nonzero counter on entry means another call has not returned yet.
  const Utils::DownloadProgress progress = [&](uint64_t done, uint64_t expected) {
    if (inside.fetch_add(1) != 0) overlapped = true;
    reports.emplace_back(done, expected);
    inside.fetch_sub(1);
  };
  ASSERT_TRUE(Utils::HttpDownloadFileSegmented(url, Dest(), progress, Options()));
  EXPECT_EQ(ReadAll(Dest()), bytes);
  // A successful join removes every part file, so none of the eight part paths may remain.
  for (size_t k = 0; k < 8; ++k) EXPECT_FALSE(fs::exists(Utils::SegmentPartPath(Dest(), k)));

  const std::vector<FileRequest> segments = SegmentRequests(server_.Requests());
  ASSERT_EQ(segments.size(), 8u);
  // With 1060921 bytes each segment is 1060921 / 8 = 132615 bytes; the last one runs from 928305
  // to 1060920, which is 132616 bytes.
  const uint64_t segmentSize = bytes.size() / 8;
  std::set<std::string> ranges;
  for (const FileRequest& r : segments) {
    EXPECT_EQ(r.status, 206);
    ranges.insert(r.range);
  }
  for (uint64_t k = 0; k < 8; ++k) {
    const uint64_t last = k == 7 ? bytes.size() - 1 : (k + 1) * segmentSize - 1;
    EXPECT_EQ(ranges.count("bytes=" + std::to_string(k * segmentSize) + "-" + std::to_string(last)),
              1u)
        << k;
  }
  EXPECT_FALSE(overlapped);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::make_pair(uint64_t{bytes.size()}, uint64_t{bytes.size()}));
  // The reported done count never goes down, even though segments finish in any order.
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1].first, reports[i].first);
}

TEST_F(HttpDownloadTest, CutSegmentsResumeFromTheirPartFilesOnTheNextCall) {
  const std::string bytes = RandomBytes(16 * kUnit, 2);
  const std::wstring url = Publish(bytes);
  // After the two probes, three segment answers end part-way.
  constexpr uint64_t kCutAfter = 10000;
  server_.CutAnswers(2, 3, kCutAfter);
  // The failed call leaves no destination file, only the part files written so far.
  EXPECT_FALSE(Utils::HttpDownloadFileSegmented(url, Dest(), {}, Options()));
  EXPECT_FALSE(fs::exists(Dest()));
  const uint64_t segmentSize = bytes.size() / 8;
  int partial = 0;
  for (size_t k = 0; k < 8; ++k) {
    const uint64_t size = fs::file_size(Utils::SegmentPartPath(Dest(), k));
    // Each segment is 131072 bytes, so each part file is either complete or holds exactly the
    // 10000 bytes sent before its cut.
    EXPECT_TRUE(size == segmentSize || size == kCutAfter) << k << ": " << size;
    if (size == kCutAfter) ++partial;
  }
  EXPECT_EQ(partial, 3);

  const size_t before = server_.Requests().size();
  ASSERT_TRUE(Utils::HttpDownloadFileSegmented(url, Dest(), {}, Options()));
  EXPECT_EQ(ReadAll(Dest()), bytes);
  // Only the three cut segments were asked for again, each from where its
  // part file ended.
  const std::vector<FileRequest> all = server_.Requests();
  const std::vector<FileRequest> again =
      SegmentRequests(std::vector<FileRequest>(all.begin() + before, all.end()));
  ASSERT_EQ(again.size(), 3u);
  for (const FileRequest& r : again) {
    // A resumed range starts at its segment start plus 10000, for example 3 × 131072 + 10000 =
    // 403216, which is 10000 modulo the segment size.
    EXPECT_EQ(RangeStart(r.range) % segmentSize, kCutAfter) << r.range;
  }
}

TEST_F(HttpDownloadTest, ResumesAfterTheProcessIsKilledMidDownload) {
  const std::string bytes = RandomBytes(16 * kUnit, 7);
  Publish(bytes);
  const uint64_t segmentSize = bytes.size() / 8;
  constexpr uint64_t kHeldAt = 20000;
  server_.HoldAfter(2, kHeldAt);  // every segment, not the two probes
  // The download runs in a separate program so it can be killed with SIGKILL, which gives it no
  // chance to clean up its part files.
  const std::vector<std::string> argv = {SEGMENTED_DOWNLOAD_PATH, server_.Url("/file"),
                                         Dest().string(), std::to_string(kUnit)};
  {
    Testing::ChildProcess first;
    ASSERT_TRUE(first.Start(argv, {}));
    // Waits up to 60 seconds until all eight segment answers are held, so each segment has
    // received its first 20000 bytes.
    ASSERT_TRUE(server_.WaitForHeld(8, 60000));
    // Killed once every part file holds what was sent before the hold.
    auto written = [&] {
      for (size_t k = 0; k < 8; ++k) {
        std::error_code ec;
        // The error_code overload does not throw on a missing part file; its error value never
        // equals kHeldAt, so polling simply goes on.
        if (fs::file_size(Utils::SegmentPartPath(Dest(), k), ec) != kHeldAt) return false;
      }
      return true;
    };
    // Polls at most 600 × 50 ms, which is 30 seconds.
    for (int i = 0; i < 600 && !written(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(written());
    first.Kill(SIGKILL);
    // A process ended by a signal is reported as 128 plus the signal number.
    EXPECT_EQ(first.Wait(30000), 128 + SIGKILL);
  }
  // Held answers are released only after the kill, so the first process never receives more than
  // 20000 bytes of any segment.
  server_.Release();
  const size_t before = server_.Requests().size();
  const Testing::RunResult second = Testing::RunProgram(argv, {}, 60000);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(ReadAll(Dest()), bytes);
  const std::vector<FileRequest> all = server_.Requests();
  const std::vector<FileRequest> again =
      SegmentRequests(std::vector<FileRequest>(all.begin() + before, all.end()));
  // All eight segments are requested again, each from byte 20000 of its segment, so nothing
  // already written is fetched twice.
  ASSERT_EQ(again.size(), 8u);
  for (const FileRequest& r : again) EXPECT_EQ(RangeStart(r.range) % segmentSize, kHeldAt);
}

TEST_F(HttpDownloadTest, ServerBehavioursEndInTheRightFileOrAFailure) {
  struct Case {
    const char* name;
    uint64_t size;
    bool ignoreRanges;
    std::string path;           // requested path; "/moved/" redirects to "/"
    uint64_t expectedSize;      // 0: not known in advance
    std::string oversizedPart;  // "": no stale part file
    bool ok;
    size_t segmentRequests;
  };
  // An oversized part of 2 × 2 × 65536 + 5 = 262149 bytes is longer than a 131072-byte segment;
  // that case still ends with eight segment requests and the right file.
  const Case cases[] = {
      {"ranges ignored: one stream", 16 * kUnit, true, "/file", 0, "", true, 0},
      {"small file: one stream", kUnit + 7, false, "/file", 0, "", true, 0},
      {"relative redirect followed", 16 * kUnit, false, "/moved/file", 0, "", true, 8},
      {"expected size differs: nothing fetched", 16 * kUnit, false, "/file", 16 * kUnit + 1, "",
       false, 0},
      {"expected size agrees", 16 * kUnit, false, "/file", 16 * kUnit, "", true, 8},
      {"stale part larger than its segment", 16 * kUnit, false, "/file", 0,
       std::string(2 * 2 * kUnit + 5, 'x'), true, 8},
  };
  // The seed is incremented before use, so the first case publishes bytes from seed 11 and each
  // case publishes different contents.
  unsigned seed = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = RandomBytes(c.size, ++seed);
    Publish(bytes);
    server_.SetIgnoreRanges(c.ignoreRanges);
    fs::remove(Dest());
    // Clears the destination and every part file so leftovers from the previous case cannot be
    // taken up as a resume.
    for (size_t k = 0; k < 8; ++k) fs::remove(Utils::SegmentPartPath(Dest(), k));
    if (!c.oversizedPart.empty()) WriteAll(Utils::SegmentPartPath(Dest(), 0), c.oversizedPart);
    Utils::DownloadOptions options = Options();
    // Zero means no size is known in advance; a size that disagrees with the server makes the call
    // fail before any segment is requested.
    options.expectedSize = c.expectedSize;
    const size_t before = server_.Requests().size();
    const bool ok = Utils::HttpDownloadFileSegmented(Utils::Utf8ToWide(server_.Url(c.path)), Dest(),
                                                     {}, options);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(ReadAll(Dest()), bytes);
    } else {
      EXPECT_FALSE(fs::exists(Dest()));
    }
    const std::vector<FileRequest> all = server_.Requests();
    EXPECT_EQ(SegmentRequests(std::vector<FileRequest>(all.begin() + before, all.end())).size(),
              c.segmentRequests);
  }
}

TEST_F(HttpDownloadTest, RedirectLoopEndsAfterFiveRequestsPerFetch) {
  Publish(RandomBytes(100, 3));
  EXPECT_FALSE(Utils::HttpDownloadFile(Utils::Utf8ToWide(server_.Url("/loop/file")), Dest(), {}));
  // The loop is given up after exactly five requests, and the call fails.
  EXPECT_EQ(server_.Requests().size(), 5u);
}

TEST_F(HttpDownloadTest, SingleStreamResumesWithARangeOrRestartsOnAWholeAnswer) {
  const std::string bytes = RandomBytes(3 * kUnit, 4);
  const std::wstring url = Publish(bytes);
  // The first answer ends part-way: the second call asks for the rest.
  server_.CutAnswers(0, 1, 5000);
  EXPECT_FALSE(Utils::HttpDownloadFile(url, Dest(), {}));
  EXPECT_EQ(fs::file_size(Dest()), 5000u);
  ASSERT_TRUE(Utils::HttpDownloadFile(url, Dest(), {}));
  EXPECT_EQ(ReadAll(Dest()), bytes);
  // The resume asks for an open-ended range from the current file length.
  EXPECT_EQ(server_.Requests().back().range, "bytes=5000-");

  // A server that ignores the range rewrites the file from the start.
  WriteAll(Dest(), "stale bytes of another file");
  server_.SetIgnoreRanges(true);
  ASSERT_TRUE(Utils::HttpDownloadFile(url, Dest(), {}));
  EXPECT_EQ(ReadAll(Dest()), bytes);
}

TEST_F(HttpDownloadTest, StalledTransferIsAbandonedAndCanBeCancelled) {
  const std::wstring url = Publish(RandomBytes(2 * kUnit, 5));
  {
    // Headers, some bytes, then silence: the stall limit ends it.
    server_.HoldAfter(0, 1000);
    Utils::DownloadOptions options;
    // One second without data ends the transfer as a failure.
    options.stallSeconds = 1;
    EXPECT_FALSE(Utils::HttpDownloadFile(url, Dest(), {}, options));
    // Releasing ends the held answer so the next block starts from a server that is not holding
    // anything.
    server_.Release();
  }
  {
    // Another thread gives the download up while it waits.
    server_.HoldAfter(0, 1000);
    std::atomic<bool> cancel{false};
    Utils::DownloadOptions options;
    options.cancel = &cancel;
    // The canceller waits until the server holds the answer, so the flag is set while the download
    // is blocked waiting for data rather than before it starts.
    std::thread canceller([&] {
      server_.WaitForHeld(1, 30000);
      cancel.store(true);
    });
    EXPECT_FALSE(Utils::HttpDownloadFile(url, Dest(), {}, options));
    // Joined before Release so the server is still holding when the flag is set.
    canceller.join();
    server_.Release();
  }
}

TEST(DownloadAddress, HttpsAnywhereHttpOnlyToThisComputer) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://models.example/pii/", true}, {"http://127.0.0.1:8080/m/", true},
      {"http://localhost/m", true},          {"http://[::1]:9/m", true},
      {"http://models.example/m", false},    {"http://127.0.0.1.example/m", false},
      {"ftp://models.example/m", false},     {"file:///etc/passwd", false},
      {"models.example/m", false},           {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A host that only begins with loopback digits, such as "127.0.0.1.example", is not loopback
    // and is refused over plain HTTP.
    EXPECT_EQ(Utils::IsAllowedDownloadUrl(c.url), c.allowed);
  }
}

TEST_F(HttpDownloadTest, WholeResourceFollowsSafeRedirectsWithinItsCap) {
  const std::string bytes = RandomBytes(100, 6);
  Publish(bytes);
  std::string body;
  // The "/moved/" path redirects to "/", and 100 bytes fit under the 1000-byte cap.
  EXPECT_TRUE(Utils::HttpGetToString(Utils::Utf8ToWide(server_.Url("/moved/file")), 1000, body));
  EXPECT_EQ(body, bytes);
  // The same 100 bytes against a 99-byte cap fail, so a body larger than the cap is refused rather
  // than cut short.
  EXPECT_FALSE(Utils::HttpGetToString(Utils::Utf8ToWide(server_.Url("/file")), 99, body));
  // A redirect is held to the same address rule as the first request: a
  // plain-HTTP host elsewhere is never contacted.
  EXPECT_FALSE(Utils::HttpGetToString(Utils::Utf8ToWide(server_.Url("/away/file")), 1000, body));
  EXPECT_FALSE(Utils::HttpDownloadFile(Utils::Utf8ToWide(server_.Url("/away/file")), Dest(), {}));
  // The refused redirect leaves no destination file.
  EXPECT_FALSE(fs::exists(Dest()));
}

}  // namespace
}  // namespace Corvane
