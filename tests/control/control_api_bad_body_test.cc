// Request bodies the control API cannot read are the client's error: each
// gets 400 with the bad-request answer and changes nothing. A real engine,
// reached over its control port with the token from "control.json".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine_app.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/http_client.h"

namespace Corvane {
namespace {

using Testing::ParsedResponse;

constexpr char kBadRequest[] = "{\"ok\": false, \"error\": \"bad request\"}";

class ControlApiBadBodyTest : public Testing::SettingsTest {
 protected:
  void TearDown() override {
    app.Shutdown();
    SettingsTest::TearDown();
  }

  void StartEngine() {
    ASSERT_TRUE(app.Initialize(dir.path()));
    token = nlohmann::json::parse(dir.Read("control.json")).at("token").get<std::string>();
  }

  ParsedResponse Call(const std::string& method, const std::string& path,
                      const std::string& body = "") const {
    return Testing::HttpCall(app.ControlPort(), method, path,
                             {{"Authorization", "Bearer " + token}}, body);
  }

  EngineApp app;
  std::string token;
};

struct BadBody {
  const char* method;
  const char* path;
  const char* body;
};

TEST_F(ControlApiBadBodyTest, UnreadableBodiesAnswer400AndChangeNothing) {
  StartEngine();
  ASSERT_EQ(Call("POST", "/profiles",
                 R"({"id": "p-1", "alias": "a", "api_key": "sk-1", "port": 1,)"
                 R"( "enabled": false, "keywords": [{"text": "Acme"}]})")
                .status,
            200);
  ASSERT_EQ(Call("PUT", "/settings/loggingEnabled", R"({"value": true})").status, 200);
  const std::string fileBefore = dir.Read("settings.json");
  const std::string profilesBefore = Call("GET", "/profiles").body;
  const std::string settingsBefore = Call("GET", "/settings").body;

  const std::vector<BadBody> table = {
      // Not JSON, or JSON cut short.
      {"POST", "/profiles", R"({"alias": )"},
      {"POST", "/profiles", "alias=b"},
      {"PUT", "/profiles/p-1", ""},
      {"PUT", "/profiles/p-1", R"({"alias": "b")"},
      {"PUT", "/settings/loggingEnabled", ""},
      {"PUT", "/settings/appLanguage", "{\"value\": \"de\"}}"},
      {"PUT", "/settings/lock", "{"},
      {"PUT", "/settings/enableMasterPassword", R"({"password": "pw")"},
      {"POST", "/profiles/p-1/redact", "Acme"},
      {"POST", "/engine/download-model", R"({"url": )"},
      // JSON, but not what the route reads.
      {"POST", "/profiles", R"({"id": "p-2", "port": "8080"})"},
      {"POST", "/profiles", R"({"id": "p-2", "keywords": [{"text": 5}]})"},
      {"PUT", "/profiles/p-1", R"({"alias": "b", "enabled": 1})"},
      {"PUT", "/settings/loggingEnabled", R"({"value": "false"})"},
      {"PUT", "/settings/loggingEnabled", "{}"},
      {"PUT", "/settings/showSensitive", "[true]"},
      {"PUT", "/settings/appLanguage", R"({"value": null})"},
      {"PUT", "/settings/fragmentCacheMb", R"({"value": "64"})"},
      {"PUT", "/settings/enableMasterPassword", R"({"password": true})"},
      {"PUT", "/settings/enableMasterPassword", R"(["pw"])"},
      {"POST", "/profiles/p-1/redact", R"({"text": 5})"},
      {"POST", "/profiles/p-1/redact", "{}"},
  };
  for (const BadBody& row : table) {
    SCOPED_TRACE(std::string(row.method) + " " + row.path + " " + row.body);
    ParsedResponse response = Call(row.method, row.path, row.body);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.body, kBadRequest);
  }

  // Neither the file, the profiles, the settings (logging, language,
  // protection, the profiles revision) nor the download state moved.
  EXPECT_EQ(dir.Read("settings.json"), fileBefore);
  EXPECT_EQ(Call("GET", "/profiles").body, profilesBefore);
  EXPECT_EQ(Call("GET", "/settings").body, settingsBefore);
  EXPECT_EQ(nlohmann::json::parse(Call("GET", "/status").body).at("modelDownloadInProgress"),
            false);
  // The same routes still take a body they can read.
  EXPECT_EQ(Call("PUT", "/settings/loggingEnabled", R"({"value": false})").status, 200);
  EXPECT_EQ(Call("PUT", "/profiles/p-1", R"({"alias": "b", "port": 1, "enabled": false})").status,
            200);
  EXPECT_EQ(Call("POST", "/profiles/p-1/redact", R"({"text": "Acme"})").status, 200);
}

}  // namespace
}  // namespace Corvane
