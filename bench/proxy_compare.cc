// Side by side against one local fake upstream, plain and behind TLS:
// direct, nginx as a reverse proxy with an upstream keep-alive pool, and
// Corvane with a profile of 20 keywords and 10 regexes. Clients keep their
// connections, as SDKs and agents do. Prints p50 and p99 at concurrency 1,
// requests per second over 10 s at concurrency 16 with Corvane's ratio to
// nginx's, the upstream TLS handshakes of those 10 s (new connections seen
// by the TLS terminator), and the extra delay each event of a 500-event
// stream takes through the proxies.
// Run by bench/proxy_compare.sh (which installs nginx when missing).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "engine/engine_app.h"
#include "http/http_server.h"
#include "tests/support/http_client.h"

using namespace Corvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStreamEvents = 500;     // events of the streaming measurement
// Together with kStreamEvents, this makes each stream last at least 500 × 1 ms = 0.5 s.
constexpr int kStreamGapUs = 1000;     // pause between streamed events
constexpr int kSerialRequests = 2000;  // requests at concurrency 1
constexpr int kParallelSeconds = 10;   // length of the concurrency-16 run
constexpr int kConcurrency = 16;
constexpr int kNginxKeepalive = 32;  // nginx's idle upstream connections, as Corvane's pool

// A kept client connection: one request at a time, each answer read to the
// end of its Content-Length; reconnects when the server closed it.
class Client {
 public:
  explicit Client(int port) : port_(port) {}
  // Closes only a connection that is still open. Every path that closes fd_ also resets it to -1,
  // so a descriptor is never closed twice.
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  // Makes at most two attempts. If the server has already closed a kept connection, the first send
  // or read fails and the second attempt dials a new connection. The method returns true only for
  // a 200 answer. A non-200 answer that was read whole keeps the connection and is not retried.
  bool Exchange(const std::string& request) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0) fd_ = Testing::ConnectLoopback(port_);
      if (fd_ < 0) return false;
      if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(request.size()) &&
          ReadAnswer()) {
        return status_ == 200;
      }
      // Any buffered partial answer belongs to the dead connection, so it is dropped with it.
      close(fd_);
      fd_ = -1;
      pending_.clear();
    }
    return false;
  }

 private:
  // Appends the result of one recv of up to 16 KB. It returns false on close (0) or error (-1),
  // and ReadAnswer treats that as a failed answer.
  bool Fill() {
    char buffer[16384];
    ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  bool ReadAnswer() {
    size_t headEnd;
    // Reads until the whole header block is buffered. Bytes past the block may already hold part
    // of the body.
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill()) return false;
    }
    // The status is the number after "HTTP/1.1 ". Any other status line leaves 0, which Exchange
    // counts as a failure.
    status_ = pending_.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(pending_.c_str() + 9) : 0;
    std::string head = pending_.substr(0, headEnd);
    // Works on a lowercased copy so that header names match regardless of case. The body in
    // pending_ is left unchanged.
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = head.find("content-length:");
    // An answer without Content-Length cannot be delimited here, for example a chunked one, so it
    // fails the exchange.
    if (at == std::string::npos) return false;
    // 15 is the length of "content-length:". strtoul skips the blanks before the number.
    size_t length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
    while (pending_.size() < headEnd + 4 + length) {
      if (!Fill()) return false;
    }
    // Removes exactly one answer and keeps any bytes of a following answer in pending_.
    pending_.erase(0, headEnd + 4 + length);
    // Follows the server's close, so the next Exchange reconnects instead of failing on a dead
    // socket.
    if (head.find("connection: close") != std::string::npos) {
      close(fd_);
      fd_ = -1;
      pending_.clear();
    }
    return true;
  }

  int port_;
  int fd_ = -1;
  int status_ = 0;
  std::string pending_;
};

// Builds a complete HTTP/1.1 POST. Sentences are appended until the content reaches 3900
// characters, which makes the JSON body about 4 KB. Each sentence carries the content length at
// that step, so the sentences differ.
std::string ChatRequest(const std::string& path, bool stream, int port) {
  std::string content = "Summarise this log for me please. ";
  while (content.size() < 3900)
    content += "The build of module " + std::to_string(content.size()) +
               " finished with warnings about unused variables. ";
  nlohmann::json body = {
      {"model", "m"}, {"stream", stream}, {"messages", {{{"role", "user"}, {"content", content}}}}};
  std::string text = body.dump();
  // The Host header carries the port, so the length of the request varies with the number of
  // digits in the port.
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: application/json\r\n" +
         "Authorization: Bearer x\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n" +
         text;
}

// Latencies are in microseconds. requestsPerSecond counts every exchange, whether it failed or
// not.
struct LatencyFigures {
  double p50Us = 0;
  double p99Us = 0;
  double requestsPerSecond = 0;
  int failures = 0;
};

// `total` requests, or as many as fit in `seconds` when it is positive.
LatencyFigures Measure(int port, const std::string& request, int concurrency, int total,
                       int seconds = 0) {
  // Each worker writes only its own list, so no lock is needed while measuring. The lists are
  // merged after the threads join.
  std::vector<std::vector<double>> perWorker(static_cast<size_t>(concurrency));
  // In count mode, this shared counter hands out exactly total request slots across all workers.
  // For example, total 400 over 4 workers gives 400 requests in all, split by worker speed.
  std::atomic<int> next{0};
  std::atomic<int> failures{0};
  auto start = Clock::now();
  auto until = start + std::chrono::seconds(seconds);
  std::vector<std::thread> workers;
  for (int w = 0; w < concurrency; ++w) {
    workers.emplace_back([&, w] {
      Client client(port);
      // When seconds > 0, each worker runs until the deadline and total is ignored. Otherwise it
      // stops once next passes total. A request started just before the deadline still completes
      // and is counted.
      while (seconds > 0 ? Clock::now() < until : next++ < total) {
        auto t0 = Clock::now();
        if (!client.Exchange(request)) ++failures;
        // Time is recorded for failed exchanges too, so they are part of the percentiles.
        perWorker[static_cast<size_t>(w)].push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      }
    });
  }
  for (auto& t : workers) t.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> latencies;
  for (auto& list : perWorker) latencies.insert(latencies.end(), list.begin(), list.end());
  std::sort(latencies.begin(), latencies.end());
  LatencyFigures f;
  // No samples gives all zeros, including the failure count.
  if (latencies.empty()) return f;
  // Percentiles are taken by nearest rank from the merged sorted list. With 2000 samples, p50 is
  // index 1000 and p99 is index 1980.
  f.p50Us = latencies[latencies.size() / 2];
  f.p99Us = latencies[latencies.size() * 99 / 100];
  // elapsed spans thread start-up and joining as well, so the rate is measured over the wall time
  // of the whole run.
  f.requestsPerSecond = static_cast<double>(latencies.size()) / elapsed;
  f.failures = failures;
  return f;
}

// The fake upstream: a fixed chat answer, or 500 small events whose send
// times are recorded so the client can tell how late each one arrived.
class BenchUpstream {
 public:
  BenchUpstream() {
    server_.Start(
        0,
        [this](const HttpRequest& request) {
          HttpResponse r;
          // Streaming requests are recognised by the exact text "stream":true, which the compact
          // dump in ChatRequest produces when stream is true. Every other body gets the fixed
          // answer.
          if (request.body.find("\"stream\":true") == std::string::npos) {
            r.headers[L"Content-Type"] = L"application/json";
            r.body =
                R"({"id":"c1","object":"chat.completion","choices":[{"index":0,)"
                R"("message":{"role":"assistant","content":"All good."},"finish_reason":"stop"}]})";
            return r;
          }
          // The stream handler writes the body itself, in chunked encoding, on the raw socket.
          r.isStreaming = true;
          r.headers[L"Content-Type"] = L"text/event-stream";
          r.headers[L"Transfer-Encoding"] = L"chunked";
          // Records each event's send time just before sending it, then pauses kStreamGapUs. A
          // failed send ends the stream with false.
          r.streamHandler = [this](int socket, bool keepAlive) {
            for (int i = 0; i < kStreamEvents; ++i) {
              std::string event = "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"e" +
                                  std::to_string(i) + " \"}}]}\n\n";
              {
                std::lock_guard<std::mutex> lock(mutex_);
                // The handler writes sent_ while the measuring thread reads it through SentAt, and
                // the lock keeps these apart.
                sent_[static_cast<size_t>(i)] = Clock::now();
              }
              if (!HttpServer::SendChunk(socket, event.data(), event.size())) return false;
              std::this_thread::sleep_for(std::chrono::microseconds(kStreamGapUs));
            }
            std::string done = "data: [DONE]\n\n";
            HttpServer::SendChunk(socket, done.data(), done.size());
            // Returns true only when the terminating chunk was sent and keepAlive is set.
            return HttpServer::SendChunkedEnd(socket) && keepAlive;
          };
          return r;
        },
        true);
  }
  int port() const { return server_.port; }
  // i is the event number. Each streaming request overwrites the times, so the values belong to
  // the latest stream.
  Clock::time_point SentAt(int i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_[static_cast<size_t>(i)];
  }

 private:
  std::mutex mutex_;
  // Holds one slot per event. It is sized up front, so the handler assigns by index and never
  // grows the vector.
  std::vector<Clock::time_point> sent_ = std::vector<Clock::time_point>(kStreamEvents);
  HttpServer server_;
};

// Mean delay in microseconds between the upstream sending an event and the
// client receiving it; -1 when the stream did not arrive whole.
double StreamDelayUs(int port, BenchUpstream& upstream) {
  // Connects straight to port. The upstream's own port measures the direct path, and a proxy's
  // port adds that proxy's hop.
  std::string request = ChatRequest("/v1/chat/completions", true, port);
  int fd = Testing::ConnectLoopback(port);
  if (fd < 0) return -1;
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string received;
  std::vector<Clock::time_point> arrived(kStreamEvents);
  int seen = 0;
  char buffer[16384];
  ssize_t n;
  // Stops once all events are seen, or when the connection ends or fails.
  while (seen < kStreamEvents && (n = recv(fd, buffer, sizeof(buffer), 0)) > 0) {
    received.append(buffer, n);
    auto now = Clock::now();
    // Events are matched in order by the marker "eN " in each delta. The quotes on both sides keep
    // e1 from matching inside e10. One read may complete several events, and all of them get that
    // read's arrival time.
    while (seen < kStreamEvents &&
           received.find("\"e" + std::to_string(seen) + " \"") != std::string::npos) {
      arrived[static_cast<size_t>(seen++)] = now;
    }
  }
  close(fd);
  // -1 also covers a failed connect. A partial stream gives no mean.
  if (seen < kStreamEvents) return -1;
  double total = 0;
  for (int i = 0; i < kStreamEvents; ++i) {
    // Each term is the client's arrival time minus the upstream's recorded send time for event i,
    // so any buffering in the proxy under test adds to it.
    total += std::chrono::duration<double, std::micro>(arrived[static_cast<size_t>(i)] -
                                                       upstream.SentAt(i))
                 .count();
  }
  return total / kStreamEvents;
}

struct NginxPorts {
  int plainProxy;   // reverse proxy to the plain upstream
  int tlsProxy;     // reverse proxy to the TLS upstream
  int tlsUpstream;  // TLS terminator in front of the plain upstream
};

// Writes a one-worker configuration into dir and starts nginx in the foreground as a child, so pid
// is the process that SIGTERM later stops. Both upstream blocks keep kNginxKeepalive idle
// connections. HTTP/1.1 with an emptied Connection header lets nginx reuse them. The TLS server
// logs only $connection, which TlsConnectionsSince counts.
pid_t StartNginx(const std::filesystem::path& dir, const NginxPorts& ports, int upstreamPort) {
  std::ofstream conf(dir / "nginx.conf");
  std::string d = dir.string();
  conf << "daemon off;\nworker_processes 1;\nerror_log " << d << "/error.log;\npid " << d
       << "/nginx.pid;\nevents { worker_connections 4096; }\n"
       << "http {\n access_log off;\n client_body_temp_path " << d << ";\n proxy_temp_path " << d
       << ";\n log_format conn '$connection';\n"
       << " upstream plain { server 127.0.0.1:" << upstreamPort << "; keepalive " << kNginxKeepalive
       << "; }\n"
       << " upstream tls { server 127.0.0.1:" << ports.tlsUpstream << "; keepalive "
       << kNginxKeepalive << "; }\n"
       << " proxy_http_version 1.1;\n proxy_set_header Connection \"\";\n proxy_buffering off;\n"
       << " keepalive_requests 100000;\n"
       << " server { listen 127.0.0.1:" << ports.plainProxy
       << "; location / { proxy_pass http://plain; } }\n"
       << " server { listen 127.0.0.1:" << ports.tlsProxy
       << "; location / { proxy_pass https://tls; proxy_ssl_session_reuse on; } }\n"
       << " server { listen 127.0.0.1:" << ports.tlsUpstream << " ssl; ssl_certificate " << d
       << "/cert.pem; ssl_certificate_key " << d << "/key.pem;\n  access_log " << d
       << "/tls.log conn;\n  location / { proxy_pass http://plain; } }\n}\n";
  conf.close();
  // The child replaces itself with nginx. If exec fails, _exit(127) ends the child without running
  // the parent's exit handlers or flushing its buffers.
  pid_t pid = fork();
  if (pid == 0) {
    execl("/usr/sbin/nginx", "nginx", "-c", (dir / "nginx.conf").c_str(), "-p", dir.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Waits up to 100 × 20 ms = 2 s for the TLS port to accept. On timeout it signals the child and
  // returns -1.
  for (int i = 0; i < 100; ++i) {
    int fd = Testing::ConnectLoopback(ports.tlsUpstream);
    if (fd >= 0) {
      close(fd);
      return pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGTERM);
  return -1;
}

// Distinct TLS connections the terminator logged from byte `from` on.
size_t TlsConnectionsSince(const std::filesystem::path& log, std::streamoff from) {
  std::ifstream in(log);
  // from comes from LogSize taken before the run, so only lines written during this target's run
  // are read.
  in.seekg(from);
  std::set<std::string> connections;
  std::string line;
  while (std::getline(in, line)) connections.insert(line);
  return connections.size();
}

// A log that does not exist yet counts as size 0, so counting starts from its beginning.
std::streamoff LogSize(const std::filesystem::path& log) {
  std::error_code ec;
  auto size = std::filesystem::file_size(log, ec);
  return ec ? 0 : static_cast<std::streamoff>(size);
}

// Starts a throwaway server on port 0 and returns the port it got. The server is destroyed on
// return, which leaves that port unused.
int FreePort() {
  HttpServer probe;
  probe.Start(
      0, [](const HttpRequest&) { return HttpResponse{}; }, true);
  return probe.port;
}

void PrintRow(const char* name, const LatencyFigures& serial, const LatencyFigures& parallel,
              long handshakes) {
  // A negative handshakes value marks a plain target and hides the TLS column. The failures
  // printed are the sum of both runs.
  std::printf("  %-12s c=1 p50 %7.0f us  p99 %7.0f us | c=16 %8.0f req/s", name, serial.p50Us,
              serial.p99Us, parallel.requestsPerSecond);
  if (handshakes >= 0) std::printf("  TLS handshakes %ld", handshakes);
  std::printf("  failures %d\n", serial.failures + parallel.failures);
}

}  // namespace

int main() {
  // With SIGPIPE ignored, a write to a closed socket returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  char dirTemplate[] = "/tmp/corvane-bench-XXXXXX";
  // All state lives in a fresh temporary directory: the engine's configuration, the certificate
  // and nginx's files. The directory is removed at the end.
  std::filesystem::path dir = mkdtemp(dirTemplate);
  setenv("CORVANE_CONFIG_DIR", dir.c_str(), 1);
  std::string makeCert =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
      "-nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
      "-keyout " +
      (dir / "key.pem").string() + " -out " + (dir / "cert.pem").string() + " 2>/dev/null";
  if (std::system(makeCert.c_str()) != 0) return 1;
  // The same certificate is exported as CORVANE_CA_BUNDLE.
  setenv("CORVANE_CA_BUNDLE", (dir / "cert.pem").c_str(), 1);

  BenchUpstream upstream;
  // Each port comes from its own probe call.
  NginxPorts nginxPorts{FreePort(), FreePort(), FreePort()};
  pid_t nginx = StartNginx(dir, nginxPorts, upstream.port());
  if (nginx <= 0) {
    std::printf("nginx did not start (see %s/error.log)\n", dir.c_str());
    return 1;
  }

  int corvanePlain = FreePort();
  int corvaneTls = FreePort();
  {
    // The block is scoped, so SettingsManager is destroyed before EngineApp::Initialize is given
    // the same directory.
    SettingsManager settings(dir);
    for (int i = 0; i < 2; ++i) {
      // Profile 0 points at the plain upstream, and profile 1 points at the TLS terminator over
      // https. Both carry the same 20 keywords and 10 regexes, so the two runs differ in the
      // upstream leg.
      ApiKeyProfile profile(i == 0 ? L"bench" : L"bench-tls");
      profile.upstream_url = i == 0
                                 ? L"http://127.0.0.1:" + std::to_wstring(upstream.port())
                                 : L"https://127.0.0.1:" + std::to_wstring(nginxPorts.tlsUpstream);
      profile.api_key = L"sk-bench";
      profile.port = i == 0 ? corvanePlain : corvaneTls;
      for (int k = 0; k < 20; ++k) {
        profile.keywords.push_back(
            {L"Project Nightingale " + std::to_wstring(k), k % 2 == 0, true});
      }
      const wchar_t* regexes[] = {L"\\b[\\w.+-]+@[\\w-]+\\.[\\w.]+\\b",
                                  L"\\bsk-[A-Za-z0-9]{20,}\\b",
                                  L"\\b(?:\\d[ -]?){13,16}\\b",
                                  L"\\b\\d{3}-\\d{2}-\\d{4}\\b",
                                  L"\\bAKIA[0-9A-Z]{16}\\b",
                                  L"\\bghp_[A-Za-z0-9]{36}\\b",
                                  L"\\b(?:\\d{1,3}\\.){3}\\d{1,3}\\b",
                                  L"\\+?\\d{1,3}[ -]?\\(?\\d{3}\\)?[ -]?\\d{3}[ -]?\\d{4}",
                                  L"-----BEGIN [A-Z ]+-----",
                                  L"\\bxox[bp]-[A-Za-z0-9-]{10,}\\b"};
      for (const wchar_t* r : regexes) profile.regex_patterns.push_back({r, true});
      settings.AddProfile(profile);
    }
  }
  EngineApp app;
  if (!app.Initialize(dir)) return 1;
  app.RestartProxyServers();

  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  // Built with port 0 only to report the request size.
  std::string request = ChatRequest("/v1/chat/completions", false, 0);
  std::printf(
      "4 KB chat request (%zu bytes), kept client connections; nginx: 1 worker, upstream "
      "keepalive %d\n",
      request.size(), kNginxKeepalive);

  struct Target {
    const char* name;
    int port;
    bool tls;
    LatencyFigures serial;
    LatencyFigures parallel;
    long handshakes = -1;
  };
  // The order matters. Rows 0–2 form the plain group and rows 3–4 the TLS group, and the printing
  // loops and ratio indices below rely on this.
  std::vector<Target> targets = {{"direct", upstream.port(), false, {}, {}},
                                 {"nginx", nginxPorts.plainProxy, false, {}, {}},
                                 {"corvane", corvanePlain, false, {}, {}},
                                 {"nginx-tls", nginxPorts.tlsProxy, true, {}, {}},
                                 {"corvane-tls", corvaneTls, true, {}, {}}};
  auto requestFor = [](const Target& t) {
    return ChatRequest("/v1/chat/completions", false, t.port);
  };
  // Warm-up: 400 requests over 4 clients per target, with the results discarded.
  for (auto& t : targets) Measure(t.port, requestFor(t), 4, 400);  // warm-up
  for (auto& t : targets) t.serial = Measure(t.port, requestFor(t), 1, kSerialRequests);
  std::filesystem::path tlsLog = dir / "tls.log";
  // Targets are measured one after another, never together.
  for (auto& t : targets) {
    // Taking the log offset before the run makes the count include only this target's new
    // connections.
    std::streamoff from = LogSize(tlsLog);
    t.parallel = Measure(t.port, requestFor(t), kConcurrency, 0, kParallelSeconds);
    if (t.tls) t.handshakes = static_cast<long>(TlsConnectionsSince(tlsLog, from));
  }
  std::printf("plain upstream:\n");
  for (int i = 0; i < 3; ++i) {
    PrintRow(targets[i].name, targets[i].serial, targets[i].parallel, targets[i].handshakes);
  }
  std::printf("HTTPS upstream (behind an nginx TLS terminator):\n");
  for (int i = 3; i < 5; ++i) {
    PrintRow(targets[i].name, targets[i].serial, targets[i].parallel, targets[i].handshakes);
  }
  // Ratio of parallel throughputs. For example, 9000 req/s against 10000 gives 0.90x.
  auto ratio = [&](int corvane, int reference) {
    return targets[corvane].parallel.requestsPerSecond /
           targets[reference].parallel.requestsPerSecond;
  };
  // The p50 and p99 figures are signed differences: the engine's value minus nginx's.
  std::printf("corvane vs nginx, plain: c=1 p50 %+.0f us, p99 %+.0f us, c=16 throughput %.2fx\n",
              targets[2].serial.p50Us - targets[1].serial.p50Us,
              targets[2].serial.p99Us - targets[1].serial.p99Us, ratio(2, 1));
  std::printf("corvane vs nginx, HTTPS: c=1 p50 %+.0f us, p99 %+.0f us, c=16 throughput %.2fx\n",
              targets[4].serial.p50Us - targets[3].serial.p50Us,
              targets[4].serial.p99Us - targets[3].serial.p99Us, ratio(4, 3));

  std::printf("stream of %d small events without labels, %d us apart:\n", kStreamEvents,
              kStreamGapUs);
  // The direct delay is the baseline, and each row prints its excess over it. A failed stream (-1)
  // shows up as a negative value.
  double direct = StreamDelayUs(upstream.port(), upstream);
  // The direct target is measured again inside the loop, so its row shows run-to-run noise around
  // zero.
  for (const auto& t : targets) {
    double delay = StreamDelayUs(t.port, upstream);
    std::printf("  %-12s mean delay per event %8.1f us (+%6.1f over direct)\n", t.name, delay,
                delay - direct);
  }

  // Stops the engine, then nginx, and waits for nginx to exit before the directory is removed.
  app.Shutdown();
  kill(nginx, SIGTERM);
  waitpid(nginx, nullptr, 0);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  std::filesystem::remove_all(dir, ec);
  return 0;
}
