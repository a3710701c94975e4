/*
 * Fetches HTTP and HTTPS resources with libcurl into a string, into one file that can resume, or
 * into several range-requested part files joined at the end. All three go through CurlGet, which
 * follows redirects by hand so each hop is checked by IsAllowedDownloadUrl, and which drives two
 * callbacks per request: a head callback that sees the final status, length and range start and
 * chooses to continue, stop or abort, and a data callback that takes each body piece and may
 * refuse it. The segmented path probes size and range support first and falls back to the
 * single-stream download when either is missing.
 */
#include "model/http_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/logging.h"
#include "common/utils.h"

namespace Corvane::Utils {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUserAgent = "Corvane/1.0";
constexpr long kConnectTimeoutMs = 30000;
constexpr long kStallBytesPerSecond = 1;  // below this for the stall time, give up
constexpr int kMaxRequestsPerGet = 5;     // so at most 4 redirects
// Copy buffer used when joining the part files into the destination.
constexpr size_t kJoinBufferBytes = 1 << 20;

// Stop and Abort both end the transfer from the header callback; CurlGet then reports Stop as
// success and Abort as failure, while Continue lets the body flow.
enum class HeadersAction { Abort = 0, Continue = 1, Stop = 2 };

// What the response said once its headers were complete.
struct ResponseHead {
  long status = 0;
  uint64_t contentLength = 0;  // 0 when not reported
  int64_t rangeStart = -1;     // first byte of a Content-Range answer, -1 without one
};

using HeadersFn = std::function<HeadersAction(const ResponseHead&)>;
using DataFn = std::function<bool(const char* bytes, size_t count)>;

// One request attempt; used by the thread running the transfer only.
struct CurlGetContext {
  CURL* handle = nullptr;
  const HeadersFn* onHeaders = nullptr;
  const DataFn* onData = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  // -1 until a Content-Length line is seen; reset when an interim 1xx head ends.
  int64_t contentLength = -1;
  int64_t rangeStart = -1;
  // The last Location line of this attempt; CurlGet uses it only when the status is a redirect.
  std::string location;
  bool headersDone = false;  // the final (non-redirect) head was handed to onHeaders
  // What onHeaders returned, read by CurlGet after the transfer to tell a deliberate stop from a
  // failure.
  HeadersAction action = HeadersAction::Continue;
};

// libcurl's global setup must run once before handles are used; the entries here that use curl
// handles call this first.
void EnsureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::wstring Wide(const std::string& text) { return Utf8ToWide(text); }

// Compares only the prefix's length and lowers ASCII capitals in the line, so the prefix must be
// given in lower case; the line is not NUL-terminated, hence the explicit length.
bool StartsWithNoCase(const char* line, size_t length, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (length < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string TrimBytes(std::string text) {
  const char* blanks = " \t\r\n\f\v";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Returns the decimal number at the start of `text`, or nothing.
std::optional<uint64_t> ParseUnsigned(const std::string& text) {
  // A leading digit is required, and parsing stops at the first non-digit, so "500-999/2000"
  // yields 500.
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Before each step the value is at most (UINT64_MAX - 9) / 10, so value * 10 + 9 cannot wrap;
    // a number too long gives nothing instead of a wrapped value.
    if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl calls this once per header line of every head, redirects and interim answers included,
// ending each head with a blank line.
size_t CurlHeaderCallback(char* buffer, size_t size, size_t count, void* userData) {
  auto* ctx = static_cast<CurlGetContext*>(userData);
  const size_t length = size * count;
  if (StartsWithNoCase(buffer, length, "content-length:")) {
    // Skips the 15 characters of "content-length:"; values above INT64_MAX are ignored so they fit
    // the signed field where -1 means none.
    const std::string value = TrimBytes(std::string(buffer + 15, length - 15));
    if (std::optional<uint64_t> n = ParseUnsigned(value); n && *n <= INT64_MAX) {
      ctx->contentLength = static_cast<int64_t>(*n);
    }
  } else if (StartsWithNoCase(buffer, length, "location:")) {
    // Skips the 9 characters of "location:"; a later Location line replaces an earlier one.
    ctx->location = TrimBytes(std::string(buffer + 9, length - 9));
  } else if (StartsWithNoCase(buffer, length, "content-range:")) {
    // "bytes <first>-<last>/<total>"
    std::string value = TrimBytes(std::string(buffer + 14, length - 14));
    // Only the "bytes " unit is read; ParseUnsigned stops at the dash, so "bytes 500-999/2000"
    // sets rangeStart to 500.
    if (value.rfind("bytes ", 0) == 0) {
      if (std::optional<uint64_t> n = ParseUnsigned(TrimBytes(value.substr(6)));
          n && *n <= INT64_MAX) {
        ctx->rangeStart = static_cast<int64_t>(*n);
      }
    }
  } else if ((length == 2 && buffer[0] == '\r' && buffer[1] == '\n') ||
             (length == 1 && buffer[0] == '\n')) {
    // A blank line ends a head, so the status libcurl now holds belongs to that head.
    long status = 0;
    curl_easy_getinfo(ctx->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) {
      // An interim answer; the real head follows.
      ctx->contentLength = -1;
      ctx->rangeStart = -1;
      return length;
    }
    // A 3xx head is not handed on: CurlGet decides on it after the transfer, and headersDone stays
    // false so its body is discarded.
    if (status < 300 || status > 399) {
      ResponseHead head;
      head.status = status;
      if (ctx->contentLength >= 0) {
        head.contentLength = static_cast<uint64_t>(ctx->contentLength);
      } else {
        // Without a parsed Content-Length libcurl's own figure is used; it is -1 when unknown,
        // which becomes 0, meaning not reported.
        curl_off_t reported = -1;
        curl_easy_getinfo(ctx->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &reported);
        head.contentLength = reported > 0 ? static_cast<uint64_t>(reported) : 0;
      }
      head.rangeStart = ctx->rangeStart;
      ctx->headersDone = true;
      ctx->action = (*ctx->onHeaders)(head);
      // Returning less than the line's length makes libcurl end the transfer, so Stop and Abort
      // take effect before any body byte is delivered.
      if (ctx->action != HeadersAction::Continue) return 0;
    }
  }
  return length;
}

size_t CurlWriteCallback(char* buffer, size_t size, size_t count, void* userData) {
  auto* ctx = static_cast<CurlGetContext*>(userData);
  const size_t length = size * count;
  // The body of a redirect is not the resource.
  if (!ctx->headersDone) return length;
  // Returning 0 when onData refuses a piece makes libcurl end the transfer with a write error.
  return (*ctx->onData)(buffer, length) ? length : 0;
}

// libcurl calls this while the transfer runs; a nonzero return aborts it, so setting the cancel
// flag ends a download even while no bytes arrive.
int CurlProgressCallback(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* ctx = static_cast<CurlGetContext*>(userData);
  return ctx->cancel != nullptr && ctx->cancel->load() ? 1 : 0;
}

// These deleters let unique_ptr free libcurl handles, header lists and URL objects on every return
// path.
struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Returns `location` resolved against `base` (a relative Location names a
// path on the same server). On failure returns nothing.
std::optional<std::string> ResolveLocation(const std::string& base, const std::string& location) {
  // Setting a whole URL on a handle that already holds one makes libcurl resolve it relative to
  // the first, so a Location of "/b" keeps the base's scheme and host, while an absolute Location
  // replaces the address.
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
  // curl_url_get allocates the text, so it is copied and then freed with curl_free.
  std::string resolved(text);
  curl_free(text);
  return resolved;
}

// One GET that follows redirects itself, so that every hop is checked
// against the address rule. Returns true for a 200 or 206 answer received
// whole, or stopped by onHeaders with Stop.
bool CurlGet(const std::wstring& wideUrl, const std::vector<std::string>& extraHeaders,
             const HeadersFn& onHeaders, const DataFn& onData, const DownloadOptions& options) {
  EnsureCurl();
  std::string url = WideToUtf8(wideUrl);
  // Read once per call; when set and non-empty, each attempt uses it as the CA file.
  const char* bundle = std::getenv("CORVANE_CA_BUNDLE");
  // Each pass is one request; a redirect restarts the loop with the resolved address, so five
  // requests allow four redirects.
  for (int attempt = 1; attempt <= kMaxRequestsPerGet; ++attempt) {
    // Checked for the first address and for each redirect target, before any connection is made.
    if (!IsAllowedDownloadUrl(url)) {
      WriteLogLine(
          L"[Utils] Download refused for an address that is neither HTTPS nor "
          L"loopback: " +
          Wide(url));
      return false;
    }
    // A fresh handle and context per attempt keep the location, lengths and action of a redirect
    // head from reaching the next request.
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) return false;
    CURL* h = handle.get();
    CurlGetContext ctx;
    ctx.handle = h;
    ctx.onHeaders = &onHeaders;
    ctx.onData = &onData;
    ctx.cancel = options.cancel;

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    // libcurl's own following is off so every hop goes back through the address check at the top
    // of the loop.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which matters when transfers run on several
    // threads at once.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    // Together with the next option, a transfer slower than 1 byte per second for stallSeconds
    // fails.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    // The transfer-info callback is only called when progress reporting is on, and cancellation
    // depends on it.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, CurlProgressCallback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ctx);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, CurlHeaderCallback);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ctx);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CurlWriteCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ctx);
    // A PEM bundle of trusted roots in place of the system's; verification stays on.
    if (bundle != nullptr && *bundle) curl_easy_setopt(h, CURLOPT_CAINFO, bundle);
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& line : extraHeaders) {
      const std::string trimmed = TrimBytes(line);
      if (trimmed.empty()) continue;
      // curl_slist_append returns the list head, which can be the same pointer already held;
      // releasing before reset keeps unique_ptr from freeing the list it is about to own.
      curl_slist* grown = curl_slist_append(headers.get(), trimmed.c_str());
      if (grown == nullptr) return false;
      headers.release();
      headers.reset(grown);
    }
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode result = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

    // The action is checked before status and result: a Stop ends the transfer by aborting it, so
    // result is an error then, yet the call counts as success.
    if (ctx.action == HeadersAction::Abort) return false;
    if (ctx.action == HeadersAction::Stop) return true;
    // A redirect without a Location falls through and fails below.
    if (IsRedirect(status) && !ctx.location.empty()) {
      std::optional<std::string> next = ResolveLocation(url, ctx.location);
      if (!next) return false;
      url = *next;
      continue;
    }
    // A good status counts only when libcurl finished without error, so a stall, cancellation or
    // refused piece after a good head fails the call.
    if (status == 200 || status == 206) return result == CURLE_OK;
    return false;
  }
  WriteLogLine(L"[Utils] Download gave up after too many redirects: " + wideUrl);
  return false;
}

// Gives nothing for a missing path or one that is not a regular file; callers use value_or(0) to
// treat that as empty.
std::optional<uint64_t> FileSize(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return static_cast<uint64_t>(size);
}

// Errors are ignored, so removing a file that is not there is harmless.
void RemoveQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

void LogFallback(const std::wstring& url, bool ranges, uint64_t size) {
  WriteLogLine(FormatString(
      L"[Utils] Segmented download: single-stream fallback for %ls (ranges %ls, size %llu)",
      url.c_str(), ranges ? L"supported" : L"unsupported", static_cast<unsigned long long>(size)));
}

}  // namespace

bool IsAllowedDownloadUrl(const std::string& url) {
  EnsureCurl();
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return false;
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  std::string schemeText(scheme);
  curl_free(scheme);
  if (schemeText == "https") return true;
  if (schemeText != "http") return false;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
  std::string hostText(host);
  curl_free(host);
  // Plain HTTP carries no proof of origin, so it is allowed where nothing
  // can sit in between: this computer.
  return hostText == "127.0.0.1" || hostText == "localhost" || hostText == "[::1]";
}

// Part k of a destination "model.bin" is "model.bin.part2" for k = 2, next to the destination.
fs::path SegmentPartPath(const fs::path& dest, size_t index) {
  return fs::path(dest.string() + ".part" + std::to_string(index));
}

// Only a 200 answer is accepted; a reported length above maxBytes aborts at the head, and the data
// check enforces the limit when no length was reported.
bool HttpGetToString(const std::wstring& url, size_t maxBytes, std::string& out,
                     const DownloadOptions& options) {
  out.clear();
  const HeadersFn onHeaders = [&](const ResponseHead& head) {
    if (head.status != 200) return HeadersAction::Abort;
    if (head.contentLength > maxBytes) return HeadersAction::Abort;
    out.clear();
    return HeadersAction::Continue;
  };
  const DataFn onData = [&](const char* bytes, size_t count) {
    // With maxBytes 10 and 8 bytes held, a 3-byte piece is refused, which ends the transfer and
    // fails the call.
    if (out.size() + count > maxBytes) return false;
    out.append(bytes, count);
    return true;
  };
  return CurlGet(url, {}, onHeaders, onData, options);
}

bool HttpDownloadFile(const std::wstring& url, const fs::path& dest,
                      const DownloadProgress& progress, const DownloadOptions& options) {
  // Bytes already at dest are taken as an earlier partial download to resume after.
  uint64_t resume = FileSize(dest).value_or(0);
  if (options.expectedSize > 0) {
    // A file already at the expected size is reported once and accepted without any request.
    if (resume == options.expectedSize) {
      if (progress) progress(resume, resume);
      return true;
    }
    if (resume > options.expectedSize) resume = 0;  // rewritten from the start below
  }
  std::vector<std::string> headers;
  // Resuming after 4096 bytes asks for "bytes=4096-", the rest of the file.
  if (resume > 0) headers.push_back("Range: bytes=" + std::to_string(resume) + "-");

  std::ofstream file;
  uint64_t expected = 0;
  uint64_t done = 0;
  const HeadersFn onHeaders = [&](const ResponseHead& head) {
    if (head.status != 200 && head.status != 206) return HeadersAction::Abort;
    // A 200 answer to a range request carries the whole file, so it overwrites from the start
    // instead of appending.
    const bool append = resume > 0 && head.status == 206;
    // A range answer must start where the file ends, or the bytes would land
    // in the wrong place.
    if (head.status == 206 && (!append || head.rangeStart != static_cast<int64_t>(resume))) {
      return HeadersAction::Abort;
    }
    if (append) {
      file.open(dest, std::ios::binary | std::ios::app);
      // A 206 length covers only the remainder: resume 4096 with length 1000 gives expected 5096;
      // an unreported length leaves it 0, meaning unknown.
      expected = head.contentLength > 0 ? head.contentLength + resume : 0;
      done = resume;
    } else {
      file.open(dest, std::ios::binary | std::ios::trunc);
      expected = head.contentLength;
      done = 0;
    }
    if (options.expectedSize > 0 && expected > 0 && expected != options.expectedSize) {
      WriteLogLine(FormatString(L"[Utils] Download size %llu differs from the expected %llu: %ls",
                                static_cast<unsigned long long>(expected),
                                static_cast<unsigned long long>(options.expectedSize),
                                url.c_str()));
      return HeadersAction::Abort;
    }
    // A file that could not be opened aborts the transfer.
    return file ? HeadersAction::Continue : HeadersAction::Abort;
  };
  const DataFn onData = [&](const char* bytes, size_t count) {
    // expectedSize bounds the bytes when given, otherwise the reported total; with neither, any
    // amount is written.
    const uint64_t limit = options.expectedSize > 0 ? options.expectedSize : expected;
    if (limit > 0 && done + count > limit) return false;  // more than the file holds
    file.write(bytes, static_cast<std::streamsize>(count));
    done += count;
    if (progress) progress(done, expected);
    // A failed stream refuses the piece, which ends the transfer.
    return static_cast<bool>(file);
  };
  const bool transferred = CurlGet(url, headers, onHeaders, onData, options);
  // Flushing before the state check makes a failed buffered write count as a failure.
  if (file.is_open()) file.flush();
  const bool good = file.is_open() && static_cast<bool>(file);
  file.close();
  if (!transferred || !good) return false;
  // With a known total, the byte count must match it even when the transfer itself succeeded.
  if (expected != 0 && done != expected) return false;
  if (options.expectedSize > 0 && done != options.expectedSize) return false;
  return true;
}

bool HttpDownloadFileSegmented(const std::wstring& url, const fs::path& dest,
                               const DownloadProgress& progress, const DownloadOptions& options) {
  // Size probe: the head only.
  uint64_t size = 0;
  // Never receives bytes in practice, as both probes stop at the head, but CurlGet needs a data
  // function.
  const DataFn ignoreData = [](const char*, size_t) { return false; };
  // The probe's return is not used: a refused or failed head leaves size at 0, which leads to the
  // single-stream fallback.
  CurlGet(
      url, {},
      [&](const ResponseHead& head) {
        if (head.status != 200 && head.status != 206) return HeadersAction::Abort;
        size = head.contentLength;
        return HeadersAction::Stop;
      },
      ignoreData, options);
  if (options.expectedSize > 0 && size > 0 && size != options.expectedSize) {
    WriteLogLine(FormatString(L"[Utils] Download size %llu differs from the expected %llu: %ls",
                              static_cast<unsigned long long>(size),
                              static_cast<unsigned long long>(options.expectedSize), url.c_str()));
    return false;
  }
  // 0 means the server gave no length, so the file cannot be split.
  if (size == 0) {
    LogFallback(url, false, 0);
    return HttpDownloadFile(url, dest, progress, options);
  }

  bool ranges = false;
  // Asks for the first byte only; a 206 answer is taken as range support.
  CurlGet(
      url, {"Range: bytes=0-0"},
      [&](const ResponseHead& head) {
        ranges = head.status == 206;
        return HeadersAction::Stop;
      },
      ignoreData, options);

  // A unit of at least 1 avoids division by zero; size 1000, unit 100 and maxSegments 4 give
  // min(10, 4) = 4 segments.
  const uint64_t unit = std::max<uint64_t>(options.segmentUnitBytes, 1);
  const size_t segments = static_cast<size_t>(std::min<uint64_t>(size / unit, options.maxSegments));
  if (!ranges || segments < 2) {
    LogFallback(url, ranges, size);
    return HttpDownloadFile(url, dest, progress, options);
  }
  WriteLogLine(FormatString(L"[Utils] Segmented download: %llu bytes in %zu segments from %ls",
                            static_cast<unsigned long long>(size), segments, url.c_str()));

  // The last segment takes the remainder: size 1003 in 4 segments gives 250 bytes each and 253 for
  // the last, bytes 750 to 1002.
  const uint64_t segmentSize = size / segments;
  // Bytes counted across all threads, including bytes already in part files from an earlier run.
  std::atomic<uint64_t> shared{0};
  std::mutex progressMutex;
  // The count is read under the mutex, so reports never go backwards even
  // when a thread is descheduled between adding its bytes and reporting.
  auto report = [&] {
    if (!progress) return;
    std::lock_guard<std::mutex> lock(progressMutex);
    progress(shared.load(), size);
  };
  // One flag per segment, starting false; each thread writes only its own slot, and they are read
  // after every thread is joined.
  std::unique_ptr<bool[]> ok(new bool[segments]());

  auto runSegment = [&](size_t k) {
    const uint64_t start = k * segmentSize;
    const uint64_t end = k + 1 == segments ? size : start + segmentSize;
    const uint64_t n = end - start;
    const fs::path part = SegmentPartPath(dest, k);
    uint64_t present = FileSize(part).value_or(0);
    // A part that is already whole is counted and reported without any request.
    if (present == n) {
      shared.fetch_add(n);
      report();
      ok[k] = true;
      return;
    }
    // A part larger than its segment cannot be trusted and is fetched again from the start.
    if (present > n) {
      RemoveQuietly(part);
      present = 0;
    }
    shared.fetch_add(present);
    // The range is inclusive: segment 3 of 1003 bytes with 10 bytes present asks "bytes=760-1002".
    const std::vector<std::string> headers = {"Range: bytes=" + std::to_string(start + present) +
                                              "-" + std::to_string(end - 1)};
    std::ofstream file;
    uint64_t written = present;
    const HeadersFn onHeaders = [&](const ResponseHead& head) {
      // Only the range asked for may go into the part file: a whole-file
      // answer (200) or a range starting elsewhere fails the segment.
      if (head.status != 206 || head.rangeStart != static_cast<int64_t>(start + present)) {
        return HeadersAction::Abort;
      }
      // A partial part is appended to; otherwise the part file is started empty.
      file.open(part, std::ios::binary | (present > 0 ? std::ios::app : std::ios::trunc));
      return file ? HeadersAction::Continue : HeadersAction::Abort;
    };
    const DataFn onData = [&](const char* bytes, size_t count) {
      if (written >= n) return false;  // more than the range asked for
      // A piece reaching past the range is written only up to the range and then refused, which
      // fails this run of the segment while the part file holds its full range, so a later call
      // finds it complete.
      const uint64_t take = std::min<uint64_t>(count, n - written);
      file.write(bytes, static_cast<std::streamsize>(take));
      written += take;
      shared.fetch_add(take);
      report();
      return static_cast<bool>(file) && take == count;
    };
    const bool transferred = CurlGet(url, headers, onHeaders, onData, options);
    if (file.is_open()) file.flush();
    const bool good = file.is_open() && static_cast<bool>(file);
    // A segment succeeds only with a finished transfer, a healthy stream and exactly its range
    // written.
    ok[k] = transferred && good && written == n;
  };

  std::vector<std::thread> threads;
  bool started = true;
  for (size_t k = 0; k < segments; ++k) {
    try {
      // A thread that cannot be created stops further launches; those already running still
      // finish.
      threads.emplace_back(runSegment, k);
    } catch (const std::system_error&) {
      started = false;
      break;
    }
  }
  // Every launched thread is joined before returning, since they use this function's locals by
  // reference.
  for (auto& t : threads) t.join();
  if (!started) return false;
  for (size_t k = 0; k < segments; ++k) {
    if (!ok[k]) {
      WriteLogLine(
          FormatString(L"[Utils] Segmented download: segment %zu failed for %ls", k, url.c_str()));
      return false;
    }
  }

  {
    // Part files are copied into dest in segment order, replacing whatever dest held.
    std::ofstream out(dest, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::vector<char> buffer(kJoinBufferBytes);
    for (size_t k = 0; k < segments; ++k) {
      std::ifstream in(SegmentPartPath(dest, k), std::ios::binary);
      if (!in) return false;
      // The last read of a part hits end of file with a short count, which is still written before
      // the loop ends.
      while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0) out.write(buffer.data(), in.gcount());
      }
      // bad() marks a read error; the end-of-file state left by the loop is expected.
      if (in.bad() || !out) return false;
    }
    out.flush();
    if (!out) return false;
  }
  // A joined file of the wrong size is removed; the part files remain.
  if (FileSize(dest).value_or(0) != size) {
    WriteLogLine(L"[Utils] Segmented download: size mismatch after concat for " + url);
    RemoveQuietly(dest);
    return false;
  }
  // Parts are removed only once the joined file has the full size.
  for (size_t k = 0; k < segments; ++k) RemoveQuietly(SegmentPartPath(dest, k));
  // The final report takes the same mutex so it cannot interleave with a report from a segment
  // thread.
  if (progress) {
    std::lock_guard<std::mutex> lock(progressMutex);
    progress(size, size);
  }
  WriteLogLine(L"[Utils] Segmented download complete");
  return true;
}

}  // namespace Corvane::Utils
