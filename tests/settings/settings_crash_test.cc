// A writer killed at any moment leaves a settings file that parses and holds
// a complete generation of every profile (the old one or a newer one, never
// a mix), and a counters file that parses and never goes back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "settings/settings_manager.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/child_process.h"

namespace Corvane {
namespace {

constexpr int kRounds = 200;         // kills of the saving process
constexpr size_t kProfiles = 3;      // profiles the helper writes in each generation
constexpr int kMaxKillDelayMs = 23;  // kill points spread over the following saves

bool WaitForOutput(const Testing::ChildProcess& child, const std::string& text) {
  for (int i = 0; i < 1000; ++i) {
    if (child.Stdout().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

using SettingsCrashTest = Testing::SettingsTest;

TEST_F(SettingsCrashTest, KilledWriterLeavesTheOldOrTheNewFile) {
  const std::string dataDir = dir.path().string();
  unsigned long long last = 0;
  int64_t lastCounter = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Testing::ChildProcess child;
    ASSERT_TRUE(child.Start({SETTINGS_SAVE_LOOP_PATH, dataDir}, {{"CORVANE_CONFIG_DIR", dataDir}}));
    ASSERT_TRUE(WaitForOutput(child, "saved")) << child.Stderr();
    std::this_thread::sleep_for(std::chrono::milliseconds((round * 7) % (kMaxKillDelayMs + 1)));
    child.Kill(SIGKILL);
    ASSERT_EQ(child.Wait(5000), 128 + SIGKILL);

    std::string text = dir.Read("settings.json");
    nlohmann::json onDisk = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(onDisk.is_object()) << "torn file: " << text.size() << " bytes";
    EXPECT_EQ(onDisk["settings_version"], 2);
    std::vector<ApiKeyProfile> profiles = SettingsManager(dir.path()).GetProfiles();
    ASSERT_EQ(profiles.size(), kProfiles);
    ASSERT_EQ(profiles[0].alias.rfind(L"gen-", 0), 0u);
    unsigned long long generation = std::stoull(profiles[0].alias.substr(4));
    std::wstring n = std::to_wstring(generation);
    for (size_t k = 0; k < kProfiles; ++k) {
      const ApiKeyProfile& p = profiles[k];
      EXPECT_EQ(p.id, L"crash-test-" + std::to_wstring(k));
      EXPECT_EQ(p.alias, L"gen-" + n);
      EXPECT_EQ(p.api_key, L"sk-" + n);
      ASSERT_FALSE(p.keywords.empty());
      EXPECT_EQ(p.keywords.back().text, L"kw-" + n + L"-199");
      EXPECT_EQ(p.stats.total_requests, generation);
    }

    nlohmann::json counters =
        nlohmann::json::parse(dir.Read("redaction_state.json"), nullptr, false);
    ASSERT_TRUE(counters.is_object()) << "torn counters file";
    EXPECT_EQ(counters["version"], 1);
    const nlohmann::json& regex = counters["profiles"]["counted-profile"]["regex"];
    ASSERT_TRUE(regex.is_number_integer());
    EXPECT_GT(regex.get<int64_t>(), lastCounter);  // every run issued labels past the last
    lastCounter = regex.get<int64_t>();
    EXPECT_GT(generation, last);  // the child saved at least once more
    last = generation;
  }
}

}  // namespace
}  // namespace Corvane
