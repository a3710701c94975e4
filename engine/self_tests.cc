/*
 * Maps a command-line switch to a settings self-test. RunSelfTestSwitch checks the arguments in
 * order and runs the test for the first switch it recognises. Each test prints a pass or fail
 * marker line and returns its exit code: 0 for pass, 1 for fail. With no recognised switch, it
 * returns an empty optional.
 */
#include "engine/self_tests.h"

#include <cstdio>
#include <exception>

#include "settings/settings_manager.h"

namespace Corvane {

namespace {

int RunMigrationSelfTest() {
  try {
    // Loads, migrates and (on a change) saves the default settings file.
    SettingsManager settings({});
  } catch (const std::exception& e) {
    std::printf("SETTINGS_MIGRATION_FAIL %s\n", e.what());
    return 1;
  } catch (...) {
    std::printf("SETTINGS_MIGRATION_FAIL unknown error\n");
    return 1;
  }
  std::printf("SETTINGS_MIGRATION_OK\n");
  return 0;
}

int RunLockedSelfTest() {
  bool ok = RunLockedSettingsSelfTest();
  std::fputs(ok ? "LOCKED_SETTINGS_OK\n" : "LOCKED_SETTINGS_FAIL\n", stdout);
  return ok ? 0 : 1;
}

}  // namespace

std::optional<int> RunSelfTestSwitch(const std::vector<std::wstring>& args) {
  // Only the first recognised switch runs; the arguments after it are not checked.
  for (const auto& arg : args) {
    if (arg == L"--selftest-migrate-settings") return RunMigrationSelfTest();
    if (arg == L"--selftest-locked-settings") return RunLockedSelfTest();
  }
  return std::nullopt;
}

}  // namespace Corvane
