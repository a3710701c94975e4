/*
 * Serves files under root_ through an HttpServer on a kernel-chosen port, writing every answer
 * itself on the raw socket. Handle records the request, picks a redirect, 404 or file answer, and
 * returns a streaming response whose handler sends the head and body. The scripting setters and
 * the handlers share counters and flags under mutex_, and changed_ wakes both handlers held in
 * SendBody and a test in WaitForHeld. Each cut or hold is fixed when Handle begins an answer, so a
 * setter call affects only answers begun after it.
 */
#include "tests/support/range_file_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

#include "common/utils.h"

namespace Corvane::Testing {

namespace fs = std::filesystem;

namespace {

constexpr size_t kSendBlockBytes = 64 * 1024;

// Loops because send may take only part of the buffer; MSG_NOSIGNAL makes a departed client a
// failed send instead of SIGPIPE.
bool SendAll(int socket, const char* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = send(socket, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool SendText(int socket, const std::string& text) {
  return SendAll(socket, text.data(), text.size());
}

// Only the stored key is lowercased, so callers must pass the name in lowercase.
std::string HeaderValue(const HeaderMap& headers, const std::wstring& name) {
  for (const auto& [key, value] : headers) {
    if (Utils::ToLower(key) == name) return Utils::WideToUtf8(value);
  }
  return "";
}

// "bytes=a-b" or "bytes=a-": the first and last byte, clamped to the size.
bool ParseRange(const std::string& range, uint64_t size, uint64_t& first, uint64_t& last) {
  if (range.rfind("bytes=", 0) != 0) return false;
  const std::string spec = range.substr(6);
  const size_t dash = spec.find('-');
  // A suffix range such as "bytes=-500" (dash at 0) is refused, so that request gets the whole
  // file as 200.
  if (dash == std::string::npos || dash == 0) return false;
  try {
    first = std::stoull(spec.substr(0, dash));
    // An open end as in "bytes=100-" runs to the last byte; a non-number throws and refuses the
    // range.
    last = dash + 1 < spec.size() ? std::stoull(spec.substr(dash + 1)) : size - 1;
  } catch (const std::exception&) {
    return false;
  }
  // E.g. size 1000 and "bytes=900-5000": last becomes 999 and the answer carries 100 bytes; a
  // start at or past the size refuses the range.
  last = std::min(last, size - 1);
  return first <= last && first < size;
}

}  // namespace

// Port 0 lets the kernel choose; Url reads the chosen port back from server_.
RangeFileServer::RangeFileServer(fs::path root) : root_(std::move(root)) {
  server_.Start(
      0, [this](const HttpRequest& request) { return Handle(request); }, true);
}

// Release comes first so handlers blocked in SendBody wake before the server stops.
RangeFileServer::~RangeFileServer() {
  Release();
  server_.Stop();
}

std::string RangeFileServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(server_.port) + path;
}

void RangeFileServer::SetIgnoreRanges(bool ignore) {
  std::lock_guard<std::mutex> lock(mutex_);
  ignoreRanges_ = ignore;
}

void RangeFileServer::CutAnswers(int skip, int answers, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  cutSkip_ = skip;
  cutAnswers_ = answers;
  cutAfter_ = bytes;
}

void RangeFileServer::HoldAfter(int skip, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdSkip_ = skip;
  holdAfter_ = bytes;
  // released_ goes back to false so this hold blocks even after an earlier Release.
  released_ = false;
}

void RangeFileServer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    // With holdAfter_ reset, answers begun after Release are not held.
    holdAfter_ = UINT64_MAX;
  }
  changed_.notify_all();
}

bool RangeFileServer::WaitForHeld(int count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // held_ counts handlers blocked right now, so a count already reached returns at once.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return held_ >= count; });
}

std::vector<FileRequest> RangeFileServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

uint64_t RangeFileServer::BodyBytesSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bodyBytesSent_;
}

// Sends length bytes from offset in blocks of at most 64 KiB, shortened so the stream lands
// exactly on holdAt and cutAt. E.g. length 200000 and cutAt 100000: blocks of 65536 and 34464,
// then false.
bool RangeFileServer::SendBody(int socket, const fs::path& file, uint64_t offset, uint64_t length,
                               uint64_t cutAt, uint64_t holdAt) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<char> buffer(kSendBlockBytes);
  uint64_t sent = 0;
  while (sent < length) {
    if (sent >= holdAt) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
      --held_;
      // Each answer holds at most once; after release it runs to its end or its cut.
      holdAt = UINT64_MAX;
    }
    if (sent >= cutAt) return false;
    uint64_t take = std::min<uint64_t>({buffer.size(), length - sent, cutAt - sent});
    if (holdAt > sent) take = std::min(take, holdAt - sent);
    in.read(buffer.data(), static_cast<std::streamsize>(take));
    if (static_cast<uint64_t>(in.gcount()) != take) return false;
    if (!SendAll(socket, buffer.data(), take)) return false;
    sent += take;
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted only after SendAll succeeds, so BodyBytesSent counts bytes that went out on the
    // socket.
    bodyBytesSent_ += take;
  }
  return true;
}

HttpResponse RangeFileServer::Handle(const HttpRequest& request) {
  FileRequest record;
  record.path = Utils::WideToUtf8(request.path);
  record.range = HeaderValue(request.headers, L"range");
  bool ignoreRanges;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ignoreRanges = ignoreRanges_;
  }

  HttpResponse response;
  response.isStreaming = true;
  response.streamSendsHeaders = true;
  // Takes its own copy of record, so each stored entry pairs the answer's status with its path and
  // range.
  auto remember = [this, record](int status) mutable {
    record.status = status;
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(record);
  };

  const bool moved = record.path.rfind("/moved/", 0) == 0;
  const bool loop = record.path.rfind("/loop/", 0) == 0;
  const bool away = record.path.rfind("/away/", 0) == 0;
  if (moved || loop || away) {
    // loop keeps the path; moved drops the 6-character "/moved", keeping the path from its next
    // slash; away replaces the 5-character "/away" with an outside host.
    const std::string location = loop    ? record.path
                                 : moved ? record.path.substr(6)
                                         : "http://models.example" + record.path.substr(5);
    remember(302);
    response.streamHandler = [location](int socket, bool) {
      SendText(socket, "HTTP/1.1 302 Found\r\nLocation: " + location +
                           "\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved");
      return false;
    };
    return response;
  }

  const fs::path file = root_ / fs::path(record.path).relative_path();
  std::error_code ec;
  // A path containing ".." or one that is not a regular file under root_ gets 404.
  if (record.path.find("..") != std::string::npos || !fs::is_regular_file(file, ec)) {
    remember(404);
    response.streamHandler = [](int socket, bool) {
      SendText(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return false;
    };
    return response;
  }
  const uint64_t size = fs::file_size(file, ec);
  // An empty file keeps first and last at 0 and length 0 and is never ranged, so size - 1 is not
  // computed for it.
  uint64_t first = 0, last = size == 0 ? 0 : size - 1;
  const bool ranged = !ignoreRanges && !record.range.empty() && size > 0 &&
                      ParseRange(record.range, size, first, last);
  const uint64_t length = size == 0 ? 0 : last - first + 1;
  remember(ranged ? 206 : 200);
  // Scripted cuts and holds, decided in the order the answers are begun.
  uint64_t cutAt = UINT64_MAX;
  uint64_t holdAt = UINT64_MAX;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only file answers reach here, so redirects and 404s consume no skips. Cut skips are used up
    // before cuts: CutAnswers(1, 2, n) leaves the next answer whole and cuts the two after it.
    // Holds have no count, so every answer past the skips takes holdAfter_.
    if (cutSkip_ > 0) {
      --cutSkip_;
    } else if (cutAnswers_ > 0) {
      --cutAnswers_;
      cutAt = cutAfter_;
    }
    if (holdSkip_ > 0) {
      --holdSkip_;
    } else {
      holdAt = holdAfter_;
    }
  }
  response.streamHandler = [this, file, ranged, first, last, size, length, cutAt, holdAt](
                               int socket, bool) {
    std::string head = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    if (ranged) {
      head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
              std::to_string(size) + "\r\n";
    }
    // Content-Length always states the full length, even for an answer that will be cut, so the
    // client sees its body end early.
    head += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
    if (!SendText(socket, head)) return false;
    SendBody(socket, file, first, length, cutAt, holdAt);
    return false;
  };
  return response;
}

}  // namespace Corvane::Testing
