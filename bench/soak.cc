// Soak run: drives a running engine (the built executable, started here with
// its own data directory) for a given time through a local fake upstream, at
// a given concurrency, with a mix of chat-completions, Anthropic-messages and
// Responses requests, streamed and not, each carrying withheld values. The
// fake upstream echoes the text it received in the dialect's answer shape
// (streams cut into small pieces, so labels are split across events); every
// answer must come back with the original text restored, and no withheld
// value may ever reach the upstream. Samples the engine's resident memory
// and thread count each minute. Run by bench/soak.sh; exits 1 on any error
// or leak.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/http_server.h"
#include "settings/settings_manager.h"
#include "tests/support/http_client.h"

using namespace Corvane;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// Defaults for --minutes and --concurrency; ParseOptions rejects either when it is zero or below
// after parsing.
constexpr int kDefaultMinutes = 30;
constexpr int kDefaultConcurrency = 16;
// Resident memory may grow at most this much from the end of warm-up to the end of the run.
constexpr double kMaxGrowthPercent = 10.0;
// The sampler takes its first sample at the start and then one per period, so sample k is taken at
// about minute k; the warm-up index in main relies on this.
constexpr int kSampleSeconds = 60;      // memory and thread samples
// Checked in 100 ms steps in main, which is about 1200 connection attempts before giving up.
constexpr int kEngineStartMs = 120000;  // wait for the proxy port
constexpr int kMaxPieceBytes = 7;       // streamed answers come in pieces of 1 to this
// Errors past this count are still counted and still fail the run; only their printing stops.
constexpr int kMaxReportedErrors = 10;  // mismatches printed in full

// Values the profile withholds (keywords) and values its regexes catch.
const char* const kKeywords[] = {"Project Nightingale", "Falcon Ledger", "Ophelia Rusk",
                                 "Harbor Vault 9"};
// Each value in regexSamples in main is caught by one of these patterns, so the withheld values
// cover both keywords and regex matches.
const char* const kRegexes[] = {"\\bsk-[A-Za-z0-9]{20,}\\b", "\\b[a-z.]+@example\\.org\\b",
                                "\\bACCT-[0-9]{8}\\b"};

// Command-line settings; warmupMinutes stays -1 until ParseOptions replaces it with a third of the
// run, at least 1.
struct Options {
  int minutes = kDefaultMinutes;
  int concurrency = kDefaultConcurrency;
  // Minutes before memory counts as warmed up; caches fill with new texts until then.
  int warmupMinutes = -1;
  std::string exe = CORVANE_EXE_PATH;
};

// Starts a throwaway server on port 0 so the system picks a free port, and returns that number for
// the engine's proxy to listen on.
int FreePort() {
  HttpServer probe;
  probe.Start(0, [](const HttpRequest&) { return HttpResponse{}; }, true);
  return probe.port;
}

enum class Dialect { kChat, kAnthropic, kResponses };

// Maps each dialect to the path the workers post to and the upstream routes on; the final return
// covers values outside the enum.
const char* PathOf(Dialect d) {
  switch (d) {
    case Dialect::kChat:
      return "/v1/chat/completions";
    case Dialect::kAnthropic:
      return "/v1/messages";
    case Dialect::kResponses:
      return "/v1/responses";
  }
  return "/";
}

// The upstream's reply text, and the expected result: a worker's check passes only when its answer
// equals this applied to the original text, with withheld values back in place.
std::string Echo(const std::string& text) { return "You said: " + text; }

// The fake upstream: records leaks of withheld values and echoes the text.
class SoakUpstream {
 public:
  // Starts listening at construction with a handler that captures this; server_ is declared last,
  // so it is destroyed before the counters and secrets its handler reads.
  explicit SoakUpstream(std::vector<std::string> secrets) : secrets_(std::move(secrets)) {
    server_.Start(0, [this](const HttpRequest& request) { return Answer(request); }, true);
  }
  int port() const { return server_.port; }
  long leaks() const { return leaks_.load(); }
  long seen() const { return seen_.load(); }

 private:
  // Runs on the server's threads, hence the atomic counters. Every withheld value is looked for in
  // the raw body before parsing, so a leak is counted even when the body is malformed.
  HttpResponse Answer(const HttpRequest& request) {
    ++seen_;
    for (const std::string& secret : secrets_) {
      if (request.body.find(secret) != std::string::npos) {
        ++leaks_;
        std::fprintf(stderr, "LEAK: upstream received \"%s\"\n", secret.c_str());
      }
    }
    HttpResponse r;
    // Parsed without exceptions; a body that is not a JSON object gets 400, which the worker then
    // counts as an error.
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
      r.statusCode = 400;
      return r;
    }
    const std::string path = std::string(request.path.begin(), request.path.end());
    // Any path other than the messages and Responses paths is answered in the chat shape.
    Dialect d = path == PathOf(Dialect::kAnthropic)   ? Dialect::kAnthropic
                : path == PathOf(Dialect::kResponses) ? Dialect::kResponses
                                                      : Dialect::kChat;
    std::string text;
    // Responses requests carry the text as a plain input string; the others carry it as the
    // content of the last message, which is the only message the workers send.
    if (d == Dialect::kResponses) {
      text = body.value("input", "");
    } else if (body.contains("messages") && body["messages"].is_array() &&
               !body["messages"].empty()) {
      text = body["messages"].back().value("content", "");
    }
    const std::string echo = Echo(text);
    // The answer's shape and framing follow the stream flag as the proxy forwarded it.
    const bool stream = body.value("stream", false);
    if (!stream) {
      json answer;
      if (d == Dialect::kChat) {
        answer = {{"id", "c1"},
                  {"object", "chat.completion"},
                  {"choices",
                   {{{"index", 0},
                     {"message", {{"role", "assistant"}, {"content", echo}}},
                     {"finish_reason", "stop"}}}}};
      } else if (d == Dialect::kAnthropic) {
        answer = {{"id", "m1"},
                  {"type", "message"},
                  {"role", "assistant"},
                  {"content", {{{"type", "text"}, {"text", echo}}}},
                  {"stop_reason", "end_turn"}};
      } else {
        answer = {{"id", "r1"},
                  {"object", "response"},
                  {"status", "completed"},
                  {"output",
                   {{{"type", "message"},
                     {"role", "assistant"},
                     {"content", {{{"type", "output_text"}, {"text", echo}}}}}}}};
      }
      r.headers[L"Content-Type"] = L"application/json";
      r.body = answer.dump();
      return r;
    }
    // Pieces of 1 to kMaxPieceBytes bytes, cut on UTF-8 boundaries.
    std::vector<std::string> pieces;
    {
      // Seeded with the echo length, so answers of equal length are cut identically and runs
      // repeat; each piece is 1 to kMaxPieceBytes bytes before the boundary adjustment.
      std::minstd_rand cut(static_cast<unsigned>(echo.size()));
      size_t pos = 0;
      while (pos < echo.size()) {
        size_t len = 1 + cut() % kMaxPieceBytes;
        size_t end = std::min(echo.size(), pos + len);
        while (end < echo.size() && (static_cast<unsigned char>(echo[end]) & 0xC0) == 0x80) ++end;
        pieces.push_back(echo.substr(pos, end - pos));
        pos = end;
      }
    }
    std::string events;
    // Appends one server-sent event; the chat dialect uses no event names, so an empty type writes
    // only the data line.
    auto add = [&events](const std::string& type, const json& data) {
      if (!type.empty()) events += "event: " + type + "\n";
      events += "data: " + data.dump() + "\n\n";
    };
    if (d == Dialect::kChat) {
      for (const std::string& p : pieces) {
        add("", {{"id", "c1"},
                 {"object", "chat.completion.chunk"},
                 {"choices", {{{"index", 0}, {"delta", {{"content", p}}}}}}});
      }
      // Closing chunk with an empty delta and a finish reason, followed by the [DONE] marker,
      // which AnswerText skips because it is not JSON.
      add("", {{"id", "c1"},
               {"object", "chat.completion.chunk"},
               {"choices", {{{"index", 0}, {"delta", json::object()}, {"finish_reason", "stop"}}}}});
      events += "data: [DONE]\n\n";
    } else if (d == Dialect::kAnthropic) {
      add("message_start", {{"type", "message_start"},
                            {"message", {{"id", "m1"}, {"role", "assistant"}}}});
      add("content_block_start", {{"type", "content_block_start"},
                                  {"index", 0},
                                  {"content_block", {{"type", "text"}, {"text", ""}}}});
      for (const std::string& p : pieces) {
        add("content_block_delta", {{"type", "content_block_delta"},
                                    {"index", 0},
                                    {"delta", {{"type", "text_delta"}, {"text", p}}}});
      }
      add("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
      add("message_stop", {{"type", "message_stop"}});
    } else {
      add("response.created", {{"type", "response.created"}, {"response", {{"id", "r1"}}}});
      for (const std::string& p : pieces) {
        add("response.output_text.delta", {{"type", "response.output_text.delta"},
                                           {"item_id", "i1"},
                                           {"output_index", 0},
                                           {"content_index", 0},
                                           {"delta", p}});
      }
      add("response.completed", {{"type", "response.completed"},
                                 {"response", {{"id", "r1"}, {"status", "completed"}}}});
    }
    r.isStreaming = true;
    r.headers[L"Content-Type"] = L"text/event-stream";
    r.headers[L"Transfer-Encoding"] = L"chunked";
    // The event text is captured by value because the handler runs after Answer returns. Each
    // event, up to and including its blank line, goes out as one chunk, so a label split across
    // pieces is also split across writes. Returns false when a chunk fails; otherwise the
    // keepAlive flag is passed on.
    r.streamHandler = [events](int socket, bool keepAlive) {
      // One write per event, as a real upstream sends them.
      size_t pos = 0;
      while (pos < events.size()) {
        size_t end = events.find("\n\n", pos);
        end = end == std::string::npos ? events.size() : end + 2;
        if (!HttpServer::SendChunk(socket, events.data() + pos, end - pos)) return false;
        pos = end;
      }
      return HttpServer::SendChunkedEnd(socket) && keepAlive;
    };
    return r;
  }

  // Plain byte strings looked for in every request body: the keywords and the regex sample values.
  std::vector<std::string> secrets_;
  std::atomic<long> leaks_{0};
  std::atomic<long> seen_{0};
  HttpServer server_;
};

// A kept client connection reading answers framed by length or chunks.
class Client {
 public:
  // One per worker thread and never shared, so it needs no locking; the connection opens on the
  // first exchange.
  explicit Client(int port) : port_(port) {}
  ~Client() { Drop(); }

  // Sends the request and returns the answer's status and decoded body;
  // status 0 when the exchange failed.
  std::pair<int, std::string> Exchange(const std::string& request) {
    // A failed send or a read ending in status 0 both lead to a reconnect and a second try; after
    // two failures the exchange gives status 0.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0) fd_ = Testing::ConnectLoopback(port_);
      if (fd_ < 0) return {0, ""};
      if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
        auto answer = Read();
        if (answer.first != 0) return answer;
      }
      Drop();  // a kept connection the server closed meanwhile: once more
    }
    return {0, ""};
  }

 private:
  void Drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    pending_.clear();
  }
  // Blocks until at least one byte arrives; false on close or error, which every caller treats as
  // a failed exchange.
  bool Fill() {
    char buffer[16384];
    ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  // Parses one answer from pending_ and keeps any bytes past its end for the next answer on the
  // same connection.
  std::pair<int, std::string> Read() {
    size_t headEnd;
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill()) return {0, ""};
    }
    // Read from the raw bytes before the head is lowercased and removed; a status line without
    // this exact prefix gives 0, which counts as failure.
    int status = pending_.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(pending_.c_str() + 9) : 0;
    std::string head = pending_.substr(0, headEnd);
    // Header names and values are matched in lowercase; the body keeps its bytes.
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    pending_.erase(0, headEnd + 4);
    std::string body;
    size_t at = head.find("content-length:");
    if (at != std::string::npos) {
      // 15 is the length of the content-length: prefix; strtoul skips the spaces after it.
      size_t length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
      while (pending_.size() < length) {
        if (!Fill()) return {0, ""};
      }
      body = pending_.substr(0, length);
      pending_.erase(0, length);
    } else if (head.find("transfer-encoding: chunked") != std::string::npos) {
      while (true) {
        size_t lineEnd;
        while ((lineEnd = pending_.find("\r\n")) == std::string::npos) {
          if (!Fill()) return {0, ""};
        }
        // Each chunk is a hex size line, the data and a CRLF; the loop waits until all of it is
        // buffered, and a size of 0 ends the body.
        size_t size = std::strtoul(pending_.substr(0, lineEnd).c_str(), nullptr, 16);
        while (pending_.size() < lineEnd + 2 + size + 2) {
          if (!Fill()) return {0, ""};
        }
        body += pending_.substr(lineEnd + 2, size);
        pending_.erase(0, lineEnd + 2 + size + 2);
        if (size == 0) break;
      }
    } else {
      // Neither a length nor chunking: the body runs until the server closes, so the connection
      // cannot be reused.
      while (Fill()) {
      }
      body = pending_;
      pending_.clear();
      Drop();
    }
    // The next Exchange then opens a fresh connection.
    if (head.find("connection: close") != std::string::npos) Drop();
    return {status, body};
  }

  int port_;
  int fd_ = -1;
  std::string pending_;
};

// The assistant text of an answer in any of the three dialects, streamed or not.
std::string AnswerText(Dialect d, bool stream, const std::string& body) {
  std::string text;
  // A non-streamed answer is one JSON document; a missing member or non-string text throws and
  // yields a marker string, which never starts with the echo prefix and so always counts as an
  // error.
  if (!stream) {
    json answer = json::parse(body, nullptr, false);
    if (answer.is_discarded()) return "<not JSON>";
    try {
      if (d == Dialect::kChat) return answer["choices"][0]["message"]["content"];
      if (d == Dialect::kAnthropic) return answer["content"][0]["text"];
      return answer["output"][0]["content"][0]["text"];
    } catch (const std::exception&) {
      return "<unexpected shape>";
    }
  }
  // Streamed bodies are split into events at blank lines and every data line is parsed; the result
  // joins the dialect's delta fields, so labels cut across events must be rejoined by the proxy
  // for the text to match.
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find("\n\n", pos);
    if (end == std::string::npos) end = body.size();
    std::string event = body.substr(pos, end - pos);
    pos = end + 2;
    size_t line = 0;
    while (line < event.size()) {
      size_t lineEnd = event.find('\n', line);
      if (lineEnd == std::string::npos) lineEnd = event.size();
      std::string l = event.substr(line, lineEnd - line);
      line = lineEnd + 1;
      if (l.rfind("data:", 0) != 0) continue;
      // 5 is the length of data:. Lines that are not JSON objects, such as the chat [DONE] marker,
      // are skipped.
      json data = json::parse(l.substr(5), nullptr, false);
      if (data.is_discarded() || !data.is_object()) continue;
      try {
        if (d == Dialect::kChat) {
          const json& delta = data["choices"][0]["delta"];
          if (delta.contains("content") && delta["content"].is_string())
            text += delta["content"].get<std::string>();
        } else if (d == Dialect::kAnthropic) {
          if (data.value("type", "") == "content_block_delta")
            text += data["delta"]["text"].get<std::string>();
        } else if (data.value("type", "") == "response.output_text.delta") {
          text += data["delta"].get<std::string>();
        }
      } catch (const std::exception&) {
        return "<unexpected event>";
      }
    }
  }
  return text;
}

struct Sample {
  long rssKb = 0;
  int threads = 0;
};

// Reads the engine's /proc status file, where VmRSS is in kB; a missing field or unreadable file
// leaves zeros.
Sample ReadSample(pid_t pid) {
  Sample s;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) s.rssKb = std::atol(line.c_str() + 6);
    if (line.rfind("Threads:", 0) == 0) s.threads = std::atoi(line.c_str() + 8);
  }
  return s;
}

// Every flag takes a value, so a trailing flag or an unknown one fails. Example: --minutes 1 gives
// a default warm-up of max(1, 0) = 1, which is not below 1, so the options are rejected.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    if (arg == "--minutes") {
      options.minutes = std::atoi(argv[++i]);
    } else if (arg == "--concurrency") {
      options.concurrency = std::atoi(argv[++i]);
    } else if (arg == "--warmup") {
      options.warmupMinutes = std::atoi(argv[++i]);
    } else if (arg == "--exe") {
      options.exe = argv[++i];
    } else {
      return false;
    }
  }
  if (options.warmupMinutes < 0) options.warmupMinutes = std::max(1, options.minutes / 3);
  return options.minutes > 0 && options.concurrency > 0 && options.warmupMinutes < options.minutes;
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a socket the peer has closed then fails with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs("usage: soak [--minutes N] [--concurrency N] [--warmup N] [--exe path]\n", stderr);
    return 2;
  }
  char dirTemplate[] = "/tmp/corvane-soak-XXXXXX";
  // mkdtemp creates a fresh directory and rewrites the X characters in the template; it holds the
  // engine's settings and is removed when a run completes.
  std::filesystem::path dir = mkdtemp(dirTemplate);

  // Every withheld value, as it appears in requests.
  std::vector<std::string> secrets(std::begin(kKeywords), std::end(kKeywords));
  const std::vector<std::string> regexSamples = {"sk-Zq81mTT0pLk3RvWx9aBcD4", "dana.ko@example.org",
                                                 "ACCT-20481175", "sk-Hh2k8LmN0pQrStUvWxYz77"};
  secrets.insert(secrets.end(), regexSamples.begin(), regexSamples.end());
  SoakUpstream upstream(secrets);

  const int proxyPort = FreePort();
  {
    // Set before fork so the engine inherits it through execl and reads the profile written here;
    // the SettingsManager scope ends before the engine starts.
    setenv("CORVANE_CONFIG_DIR", dir.c_str(), 1);
    SettingsManager settings(dir);
    ApiKeyProfile profile(L"soak");
    // The proxy forwards to the fake upstream and listens on proxyPort, the port probed above.
    profile.upstream_url = L"http://127.0.0.1:" + std::to_wstring(upstream.port());
    profile.api_key = L"sk-soak-upstream-key";
    profile.port = proxyPort;
    for (const char* k : kKeywords) {
      profile.keywords.push_back({std::wstring(k, k + std::strlen(k)), true, true});
    }
    for (const char* r : kRegexes) {
      profile.regex_patterns.push_back({std::wstring(r, r + std::strlen(r)), true});
    }
    if (!settings.AddProfile(profile)) {
      std::fputs("could not write the profile\n", stderr);
      return 1;
    }
  }

  pid_t engine = fork();
  // In the child, stdin and stdout go to /dev/null while stderr stays shared, so engine errors
  // show in the soak output; _exit keeps a failed child from running the parent's cleanup.
  if (engine == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execl(options.exe.c_str(), options.exe.c_str(), "--console", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool up = false;
  // Polls every 100 ms; the engine counts as up once a connection to the proxy port succeeds.
  for (int waited = 0; waited < kEngineStartMs && !up; waited += 100) {
    int fd = Testing::ConnectLoopback(proxyPort);
    if (fd >= 0) {
      close(fd);
      up = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (!up) {
    std::fprintf(stderr, "the engine did not open port %d\n", proxyPort);
    kill(engine, SIGKILL);
    return 1;
  }
  std::printf("soak: %d minutes, concurrency %d, engine pid %d, data %s\n", options.minutes,
              options.concurrency, static_cast<int>(engine), dir.c_str());
  std::fflush(stdout);

  std::atomic<long> requests{0};
  std::atomic<long> errors{0};
  std::atomic<bool> done{false};
  std::mutex printMutex;
  const auto start = Clock::now();
  const auto until = start + std::chrono::minutes(options.minutes);
  std::vector<std::thread> workers;
  for (int w = 0; w < options.concurrency; ++w) {
    // Each worker captures w by value and everything else by reference; its seed depends only on
    // w, so the texts repeat between runs.
    workers.emplace_back([&, w] {
      Client client(proxyPort);
      std::mt19937 random(static_cast<unsigned>(w) * 7919u + 1u);
      // A request started just before the deadline still finishes, so the run can end a little
      // after until.
      for (long i = 0; Clock::now() < until; ++i) {
        // Example for worker 0: requests 0 to 2 are chat, messages and Responses unstreamed, 3 to
        // 5 the same streamed; worker 1 starts one dialect later and streamed, so each dialect is
        // used both ways.
        const Dialect d = static_cast<Dialect>((i + w) % 3);
        const bool stream = ((i / 3) + w) % 2 == 1;
        // A text with two or three withheld values among ordinary words.
        std::string text = "Request " + std::to_string(random() % 100000) + " from worker " +
                           std::to_string(w) + ": please review ";
        // The same value can be drawn more than once in one text.
        text += secrets[random() % secrets.size()] + " and ";
        text += secrets[random() % secrets.size()] + " before the meeting";
        if (random() % 2) text += " with " + secrets[random() % secrets.size()];
        text += ". Thanks \xc3\xa9t\xc3\xa9 \xe2\x9c\x93";
        json body;
        if (d == Dialect::kResponses) {
          body = {{"model", "m"}, {"input", text}, {"stream", stream}};
        } else {
          body = {{"model", "m"},
                  {"max_tokens", 64},
                  {"stream", stream},
                  {"messages", {{{"role", "user"}, {"content", text}}}}};
        }
        const std::string payload = body.dump();
        // Hand-built HTTP/1.1 request with an explicit length, so the connection stays open for
        // the next one.
        std::string request = std::string("POST ") + PathOf(d) +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(proxyPort) +
                              "\r\nContent-Type: application/json\r\nAuthorization: Bearer "
                              "client-key\r\nContent-Length: " +
                              std::to_string(payload.size()) + "\r\n\r\n" + payload;
        auto [status, answer] = client.Exchange(request);
        ++requests;
        const std::string got = status == 200 ? AnswerText(d, stream, answer) : "";
        // A non-200 status, a failed exchange (status 0) or text differing from the expected echo
        // each count as one error.
        if (status != 200 || got != Echo(text)) {
          long n = ++errors;
          if (n <= kMaxReportedErrors) {
            std::lock_guard<std::mutex> lock(printMutex);
            // For a non-200 answer the first 300 bytes of the raw body are shown instead of the
            // extracted text.
            std::fprintf(stderr, "ERROR %s stream=%d status=%d\n  sent: %s\n  got:  %s\n",
                         PathOf(d), stream ? 1 : 0, status, Echo(text).c_str(),
                         status == 200 ? got.c_str() : answer.substr(0, 300).c_str());
          }
        }
      }
    });
  }

  std::vector<Sample> samples;
  // Shares printMutex with the workers; samples is written only by this thread until it is joined,
  // after which main appends the final sample.
  std::thread sampler([&] {
    auto next = start;
    int minute = 0;
    // Checks the clock every 200 ms, so it stops within about 200 ms of done being set.
    while (!done) {
      if (Clock::now() >= next) {
        Sample s = ReadSample(engine);
        samples.push_back(s);
        std::lock_guard<std::mutex> lock(printMutex);
        std::printf("minute %3d  requests %8ld  errors %ld  leaks %ld  rss %7.1f MB  threads %d\n",
                    minute, requests.load(), errors.load(), upstream.leaks(), s.rssKb / 1024.0,
                    s.threads);
        std::fflush(stdout);
        ++minute;
        next += std::chrono::seconds(kSampleSeconds);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  for (auto& t : workers) t.join();
  done = true;
  sampler.join();
  Sample last = ReadSample(engine);
  // Taken while the engine still runs; it is the end value in the growth check.
  samples.push_back(last);

  // SIGTERM lets the engine shut itself down; its exit status is printed below but does not affect
  // the result.
  kill(engine, SIGTERM);
  int status = 0;
  waitpid(engine, &status, 0);

  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("done: %ld requests in %.0f s (%.1f/s), %ld errors, %ld leaks, upstream saw %ld\n",
              requests.load(), seconds, requests.load() / seconds, errors.load(), upstream.leaks(),
              upstream.seen());
  bool plateau = true;
  const size_t warmIndex = static_cast<size_t>(options.warmupMinutes);
  // Needs the warm-up sample plus a later one; otherwise the growth check is skipped and passes.
  // Example: 200 MB at sample 10 and 215 MB at the end gives +7.5 %, under the 10 % limit.
  if (samples.size() > warmIndex + 1) {
    const double warm = static_cast<double>(samples[warmIndex].rssKb);
    const double end = static_cast<double>(samples.back().rssKb);
    const double growth = (end - warm) * 100.0 / warm;
    plateau = growth < kMaxGrowthPercent;
    std::printf("rss after %d minutes of warm-up %.1f MB, at the end %.1f MB (%+.1f %%, limit %.0f %%); "
                "threads at the end %d\n",
                options.warmupMinutes, warm / 1024.0, end / 1024.0, growth, kMaxGrowthPercent,
                last.threads);
  }
  std::printf("engine exit: %s %d\n", WIFEXITED(status) ? "status" : "signal",
              WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  // Passes only with no errors, no leaks and memory growth under the limit.
  return errors.load() == 0 && upstream.leaks() == 0 && plateau ? 0 : 1;
}
