/*
 * Tests UpstreamClient against a local fake upstream that records each request it receives. The
 * tests cover how the upstream URL is composed, how credentials are replaced or passed on, and
 * which headers are dropped. They also check streaming callbacks and an early stop, error statuses
 * versus transfer failures, the whole-answer size cap, connection reuse per origin, key redaction
 * in logs and TLS certificate checks. Request fills an UpstreamRequest with a default "{}" body,
 * and Exchange runs one POST through a fresh client and returns what the upstream saw.
 */
#include "proxy/upstream_client.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/log_manager.h"
#include "common/logging.h"
#include "common/utils.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_upstream.h"
#include "tests/support/http_client.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

using Testing::FakeUpstream;
using Testing::JsonAnswer;

TEST(UpstreamTarget, PathJoiningTable) {
  struct Case {
    std::wstring url, path;
    std::string expected;
  };
  const Case cases[] = {
      {L"https://h.test/api/", L"/api/chat/completions", "https://h.test/api/chat/completions"},
      {L"https://h.test/proxy/api", L"/api/messages", "https://h.test/proxy/api/messages"},
      {L"https://h.test", L"/api/messages", "https://h.test/api/messages"},
      {L"https://h.test/api", L"/apis/models", "https://h.test/apis/models"},
      {L"https://h.test/api", L"/api/chat/completions", "https://h.test/api/chat/completions"},
      {L"https://h.test/v1", L"/v1/models?x=1", "https://h.test/v1/models?x=1"},
      {L"https://h.test/v1", L"/chat/completions", "https://h.test/v1/chat/completions"},
      {L"https://h.test/v1/", L"/chat/completions", "https://h.test/v1/chat/completions"},
      {L"h.test:8443/base", L"/x", "http://h.test:8443/base/x"},
      {L"https://h.test", L"", "https://h.test/"},
      {L"https://h.test/", L"", "https://h.test/"},
      {L"https://h.test/base/", L"", "https://h.test/base"},
      // The overlap is textual, not by segment.
      {L"https://h.test/ab", L"bc", "https://h.test/abc"},
      // A request target that does not start with "/" must never extend the
      // host: the profile's key would go to whatever host it names.
      {L"https://h.test", L".evil.test/v1/models", "https://h.test/.evil.test/v1/models"},
      {L"https://h.test", L"@evil.test/v1/models", "https://h.test/@evil.test/v1/models"},
      {L"https://h.test", L":1@evil.test/x", "https://h.test/:1@evil.test/x"},
      {L"https://h.test/", L"http://evil.test/x", "https://h.test/http://evil.test/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.url + L" + " + c.path));
    // Only the composed url field is checked.
    EXPECT_EQ(ComposeUpstreamTarget(c.url, c.path).url, c.expected);
  }
}

UpstreamRequest Request(const std::wstring& url, const std::wstring& apiKey,
                        const std::string& method, const std::wstring& path,
                        HeaderList headers = {}, std::string body = "{}") {
  return UpstreamRequest{url, apiKey, L"p", method, path, std::move(headers), std::move(body)};
}

// One exchange through the client against the fake upstream; returns what
// the upstream saw.
Testing::RecordedRequest Exchange(FakeUpstream& upstream, const HeaderList& headers,
                                  const std::wstring& apiKey, LogManager* log = nullptr) {
  // A new client per exchange, always POST to base "/v1" and path "/v1/chat/completions" with body
  // {"a":1}. If nothing reached the upstream, an empty RecordedRequest is returned so the header
  // checks fail instead of crashing.
  UpstreamClient client(log);
  EXPECT_TRUE(client
                  .ForwardToUpstream(Request(Utils::Utf8ToWide(upstream.Url("/v1")), apiKey,
                                             "POST", L"/v1/chat/completions", headers,
                                             "{\"a\":1}"))
                  .Ok());
  auto requests = upstream.Requests();
  return requests.empty() ? Testing::RecordedRequest{} : requests.back();
}

// With a profile key, the client's credential is replaced in whichever header carried it, and a
// scheme word other than Bearer is kept. A blank or bare credential is dropped and "Bearer <key>"
// added. With no key, the client's own credential passes unchanged.
TEST(UpstreamClient, CredentialTable) {
  struct Case {
    const char* name;
    HeaderList headers;
    std::wstring apiKey;
    std::string authorization;  // expected value; "" means absent
    std::string xApiKey;        // expected value; "" means absent
  };
  const Case cases[] = {
      {"client bearer replaced",
       {{L"Authorization", L"Bearer client-token"}},
       L"sk-profile",
       "Bearer sk-profile",
       ""},
      {"other scheme word kept",
       {{L"authorization", L"Token abc"}},
       L"sk-profile",
       "Token sk-profile",
       ""},
      {"bare scheme dropped then added",
       {{L"Authorization", L"Bearer"}},
       L"sk-profile",
       "Bearer sk-profile",
       ""},
      {"scheme and blanks dropped then added",
       {{L"Authorization", L"Bearer  \t"}},
       L"sk-profile",
       "Bearer sk-profile",
       ""},
      {"x-api-key replaced, no authorization",
       {{L"x-api-key", L"client"}},
       L"sk-profile",
       "",
       "sk-profile"},
      {"blank x-api-key dropped then bearer added",
       {{L"X-Api-Key", L"  "}},
       L"sk-profile",
       "Bearer sk-profile",
       ""},
      {"no credential: bearer added", {}, L"sk-profile", "Bearer sk-profile", ""},
      {"no key: client credential passes", {{L"x-api-key", L"client-own"}}, L"", "", "client-own"},
      {"no key and no credential: none sent", {}, L"", "", ""},
      // A line break inside a value must not smuggle in a header of its own.
      {"line break cannot add an x-api-key",
       {{L"X-Note", L"a\nx-api-key: client-secret"}},
       L"sk-profile",
       "Bearer sk-profile",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUpstream upstream;
    auto seen = Exchange(upstream, c.headers, c.apiKey);
    EXPECT_EQ(seen.Header("Authorization"), c.authorization);
    // Exactly one Authorization header when one is expected, none otherwise.
    EXPECT_EQ(seen.HeaderCount("Authorization"), c.authorization.empty() ? 0 : 1);
    EXPECT_EQ(seen.Header("x-api-key"), c.xApiKey);
  }
}

// Host, Connection, Keep-Alive, proxy headers and the client's Accept-Encoding and Content-Length
// are not forwarded. Content-Length becomes 7, the length of {"a":1}, and User-Agent is set by the
// client.
TEST(UpstreamClient, DropsHopByHopHeadersAndKeepsTheRest) {
  FakeUpstream upstream;
  HeaderList headers = {
      {L"HOST", L"client.example"},          {L"Content-Length", L"999"},
      {L"Connection", L"keep-alive"},        {L"Keep-Alive", L"5"},
      {L"Proxy-Authorization", L"x"},        {L"Accept-Encoding", L"br"},
      {L"Proxy-Connection", L"x"},           {L"Anthropic-Version", L"2023-06-01"},
      {L"Content-Type", L"application/json"}};
  auto seen = Exchange(upstream, headers, L"k");
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/v1/chat/completions");
  EXPECT_EQ(seen.body, "{\"a\":1}");
  EXPECT_EQ(seen.Header("Content-Length"), "7");  // the library's own
  EXPECT_EQ(seen.Header("Host").find("client.example"), std::string::npos);
  EXPECT_EQ(seen.Header("Proxy-Authorization"), "");
  EXPECT_EQ(seen.Header("Keep-Alive"), "");
  EXPECT_EQ(seen.Header("Proxy-Connection"), "");
  EXPECT_EQ(seen.Header("Expect"), "");
  EXPECT_EQ(seen.Header("User-Agent"), "Corvane/1.0");
  EXPECT_EQ(seen.HeaderCount("Accept-Encoding"), 1);  // the library's own, not the client's
  EXPECT_EQ(seen.HeaderCount("Connection"), 0);
  bool kept = false;
  // Comparison is exact, so finding "Anthropic-Version" shows the client's capitalisation was
  // kept.
  for (const auto& [name, value] : seen.headers) kept = kept || (name == "Anthropic-Version");
  EXPECT_TRUE(kept);  // capitalisation kept
}

// The fake first sends an interim 100 response. The header callback must see only the final 200.
// The data callback returns false on the first piece, and the exchange still counts as Ok.
TEST(UpstreamClient, StreamingDeliversHeadersOnceAndHonoursConsumerStop) {
  FakeUpstream upstream;
  auto sse = Testing::SseAnswer({"data: one\n\n", "data: two\n\n", "data: three\n\n"}, 20);
  sse.interim100 = true;
  upstream.Answer(sse);
  UpstreamClient client(nullptr);
  std::vector<int> headerCalls;
  std::string received;
  UpstreamResponse answer = client.ForwardToUpstreamStreaming(
      Request(Utils::Utf8ToWide(upstream.Url()), L"k", "POST", L"/x"),
      [&](int code, const HeaderList&) { headerCalls.push_back(code); },
      [&](const char* data, size_t size) {
        received.append(data, size);
        return false;  // stop at the first piece
      });
  EXPECT_TRUE(answer.Ok());
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(headerCalls, std::vector<int>{200});  // the interim 100 never reaches it
  EXPECT_EQ(received, "data: one\n\n");
}

// An HTTP error status is still an answer (Ok, with status and body kept). A stream cut short and
// a port with no listener are failures, and the latter logs "Upstream response FAILED".
TEST(UpstreamClient, ErrorStatusesAreAnswersAndDeadUpstreamsAreFailures) {
  FakeUpstream upstream;
  upstream.Answer(JsonAnswer("{\"error\":\"bad key\"}", 401));
  UpstreamClient client(nullptr);
  UpstreamResponse answer =
      client.ForwardToUpstream(Request(Utils::Utf8ToWide(upstream.Url()), L"k", "GET", L"/models",
                                       {}, ""));
  EXPECT_TRUE(answer.Ok());
  EXPECT_EQ(answer.status, 401);
  EXPECT_EQ(answer.body, "{\"error\":\"bad key\"}");

  // A stream cut before its end is a failed transfer.
  auto cut = Testing::SseAnswer({"data: a\n\n"});
  cut.cutBeforeEnd = true;
  upstream.Answer(cut);
  EXPECT_FALSE(
      client.ForwardToUpstream(Request(Utils::Utf8ToWide(upstream.Url()), L"k", "POST", L"/x"))
          .Ok());

  LogManager log;
  log.SetLoggingEnabled(true);
  UpstreamClient logged(&log);
  int port;
  {
    // The scope ends the fake upstream, leaving its port with no listener.
    FakeUpstream gone;
    port = gone.port();
  }  // nothing listens there any more
  EXPECT_FALSE(
      logged.ForwardToUpstream(Request(L"http://127.0.0.1:" + std::to_wstring(port), L"k", "POST",
                                       L"/x"))
          .Ok());
  auto entries = log.GetRecentLogs(10);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().summary, L"Upstream response FAILED");
  EXPECT_TRUE(Utils::StartsWith(entries.back().details, L"curl_easy_perform failed: "));
  log.SetLoggingEnabled(false);
}

// A whole answer beyond the cap is refused whole: false, an empty body and
// the reason; an answer at the cap passes.
TEST(UpstreamClient, WholeAnswersAreCapped) {
  FakeUpstream upstream;
  UpstreamClient client(nullptr);
  client.wholeAnswerCap = 1000;
  for (size_t size : {size_t{1000}, size_t{1001}, size_t{5000}}) {
    SCOPED_TRACE(size);
    upstream.Answer(JsonAnswer(std::string(size, 'x')));
    UpstreamResponse answer =
        client.ForwardToUpstream(Request(Utils::Utf8ToWide(upstream.Url()), L"k", "POST", L"/x"));
    EXPECT_EQ(answer.Ok(), size <= 1000);
    EXPECT_EQ(answer.failure == UpstreamFailure::kTooLarge, size > 1000);
    EXPECT_EQ(answer.body.size(), size <= 1000 ? size : 0u);
  }
}

// Sequential exchanges with one origin reuse one connection; an upstream
// that ends the connection after its answer costs a new one, not a failure.
TEST(UpstreamClient, ConnectionsAreReusedPerOrigin) {
  FakeUpstream upstream;
  UpstreamClient client(nullptr);
  auto call = [&](const std::string& url) {
    UpstreamResponse answer =
        client.ForwardToUpstream(Request(Utils::Utf8ToWide(url), L"k", "POST", L"/x"));
    return answer.Ok() && answer.status == 200;
  };
  upstream.Answer(JsonAnswer("{}"));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(call(upstream.Url()));
  EXPECT_EQ(client.ConnectionsOpened(), 1u);

  FakeUpstream other;
  other.Answer(JsonAnswer("{}"));
  EXPECT_TRUE(call(other.Url()));
  EXPECT_TRUE(call(upstream.Url()));
  EXPECT_EQ(client.ConnectionsOpened(), 2u);

  auto closing = JsonAnswer("{}");
  closing.closeConnection = true;
  upstream.Answer(closing);
  EXPECT_TRUE(call(upstream.Url()));
  EXPECT_TRUE(call(upstream.Url()));
  EXPECT_EQ(client.ConnectionsOpened(), 3u);
  EXPECT_EQ(upstream.Requests().size(), 6u);
}

// Neither log file nor any log event may contain the profile key or the client secret, including
// the one carried after a line break in X-Note. Authorization appears as "Bearer <REDACTED>". The
// three entries are the request, a streaming summary and the response, whose 11 bytes are the
// length of {"ok":true}.
TEST(UpstreamClient, KeyNeverLoggedUnlessSensitiveViewIsOn) {
  Testing::TempDir dir;
  Utils::InitializeLogging(dir.path());
  LogManager log;
  log.SetLoggingEnabled(true);  // also file logging
  FakeUpstream upstream;
  upstream.Answer(JsonAnswer("{\"ok\":true}"));
  Exchange(
      upstream,
      {{L"Authorization", L"Bearer client-secret"}, {L"X-Note", L"a\nX-Api-Key: client-secret"}},
      L"sk-profile-key", &log);

  std::string files = dir.Read("corvane.log") + dir.Read("corvane_debug.log");
  std::wstring events;
  for (const auto& e : log.GetRecentLogs(100)) events += e.summary + e.details;
  EXPECT_EQ(files.find("sk-profile-key"), std::string::npos);
  EXPECT_EQ(files.find("client-secret"), std::string::npos);
  EXPECT_NE(files.find("Authorization: Bearer <REDACTED>"), std::string::npos);
  EXPECT_EQ(events.find(L"sk-profile-key"), std::wstring::npos);
  auto entries = log.GetRecentLogs(100);
  ASSERT_EQ(entries.size(), 3u);  // request, streaming summary, full response
  EXPECT_EQ(entries[0].direction, LogDirection::ToUpstream);
  EXPECT_EQ(entries[0].summary, L"Upstream request: POST /v1/chat/completions");
  EXPECT_TRUE(Utils::StartsWith(entries[1].summary, L"Upstream streaming response: 200 | "));
  EXPECT_EQ(entries[2].summary, L"Upstream response: 200 | 11 bytes");

  // With the sensitive view on, the debug log shows the real key in the header block as sent.
  log.SetShowSensitive(true);
  Exchange(upstream, {{L"Authorization", L"Bearer client-secret"}}, L"sk-profile-key", &log);
  log.SetLoggingEnabled(false);
  // With the sensitive view on, the logged block is the block actually sent.
  EXPECT_NE(dir.Read("corvane_debug.log").find("Authorization: Bearer sk-profile-key"),
            std::string::npos);
}

}  // namespace
}  // namespace Corvane

namespace Corvane {
namespace {

// A local TLS upstream (the openssl command's test server) with a
// self-signed certificate: refused by default, trusted through
// CORVANE_CA_BUNDLE.
TEST(UpstreamClient, CertificatesAreVerifiedAndTheBundleCanBeChosen) {
  Testing::TempDir dir;
  std::string cert = (dir.path() / "cert.pem").string();
  std::string key = (dir.path() / "key.pem").string();
  auto made = Testing::RunProgram(
      {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
       cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
      {});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  int port;
  {
    // Opening and closing a fake upstream yields a port that is free at that moment.
    FakeUpstream probe;  // a free port
    port = probe.port();
  }
  Testing::ChildProcess server;
  ASSERT_TRUE(server.Start({"/usr/bin/openssl", "s_server", "-accept", std::to_string(port),
                            "-cert", cert, "-key", key, "-www", "-quiet"},
                           {}));
  // The test server serves one connection at a time: close the probe.
  for (int i = 0; i < 200; ++i) {
    // Polls up to 200 × 20 ms for the server to accept, then closes the probe connection at once
    // so the client's connection is not blocked behind it.
    int fd = Testing::ConnectLoopback(port);
    if (fd >= 0) {
      close(fd);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::wstring url = L"https://127.0.0.1:" + std::to_wstring(port);
  UpstreamClient client(nullptr);
  // Unset first, so the default verification is tested regardless of the test environment.
  unsetenv("CORVANE_CA_BUNDLE");
  EXPECT_FALSE(client.ForwardToUpstream(Request(url, L"k", "GET", L"/", {}, "")).Ok());
  setenv("CORVANE_CA_BUNDLE", cert.c_str(), 1);
  UpstreamResponse answer = client.ForwardToUpstream(Request(url, L"k", "GET", L"/", {}, ""));
  // Unset again straight away so the bundle does not affect later tests.
  unsetenv("CORVANE_CA_BUNDLE");
  EXPECT_TRUE(answer.Ok());
  EXPECT_EQ(answer.status, 200);
  // "<HTML>" is looked for in the page the test server sends for "-www".
  EXPECT_NE(answer.body.find("<HTML>"), std::string::npos);
}

}  // namespace
}  // namespace Corvane
