// The two settings self-test switches through the built executable, each on
// its own data directory.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

using nlohmann::json;
using Testing::CorvaneExe;
using Testing::RunProgram;
using Testing::TempDir;

// Prepends the built executable to the arguments and points CORVANE_CONFIG_DIR at the given
// directory, so each run works on its own data.
Testing::RunResult RunCorvane(const std::vector<std::string>& args,
                              const std::filesystem::path& dataDir) {
  std::vector<std::string> argv{CorvaneExe()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, {{"CORVANE_CONFIG_DIR", dataDir.string()}});
}

TEST(SettingsSelfTests, LockedSettingsRunsOnAnEmptyDirectoryOnly) {
  TempDir root;
  // "fresh" does not exist yet, so the self-test starts from a directory it creates itself.
  std::filesystem::path fresh = root.path() / "fresh";
  // Found at any position, ahead of the command-line role.
  auto first = RunCorvane({"keywords", "--selftest-locked-settings"}, fresh);
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, "LOCKED_SETTINGS_OK\n");
  json written = json::parse(root.Read("fresh/settings.json"));
  EXPECT_EQ(written["master_password"]["enabled"], true);
  // The probe profile's API key must be stored AES-sealed: the mode is recorded and the probe's
  // plain key text appears nowhere in the file.
  EXPECT_EQ(written["profiles"][0]["api_key"]["_mode"], "aes");
  EXPECT_EQ(root.Read("fresh/settings.json").find("sk-sealed-write-probe-1"), std::string::npos);

  // A second run would overwrite the profiles and the password: it refuses.
  const std::string before = root.Read("fresh/settings.json");
  auto second = RunCorvane({"--selftest-locked-settings"}, fresh);
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.out, "LOCKED_SETTINGS_FAIL\n");
  EXPECT_NE(second.err.find("LOCKED_SETTINGS_FAIL"), std::string::npos);
  EXPECT_NE(second.err.find("already holds profiles"), std::string::npos) << second.err;
  // The refused run must leave the file byte for byte as it was.
  EXPECT_EQ(root.Read("fresh/settings.json"), before);

  struct Existing {
    const char* name;
    const char* settings;
    int exitCode;
  };
  // Files with no profiles and no enabled password count as empty and run with 0; an enabled
  // password or an unparsable file refuses with 1.
  const Existing cases[] = {
      {"password only", R"({"master_password": {"enabled": true, "password": {}}})", 1},
      {"unparsable", R"({"profiles": [)", 1},
      {"defaults only", R"({"settings_version": 2, "profiles": []})", 0},
      {"password off", R"({"master_password": {"enabled": false}})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dataDir;
    dataDir.Write("settings.json", c.settings);
    auto result = RunCorvane({"--selftest-locked-settings"}, dataDir.path());
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // A successful run rewrites settings.json, so only refusals can be checked for unchanged
    // contents.
    if (c.exitCode != 0) {
      EXPECT_EQ(dataDir.Read("settings.json"), c.settings);
    }
  }
}

TEST(SettingsSelfTests, MigrationUpgradesTheDefaultSettingsFile) {
  TempDir dataDir;
  // No settings_version field, so the migrator treats the file as schema 1.
  dataDir.Write("settings.json", R"({"verbose_logging": true, "front_end": 1})");
  // Ahead of the uninstaller, and ahead of a later self-test switch.
  auto result = RunCorvane(
      {"uninstall", "--selftest-migrate-settings", "--selftest-locked-settings"}, dataDir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Only the migration's line is printed, so the later locked-settings switch never ran.
  EXPECT_EQ(result.out, "SETTINGS_MIGRATION_OK\n");
  // Compared as parsed JSON, so key order and spacing do not matter: verbose_logging becomes
  // logging_enabled with its value, front_end is kept, and app_language, start_on_boot and
  // settings_version 2 are added.
  EXPECT_EQ(json::parse(dataDir.Read("settings.json")),
            json::parse(R"({"app_language": "", "front_end": 1, "logging_enabled": true,
                            "settings_version": 2, "start_on_boot": true})"));
  EXPECT_NE(dataDir.Read("corvane.log").find("[SettingsMigrator] Migrating settings schema 1 -> 2"),
            std::string::npos);
}

}  // namespace
}  // namespace Corvane
