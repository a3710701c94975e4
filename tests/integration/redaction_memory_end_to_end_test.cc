// A whole engine in front of the fake upstream: what the session remembers
// (withheld values, cached results) never lets a value out, and the cache of
// results stays within the configured bound.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "engine/engine_app.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/fake_upstream.h"
#include "tests/support/free_port.h"
#include "tests/support/http_client.h"

namespace Corvane {
namespace {

using nlohmann::json;

const char kAccount[] = "40817810";
const char kAccountLabel[] = "<<REDACTED_REGEX_0>>";

std::string PostChat(const std::string& content) {
  const std::string body =
      json({{"model", "m"}, {"messages", {{{"role", "user"}, {"content", content}}}}}).dump();
  return "POST /v1/chat/completions HTTP/1.1\r\n"
         "Content-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

class RedactionMemoryEndToEnd : public Testing::SettingsTest {
 protected:
  // Starts the engine with one profile whose regex finds an account number
  // only after the word "account"; `cacheMegabytes` set when not zero.
  void Start(uint64_t cacheMegabytes = 0) {
    std::filesystem::copy(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model",
                          dir.path() / "models", std::filesystem::copy_options::recursive);
    {
      SettingsManager settings(dir.path());
      if (cacheMegabytes != 0) {
        ASSERT_TRUE(settings.SetFragmentCacheMegabytes(cacheMegabytes));
      }
      ApiKeyProfile profile(L"work");
      profile.upstream_url = Utils::Utf8ToWide(upstream.Url("/v1"));
      profile.api_key = L"sk-profile-key";
      profile.port = Testing::FreePort();
      profile.regex_patterns = {{L"(?<=account )\\d{8}", true}};
      // The account number is the regex's: the built-in recognizers stay out.
      profile.enabled_pii_types = {L"private_person"};
      ASSERT_TRUE(settings.AddProfile(profile));
      port = profile.port;
    }
    upstream.Answer(Testing::JsonAnswer(R"({"ok":true})"));
    ASSERT_TRUE(app.Initialize(dir.path()));
    ASSERT_TRUE(app.IsProxyRunning(port));
  }
  // Sends one chat message; returns what the upstream received as content.
  std::string Send(const std::string& content) {
    auto r = Testing::ParseResponse(Testing::SendRaw(port, {PostChat(content)}));
    EXPECT_EQ(r.status, 200) << r.raw;
    auto requests = upstream.Requests();
    if (requests.empty()) return "";
    json seen = json::parse(requests.back().body, nullptr, false);
    if (!seen.is_object()) return "";
    return seen["messages"][0]["content"].get<std::string>();
  }

  Testing::FakeUpstream upstream;
  EngineApp app;
  int port = 0;
};

TEST_F(RedactionMemoryEndToEnd, ValueWithheldLaterIsWithheldInATextCachedBefore) {
  Start();
  const std::string early = std::string("transfer ref ") + kAccount + " noted";
  // Nothing in it is known to be withheld yet: it goes out as it is.
  EXPECT_EQ(Send(early), early);
  // Another text makes the number a withheld value.
  EXPECT_EQ(Send(std::string("my account ") + kAccount),
            std::string("my account ") + kAccountLabel);
  // The first text again: its cached result predates the value.
  const std::string again = Send(early);
  EXPECT_EQ(again.find(kAccount), std::string::npos) << again;
  EXPECT_EQ(again, std::string("transfer ref ") + kAccountLabel + " noted");
  // And on every later request, from the cache or not.
  EXPECT_EQ(Send(early), std::string("transfer ref ") + kAccountLabel + " noted");
  const auto requests = upstream.Requests();
  ASSERT_EQ(requests.size(), 4u);
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].body.find(kAccount), std::string::npos) << i;
  }
}

TEST_F(RedactionMemoryEndToEnd, CacheStaysWithinTheConfiguredBound) {
  constexpr uint64_t kMegabytes = 1;
  Start(kMegabytes);
  ASSERT_EQ(app.Proxy()->FragmentCacheLimit(), kMegabytes * EngineApp::kBytesPerMegabyte);
  // Unique texts of 16 KB, each with a new account number: about three
  // times the bound in all.
  constexpr int kRequests = 200;
  const std::string filler(16 * 1024, 'x');
  for (int i = 0; i < kRequests; ++i) {
    const std::string number = std::to_string(10000000 + i);
    const std::string seen = Send(filler + " account " + number + " " + std::to_string(i));
    ASSERT_EQ(seen.find(number), std::string::npos) << i;
  }
  const RedactionMemory memory = app.Proxy()->GetRedactionMemory();
  EXPECT_LE(memory.fragmentCacheBytes, kMegabytes * EngineApp::kBytesPerMegabyte);
  EXPECT_GT(memory.fragmentCacheEntries, 0u);
  EXPECT_LT(memory.fragmentCacheEntries, static_cast<size_t>(kRequests));
  // Every value stays remembered; only results are dropped.
  EXPECT_EQ(memory.withheldValues, static_cast<size_t>(kRequests));
  // A number first seen in an evicted text is still withheld everywhere.
  EXPECT_EQ(Send("see 10000000 again"), "see <<REDACTED_REGEX_0>> again");
}

}  // namespace
}  // namespace Corvane
