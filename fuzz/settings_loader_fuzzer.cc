// The settings file loader: the input is "settings.json" in a private data
// directory, loaded (with migration and decryption attempts) and read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/settings_manager.h"

namespace {

const std::filesystem::path& DataDir() {
  static const std::filesystem::path dir = [] {
    char pattern[] = "/tmp/corvane-fuzz-settings-XXXXXX";
    std::filesystem::path made = mkdtemp(pattern);
    setenv("CORVANE_CONFIG_DIR", made.c_str(), 1);
    setenv("CORVANE_DISABLE_KEYRING", "1", 1);
    return made;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& dir = DataDir();
  // Only the machine key survives between inputs (making it is slow).
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().filename() != "machine.key") std::filesystem::remove_all(entry.path(), ec);
  }
  {
    std::ofstream out(dir / "settings.json", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Corvane::SettingsManager settings(dir);
  settings.TryGetProfiles();
  settings.IsListenOnAllInterfaces();
  return 0;
}
