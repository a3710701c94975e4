// An in-process fake LLM API built on our own HTTP server: it records every
// request it receives and answers with scripted responses (JSON bodies, SSE
// streams written piece by piece with pauses, streams cut off mid-way, error
// statuses, interim 100 responses). Connections are kept alive between
// answers unless an answer says otherwise. Thread-safe.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "http/http_server.h"

namespace Corvane::Testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, UTF-8
  std::string body;

  // Returns the first value of the header (case-insensitive), or "".
  std::string Header(const std::string& name) const;
  int HeaderCount(const std::string& name) const;
};

struct ScriptedAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent with a Content-Length when `pieces` is empty
  // When not empty, the answer is sent with chunked coding, one chunk per
  // piece, pausing `pauseMs` before each piece after the first.
  std::vector<std::string> pieces;
  int pauseMs = 0;
  bool cutBeforeEnd = false;     // close without the terminating chunk
  bool interim100 = false;       // send "100 Continue" first
  bool closeConnection = false;  // "Connection: close": the connection ends after this answer
  // Called after each piece was written; lets a test observe what the client
  // received before the next piece goes out.
  std::function<void(size_t pieceIndex)> afterPiece;
};

ScriptedAnswer JsonAnswer(const std::string& json, int status = 200);
// An event-stream answer whose pieces are sent as separate chunks.
ScriptedAnswer SseAnswer(const std::vector<std::string>& pieces, int pauseMs = 0);

class FakeUpstream {
 public:
  using Script = std::function<ScriptedAnswer(const RecordedRequest&)>;

  FakeUpstream();  // listens on an ephemeral loopback port
  ~FakeUpstream();

  int port() const { return server_.port; }
  // "http://127.0.0.1:<port>" followed by `basePath`.
  std::string Url(const std::string& basePath = "") const;
  // Answers every request with the same scripted answer.
  void Answer(ScriptedAnswer answer);
  void SetScript(Script script);
  std::vector<RecordedRequest> Requests() const;

 private:
  HttpResponse Handle(const HttpRequest& request);

  mutable std::mutex mutex_;
  Script script_;                          // guarded by mutex_
  std::vector<RecordedRequest> requests_;  // guarded by mutex_
  HttpServer server_;                      // last: stops before the rest goes away
};

}  // namespace Corvane::Testing
