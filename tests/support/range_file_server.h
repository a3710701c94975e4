// An in-process file server on our own HTTP server for download tests: it
// serves the files of a folder with byte ranges (206 and Content-Range) and
// can be scripted to ignore ranges, redirect, cut answers off part-way, and
// hold answers part-way until the test releases them. It records every
// request. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "http/http_server.h"

namespace Corvane::Testing {

struct FileRequest {
  std::string path;
  std::string range;  // the Range header as received, "" without one
  int status = 0;
};

class RangeFileServer {
 public:
  // Serves `root` on an ephemeral loopback port. Paths beginning "/moved/"
  // answer 302 with a relative Location without that prefix; "/loop/" paths
  // redirect to themselves; "/away/" paths to the same path on a plain-HTTP
  // host elsewhere.
  explicit RangeFileServer(std::filesystem::path root);
  ~RangeFileServer();  // releases held answers, then stops

  std::string Url(const std::string& path = "") const;

  // Whole-file 200 answers to range requests.
  void SetIgnoreRanges(bool ignore);
  // Counting file answers from now on: after the first `skip`, the next
  // `answers` close the connection after `bytes` body bytes (their
  // Content-Length promised more).
  void CutAnswers(int skip, int answers, uint64_t bytes);
  // Counting file answers from now on: every one after the first `skip`
  // stops after `bytes` body bytes and waits for Release.
  void HoldAfter(int skip, uint64_t bytes);
  void Release();
  // Waits until `count` answers are held; false after `timeoutMs`.
  bool WaitForHeld(int count, int timeoutMs);

  std::vector<FileRequest> Requests() const;
  uint64_t BodyBytesSent() const;

 private:
  HttpResponse Handle(const HttpRequest& request);
  // Returns false when the answer was cut or the client went away.
  bool SendBody(int socket, const std::filesystem::path& file, uint64_t offset, uint64_t length,
                uint64_t cutAt, uint64_t holdAt);

  const std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool ignoreRanges_ = false;          // guarded by mutex_
  int cutSkip_ = 0;                    // guarded by mutex_
  int cutAnswers_ = 0;                 // guarded by mutex_
  uint64_t cutAfter_ = 0;              // guarded by mutex_
  int holdSkip_ = 0;                   // guarded by mutex_
  uint64_t holdAfter_ = UINT64_MAX;    // guarded by mutex_
  bool released_ = false;              // guarded by mutex_
  int held_ = 0;                       // guarded by mutex_
  uint64_t bodyBytesSent_ = 0;         // guarded by mutex_
  std::vector<FileRequest> requests_;  // guarded by mutex_
  HttpServer server_;                  // last: stops before the rest goes away
};

}  // namespace Corvane::Testing
