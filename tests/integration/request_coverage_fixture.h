// A whole engine in front of the fake upstream with a profile whose keyword
// and regexes match an e-mail address, a project name, an API key and a
// database URL, for tests that probe where a request can carry user text and
// check what reached the upstream.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/utils.h"
#include "engine/engine_app.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/fake_upstream.h"
#include "tests/support/free_port.h"
#include "tests/support/http_client.h"

namespace Corvane::Testing {

inline const char kEmail[] = "jane.doe@example.com";
inline const char kProject[] = "Project Nightingale";
inline const char kApiKey[] = "sk-live-abcdef123456";

inline std::string Request(const std::string& path, const std::string& body,
                           const std::string& contentType = "application/json",
                           const std::string& extraHeaders = "") {
  return "POST " + path + " HTTP/1.1\r\n" +
         (contentType.empty() ? std::string() : "Content-Type: " + contentType + "\r\n") +
         "Authorization: Bearer client-own-token\r\n" + extraHeaders +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline bool Contains(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

class RequestCoverageEndToEnd : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    std::filesystem::copy(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model",
                          dir.path() / "models", std::filesystem::copy_options::recursive);
    {
      SettingsManager settings(dir.path());
      ApiKeyProfile profile(L"work");
      profile.upstream_url = Utils::Utf8ToWide(upstream.Url("/v1"));
      profile.api_key = L"sk-profile-key";
      profile.port = Testing::FreePort();
      profile.keywords = {{L"Nightingale", false, true}};
      // Names from the model only: the built-in recognizers would take the
      // e-mail addresses and connection strings these tests give the regexes.
      profile.enabled_pii_types = {L"private_person"};
      profile.regex_patterns = {{L"[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,}", true},
                                {L"sk-live-[a-z0-9]{8,}", true},
                                {L"postgres://\\S+", true}};
      ASSERT_TRUE(settings.AddProfile(profile));
      port = profile.port;
    }
    ASSERT_TRUE(app.Initialize(dir.path()));
    ASSERT_TRUE(app.IsProxyRunning(port));
    upstream.Answer(JsonAnswer("{}"));
  }
  ParsedResponse Send(const std::string& raw) { return ParseResponse(SendRaw(port, {raw})); }
  // The body the upstream saw last, or "" when nothing arrived.
  std::string SeenBody() {
    auto requests = upstream.Requests();
    return requests.empty() ? std::string() : requests.back().body;
  }
  // Asserts that none of the profile's secrets reached the upstream.
  void ExpectNothingSensitive(const std::string& seen) {
    EXPECT_FALSE(Contains(seen, kEmail)) << seen;
    EXPECT_FALSE(Contains(seen, "Nightingale")) << seen;
    EXPECT_FALSE(Contains(seen, kApiKey)) << seen;
  }

  FakeUpstream upstream;
  EngineApp app;
  int port = 0;
};

}  // namespace Corvane::Testing
