// Speed of the live stream relay. First the cost per event of restoring a
// streamed answer as it arrives (chat completions, Anthropic messages and the
// Responses API, with labels cut across deltas), as ratios to the previous
// live algorithm measured in the same run: events cut to their data, each
// released batch written out and rebuilt as a whole event stream, and an
// Anthropic stream parsed once more to put its event names back. For the
// Responses API, whose answers used to be held whole, also the ratio to that
// buffered rebuild. Then, over real loopback sockets, the time from the
// upstream's first Responses event to the client receiving it restored,
// against the time the buffered path made the client wait.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/ratio_reporter.h"
#include "common/utils.h"
#include "detect/redaction_state.h"
#include "http/http_server.h"
#include "proxy/proxy_engine.h"
#include "proxy/sse_restoration.h"
#include "proxy/exchange_handler.h"
#include "proxy/streaming_unredactor.h"
#include "tests/support/http_client.h"

namespace Corvane {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Events per streamed answer in the per-event benchmarks.
constexpr size_t kEvents = 2000;
// One event in this many starts a label, cut over three deltas.
constexpr size_t kLabelEvery = 40;
// Pause of the loopback upstream between its first event and the rest.
constexpr int kUpstreamPauseMs = 100;
// Answers timed over loopback sockets (the median is reported).
constexpr int kLatencyRuns = 15;

const char kLabel[] = "<<REDACTED_KEYWORD_0>>";

enum Dialect { kChat, kAnthropic, kResponses };

RedactionState State() {
  RedactionState state;
  state.keywordMappings[L"<<REDACTED_KEYWORD_0>>"] = L"Acme Corporation";
  state.piiMappings[L"<<REDACTED_PII_0>>"] = L"Jane Doe";
  return state;
}

std::string Event(Dialect dialect, const std::string& text) {
  switch (dialect) {
    case kChat:
      return "data: " +
             json({{"id", "chatcmpl-1"},
                   {"object", "chat.completion.chunk"},
                   {"created", 1},
                   {"model", "m"},
                   {"choices", {{{"index", 0}, {"delta", {{"content", text}}}}}}})
                 .dump() +
             "\n\n";
    case kAnthropic:
      return "event: content_block_delta\ndata: " +
             json({{"type", "content_block_delta"},
                   {"index", 0},
                   {"delta", {{"type", "text_delta"}, {"text", text}}}})
                 .dump() +
             "\n\n";
    case kResponses:
      return "event: response.output_text.delta\ndata: " +
             json({{"type", "response.output_text.delta"},
                   {"item_id", "msg_1"},
                   {"output_index", 0},
                   {"content_index", 0},
                   {"sequence_number", 1},
                   {"delta", text}})
                 .dump() +
             "\n\n";
  }
  return std::string();
}

// An answer of kEvents text deltas; one in kLabelEvery starts a label that
// ends two deltas later.
std::vector<std::string> Stream(Dialect dialect) {
  std::vector<std::string> events;
  const std::string label = kLabel;
  for (size_t i = 0; i < kEvents; ++i) {
    std::string text = "word " + std::to_string(i) + " ";
    if (i % kLabelEvery == 1) text += label.substr(0, 5);
    if (i % kLabelEvery == 2) text = label.substr(5, 10);
    if (i % kLabelEvery == 3) text = label.substr(15) + " and on";
    events.push_back(Event(dialect, text));
  }
  return events;
}

// The live algorithm as it was: events cut to their data, each released
// batch serialised and rebuilt as a whole event stream, and for Anthropic
// the output cut into events once more to write their names back.
class PreviousLiveRelay {
 public:
  PreviousLiveRelay(const ProxyEngine& engine, RedactionState state, bool anthropic,
                    std::string& sink)
      : engine_(engine), state_(std::move(state)), anthropic_(anthropic), sink_(sink) {
    for (const LabelMap* map :
         {&state_.piiMappings, &state_.regexMappings, &state_.keywordMappings}) {
      for (const auto& entry : *map) {
        std::string label = Utils::WideToUtf8(entry.first);
        maxLabelLen_ = std::max(maxLabelLen_, label.size());
        for (size_t n = 1; n < label.size(); ++n) prefixes_.insert(label.substr(0, n));
      }
    }
  }

  void OnChunk(const std::string& chunk) {
    buffer_ += chunk;
    size_t consumed = 0;
    while (true) {
      size_t next = 0;
      size_t end = StreamingSSEUnredactor::FindEventEnd(buffer_, consumed, next);
      if (end == std::string::npos) break;
      Queue(StreamingSSEUnredactor::EventData(buffer_.substr(consumed, end - consumed)));
      consumed = next;
    }
    buffer_.erase(0, consumed);
    if (pending_.empty()) return;
    for (size_t n = std::min(maxLabelLen_, tail_.size()); n >= 1; --n) {
      if (prefixes_.count(tail_.substr(tail_.size() - n))) return;
    }
    Release();
  }

  void Release() {
    std::string serialized;
    for (const std::string& data : pending_) serialized += "data: " + data + "\n\n";
    pending_.clear();
    tail_.clear();
    Emit(engine_.RebuildSSE(serialized, state_));
  }

 private:
  void Queue(std::string data) {
    if (data.empty()) return;
    tail_ += SseEventText(MakeSseEvent(data));
    if (tail_.size() > maxLabelLen_) tail_.erase(0, tail_.size() - maxLabelLen_);
    pending_.push_back(std::move(data));
  }

  void Emit(const std::string& text) {
    if (!anthropic_) {
      sink_ += text;
      return;
    }
    reformat_ += text;
    size_t consumed = 0;
    while (true) {
      size_t next = 0;
      size_t end = StreamingSSEUnredactor::FindEventEnd(reformat_, consumed, next);
      if (end == std::string::npos) break;
      std::string event = reformat_.substr(consumed, end - consumed);
      consumed = next;
      json value = json::parse(StreamingSSEUnredactor::EventData(event), nullptr, false);
      if (value.is_object() && value.contains("type") && value["type"].is_string()) {
        sink_ += "event: " + value["type"].get<std::string>() + "\n";
      }
      sink_ += event + "\n\n";
    }
    reformat_.erase(0, consumed);
  }

  const ProxyEngine& engine_;
  RedactionState state_;
  bool anthropic_;
  std::string& sink_;
  std::unordered_set<std::string> prefixes_;
  size_t maxLabelLen_ = 0;
  std::string buffer_;
  std::deque<std::string> pending_;
  std::string tail_;
  std::string reformat_;
};

const ProxyEngine& Engine() {
  static ProxyEngine engine(nullptr, nullptr, [] {});
  return engine;
}

void BM_Live(benchmark::State& benchState) {
  const auto dialect = static_cast<Dialect>(benchState.range(0));
  const std::vector<std::string> events = Stream(dialect);
  for (auto _ : benchState) {
    std::string sink;
    StreamingSSEUnredactor relay(Engine(), State(), [&sink](const std::string& text) {
      sink += text;
      return true;
    });
    for (const std::string& event : events) relay.OnChunk(event.data(), event.size());
    relay.Flush();
    benchmark::DoNotOptimize(sink);
  }
  benchState.SetItemsProcessed(benchState.iterations() * events.size());
}
BENCHMARK(BM_Live)->Arg(kChat)->Arg(kAnthropic)->Arg(kResponses)->Unit(benchmark::kMillisecond);

void BM_PreviousLive(benchmark::State& benchState) {
  const auto dialect = static_cast<Dialect>(benchState.range(0));
  const std::vector<std::string> events = Stream(dialect);
  for (auto _ : benchState) {
    std::string sink;
    PreviousLiveRelay relay(Engine(), State(), dialect == kAnthropic, sink);
    for (const std::string& event : events) relay.OnChunk(event);
    relay.Release();
    benchmark::DoNotOptimize(sink);
  }
  benchState.SetItemsProcessed(benchState.iterations() * events.size());
}
BENCHMARK(BM_PreviousLive)
    ->Arg(kChat)
    ->Arg(kAnthropic)
    ->Arg(kResponses)
    ->Unit(benchmark::kMillisecond);

// How Responses answers were served before: held whole and rebuilt once.
void BM_BufferedResponses(benchmark::State& benchState) {
  std::string body;
  for (const std::string& event : Stream(kResponses)) body += event;
  const RedactionState state = State();
  for (auto _ : benchState) benchmark::DoNotOptimize(Engine().RebuildSSE(body, state));
  benchState.SetItemsProcessed(benchState.iterations() * kEvents);
}
BENCHMARK(BM_BufferedResponses)->Unit(benchmark::kMillisecond);

// A loopback upstream that writes the first event of a Responses stream,
// notes when, pauses, and writes the rest, with the label the request carried
// cut across its events.
class PausingUpstream {
 public:
  PausingUpstream() {
    first_ =
        "event: response.created\ndata: {\"type\":\"response.created\",\"response\":"
        "{\"id\":\"resp_1\"}}\n\n";
    server_.Start(
        0,
        HttpServer::WriterHandler([this](const HttpRequest& request, ResponseWriter& writer) {
          const size_t begin = request.body.find("<<REDACTED_");
          const size_t end = request.body.find(">>", begin);
          const std::string label = begin == std::string::npos || end == std::string::npos
                                        ? std::string(kLabel)
                                        : request.body.substr(begin, end + 2 - begin);
          std::string rest;
          for (int i = 0; i < 20; ++i) rest += Event(kResponses, "word " + label.substr(0, 9));
          rest += Event(kResponses, label.substr(9) + " done");
          if (!writer.WriteHead(200, {{L"Content-Type", L"text/event-stream"}})) return;
          firstSent_ = Clock::now();
          writer.WriteChunk(first_);
          std::this_thread::sleep_for(std::chrono::milliseconds(kUpstreamPauseMs));
          writer.WriteChunk(rest);
          writer.End();
        }),
        true);
  }
  ~PausingUpstream() { server_.Stop(); }
  std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(server_.port); }
  // Set by the upstream's worker before the client can see the event.
  Clock::time_point FirstSent() const { return firstSent_; }

 private:
  HttpServer server_;
  std::string first_;
  std::atomic<Clock::time_point> firstSent_{};
};

// One profile for every port; statistics are not kept.
class BenchHost : public ExchangeHost {
 public:
  explicit BenchHost(ApiKeyProfile profile) : profile_(std::move(profile)) {}
  std::optional<ApiKeyProfile> ProfileForPort(int) const override { return profile_; }
  bool SettingsLocked() const override { return false; }
  void AddStats(const std::wstring&, const RedactionStats&) override {}

 private:
  const ApiKeyProfile profile_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Milliseconds from the upstream's first event to the client holding it,
// restored, through a proxy listener relaying live; and through the buffered
// path (the whole answer forwarded, then rebuilt).
void MeasureFirstEvent() {
  PausingUpstream upstream;
  ProxyEngine engine(nullptr, nullptr, [] {});
  ApiKeyProfile profile;
  profile.id = L"bench";
  profile.alias = L"bench";
  profile.upstream_url = upstream.Url();
  profile.api_key = L"sk-bench";
  profile.use_openai_model = false;
  profile.keywords = {KeywordEntry{L"Acme Corporation"}};
  BenchHost host(profile);
  ExchangeHandler exchanges(engine, nullptr, host);
  HttpServer proxy;
  proxy.Start(0,
              HttpServer::WriterHandler([&exchanges](const HttpRequest& request,
                                                     ResponseWriter& writer) {
                exchanges.Handle(0, request, writer);
              }),
              true);
  const std::string body = "{\"stream\":true,\"input\":\"Ask Acme Corporation\",\"model\":\"m\"}";
  const std::string request = "POST /v1/responses HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/json\r\nConnection: close\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;

  // The buffered path forwards what the redaction makes of the same request.
  RedactionState state;
  RedactionResult redacted = engine.ProcessRequest(
      profile, "POST", L"/v1/responses", {{L"Content-Type", L"application/json"}}, body, state);
  const UpstreamRequest buffered{profile.upstream_url, profile.api_key, profile.alias, "POST",
                                 redacted.target,      redacted.headers, redacted.body};

  std::vector<double> live;
  std::vector<double> whole;
  for (int run = 0; run < kLatencyRuns; ++run) {
    const int socket = Testing::ConnectLoopback(proxy.port);
    if (socket < 0 || write(socket, request.data(), request.size()) < 0) return;
    std::string received;
    char buffer[4096];
    Clock::time_point firstSeen{};
    ssize_t n;
    while ((n = read(socket, buffer, sizeof(buffer))) > 0) {
      received.append(buffer, static_cast<size_t>(n));
      if (firstSeen == Clock::time_point{} &&
          received.find("response.created\"") != std::string::npos) {
        firstSeen = Clock::now();
      }
    }
    close(socket);
    if (received.find("Acme Corporation done") == std::string::npos) {
      std::printf("live relay did not restore the stream\n");
      return;
    }
    live.push_back(
        std::chrono::duration<double, std::milli>(firstSeen - upstream.FirstSent()).count());

    UpstreamResponse answer = engine.ForwardToUpstream(buffered);
    std::string restored = engine.ProcessResponse(profile, answer.body, answer.headers, state);
    const Clock::time_point ready = Clock::now();
    benchmark::DoNotOptimize(restored);
    whole.push_back(
        std::chrono::duration<double, std::milli>(ready - upstream.FirstSent()).count());
  }
  proxy.Stop();
  std::printf(
      "Responses stream, upstream's first event to the client (median of %d, upstream pauses "
      "%d ms after it):\n  live relay: %.3f ms\n  buffered rebuild (previous): %.3f ms\n",
      kLatencyRuns, kUpstreamPauseMs, Median(live), Median(whole));
}

}  // namespace
}  // namespace Corvane

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Corvane::Bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("chat completions, live / previous live (time per event)", "BM_Live/0",
                      "BM_PreviousLive/0");
  reporter.PrintRatio("Anthropic messages, live / previous live (time per event)", "BM_Live/1",
                      "BM_PreviousLive/1");
  reporter.PrintRatio("Responses, live / previous live algorithm (time per event)", "BM_Live/2",
                      "BM_PreviousLive/2");
  reporter.PrintRatio("Responses, live / buffered rebuild used before (time per event)",
                      "BM_Live/2", "BM_BufferedResponses");
  Corvane::MeasureFirstEvent();
  benchmark::Shutdown();
  return 0;
}
