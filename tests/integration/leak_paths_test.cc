// The paths around the detectors, probed from outside over loopback against
// a whole engine: whenever a part of a request that can carry user text was
// not examined by every detector the profile enables, nothing reaches the
// fake upstream; what does reach it carries labels only.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/log_manager.h"
#include "common/logging.h"
#include "common/utils.h"
#include "engine/engine_app.h"
#include "settings/secure_storage.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/fake_upstream.h"
#include "tests/support/free_port.h"
#include "tests/support/http_client.h"

namespace Corvane {
namespace {

using nlohmann::json;
using Testing::FakeUpstream;
using Testing::ParseResponse;
using Testing::RecordedRequest;

const char kKeyword[] = "Project Nightingale";
const char kRegex[] = "sk-live-[a-z0-9]{8,}";
const char kSecretKey[] = "sk-live-abcdef123456";
const char kProfileKey[] = "sk-profile-key";
const char kClientKey[] = "client-own-token";
const char kRedactionFailed[] = "{\"error\": \"Redaction failed\"}";

std::string Request(const std::string& method, const std::string& target, const std::string& body,
                    const std::string& extraHeaders = "") {
  return method + " " + target +
         " HTTP/1.1\r\nContent-Type: application/json\r\n"
         "Authorization: Bearer " +
         kClientKey + "\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

std::string ChatBody(const std::string& text, bool stream = false) {
  json body = {{"model", "m"}, {"messages", {{{"role", "user"}, {"content", text}}}}};
  if (stream) body["stream"] = true;
  return body.dump();
}

// Everything of one upstream request that could carry user text.
std::string Everything(const RecordedRequest& request) {
  std::string all = request.method + " " + request.path + "\n";
  for (const auto& [name, value] : request.headers) all += name + ": " + value + "\n";
  return all + request.body;
}

class LeakPaths : public Testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    std::filesystem::copy(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model",
                          dir.path() / "models", std::filesystem::copy_options::recursive);
    upstream.Answer(Testing::JsonAnswer("{\"reply\":\"ok\"}"));
    SettingsManager settings(dir.path());
    ApiKeyProfile profile(L"work");
    profile.upstream_url = Utils::Utf8ToWide(upstream.Url("/v1"));
    profile.api_key = Utils::Utf8ToWide(kProfileKey);
    profile.port = Testing::FreePort();
    profile.keywords = {{Utils::Utf8ToWide(kKeyword), true, true}};
    profile.regex_patterns = {{Utils::Utf8ToWide(kRegex), true}};
    ASSERT_TRUE(settings.AddProfile(profile));
    port = profile.port;
    profileId = profile.id;
  }
  void TearDown() override {
    if (app) app->Shutdown();
    app.reset();
    // File logging is process-wide; later tests expect it off.
    Utils::SetFileLoggingEnabled(false);
    SettingsTest::TearDown();
  }

  // Starts (or restarts, as a new process would) the engine.
  void StartEngine() {
    if (app) app->Shutdown();
    app = std::make_unique<EngineApp>();
    ASSERT_TRUE(app->Initialize(dir.path()));
    ASSERT_TRUE(app->IsProxyRunning(port));
  }

  Testing::ParsedResponse Send(const std::string& raw) {
    return ParseResponse(Testing::SendRaw(port, {raw}));
  }
  Testing::ParsedResponse Post(const std::string& body,
                               const std::string& target = "/v1/chat/completions",
                               const std::string& extraHeaders = "") {
    return Send(Request("POST", target, body, extraHeaders));
  }

  HttpResponse Control(const std::wstring& method, const std::wstring& path,
                       const std::string& body = "") {
    HttpRequest request;
    request.method = method;
    request.path = path;
    request.body = body;
    return app->HandleControlRequest(request);
  }

  std::vector<RecordedRequest> Seen() const { return upstream.Requests(); }

  FakeUpstream upstream;
  std::unique_ptr<EngineApp> app;
  int port = 0;
  std::wstring profileId;
};

// Item: sealed, locked or undecryptable profile values.

TEST_F(LeakPaths, LockedProfileIsRefusedUntilUnlockedAndAfterARestart) {
  StartEngine();
  ASSERT_EQ(Control(L"PUT", L"/settings/enableMasterPassword", "{\"password\":\"pw\"}").statusCode,
            200);
  const std::string body = ChatBody(std::string("Status of ") + kKeyword + "? key " + kSecretKey);

  auto served = Post(body);
  ASSERT_EQ(served.status, 200) << served.raw;
  ASSERT_EQ(Seen().size(), 1u);

  ASSERT_EQ(Control(L"PUT", L"/settings/lock", "{}").statusCode, 200);
  auto refused = Post(body);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "{\"error\": \"Settings are locked\"}");
  // The streaming path is refused the same way.
  refused = Post(ChatBody(std::string("Status of ") + kKeyword, /*stream=*/true));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(Seen().size(), 1u);

  // A restarted engine whose master password is set starts locked.
  StartEngine();
  refused = Post(body);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "{\"error\": \"Settings are locked\"}");
  EXPECT_EQ(Seen().size(), 1u);

  ASSERT_EQ(Control(L"POST", L"/unlock", "{\"password\":\"pw\"}").body, "{\"ok\": true}");
  served = Post(body);
  EXPECT_EQ(served.status, 200) << served.raw;
  ASSERT_EQ(Seen().size(), 2u);
  for (const RecordedRequest& seen : Seen()) {
    const std::string all = Everything(seen);
    EXPECT_EQ(all.find(kKeyword), std::string::npos) << all;
    EXPECT_EQ(all.find(kSecretKey), std::string::npos) << all;
    EXPECT_EQ(all.find(kClientKey), std::string::npos) << all;
    EXPECT_EQ(seen.Header("Authorization"), std::string("Bearer ") + kProfileKey);
  }
}

TEST_F(LeakPaths, ValuesThatCannotBeDecryptedRefuseTheProfileAndAreLogged) {
  StartEngine();
  app->Shutdown();
  app.reset();
  // The machine key is lost: the stored values can no longer be decrypted.
  std::filesystem::remove(dir.path() / "machine.key");
  SecureStorage::ResetMachineKeyCacheForTesting();
  StartEngine();

  auto refused = Post(ChatBody(std::string("Status of ") + kKeyword + "? key " + kSecretKey));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "{\"error\": \"Settings could not be decrypted\"}");
  EXPECT_TRUE(Seen().empty());
  const std::string log = Log();
  EXPECT_NE(log.find("could not be decrypted"), std::string::npos) << log;
}

// Item: the PII stage enabled with no ready detector.

TEST_F(LeakPaths, BrokenModelRefusesProfilesThatAskForItAndStatusSaysWhy) {
  dir.Write("models/tokenizer.json", "{\"model\": ");  // cut off mid-way
  StartEngine();
  ASSERT_FALSE(app->Detector()->IsInitialized());

  const std::string body = ChatBody("Hello, I am Alice and my colleague is Bob.");
  auto refused = Post(body);
  EXPECT_EQ(refused.status, 502);
  EXPECT_EQ(refused.body, kRedactionFailed);
  // The streaming path is refused the same way.
  refused = Post(ChatBody("Hello, I am Alice and my colleague is Bob.", /*stream=*/true));
  EXPECT_EQ(refused.status, 502);
  EXPECT_TRUE(Seen().empty());

  json status = json::parse(Control(L"GET", L"/status").body);
  EXPECT_FALSE(status["piiDetectorReady"].get<bool>());
  EXPECT_NE(status["piiDetectorProblem"].get<std::string>(), "");
  ASSERT_EQ(status["profiles"].size(), 1u);
  EXPECT_NE(status["profiles"][0]["blockedReason"].get<std::string>().find("PII detection"),
            std::string::npos)
      << status.dump();
  EXPECT_TRUE(status["profiles"][0]["proxyRunning"].get<bool>());  // existing fields stay

  // A profile that asks for no PII types does not need the model.
  auto profile = app->Settings()->GetProfileById(profileId);
  profile->enabled_pii_types.clear();
  ASSERT_TRUE(app->Settings()->UpdateProfile(*profile));
  auto served = Post(ChatBody(std::string("Hello from ") + kKeyword));
  EXPECT_EQ(served.status, 200) << served.raw;
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0].body.find(kKeyword), std::string::npos);
  status = json::parse(Control(L"GET", L"/status").body);
  EXPECT_EQ(status["profiles"][0]["blockedReason"], "");
}

// Item: patterns that do not compile.

TEST_F(LeakPaths, PatternsThatDoNotCompileAreRefusedAndAStoredOneFailsClosed) {
  StartEngine();
  const std::string bad = "(sk-live-[a-z0-9]{8,}";
  json created = {{"alias", "other"},
                  {"upstream_url", upstream.Url("/v1")},
                  {"regex_patterns", {{{"pattern", bad}, {"enabled", true}}}}};
  HttpResponse answer = Control(L"POST", L"/profiles", created.dump());
  EXPECT_EQ(answer.statusCode, 400);
  json error = json::parse(answer.body);
  EXPECT_NE(error["error"].get<std::string>(), "");
  EXPECT_EQ(error["pattern"], bad);
  EXPECT_EQ(app->Settings()->GetProfiles().size(), 1u);

  // An update is refused too, even for a disabled entry, and nothing changes.
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    json updated;
    app->Settings()->GetProfileById(profileId)->ToJson(updated);
    updated["regex_patterns"] = {{{"pattern", bad}, {"enabled", enabled}}};
    answer = Control(L"PUT", L"/profiles/" + profileId, updated.dump());
    EXPECT_EQ(answer.statusCode, 400) << answer.body;
    EXPECT_EQ(
        Utils::WideToUtf8(app->Settings()->GetProfileById(profileId)->regex_patterns[0].pattern),
        kRegex);
  }

  // A pattern stored some other way (an older version, an edited file)
  // fails every request of the profile while it is enabled.
  auto profile = app->Settings()->GetProfileById(profileId);
  profile->regex_patterns.push_back({Utils::Utf8ToWide(bad), true});
  ASSERT_TRUE(app->Settings()->UpdateProfile(*profile));
  const std::string body = ChatBody(std::string("key ") + kSecretKey + " for " + kKeyword);
  auto refused = Post(body);
  EXPECT_EQ(refused.status, 502);
  EXPECT_EQ(refused.body, kRedactionFailed);
  EXPECT_TRUE(Seen().empty());
  json status = json::parse(Control(L"GET", L"/status").body);
  EXPECT_NE(status["profiles"][0]["blockedReason"].get<std::string>().find("regex"),
            std::string::npos);

  profile->regex_patterns.back().enabled = false;
  ASSERT_TRUE(app->Settings()->UpdateProfile(*profile));
  auto served = Post(body);
  EXPECT_EQ(served.status, 200) << served.raw;
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0].body.find(kSecretKey), std::string::npos);
}

// Item: query strings and extra headers.

TEST_F(LeakPaths, QueryValuesAndExtraHeadersAreRedactedAndCredentialsNeverLogged) {
  StartEngine();
  ASSERT_EQ(Control(L"PUT", L"/settings/loggingEnabled", "{\"value\": true}").statusCode, 200);
  const std::string target =
      "/v1/chat/completions?project=Project+Nightingale&note=sk-live-abcdef123456"
      "&who=Alice&plain=kept%21&key=query-key-secret&token=query-token-secret";
  const std::string headers =
      "X-Project: Project Nightingale\r\n"
      "X-Debug: key sk-live-abcdef123456\r\n"
      "X-User: I am Alice\r\n"
      "anthropic-version: 2023-06-01\r\n"
      "Cookie: session=cookie-secret-value\r\n"
      "x-goog-api-key: goog-client-key\r\n";
  auto served = Post(ChatBody("hello"), target, headers);
  ASSERT_EQ(served.status, 200) << served.raw;
  ASSERT_EQ(Seen().size(), 1u);
  const RecordedRequest seen = Seen()[0];
  const std::string all = Everything(seen);
  EXPECT_EQ(all.find(kKeyword), std::string::npos) << all;
  EXPECT_EQ(all.find("Nightingale"), std::string::npos) << all;
  EXPECT_EQ(all.find(kSecretKey), std::string::npos) << all;
  EXPECT_EQ(all.find("goog-client-key"), std::string::npos) << all;
  EXPECT_EQ(all.find("Alice"), std::string::npos) << all;
  EXPECT_NE(seen.path.find("who=%3C%3CREDACTED_PII_"), std::string::npos) << seen.path;
  EXPECT_NE(seen.Header("X-User").find("<<REDACTED_PII_"), std::string::npos);
  EXPECT_EQ(seen.Header("X-Project"), "<<REDACTED_KEYWORD_0>>");
  EXPECT_EQ(seen.Header("X-Debug"), "key <<REDACTED_REGEX_0>>");
  EXPECT_EQ(seen.Header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(seen.Header("x-goog-api-key"), kProfileKey);
  EXPECT_NE(seen.path.find("project=%3C%3CREDACTED_KEYWORD_0%3E%3E"), std::string::npos)
      << seen.path;
  EXPECT_NE(seen.path.find("note=%3C%3CREDACTED_REGEX_0%3E%3E"), std::string::npos) << seen.path;
  // Untouched values keep the client's spelling; credentials go as sent.
  EXPECT_NE(seen.path.find("&plain=kept%21&key=query-key-secret&token=query-token-secret"),
            std::string::npos)
      << seen.path;

  // With the sensitive view off no log shows a credential or a raw value.
  const std::string logs = Log() + dir.Read("corvane_debug.log") + Control(L"GET", L"/logs").body;
  ASSERT_NE(logs.find("chat/completions"), std::string::npos);
  for (const char* hidden :
       {"query-key-secret", "query-token-secret", "cookie-secret-value", "goog-client-key",
        kClientKey, kProfileKey, kSecretKey, "Nightingale", "Alice"}) {
    EXPECT_EQ(logs.find(hidden), std::string::npos) << hidden;
  }
  EXPECT_NE(logs.find("<REDACTED>"), std::string::npos);
}

TEST_F(LeakPaths, QueryValueThatIsNotUtf8FailsClosed) {
  StartEngine();
  auto refused = Post(ChatBody("hello"), "/v1/chat/completions?note=%FF%FE");
  EXPECT_EQ(refused.status, 502);
  EXPECT_EQ(refused.body, kRedactionFailed);
  EXPECT_TRUE(Seen().empty());
}

// Item: a stream asked for and answered whole.

TEST_F(LeakPaths, StreamRequestAnsweredWholeIsRestoredAsAWholeAnswer) {
  StartEngine();
  struct Case {
    int status;
    const char* contentType;
  };
  const Case cases[] = {{200, "application/json"}, {400, "application/json"}, {200, "text/plain"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.contentType);
    upstream.SetScript([&c](const RecordedRequest& request) {
      const std::string said = json::parse(request.body)["messages"][0]["content"];
      Testing::ScriptedAnswer answer =
          Testing::JsonAnswer(json({{"reply", "You said: " + said}}).dump(), c.status);
      answer.headers = {{"Content-Type", c.contentType}};
      return answer;
    });
    auto r = Post(ChatBody(std::string("Tell ") + kKeyword + " hi", /*stream=*/true));
    EXPECT_EQ(r.status, c.status) << r.raw;
    EXPECT_EQ(r.Header("Transfer-Encoding"), "");
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_EQ(r.Header("Content-Type"), c.contentType);
    json reply = json::parse(r.body, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << r.raw;
    EXPECT_EQ(reply["reply"], std::string("You said: Tell ") + kKeyword + " hi");
  }
  for (const RecordedRequest& seen : Seen()) {
    EXPECT_EQ(seen.body.find(kKeyword), std::string::npos);
  }
}

}  // namespace
}  // namespace Corvane
