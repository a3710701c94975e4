// Side by side against one local fake upstream: direct, nginx as a plain
// reverse proxy, and Corvane with a profile of 20 keywords and 10 regexes.
// Prints added latency over direct (p50, p99) at concurrency 1 and 16,
// throughput at concurrency 16 as a ratio to nginx's, and the extra delay
// each event of a 500-event stream takes through the proxies.
// Run by bench/proxy_compare.sh (which installs nginx when missing).
#include <arpa/inet.h>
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
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "engine/engine_app.h"
#include "http/http_server.h"

using namespace Corvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStreamEvents = 500;       // events of the streaming measurement
constexpr int kStreamGapUs = 1000;       // pause between streamed events
constexpr int kSerialRequests = 400;     // requests at concurrency 1
constexpr int kParallelRequests = 1600;  // requests at concurrency 16
constexpr int kConcurrency = 16;

int ConnectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One request on a fresh connection; returns false unless a 200 came back.
bool Exchange(int port, const std::string& request) {
  int fd = ConnectTo(port);
  if (fd < 0) return false;
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string response;
  char buffer[16384];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) response.append(buffer, n);
  close(fd);
  return response.rfind("HTTP/1.1 200", 0) == 0;
}

std::string ChatRequest(const std::string& path, bool stream) {
  std::string content = "Summarise this log for me please. ";
  while (content.size() < 3900)
    content += "The build of module " + std::to_string(content.size()) +
               " finished with warnings about unused variables. ";
  nlohmann::json body = {
      {"model", "m"}, {"stream", stream}, {"messages", {{{"role", "user"}, {"content", content}}}}};
  std::string text = body.dump();
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         "Authorization: Bearer x\r\nConnection: close\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\n\r\n" + text;
}

struct LatencyFigures {
  double p50Us = 0;
  double p99Us = 0;
  double requestsPerSecond = 0;
  int failures = 0;
};

LatencyFigures Measure(int port, const std::string& request, int concurrency, int total) {
  std::vector<double> latencies(static_cast<size_t>(total));
  std::atomic<int> next{0};
  std::atomic<int> failures{0};
  auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int w = 0; w < concurrency; ++w) {
    workers.emplace_back([&] {
      for (int i = next++; i < total; i = next++) {
        auto t0 = Clock::now();
        if (!Exchange(port, request)) ++failures;
        latencies[static_cast<size_t>(i)] =
            std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      }
    });
  }
  for (auto& t : workers) t.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(latencies.begin(), latencies.end());
  LatencyFigures f;
  f.p50Us = latencies[latencies.size() / 2];
  f.p99Us = latencies[latencies.size() * 99 / 100];
  f.requestsPerSecond = total / seconds;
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
          if (request.body.find("\"stream\":true") == std::string::npos) {
            r.headers[L"Content-Type"] = L"application/json";
            r.body =
                R"({"id":"c1","object":"chat.completion","choices":[{"index":0,)"
                R"("message":{"role":"assistant","content":"All good."},"finish_reason":"stop"}]})";
            return r;
          }
          r.isStreaming = true;
          r.headers[L"Content-Type"] = L"text/event-stream";
          r.headers[L"Transfer-Encoding"] = L"chunked";
          r.streamHandler = [this](int socket) {
            for (int i = 0; i < kStreamEvents; ++i) {
              std::string event = "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"e" +
                                  std::to_string(i) + " \"}}]}\n\n";
              {
                std::lock_guard<std::mutex> lock(mutex_);
                sent_[static_cast<size_t>(i)] = Clock::now();
              }
              if (!HttpServer::SendChunk(socket, event.data(), event.size())) return;
              std::this_thread::sleep_for(std::chrono::microseconds(kStreamGapUs));
            }
            std::string done = "data: [DONE]\n\n";
            HttpServer::SendChunk(socket, done.data(), done.size());
            HttpServer::SendChunkedEnd(socket);
          };
          return r;
        },
        true);
  }
  int port() const { return server_.port; }
  Clock::time_point SentAt(int i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_[static_cast<size_t>(i)];
  }

 private:
  std::mutex mutex_;
  std::vector<Clock::time_point> sent_ = std::vector<Clock::time_point>(kStreamEvents);
  HttpServer server_;
};

// Mean delay in microseconds between the upstream sending an event and the
// client receiving it; -1 when the stream did not arrive whole.
double StreamDelayUs(int port, BenchUpstream& upstream) {
  std::string request = ChatRequest("/v1/chat/completions", true);
  int fd = ConnectTo(port);
  if (fd < 0) return -1;
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string received;
  std::vector<Clock::time_point> arrived(kStreamEvents);
  int seen = 0;
  char buffer[16384];
  ssize_t n;
  while (seen < kStreamEvents && (n = recv(fd, buffer, sizeof(buffer), 0)) > 0) {
    received.append(buffer, n);
    auto now = Clock::now();
    while (seen < kStreamEvents &&
           received.find("\"e" + std::to_string(seen) + " \"") != std::string::npos) {
      arrived[static_cast<size_t>(seen++)] = now;
    }
  }
  close(fd);
  if (seen < kStreamEvents) return -1;
  double total = 0;
  for (int i = 0; i < kStreamEvents; ++i) {
    total += std::chrono::duration<double, std::micro>(arrived[static_cast<size_t>(i)] -
                                                       upstream.SentAt(i))
                 .count();
  }
  return total / kStreamEvents;
}

pid_t StartNginx(const std::filesystem::path& dir, int listenPort, int upstreamPort) {
  std::ofstream conf(dir / "nginx.conf");
  conf << "daemon off;\nworker_processes 1;\nerror_log " << (dir / "error.log").string()
       << ";\npid " << (dir / "nginx.pid").string() << ";\nevents { worker_connections 1024; }\n"
       << "http {\n access_log off;\n client_body_temp_path " << dir.string()
       << ";\n proxy_temp_path " << dir.string() << ";\n"
       << " server {\n  listen 127.0.0.1:" << listenPort << ";\n  location / {\n"
       << "   proxy_pass http://127.0.0.1:" << upstreamPort << ";\n"
       << "   proxy_http_version 1.1;\n   proxy_buffering off;\n  }\n }\n}\n";
  conf.close();
  pid_t pid = fork();
  if (pid == 0) {
    execl("/usr/sbin/nginx", "nginx", "-c", (dir / "nginx.conf").c_str(), "-p", dir.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 100; ++i) {
    int fd = ConnectTo(listenPort);
    if (fd >= 0) {
      close(fd);
      return pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGTERM);
  return -1;
}

int FreePort() {
  HttpServer probe;
  probe.Start(
      0, [](const HttpRequest&) { return HttpResponse{}; }, true);
  return probe.port;
}

void PrintRow(const char* name, const LatencyFigures& f, const LatencyFigures& direct) {
  std::printf("  %-8s p50 %8.0f us (+%6.0f)  p99 %8.0f us (+%6.0f)  %8.0f req/s  failures %d\n",
              name, f.p50Us, f.p50Us - direct.p50Us, f.p99Us, f.p99Us - direct.p99Us,
              f.requestsPerSecond, f.failures);
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  char dirTemplate[] = "/tmp/corvane-bench-XXXXXX";
  std::filesystem::path dir = mkdtemp(dirTemplate);
  setenv("CORVANE_CONFIG_DIR", dir.c_str(), 1);

  BenchUpstream upstream;
  int nginxPort = FreePort();
  pid_t nginx = StartNginx(dir, nginxPort, upstream.port());

  int corvanePort = FreePort();
  {
    SettingsManager settings(dir);
    ApiKeyProfile profile(L"bench");
    profile.upstream_url = L"http://127.0.0.1:" + std::to_wstring(upstream.port());
    profile.api_key = L"sk-bench";
    profile.port = corvanePort;
    for (int i = 0; i < 20; ++i) {
      profile.keywords.push_back({L"Project Nightingale " + std::to_wstring(i), i % 2 == 0, true});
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
  EngineApp app;
  if (!app.Initialize(dir)) return 1;
  app.RestartProxyServers();

  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  std::string request = ChatRequest("/v1/chat/completions", false);
  std::printf("4 KB chat request (%zu bytes), one connection per request\n", request.size());

  struct Target {
    const char* name;
    int port;
  };
  std::vector<Target> targets = {{"direct", upstream.port()}, {"corvane", corvanePort}};
  if (nginx > 0) {
    targets.insert(targets.begin() + 1, {"nginx", nginxPort});
  } else {
    std::printf("  (nginx not available: skipped)\n");
  }
  for (const auto& t : targets) Measure(t.port, request, 4, 200);  // warm-up

  for (int concurrency : {1, kConcurrency}) {
    int total = concurrency == 1 ? kSerialRequests : kParallelRequests;
    std::printf("concurrency %d, %d requests:\n", concurrency, total);
    std::vector<LatencyFigures> figures;
    for (const auto& t : targets) figures.push_back(Measure(t.port, request, concurrency, total));
    for (size_t i = 0; i < targets.size(); ++i) PrintRow(targets[i].name, figures[i], figures[0]);
    if (nginx > 0 && concurrency == kConcurrency) {
      std::printf("  throughput corvane / nginx: %.2f\n",
                  figures[2].requestsPerSecond / figures[1].requestsPerSecond);
    }
  }

  std::printf("stream of %d small events without labels, %d us apart:\n", kStreamEvents,
              kStreamGapUs);
  double direct = StreamDelayUs(upstream.port(), upstream);
  for (const auto& t : targets) {
    double delay = StreamDelayUs(t.port, upstream);
    std::printf("  %-8s mean delay per event %8.1f us (+%6.1f over direct)\n", t.name, delay,
                delay - direct);
  }

  app.Shutdown();
  if (nginx > 0) {
    kill(nginx, SIGTERM);
    waitpid(nginx, nullptr, 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
