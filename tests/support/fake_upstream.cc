/*
 * Runs an HTTP server on an ephemeral port whose handler records each request, converted from wide
 * strings to UTF-8, and answers with what the current script returns. A mutex guards the script
 * and the recorded requests, which are shared between the test thread and server threads. Each
 * answer is a streaming response whose handler writes the raw status line, headers and body
 * itself, so tests can produce interim responses, chunked streams with pauses, and streams cut off
 * before their end.
 */
#include "tests/support/fake_upstream.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/utils.h"

namespace Corvane::Testing {

namespace {

std::string Lower(std::string s) {
  // Passing unsigned char keeps tolower defined for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Loops because send may write only part of the buffer. MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE, and a zero return also counts as failure.
bool SendAll(int socket, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (Lower(key) == Lower(name)) return value;
  }
  return {};
}

int RecordedRequest::HeaderCount(const std::string& name) const {
  int n = 0;
  // Counts every entry with that name, so a header sent twice gives 2 while Header returns only
  // the first value.
  for (const auto& entry : headers) n += Lower(entry.first) == Lower(name) ? 1 : 0;
  return n;
}

ScriptedAnswer JsonAnswer(const std::string& json, int status) {
  ScriptedAnswer answer;
  answer.status = status;
  answer.headers = {{"Content-Type", "application/json"}};
  answer.body = json;
  return answer;
}

ScriptedAnswer SseAnswer(const std::vector<std::string>& pieces, int pauseMs) {
  ScriptedAnswer answer;
  answer.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
  answer.pieces = pieces;
  answer.pauseMs = pauseMs;
  return answer;
}

FakeUpstream::FakeUpstream() {
  // Set before the server starts, so no request ever sees an empty script; until a test sets one,
  // every request gets {} with status 200.
  script_ = [](const RecordedRequest&) { return JsonAnswer("{}"); };
  server_.Start(
      0, [this](const HttpRequest& request) { return Handle(request); }, true);
}

FakeUpstream::~FakeUpstream() { server_.Stop(); }

std::string FakeUpstream::Url(const std::string& basePath) const {
  return "http://127.0.0.1:" + std::to_string(server_.port) + basePath;
}

void FakeUpstream::Answer(ScriptedAnswer answer) {
  // The answer is captured by value, so every request receives its own copy of it.
  SetScript([answer](const RecordedRequest&) { return answer; });
}

void FakeUpstream::SetScript(Script script) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(script);
}

std::vector<RecordedRequest> FakeUpstream::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so the caller can read it while the server keeps recording.
  return requests_;
}

HttpResponse FakeUpstream::Handle(const HttpRequest& request) {
  RecordedRequest recorded;
  recorded.method = Utils::WideToUtf8(request.method);
  recorded.path = Utils::WideToUtf8(request.path);
  for (const auto& [name, value] : request.headers) {
    recorded.headers.emplace_back(Utils::WideToUtf8(name), Utils::WideToUtf8(value));
  }
  recorded.body = request.body;
  Script script;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(recorded);
    // The request is recorded and the script copied under the lock, then the script runs outside
    // it. A slow script blocks no other requests, and a SetScript made meanwhile affects only
    // later requests.
    script = script_;
  }
  ScriptedAnswer answer = script(recorded);

  HttpResponse response;
  response.isStreaming = true;
  response.streamSendsHeaders = true;
  // The handler returns true only when everything was sent and the connection may stay open; any
  // send failure or cut returns false.
  response.streamHandler = [answer](int socket, bool keepAlive) {
    const bool keep = keepAlive && !answer.closeConnection;
    std::string head;
    if (answer.interim100) head += "HTTP/1.1 100 Continue\r\n\r\n";
    head += "HTTP/1.1 " + std::to_string(answer.status) + " Scripted\r\n";
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    if (!keep) head += "Connection: close\r\n";
    if (answer.pieces.empty()) {
      // A plain body goes out with its length, so "{}" gets "Content-Length: 2".
      head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n";
      return SendAll(socket, head + answer.body) && keep;
    }
    head += "Transfer-Encoding: chunked\r\n\r\n";
    if (!SendAll(socket, head)) return false;
    for (size_t i = 0; i < answer.pieces.size(); ++i) {
      // With three pieces and 50 ms, the pauses total 100 ms, none before the first piece.
      if (i > 0 && answer.pauseMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(answer.pauseMs));
      }
      const std::string& piece = answer.pieces[i];
      // An empty piece is skipped because a zero-length chunk would end the chunked body early;
      // afterPiece is still called for its index.
      if (!piece.empty() && !HttpServer::SendChunk(socket, piece.data(), piece.size())) {
        return false;
      }
      if (answer.afterPiece) answer.afterPiece(i);
    }
    // Returning before the terminating chunk leaves the body unfinished and the connection not
    // reused.
    if (answer.cutBeforeEnd) return false;
    return HttpServer::SendChunkedEnd(socket) && keep;
  };
  return response;
}

}  // namespace Corvane::Testing
