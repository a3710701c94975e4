// A fixture for settings tests: a private application-data directory (the
// machine key file and the diagnostic log live there), and a machine-key
// cache emptied as in a new process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "common/logging.h"
#include "settings/secure_storage.h"
#include "tests/support/temp_dir.h"

namespace Corvane::Testing {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = getenv("CORVANE_CONFIG_DIR")) savedConfigDir = old;
    setenv("CORVANE_CONFIG_DIR", dir.path().c_str(), 1);
    Utils::InitializeLogging(dir.path());
    SecureStorage::ResetMachineKeyCacheForTesting();
  }
  void TearDown() override {
    SecureStorage::ResetMachineKeyCacheForTesting();
    if (savedConfigDir) {
      setenv("CORVANE_CONFIG_DIR", savedConfigDir->c_str(), 1);
    } else {
      unsetenv("CORVANE_CONFIG_DIR");
    }
  }
  std::string Log() const { return dir.Read("corvane.log"); }

  TempDir dir;
  std::optional<std::string> savedConfigDir;
};

}  // namespace Corvane::Testing
