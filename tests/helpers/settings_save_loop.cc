// Test helper for the crash test: saves the settings of the directory given
// as its argument over and over, one generation per save, until it is
// killed. Each generation continues from the one found on disk and writes a
// profile whose alias, key and keywords all carry the generation number, so
// a torn or mixed file is easy to spot. Prints "saved" after its first save.
#include <cstdio>
#include <string>

#include "settings/settings_manager.h"

namespace {

constexpr int kPaddingKeywords = 200;  // makes each write long enough to be hit by a kill

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: settings_save_loop <data directory>\n", stderr);
    return 2;
  }
  Corvane::SettingsManager settings(argv[1]);
  unsigned long long generation = 0;
  if (auto profiles = settings.TryGetProfiles(); profiles && !profiles->empty()) {
    std::wstring alias = (*profiles)[0].alias;
    if (alias.rfind(L"gen-", 0) == 0) generation = std::stoull(alias.substr(4));
  }
  bool announced = false;
  while (true) {
    ++generation;
    std::wstring n = std::to_wstring(generation);
    Corvane::ApiKeyProfile profile(L"gen-" + n);
    profile.id = L"crash-test";
    profile.api_key = L"sk-" + n;
    for (int i = 0; i < kPaddingKeywords; ++i) {
      profile.keywords.push_back({L"kw-" + n + L"-" + std::to_wstring(i), true, true});
    }
    profile.stats.total_requests = generation;
    bool saved = settings.SetProfiles({profile});
    if (!announced && saved) {
      // From here on the file always holds a complete generation.
      std::puts("saved");
      std::fflush(stdout);
      announced = true;
    }
  }
}
