// HTTP(S) downloads for model provisioning, over libcurl: a whole small
// resource into memory, a resumable single-stream file download, and a
// segmented download that fetches a large file in parallel byte ranges into
// part files (each resumed from its own size on the next call) and joins
// them. Stateless apart from the files it writes; every function may run on
// any thread, and one download must not share its destination with another.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Corvane::Utils {

// (bytes done, bytes expected; 0 when unknown). Never called concurrently.
using DownloadProgress = std::function<void(uint64_t done, uint64_t expected)>;

// Smallest segment: a file under two of these is fetched as one stream.
inline constexpr uint64_t kDownloadSegmentUnitBytes = 64ull * 1024 * 1024;
// Segments of one download fetched at once.
inline constexpr size_t kDownloadMaxSegments = 8;
// A transfer below 1 byte per second for this long is given up.
inline constexpr long kDownloadStallSeconds = 30;

struct DownloadOptions {
  size_t maxSegments = kDownloadMaxSegments;
  uint64_t segmentUnitBytes = kDownloadSegmentUnitBytes;
  long stallSeconds = kDownloadStallSeconds;
  // The size the file must have (0: whatever the server reports). A server
  // that reports another size fails the download before any byte is fetched.
  uint64_t expectedSize = 0;
  // Set by another thread to abandon the download (the files stay for a resume).
  const std::atomic<bool>* cancel = nullptr;
};

// Returns true for an address downloads may use: "https://" anywhere, or
// "http://" to this computer's loopback interface only.
bool IsAllowedDownloadUrl(const std::string& url);

// Fetches the resource whole into `out`. Returns false on any failure,
// including a body larger than `maxBytes`.
bool HttpGetToString(const std::wstring& url, size_t maxBytes, std::string& out,
                     const DownloadOptions& options = {});

// Downloads `url` into `dest`, resuming from dest's current size with a
// range request; a server that answers the range with the whole file (200)
// rewrites dest from the start. Returns true when the whole body arrived.
bool HttpDownloadFile(const std::wstring& url, const std::filesystem::path& dest,
                      const DownloadProgress& progress, const DownloadOptions& options = {});

// Downloads `url` into `dest` in up to options.maxSegments parallel ranges
// of at least options.segmentUnitBytes, kept in dest + ".part" + index until
// all are complete and joined; falls back to HttpDownloadFile when the
// server reports no size, ignores ranges, or the file is small. Returns true
// when dest holds the whole file; on failure the part files stay for the
// next call.
bool HttpDownloadFileSegmented(const std::wstring& url, const std::filesystem::path& dest,
                               const DownloadProgress& progress,
                               const DownloadOptions& options = {});

// Returns dest + ".part" + index.
std::filesystem::path SegmentPartPath(const std::filesystem::path& dest, size_t index);

}  // namespace Corvane::Utils
