// The control API of a real engine in-process, called over its control port
// with the token from "control.json": routes, fixed answers, generated
// documents, the protection flow, and the listener restarts that profile
// changes trigger.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine_app.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/engine_process.h"
#include "tests/support/free_port.h"
#include "tests/support/http_client.h"

namespace Corvane {
namespace {

using Testing::ParsedResponse;

constexpr char kOk[] = "{\"ok\": true}";
constexpr char kNotFound[] = "{\"error\": \"not found\"}";
constexpr char kUnknownProfile[] = "{\"error\": \"unknown profile\"}";
constexpr char kLocked[] = "{\"error\": \"locked\"}";
constexpr char kProxyError[] = "{\"error\": \"Proxy error\"}";
constexpr char kWrongPassword[] = "{\"ok\": false, \"error\": \"wrong password\"}";
constexpr char kBadRequest[] = "{\"ok\": false, \"error\": \"bad request\"}";
constexpr char kNotEnabled[] = "{\"ok\": false, \"error\": \"master password not enabled\"}";

constexpr int kWaitRounds = 1000;  // 10 ms apart: how long a listener restart may take

class ControlApiTest : public Testing::SettingsTest {
 protected:
  void TearDown() override {
    if (loop.joinable()) {
      app.RequestStop();
      loop.join();
    }
    app.Shutdown();
    SettingsTest::TearDown();
  }

  // Starts the engine on the test directory (no model weights: proxies wait
  // for a listener restart) and reads the control token.
  void StartEngine() {
    ASSERT_TRUE(app.Initialize(dir.path()));
    nlohmann::json control = nlohmann::json::parse(dir.Read("control.json"));
    token = control.at("token").get<std::string>();
  }
  void StartRunLoop() {
    loop = std::thread([this] { app.Run(); });
  }

  ParsedResponse Call(const std::string& method, const std::string& path,
                      const std::string& body = "") const {
    return Testing::HttpCall(app.ControlPort(), method, path,
                             {{"Authorization", "Bearer " + token}}, body);
  }
  nlohmann::json CallJson(const std::string& method, const std::string& path) const {
    ParsedResponse response = Call(method, path);
    EXPECT_EQ(response.status, 200) << method << " " << path;
    return nlohmann::json::parse(response.body, nullptr, false);
  }

  // Adds a profile to the settings file before the engine starts.
  void SeedProfile(const std::wstring& id, const std::wstring& key, int port) {
    SettingsManager settings(dir.path());
    ApiKeyProfile profile(L"seed");
    profile.id = id;
    profile.api_key = key;
    profile.port = port;
    profile.keywords.push_back({L"Acme", true, true});
    profile.regex_patterns.push_back({L"r\\d+", true});
    ASSERT_TRUE(settings.AddProfile(profile));
  }

  // Polls until `done` holds; returns whether it did.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < kWaitRounds; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  // The "proxyRunning" flag GET /status reports for the port, if listed.
  std::optional<bool> StatusRunning(int port) const {
    nlohmann::json status = CallJson("GET", "/status");
    for (const auto& profile : status.at("profiles")) {
      if (profile.at("port") == port) return profile.at("proxyRunning").get<bool>();
    }
    return std::nullopt;
  }

  nlohmann::json StoredProfile() const {
    return nlohmann::json::parse(dir.Read("settings.json")).at("profiles").at(0);
  }

  EngineApp app;
  std::string token;
  std::thread loop;
};

struct Exchange {
  const char* method;
  const char* path;
  const char* body;
  int status;
  const char* answer;
};

// The rows run in order on one engine: later rows depend on the state that
// earlier ones leave (logging on, protection enabled, locked, unlocked).
TEST_F(ControlApiTest, FixedAnswersInOrder) {
  SeedProfile(L"p-1", L"ab", Testing::FreePort());
  StartEngine();
  const std::vector<Exchange> table = {
      // Routing.
      {"GET", "/nowhere", "", 404, kNotFound},
      {"POST", "/status", "", 404, kNotFound},
      {"get", "/settings", "", 404, kNotFound},
      {"GET", "/profiles/p-1", "", 404, kNotFound},
      {"POST", "/profiles/p-1", "{}", 404, kNotFound},
      {"PUT", "/profiles/p-1/matches", "{}", 404, kNotFound},
      {"POST", "/profiles/p-1/apikey", "", 404, kNotFound},
      {"PUT", "/profiles/p-1/apikey", "{}", 404, kUnknownProfile},
      {"DELETE", "/profiles/p-1/apikey", "", 404, kUnknownProfile},
      {"GET", "/profiles/nope/apikey", "", 404, kUnknownProfile},
      {"GET", "/profiles/p-1/apikey?x=1", "", 200, "{\"apiKey\":\"ab\"}"},
      {"GET", "/profiles/nope/matches", "", 200, "[]"},
      {"DELETE", "/profiles/nope/matches", "", 200, kOk},
      {"PUT", "/profiles/nope", "{}", 404, kUnknownProfile},
      {"DELETE", "/profiles/nope", "", 404, kUnknownProfile},
      {"POST", "/hello/verify", "", 200, "{\"ok\": false, \"unavailable\": true}"},
      {"POST", "/unlock/hello", "{}", 200, "{\"ok\": false, \"unavailable\": true}"},
      {"POST", "/engine/restart-listeners", "", 200, kOk},
      {"POST", "/engine/download-model", "", 200, kOk},
      {"GET", "/logs?profile=", "", 200, "[]"},
      // Bodies that are not what the route reads: the client's error.
      {"POST", "/profiles", "{\"port\": ", 400, kBadRequest},
      {"POST", "/profiles", "{\"port\": \"8080\"}", 400, kBadRequest},
      {"PUT", "/profiles/p-1", "", 400, kBadRequest},
      {"PUT", "/profiles/p-1", "{\"enabled\": 1}", 400, kBadRequest},
      {"PUT", "/settings/bogus", "{}", 404, "{\"error\": \"unknown setting\"}"},
      {"PUT", "/settings/bogus", "", 400, kBadRequest},
      {"PUT", "/settings/startOnBoot", "{}", 400, kBadRequest},
      {"PUT", "/settings/startOnBoot", "[true]", 400, kBadRequest},
      {"PUT", "/settings/startOnBoot", "{\"value\": \"yes\"}", 400, kBadRequest},
      {"PUT", "/settings/startOnBoot", "{\"value\": true", 400, kBadRequest},
      {"PUT", "/settings/onnxProvider", "{\"value\": 1}", 400, kBadRequest},
      {"PUT", "/settings/listenOnAllInterfaces", "{\"value\": null}", 400, kBadRequest},
      {"PUT", "/settings/startOnBoot", "{\"value\": false}", 200, kOk},
      // The sensitive view needs logging.
      {"PUT", "/settings/showSensitive", "{\"value\": true}", 400,
       "{\"error\": \"enable logging first\"}"},
      {"PUT", "/settings/showSensitive", "{\"value\": false}", 200, kOk},
      {"PUT", "/settings/loggingEnabled", "{\"value\": true}", 200, kOk},
      {"PUT", "/settings/showSensitive", "{\"value\": true}", 200, kOk},
      {"PUT", "/settings/lock", "", 400, kBadRequest},
      {"PUT", "/settings/clearLogs", "null", 200, kOk},
      // Protection.
      {"POST", "/unlock", "{\"password\": \"x\"}", 200, kNotEnabled},
      {"PUT", "/settings/disableMasterPassword", "{}", 200, kOk},
      {"PUT", "/settings/enableMasterPassword", "{}", 400, "{\"error\": \"password required\"}"},
      {"PUT", "/settings/enableMasterPassword", "{\"password\": \"\"}", 400,
       "{\"error\": \"password required\"}"},
      {"PUT", "/settings/enableMasterPassword", "{\"password\": 5}", 400, kBadRequest},
      {"PUT", "/settings/enableMasterPassword", "{\"password\": \"pw-1\"}", 200, kOk},
      {"PUT", "/settings/enableMasterPassword", "{\"password\": \"pw-2\"}", 409,
       "{\"error\": \"master password already enabled\"}"},
      {"POST", "/unlock", "{\"password\": \"\"}", 200, kWrongPassword},
      {"POST", "/unlock", "{\"password\": 5}", 200, kBadRequest},
      {"POST", "/unlock", "{\"password\": ", 200, kBadRequest},
      {"POST", "/unlock", "[]", 200, kBadRequest},
      {"POST", "/unlock", "", 200, kWrongPassword},
      {"POST", "/unlock", "{\"password\": \"pw-2\"}", 200, kWrongPassword},
      {"PUT", "/settings/lock", "{}", 200, kOk},
      {"GET", "/profiles/p-1/apikey", "", 403, kLocked},
      {"GET", "/profiles/nope/apikey", "", 403, kLocked},
      {"PUT", "/settings/disableMasterPassword", "{}", 403, kLocked},
      {"POST", "/unlock", "{\"password\": \"pw-1\"}", 200, kOk},
      {"GET", "/profiles/p-1/apikey", "", 200, "{\"apiKey\":\"ab\"}"},
      {"PUT", "/settings/disableMasterPassword", "true", 200, kOk},
      {"POST", "/unlock", "{\"password\": \"pw-1\"}", 200, kNotEnabled},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.method) + " " + row.path + " " + row.body);
    ParsedResponse response = Call(row.method, row.path, row.body);
    EXPECT_EQ(response.status, row.status);
    EXPECT_EQ(response.body, row.answer);
    EXPECT_EQ(response.Header("Content-Type"), "application/json");
  }

  // "lock" turned the sensitive view off; logging stayed on.
  nlohmann::json settings = CallJson("GET", "/settings");
  EXPECT_EQ(settings.at("showSensitive"), false);
  EXPECT_EQ(settings.at("loggingEnabled"), true);
  EXPECT_EQ(settings.at("startOnBoot"), false);
  EXPECT_EQ(settings.at("masterPasswordEnabled"), false);
  // The listed failures changed no profile.
  EXPECT_EQ(settings.at("profilesRevision"), 0);
  EXPECT_EQ(CallJson("GET", "/profiles").size(), 1u);
}

TEST_F(ControlApiTest, StatusDocument) {
  int port = Testing::FreePort();
  SeedProfile(L"p-1", L"", port);
  StartEngine();
  for (const char* path : {"/status", "/status?x=1"}) {
    SCOPED_TRACE(path);
    ParsedResponse response = Call("GET", path);
    ASSERT_EQ(response.status, 200);
    nlohmann::json status = nlohmann::json::parse(response.body);
    // Compact with sorted keys: the library writes it back identically.
    EXPECT_EQ(response.body, status.dump());
    std::vector<std::string> keys;
    for (const auto& [key, value] : status.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"engineVersion",
                                              "fragmentCacheBytes",
                                              "fragmentCacheEntries",
                                              "fragmentCacheLimitBytes",
                                              "helloEnabled",
                                              "masterPasswordEnabled",
                                              "modelArenaSuggestionBytes",
                                              "modelChunkTokens",
                                              "modelDownloadFailed",
                                              "modelDownloadInProgress",
                                              "modelDownloadPercent",
                                              "modelDownloadRequired",
                                              "modelDownloadStatus",
                                              "modelDownloadWaitingToRetry",
                                              "modelSource",
                                              "piiDetectorProblem",
                                              "piiDetectorReady",
                                              "profiles",
                                              "systemMemoryAvailable",
                                              "systemMemoryTotal",
                                              "unlocked",
                                              "withheldValueBytes",
                                              "withheldValues"}));
    EXPECT_EQ(status.at("fragmentCacheLimitBytes"), 32u * 1024u * 1024u);
    EXPECT_EQ(status.at("engineVersion"), "1.2.19");
    EXPECT_EQ(status.at("unlocked"), true);
    EXPECT_EQ(status.at("masterPasswordEnabled"), false);
    EXPECT_EQ(status.at("helloEnabled"), false);
    // No weights in the data directory: the engine waits for the download.
    EXPECT_EQ(status.at("modelDownloadRequired"), true);
    EXPECT_EQ(status.at("modelDownloadInProgress"), false);
    EXPECT_EQ(status.at("modelDownloadFailed"), false);
    EXPECT_EQ(status.at("modelDownloadWaitingToRetry"), false);
    EXPECT_EQ(status.at("modelDownloadPercent"), -1);
    EXPECT_EQ(status.at("modelDownloadStatus"), "");
    EXPECT_EQ(status.at("modelSource"), "none");
    EXPECT_EQ(status.at("modelChunkTokens"), 128000);
    EXPECT_EQ(status.at("modelArenaSuggestionBytes"), PIIDetector::SuggestedArenaCapBytes());
    EXPECT_GT(status.at("systemMemoryTotal").get<uint64_t>(), 0u);
    // The profile asks for PII types and the model is missing: its requests are refused.
    EXPECT_EQ(status.at("piiDetectorReady"), false);
    EXPECT_EQ(status.at("piiDetectorProblem"), "Model weights are missing");
    EXPECT_EQ(
        status.at("profiles"),
        nlohmann::json::parse("[{\"blockedReason\":\"PII detection is not ready: Model weights are "
                              "missing\",\"enabled\":true,\"id\":\"p-1\",\"port\":" +
                              std::to_string(port) + ",\"proxyRunning\":false}]"));
  }
}

TEST_F(ControlApiTest, SettingsDocumentAndLanguage) {
  StartEngine();
  std::optional<std::string> savedLang;
  if (const char* old = getenv("LANG")) savedLang = old;

  struct Case {
    const char* lang;  // null: unset
    const char* stored;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "", "en"},    {"", "", "en"},       {"de_DE.UTF-8", "", "de-DE"},
      {"C", "", "en"},        {"POSIX", "", "en"},  {"C.UTF-8", "", "en"},
      {"pt_BR", "", "pt-BR"}, {".UTF-8", "", "en"}, {"de_DE.UTF-8", "fr", "fr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lang ? c.lang : "(unset)") + " / " + c.stored);
    if (c.lang) {
      setenv("LANG", c.lang, 1);
    } else {
      unsetenv("LANG");
    }
    EXPECT_EQ(
        Call("PUT", "/settings/appLanguage", nlohmann::json{{"value", c.stored}}.dump()).status,
        200);
    EXPECT_EQ(CallJson("GET", "/settings").at("appLanguage"), c.expected);
  }
  if (savedLang) {
    setenv("LANG", savedLang->c_str(), 1);
  } else {
    unsetenv("LANG");
  }

  ASSERT_EQ(Call("PUT", "/settings/onnxProvider", "{\"value\": \"cpu\"}").status, 200);
  ASSERT_EQ(Call("PUT", "/settings/listenOnAllInterfaces", "{\"value\": true}").status, 200);
  // The cache bound: whole MiB within range only.
  for (const char* bad : {"{\"value\": -1}", "{\"value\": 1.5}", "{\"value\": 2000000}"}) {
    EXPECT_EQ(Call("PUT", "/settings/fragmentCacheMb", bad).status, 400) << bad;
  }
  ASSERT_EQ(Call("PUT", "/settings/fragmentCacheMb", "{\"value\": 8}").status, 200);
  ParsedResponse response = Call("GET", "/settings");
  EXPECT_EQ(response.body,
            "{\"appLanguage\":\"fr\",\"fragmentCacheMb\":8,\"helloEnabled\":false,"
            "\"listenOnAllInterfaces\":true,"
            "\"loggingEnabled\":false,\"masterPasswordEnabled\":false,\"onnxProvider\":\"cpu\","
            "\"profilesRevision\":0,\"showSensitive\":false,\"startOnBoot\":true,\"unlocked\":"
            "true}");
  EXPECT_EQ(CallJson("GET", "/status").at("fragmentCacheLimitBytes"), 8u * 1024u * 1024u);
  // The changes reached the file.
  nlohmann::json file = nlohmann::json::parse(dir.Read("settings.json"));
  EXPECT_EQ(file.at("onnx_provider"), "cpu");
  EXPECT_EQ(file.at("listen_on_all_interfaces"), true);
  EXPECT_EQ(file.at("app_language"), "fr");
}

TEST_F(ControlApiTest, ListenOnAllInterfacesRestartsTheListeners) {
  int port = Testing::FreePort();
  SeedProfile(L"p-1", L"", port);
  StartEngine();
  StartRunLoop();
  ASSERT_EQ(Call("PUT", "/settings/listenOnAllInterfaces", "{\"value\": true}").status, 200);
  // The restart brings the listener up (the run loop ignores the download
  // state), now bound to every interface.
  ASSERT_TRUE(WaitFor([&] { return StatusRunning(port) == true; }));
  EXPECT_NE(Log().find("Started proxy on port " + std::to_string(port)), std::string::npos);
}

TEST_F(ControlApiTest, ProfilesAreMaskedAndMaskedKeysAreKept) {
  SeedProfile(L"two", L"ab", Testing::FreePort());
  SeedProfile(L"long", L"sk-abcdef", Testing::FreePort());
  SeedProfile(L"none", L"", Testing::FreePort());
  StartEngine();

  nlohmann::json list = CallJson("GET", "/profiles");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].at("api_key"), "ab...****");
  EXPECT_EQ(list[1].at("api_key"), "sk-...****");
  EXPECT_EQ(list[2].at("api_key"), "");
  EXPECT_EQ(list[0].at("proxyRunning"), false);
  // Lists and counters come in full.
  EXPECT_EQ(list[1].at("keywords").at(0).at("text"), "Acme");
  EXPECT_EQ(list[1].at("regex_patterns").at(0).at("pattern"), "r\\d+");
  EXPECT_TRUE(list[1].at("stats").is_object());

  // Sending back what was shown keeps the stored key; the rest is replaced.
  nlohmann::json edited = list[1];
  edited.erase("proxyRunning");
  edited["alias"] = "renamed";
  edited["id"] = "ignored";  // the path names the profile
  edited["api_key"] = "xx...****yy";
  ASSERT_EQ(Call("PUT", "/profiles/long", edited.dump()).body, kOk);
  EXPECT_EQ(CallJson("GET", "/profiles/long/apikey").at("apiKey"), "sk-abcdef");
  nlohmann::json after = CallJson("GET", "/profiles");
  EXPECT_EQ(after[1].at("id"), "long");
  EXPECT_EQ(after[1].at("alias"), "renamed");

  // A new full key replaces the stored one.
  edited["api_key"] = "  sk-new-key  ";
  ASSERT_EQ(Call("PUT", "/profiles/long", edited.dump()).body, kOk);
  EXPECT_EQ(CallJson("GET", "/profiles/long/apikey").at("apiKey"), "sk-new-key");

  // The whole record is replaced: members left out take their defaults.
  ASSERT_EQ(Call("PUT", "/profiles/long", "{\"alias\": \"bare\"}").body, kOk);
  nlohmann::json bare = CallJson("GET", "/profiles")[1];
  EXPECT_EQ(bare.at("alias"), "bare");
  EXPECT_EQ(bare.at("api_key"), "");
  EXPECT_EQ(bare.at("port"), 8080);
  EXPECT_TRUE(bare.at("keywords").empty());
  EXPECT_EQ(CallJson("GET", "/settings").at("profilesRevision"), 3);
}

TEST_F(ControlApiTest, PutWhileLockedKeepsTheSealedValues) {
  int port = Testing::FreePort();
  SeedProfile(L"p-1", L"sk-stored", port);
  StartEngine();
  ASSERT_EQ(Call("PUT", "/settings/enableMasterPassword", "{\"password\": \"pw\"}").body, kOk);
  ASSERT_EQ(Call("PUT", "/settings/lock", "{}").body, kOk);
  // A save while locked writes the sealed values as the store holds them.
  ASSERT_EQ(Call("PUT", "/settings/startOnBoot", "{\"value\": false}").body, kOk);
  const nlohmann::json sealedOnDisk = StoredProfile();
  ASSERT_TRUE(sealedOnDisk.at("api_key").is_object());

  // While locked, the sealed members are shown empty.
  nlohmann::json shown = CallJson("GET", "/profiles").at(0);
  EXPECT_EQ(shown.at("api_key"), "");
  EXPECT_TRUE(shown.at("keywords").empty());
  EXPECT_TRUE(shown.at("regex_patterns").empty());

  shown.erase("proxyRunning");
  shown["alias"] = "renamed";
  shown["api_key"] = "sk-attempt";
  shown["keywords"] = nlohmann::json::array();
  ASSERT_EQ(Call("PUT", "/profiles/p-1", shown.dump()).body, kOk);

  nlohmann::json onDisk = StoredProfile();
  EXPECT_EQ(onDisk.at("alias"), "renamed");
  EXPECT_EQ(onDisk.at("api_key"), sealedOnDisk.at("api_key"));
  EXPECT_EQ(onDisk.at("keywords"), sealedOnDisk.at("keywords"));
  EXPECT_EQ(onDisk.at("regex_patterns"), sealedOnDisk.at("regex_patterns"));

  ASSERT_EQ(Call("POST", "/unlock", "{\"password\": \"pw\"}").body, kOk);
  EXPECT_EQ(CallJson("GET", "/profiles/p-1/apikey").at("apiKey"), "sk-stored");
  nlohmann::json unlocked = CallJson("GET", "/profiles").at(0);
  EXPECT_EQ(unlocked.at("alias"), "renamed");
  EXPECT_EQ(unlocked.at("keywords").at(0).at("text"), "Acme");
  EXPECT_EQ(unlocked.at("regex_patterns").at(0).at("pattern"), "r\\d+");
}

TEST_F(ControlApiTest, FailedSavesOfProtectionChangesAreReported) {
  StartEngine();
  // A directory in place of the settings file: every save fails from now on.
  std::filesystem::remove(dir.path() / "settings.json");
  std::filesystem::create_directories(dir.path() / "settings.json" / "blocker");

  // A plain setting is answered ok (the change stays in memory).
  EXPECT_EQ(Call("PUT", "/settings/startOnBoot", "{\"value\": false}").body, kOk);
  EXPECT_EQ(CallJson("GET", "/settings").at("startOnBoot"), false);

  ParsedResponse enable = Call("PUT", "/settings/enableMasterPassword", "{\"password\": \"pw\"}");
  EXPECT_EQ(enable.status, 500);
  EXPECT_EQ(enable.body, "{\"error\": \"failed to enable master password\"}");
  EXPECT_EQ(CallJson("GET", "/status").at("masterPasswordEnabled"), false);

  // Protection enabled while the file was writable, then the disk fails:
  // disabling must not claim success while protection stays on.
  std::filesystem::remove_all(dir.path() / "settings.json");
  ASSERT_EQ(Call("PUT", "/settings/enableMasterPassword", "{\"password\": \"pw\"}").body, kOk);
  std::filesystem::remove(dir.path() / "settings.json");
  std::filesystem::create_directories(dir.path() / "settings.json" / "blocker");
  ParsedResponse disable = Call("PUT", "/settings/disableMasterPassword", "{}");
  EXPECT_EQ(disable.status, 500);
  EXPECT_EQ(disable.body, "{\"error\": \"failed to disable master password\"}");
  EXPECT_EQ(CallJson("GET", "/status").at("masterPasswordEnabled"), true);
}

TEST_F(ControlApiTest, UnreadableProfileListFailsProfileRoutesAndIsKept) {
  const std::string text =
      "{\"profiles\": [{\"id\": \"bad\", \"port\": \"x\"}], \"settings_version\": 2}";
  dir.Write("settings.json", text);
  StartEngine();
  const std::vector<Exchange> table = {
      {"GET", "/status", "", 502, kProxyError},
      {"GET", "/profiles", "", 502, kProxyError},
      {"POST", "/profiles", "{}", 502, kProxyError},
      {"PUT", "/profiles/bad", "{}", 502, kProxyError},
      {"DELETE", "/profiles/bad", "", 502, kProxyError},
      {"GET", "/profiles/bad/apikey", "", 502, kProxyError},
      {"GET", "/profiles/bad/matches", "", 200, "[]"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.method) + " " + row.path);
    ParsedResponse response = Call(row.method, row.path, row.body);
    EXPECT_EQ(response.status, row.status);
    EXPECT_EQ(response.body, row.answer);
  }
  EXPECT_EQ(CallJson("GET", "/settings").at("profilesRevision"), 0);
  // The list the user has to repair is still in the file.
  EXPECT_EQ(nlohmann::json::parse(dir.Read("settings.json")).at("profiles"),
            nlohmann::json::parse(text).at("profiles"));
}

TEST_F(ControlApiTest, LogsAndMatches) {
  StartEngine();
  ASSERT_EQ(Call("PUT", "/settings/loggingEnabled", "{\"value\": true}").body, kOk);
  app.Logs()->AddLog(L"alpha", LogDirection::ToUpstream, L"sent", L"body \u00e9");
  app.Logs()->AddLog(L"beta", LogDirection::ToClient, L"returned", L"");

  nlohmann::json all = CallJson("GET", "/logs");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].at("profileAlias"), "alpha");
  EXPECT_EQ(all[0].at("direction"), 1);
  EXPECT_EQ(all[0].at("summary"), "sent");
  EXPECT_EQ(all[0].at("details"), "body \xc3\xa9");  // raw UTF-8
  EXPECT_EQ(all[0].at("timestamp").get<std::string>().size(), 8u);
  EXPECT_EQ(all[1].at("direction"), 3);
  EXPECT_EQ(CallJson("GET", "/logs?profile=").size(), 2u);
  nlohmann::json beta = CallJson("GET", "/logs?profile=beta");
  ASSERT_EQ(beta.size(), 1u);
  EXPECT_EQ(beta[0].at("profileAlias"), "beta");
  EXPECT_TRUE(CallJson("GET", "/logs?profile=Beta").empty());
  EXPECT_EQ(CallJson("GET", "/logs?other=beta").size(), 2u);
  for (int i = 0; i < 150; ++i) app.Logs()->AddLog(L"beta", LogDirection::FromClient, L"n", L"");
  EXPECT_EQ(CallJson("GET", "/logs").size(), 100u);
  ASSERT_EQ(Call("PUT", "/settings/clearLogs", "{}").body, kOk);
  EXPECT_TRUE(CallJson("GET", "/logs").empty());

  // A request that withholds a keyword records a match for the profile.
  ApiKeyProfile profile(L"m");
  profile.id = L"m-1";
  profile.use_openai_model = false;
  profile.keywords.push_back({L"Acme", true, true});
  RedactionState state;
  ASSERT_TRUE(app.Proxy()->ProcessRequest(profile, "POST", L"/", {}, "Acme Corp", state).ok);
  nlohmann::json matches = CallJson("GET", "/profiles/m-1/matches");
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].at("type"), "Keyword");
  EXPECT_EQ(matches[0].at("matchedText"), "Acme");
  EXPECT_EQ(matches[0].at("detail"), "");
  EXPECT_EQ(matches[0].at("timestamp").get<std::string>().size(), 5u);
  EXPECT_EQ(Call("DELETE", "/profiles/m-1/matches").body, kOk);
  EXPECT_TRUE(CallJson("GET", "/profiles/m-1/matches").empty());
}

TEST_F(ControlApiTest, SettingChangeLineNeverCarriesSecrets) {
  StartEngine();
  ASSERT_EQ(Call("PUT", "/settings/loggingEnabled", "{\"value\": true}").body, kOk);
  ASSERT_EQ(Call("PUT", "/settings/onnxProvider", "{\"value\": \"cpu\"}").body, kOk);
  ASSERT_EQ(Call("PUT", "/settings/startOnBoot", "{\"value\": false}").body, kOk);
  ASSERT_EQ(Call("PUT", "/settings/enableMasterPassword", "{\"password\": \"pw-secret-1\"}").body,
            kOk);
  ASSERT_EQ(Call("PUT", "/settings/apiKey", "{\"value\": \"sk-live-secret-2\"}").status, 404);
  std::string log = Log();
  // The line is written before the change: logging was still off.
  EXPECT_EQ(log.find("[EngineApp] Setting change: loggingEnabled"), std::string::npos);
  EXPECT_NE(log.find("[EngineApp] Setting change: onnxProvider -> cpu"), std::string::npos);
  EXPECT_NE(log.find("[EngineApp] Setting change: startOnBoot -> false"), std::string::npos);
  EXPECT_NE(log.find("[EngineApp] Setting change: enableMasterPassword\n"), std::string::npos);
  EXPECT_NE(log.find("[EngineApp] Setting change: apiKey\n"), std::string::npos);
  EXPECT_EQ(log.find("pw-secret-1"), std::string::npos);
  EXPECT_EQ(log.find("sk-live-secret-2"), std::string::npos);
}

TEST_F(ControlApiTest, ConcurrentCreatesLoseNoRevision) {
  StartEngine();
  constexpr int kThreads = 4;
  constexpr int kEach = 5;
  std::vector<std::thread> threads;
  std::vector<std::string> ids[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &ids] {
      for (int i = 0; i < kEach; ++i) {
        ParsedResponse response = Call("POST", "/profiles", "{\"enabled\": false}");
        ids[t].push_back(response.body);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& list : ids) {
    for (const auto& body : list) {
      nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
      ASSERT_TRUE(answer.is_object()) << body;
      EXPECT_EQ(body, "{\"ok\": true, \"id\": \"" + answer.at("id").get<std::string>() + "\"}");
    }
  }
  EXPECT_EQ(CallJson("GET", "/settings").at("profilesRevision"), kThreads * kEach);
  EXPECT_EQ(CallJson("GET", "/profiles").size(), static_cast<size_t>(kThreads * kEach));

  // An empty body creates a profile with the defaults and a fresh id.
  ParsedResponse empty = Call("POST", "/profiles", "");
  ASSERT_EQ(empty.status, 200);
  std::string id = nlohmann::json::parse(empty.body).at("id");
  EXPECT_EQ(id.size(), 36u);
  nlohmann::json created = CallJson("GET", "/profiles").back();
  EXPECT_EQ(created.at("id"), id);
  EXPECT_EQ(created.at("port"), 8080);
  EXPECT_EQ(created.at("enabled"), true);
}

TEST_F(ControlApiTest, ProfileLifecycleRestartsListeners) {
  StartEngine();
  StartRunLoop();
  const int first = Testing::FreePort();
  ParsedResponse created =
      Call("POST", "/profiles",
           "{\"alias\": \"flow\", \"id\": \"f-1\", \"port\": " + std::to_string(first) + "}");
  ASSERT_EQ(created.status, 200);
  EXPECT_EQ(created.body, "{\"ok\": true, \"id\": \"f-1\"}");
  ASSERT_TRUE(WaitFor([&] { return StatusRunning(first) == true; }));
  int socket = Testing::ConnectLoopback(first);
  EXPECT_GE(socket, 0);
  if (socket >= 0) close(socket);
  EXPECT_EQ(CallJson("GET", "/profiles").at(0).at("proxyRunning"), true);

  const int second = Testing::FreePort();
  ASSERT_EQ(Call("PUT", "/profiles/f-1",
                 "{\"alias\": \"flow\", \"port\": " + std::to_string(second) + "}")
                .body,
            kOk);
  ASSERT_TRUE(WaitFor([&] { return StatusRunning(second) == true; }));
  EXPECT_EQ(Testing::ConnectLoopback(first), -1);
  socket = Testing::ConnectLoopback(second);
  EXPECT_GE(socket, 0);
  if (socket >= 0) close(socket);

  ASSERT_EQ(Call("DELETE", "/profiles/f-1").body, kOk);
  ASSERT_TRUE(WaitFor([&] { return Testing::ConnectLoopback(second) == -1; }));
  EXPECT_TRUE(CallJson("GET", "/status").at("profiles").empty());
  EXPECT_EQ(CallJson("GET", "/settings").at("profilesRevision"), 3);

  // The stop is answered, then ends the run loop.
  ParsedResponse stop = Call("POST", "/engine/stop");
  EXPECT_EQ(stop.status, 200);
  EXPECT_EQ(stop.body, kOk);
  loop.join();
}

// Through the built executable: the stop answer arrives before the engine
// exits, profiles persist, and the revision counter starts again at 0.
TEST(ControlApiProcess, StopIsAnsweredAndTheRevisionRestarts) {
  Testing::TempDir dir;
  Testing::EngineProcess engine(dir.path());
  ASSERT_TRUE(engine.Start()) << engine.process().Stderr();
  ASSERT_EQ(engine.Call("POST", "/profiles", "{\"id\": \"kept\", \"enabled\": false}").body,
            "{\"ok\": true, \"id\": \"kept\"}");
  EXPECT_EQ(nlohmann::json::parse(engine.Call("GET", "/settings").body).at("profilesRevision"), 1);
  ParsedResponse stop = engine.Call("POST", "/engine/stop");
  EXPECT_EQ(stop.status, 200);
  EXPECT_EQ(stop.body, kOk);
  EXPECT_EQ(engine.process().Wait(15000), 0);

  Testing::EngineProcess again(dir.path());
  ASSERT_TRUE(again.Start()) << again.process().Stderr();
  nlohmann::json settings = nlohmann::json::parse(again.Call("GET", "/settings").body);
  EXPECT_EQ(settings.at("profilesRevision"), 0);
  nlohmann::json profiles = nlohmann::json::parse(again.Call("GET", "/profiles").body);
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].at("id"), "kept");
  EXPECT_EQ(again.Stop(), 0);
}

}  // namespace
}  // namespace Corvane
