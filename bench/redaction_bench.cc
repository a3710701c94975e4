// Speed of the redaction core: the first pass over a large chat request, the
// same conversation re-sent with one new message (served from the fragment
// cache), the regex stage alone with and without its prefilter, and the
// rebuild of a long chat-completion event stream. The figures are printed as
// ratios to baselines measured in the same run: the JSON library parsing and
// re-serialising the same request (or each event of the stream), and the
// regex matcher tried at every position. Then the cost of a long session:
// the median latency of a request after 100, 10,000 and 100,000 distinct
// withheld values (as ratios to the first), and the memory after 100,000
// requests that each bring new values.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/ratio_reporter.h"
#include "common/log_manager.h"
#include "common/utils.h"
#include "detect/redaction_state.h"
#include "detect/regex_engine.h"
#include "platform/process_info.h"
#include "proxy/proxy_engine.h"

namespace Corvane {
namespace {

using nlohmann::json;

// Size of the chat request of the first two benchmarks.
constexpr size_t kRequestBytes = 100 * 1024;
// Size of the event stream of the rebuild benchmark.
constexpr size_t kStreamBytes = 1024 * 1024;
// Labels carried by the event stream.
constexpr int kStreamLabels = 50;

const wchar_t* const kKeywords[] = {
    L"Acme Corp",  L"Project Falcon", L"Globex", L"Initech",    L"Umbrella",
    L"Hooli",      L"Vandelay",       L"Stark",  L"Wayne",      L"Cyberdyne",
    L"Tyrell",     L"Soylent",        L"Wonka",  L"Gringotts",  L"Aperture",
    L"Black Mesa", L"Nakatomi",       L"Oscorp", L"Pied Piper", L"Dunder Mifflin",
};

const wchar_t* const kRegexes[] = {
    L"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}",
    L"\\b(?:\\d{1,3}\\.){3}\\d{1,3}\\b",
    L"\\+?\\d{1,3}[ -]?\\(?\\d{3}\\)?[ -]?\\d{3}[ -]?\\d{4}",
    L"\\b(?:\\d[ -]*?){13,16}\\b",
    L"AKIA[0-9A-Z]{16}",
    L"sk-[A-Za-z0-9]{20,}",
    L"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}",
    L"\\b[A-Z]{2}\\d{2}[A-Z0-9]{11,30}\\b",
    L"\\b\\d{3}-\\d{2}-\\d{4}\\b",
    L"eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+",
};

ApiKeyProfile BenchProfile() {
  ApiKeyProfile profile(L"bench");
  profile.id = L"bench";
  // The redaction core without a model: a profile that asks for one would be
  // refused while none is loaded.
  profile.use_openai_model = false;
  for (size_t i = 0; i < std::size(kKeywords); ++i) {
    profile.keywords.push_back({kKeywords[i], i % 3 != 0, true});
  }
  for (const wchar_t* pattern : kRegexes) profile.regex_patterns.push_back({pattern, true});
  return profile;
}

// One message of prose, code or log lines, about 2.5 KB, with a few things
// to withhold in each.
std::string MessageText(int n) {
  std::string text;
  switch (n % 3) {
    case 0:
      while (text.size() < 2500) {
        text += "We met with the team from Acme Corp about Project Falcon yesterday. ";
        text += "Please email jane.doe" + std::to_string(n) + "@example.com or call +1 555-" +
                std::to_string(100 + n % 900) + "-0199 before Friday. The contract with ";
        text += "globex covers the next two quarters and the budget review is pending. ";
      }
      break;
    case 1:
      while (text.size() < 2500) {
        text += "def connect(host, port):\n    client = Client(api_key=\"sk-";
        text += "abcdefghij0123456789KLMN" + std::to_string(n) + "\")\n";
        text += "    return client.open(host or \"10.0.0." + std::to_string(n % 250) +
                "\", port)\n\n# TODO: ask Initech about retries\nfor i in range(10):\n"
                "    print(i * 2)\n";
      }
      break;
    default:
      while (text.size() < 2500) {
        text += "2024-05-01T12:00:0" + std::to_string(n % 10) +
                "Z INFO request id=3f2a9c1e-8b7d-4e6f-a1b2-c3d4e5f6a7b8 from 192.168.1." +
                std::to_string(n % 250) + " user=ops took 12ms\n";
        text += "2024-05-01T12:00:01Z WARN retry upstream=api.internal status=503\n";
      }
      break;
  }
  return text;
}

// With `asToolCalls`, the assistant's turns are tool calls whose arguments
// (JSON text, so quotes, backslashes and line breaks are escaped) carry the
// same texts, as agents send their history back.
json Conversation(size_t bytes, bool asToolCalls = false) {
  json messages = json::array();
  messages.push_back({{"role", "system"}, {"content", "You are a helpful assistant."}});
  size_t size = 0;
  for (int n = 0; size < bytes; ++n) {
    std::string text = MessageText(n);
    size += text.size();
    if (asToolCalls && n % 2 == 1) {
      const std::string id = "call_" + std::to_string(n);
      messages.push_back(
          {{"role", "assistant"},
           {"tool_calls",
            {{{"id", id},
              {"type", "function"},
              {"function",
               {{"name", "write_file"}, {"arguments", json({{"text", text}}).dump()}}}}}}});
      messages.push_back({{"role", "tool"}, {"tool_call_id", id}, {"content", "ok"}});
      continue;
    }
    messages.push_back({{"role", n % 2 == 0 ? "user" : "assistant"}, {"content", text}});
  }
  return {{"model", "gpt-4o"}, {"stream", false}, {"messages", messages}};
}

void BM_JsonRoundTripBaseline(benchmark::State& state) {
  const std::string body = Conversation(kRequestBytes).dump();
  for (auto _ : state) {
    json parsed = json::parse(body);
    std::string out = parsed.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_JsonRoundTripBaseline)->Unit(benchmark::kMillisecond);

// Every message is new: the detectors run over the whole request. The
// argument picks the lists: 0 both, 1 keywords only, 2 regexes only; 3 both,
// with the assistant's texts sent back as tool-call arguments.
void BM_FirstPass(benchmark::State& state) {
  const std::string body = Conversation(kRequestBytes, state.range(0) == 3).dump();
  ApiKeyProfile profile = BenchProfile();
  if (state.range(0) == 1) profile.regex_patterns.clear();
  if (state.range(0) == 2) profile.keywords.clear();
  LogManager log;  // logging off, as most users run it
  size_t labels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<ProxyEngine>(nullptr, &log, [] {});
    RedactionState redaction;
    state.ResumeTiming();
    RedactionResult result =
        engine->ProcessRequest(profile, "POST", L"/v1/chat/completions", {}, body, redaction);
    if (!result.ok) state.SkipWithError("redaction failed");
    labels = redaction.regexMappings.size() + redaction.keywordMappings.size();
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
  state.counters["labels"] = static_cast<double>(labels);
  state.counters["request_KB"] = static_cast<double>(body.size()) / 1024.0;
}
BENCHMARK(BM_FirstPass)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The conversation again with one short new message: history from the cache.
// The argument: 0 with the event log off (as most users run it), 1 with it on.
void BM_ResendWithOneNewMessage(benchmark::State& state) {
  const json conversation = Conversation(kRequestBytes);
  const ApiKeyProfile profile = BenchProfile();
  LogManager log;
  log.SetLoggingEnabled(state.range(0) == 1);
  ProxyEngine engine(nullptr, &log, [] {});
  {
    RedactionState warm;
    engine.ProcessRequest(profile, "POST", L"/v1/chat/completions", {}, conversation.dump(), warm);
  }
  // Keys are sorted, so the messages array ends right before "model".
  const std::string base = conversation.dump();
  const size_t insertAt = base.find("],\"model\"");
  int turn = 0;
  std::string body;
  for (auto _ : state) {
    json message = {
        {"role", "user"},
        {"content", "Thanks! Can Globex confirm ticket " + std::to_string(++turn) + "?"}};
    body = base.substr(0, insertAt) + "," + message.dump() + base.substr(insertAt);
    RedactionState redaction;
    // Only the redaction is timed, not building the next body.
    const auto start = std::chrono::steady_clock::now();
    RedactionResult result =
        engine.ProcessRequest(profile, "POST", L"/v1/chat/completions", {}, body, redaction);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!result.ok) state.SkipWithError("redaction failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ResendWithOneNewMessage)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The regex stage's matching over every message of the request: the argument
// 0 tries the matcher at every position, 1 only where the prefilter lets a
// match start (the same matches).
void BM_RegexMatching(benchmark::State& state) {
  std::vector<std::wstring> texts;
  size_t bytes = 0;
  for (int n = 0; bytes < kRequestBytes; ++n) {
    const std::string text = MessageText(n);
    bytes += text.size();
    texts.push_back(Utils::Utf8ToWide(text));
  }
  RegexEngine engine;
  engine.SetPatterns(BenchProfile().regex_patterns);
  const bool prefilter = state.range(0) == 1;
  size_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (const std::wstring& text : texts)
      matches += engine.FindMatches(text, prefilter).matches.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_RegexMatching)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A chat-completion stream of small content deltas, labels cut across events.
struct Stream {
  std::string body;
  RedactionState state;
};

Stream ChatStream() {
  Stream stream;
  std::vector<std::wstring> labels;
  for (int i = 0; i < kStreamLabels; ++i) {
    std::wstring label = L"<<REDACTED_PII_" + std::to_wstring(i) + L">>";
    stream.state.piiMappings[label] = L"Person Number " + std::to_wstring(i);
    labels.push_back(label);
  }
  // The text: prose with the labels spread evenly through it.
  std::string text;
  const std::string prose = "The quick brown fox jumps over the lazy dog while we wait. ";
  const size_t textBytes = kStreamBytes / 6;  // deltas carry about a sixth of each event
  for (int i = 0; text.size() < textBytes; ++i) {
    text += prose;
    if (i % 8 == 0) {
      const std::wstring& label = labels[(i / 8) % labels.size()];
      text += std::string(label.begin(), label.end()) + " ";
    }
  }
  json event = {
      {"id", "chatcmpl-123"},
      {"object", "chat.completion.chunk"},
      {"created", 1700000000},
      {"model", "gpt-4o"},
      {"choices",
       json::array({{{"index", 0}, {"delta", {{"content", ""}}}, {"finish_reason", nullptr}}})}};
  constexpr size_t kPieceBytes = 7;
  for (size_t pos = 0; pos < text.size() && stream.body.size() < kStreamBytes; pos += kPieceBytes) {
    event["choices"][0]["delta"]["content"] = text.substr(pos, kPieceBytes);
    stream.body += "data: " + event.dump() + "\n\n";
  }
  stream.body += "data: [DONE]\n\n";
  return stream;
}

void BM_SseEventRoundTripBaseline(benchmark::State& state) {
  const Stream stream = ChatStream();
  for (auto _ : state) {
    size_t total = 0;
    size_t start = 0;
    while (true) {
      size_t begin = stream.body.find("data: ", start);
      if (begin == std::string::npos) break;
      size_t end = stream.body.find("\n\n", begin);
      json parsed = json::parse(stream.body.substr(begin + 6, end - begin - 6), nullptr, false);
      total += parsed.dump().size();
      start = end + 2;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.body.size()));
}
BENCHMARK(BM_SseEventRoundTripBaseline)->Unit(benchmark::kMillisecond);

void BM_RebuildSSE(benchmark::State& state) {
  const Stream stream = ChatStream();
  LogManager log;
  ProxyEngine engine(nullptr, &log, [] {});
  for (auto _ : state) {
    std::string rebuilt = engine.RebuildSSE(stream.body, stream.state);
    benchmark::DoNotOptimize(rebuilt);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.body.size()));
  state.counters["stream_KB"] = static_cast<double>(stream.body.size()) / 1024.0;
}
BENCHMARK(BM_RebuildSSE)->Unit(benchmark::kMillisecond);

// A long session: one keyword and two regexes, requests of about 4.6 KB in
// which an account number and a phone number are new every time (as the
// values of an agent's session are).

// Turns of the growth benchmark, and requests timed per session and turn.
constexpr int kGrowthRounds = 20;
constexpr int kGrowthRequestsPerTurn = 10;
// Median microseconds per session size of the growth benchmark, for main.
double g_growthMedians[3] = {0, 0, 0};
// Requests of the memory run, each with new values.
constexpr int kMemoryRequests = 100000;
// Account numbers per request that fills the session before timing.
constexpr int kValuesPerFillRequest = 100;

ApiKeyProfile GrowthProfile() {
  ApiKeyProfile profile(L"growth");
  profile.id = L"growth";
  profile.keywords.push_back({L"Acme Corp", false, true});
  profile.regex_patterns.push_back({L"(?<=account )\\d{8}", true});
  profile.regex_patterns.push_back({L"\\+1 \\d{3} \\d{3} \\d{4}", true});
  return profile;
}

std::string Digits(uint64_t n, size_t width) {
  std::string text = std::to_string(n);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text.substr(text.size() - width);
}

const std::string& SystemPrompt() {
  static const std::string prompt = [] {
    std::string text;
    while (text.size() < 1000) {
      text += "You are a careful assistant for the support team of Acme Corp. Answer briefly, ";
      text += "quote ticket numbers exactly and never invent account details. ";
    }
    return text;
  }();
  return prompt;
}

// A request whose account number and phone number are unique to `serial`.
std::string GrowthRequest(uint64_t serial) {
  std::string user = "Customer called about the invoice for account " + Digits(serial, 8) +
                     "; call back on +1 " + Digits(serial, 10).insert(3, " ").insert(7, " ") +
                     " after lunch. ";
  while (user.size() < 3500) {
    user += "They said the last payment was taken twice and would like a refund before the ";
    user += "end of the month, and asked whether the contract can move to quarterly billing. ";
  }
  const json body = {
      {"model", "gpt-4o"},
      {"messages",
       {{{"role", "system"}, {"content", SystemPrompt()}}, {{"role", "user"}, {"content", user}}}}};
  return body.dump();
}

// Brings the session to `values` distinct withheld values, many per request.
void FillSession(ProxyEngine& engine, const ApiKeyProfile& profile, size_t values,
                 uint64_t& serial) {
  while (engine.GetRedactionMemory().withheldValues < values) {
    std::string text;
    for (int i = 0; i < kValuesPerFillRequest; ++i) {
      text += "account " + Digits(50000000 + serial++, 8) + ", ";
    }
    RedactionState state;
    engine.ProcessRequest(profile, "POST", L"/v1/chat/completions", {},
                          json({{"messages", {{{"role", "user"}, {"content", text}}}}}).dump(),
                          state);
  }
}

// The median latency of a request after 100, 10,000 and 100,000 withheld
// values. The three sessions are measured in turns, a few requests each, so
// that a change in the machine's load touches all three alike; every timed
// request brings two new values, so the sessions end a few hundred values
// above their nominal size. Reported as counters (median microseconds).
void BM_RequestAfterWithheldValues(benchmark::State& state) {
  const ApiKeyProfile profile = GrowthProfile();
  LogManager log;
  const size_t sizes[] = {100, 10000, 100000};
  struct Session {
    std::unique_ptr<ProxyEngine> engine;
    std::vector<double> micros;
  };
  std::vector<Session> sessions;
  uint64_t serial = 0;
  for (size_t size : sizes) {
    Session session{std::make_unique<ProxyEngine>(nullptr, &log, [] {}), {}};
    FillSession(*session.engine, profile, size, serial);
    sessions.push_back(std::move(session));
  }
  for (auto _ : state) {
    for (int round = 0; round < kGrowthRounds; ++round) {
      for (Session& session : sessions) {
        for (int i = 0; i < kGrowthRequestsPerTurn; ++i) {
          const std::string body = GrowthRequest(serial++);
          RedactionState redaction;
          const auto start = std::chrono::steady_clock::now();
          RedactionResult result = session.engine->ProcessRequest(
              profile, "POST", L"/v1/chat/completions", {}, body, redaction);
          session.micros.push_back(
              std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                  .count());
          if (!result.ok || redaction.regexMappings.size() != 2) {
            state.SkipWithError("redaction failed");
            return;
          }
        }
      }
    }
  }
  for (size_t i = 0; i < sessions.size(); ++i) {
    std::vector<double>& micros = sessions[i].micros;
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    g_growthMedians[i] = micros[micros.size() / 2];
    const RedactionMemory memory = sessions[i].engine->GetRedactionMemory();
    const std::string name = std::to_string(sizes[i]);
    state.counters["median_us_" + name] = g_growthMedians[i];
    state.counters["values_at_end_" + name] = static_cast<double>(memory.withheldValues);
    state.counters["index_B_per_value_" + name] =
        static_cast<double>(memory.valueIndexBytes) / static_cast<double>(memory.withheldValues);
  }
}
BENCHMARK(BM_RequestAfterWithheldValues)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident memory after kMemoryRequests requests with new values each,
// against what the engine reports for its cache and its value memory.
void BM_MemoryAfterUniqueRequests(benchmark::State& state) {
  const ApiKeyProfile profile = GrowthProfile();
  LogManager log;
  uint64_t before = 0;
  uint64_t after = 0;
  RedactionMemory memory;
  for (auto _ : state) {
    ProxyEngine engine(nullptr, &log, [] {});
    {
      RedactionState warm;
      engine.ProcessRequest(profile, "POST", L"/", {}, GrowthRequest(0), warm);
    }
    before = Platform::ProcessResidentBytes();
    for (int i = 1; i <= kMemoryRequests; ++i) {
      RedactionState redaction;
      engine.ProcessRequest(profile, "POST", L"/", {}, GrowthRequest(static_cast<uint64_t>(i)),
                            redaction);
    }
    after = Platform::ProcessResidentBytes();
    memory = engine.GetRedactionMemory();
  }
  const double mb = 1024.0 * 1024.0;
  const double values = static_cast<double>(memory.withheldValues);
  const double growth = static_cast<double>(after - before);
  state.counters["rss_growth_MB"] = growth / mb;
  state.counters["cache_MB"] = static_cast<double>(memory.fragmentCacheBytes) / mb;
  state.counters["cache_limit_MB"] = static_cast<double>(FragmentCache::kDefaultLimitBytes) / mb;
  state.counters["value_maps_MB"] = static_cast<double>(memory.valueMapBytes) / mb;
  state.counters["value_index_MB"] = static_cast<double>(memory.valueIndexBytes) / mb;
  state.counters["values"] = values;
  state.counters["maps_B_per_value"] = static_cast<double>(memory.valueMapBytes) / values;
  state.counters["index_B_per_value"] = static_cast<double>(memory.valueIndexBytes) / values;
  // What the resident memory grew by beyond the cache, per value.
  state.counters["rss_B_per_value"] =
      (growth - static_cast<double>(memory.fragmentCacheBytes)) / values;
}
BENCHMARK(BM_MemoryAfterUniqueRequests)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace Corvane

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
  Corvane::Bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("first pass / JSON library round trip (time)", "BM_FirstPass/0",
                      "BM_JsonRoundTripBaseline");
  reporter.PrintRatio("first pass, history as tool-call arguments / as messages (time)",
                      "BM_FirstPass/3", "BM_FirstPass/0");
  reporter.PrintRatio("re-sent, event log off / JSON library round trip (time)",
                      "BM_ResendWithOneNewMessage/0/manual_time", "BM_JsonRoundTripBaseline");
  reporter.PrintRatio("re-sent, event log on / JSON library round trip (time)",
                      "BM_ResendWithOneNewMessage/1/manual_time", "BM_JsonRoundTripBaseline");
  reporter.PrintRatio("regex matcher everywhere / with prefilter (time)", "BM_RegexMatching/0",
                      "BM_RegexMatching/1");
  reporter.PrintRatio("SSE rebuild / per-event JSON library round trip (time)", "BM_RebuildSSE",
                      "BM_SseEventRoundTripBaseline");
  const double* medians = Corvane::g_growthMedians;
  if (medians[0] > 0) {
    std::printf("median request after 10,000 / after 100 withheld values (time): %.3f\n",
                medians[1] / medians[0]);
    std::printf("median request after 100,000 / after 100 withheld values (time): %.3f\n",
                medians[2] / medians[0]);
  }
  benchmark::Shutdown();
  return 0;
}
