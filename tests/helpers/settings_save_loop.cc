// Test helper for the crash test: saves the settings and the label counters
// of the directory given as its argument over and over, on two threads as
// the engine does, until it is killed. Each settings generation continues
// from the one found on disk and writes profiles whose alias, key and
// keywords all carry the generation number, so a torn or mixed file is easy
// to spot; each counted request issues a new regex label, so the counters
// file is rewritten every time. Prints "saved" once both files are complete.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "proxy/proxy_engine.h"
#include "settings/settings_manager.h"

namespace {

constexpr int kPaddingKeywords = 200;  // makes each write long enough to be hit by a kill
constexpr int kProfiles = 3;           // every one of them must survive each kill

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: settings_save_loop <data directory>\n", stderr);
    return 2;
  }
  const std::filesystem::path dataDir = argv[1];
  std::atomic<bool> settingsSaved{false};
  std::atomic<bool> countersSaved{false};
  auto announce = [&] {
    static std::atomic<bool> announced{false};
    // From here on both files always hold complete contents.
    if (settingsSaved && countersSaved && !announced.exchange(true)) {
      std::puts("saved");
      std::fflush(stdout);
    }
  };

  std::thread counters([&] {
    Corvane::ProxyEngine engine(nullptr, nullptr, [] {});
    engine.SetStateFilePath(dataDir / "redaction_state.json");
    Corvane::ApiKeyProfile counted(L"counted");
    counted.id = L"counted-profile";
    counted.use_openai_model = false;
    counted.regex_patterns = {{L"id-[0-9]+", true}};
    for (unsigned long long n = 0;; ++n) {
      Corvane::RedactionState state;
      Corvane::RedactionResult result =
          engine.ProcessRequest(counted, "POST", L"/v1/chat/completions", {},
                                "{\"a\":\"id-" + std::to_string(n) + "\"}", state);
      if (result.ok && !countersSaved.exchange(true)) announce();
    }
  });

  Corvane::SettingsManager settings(dataDir);
  unsigned long long generation = 0;
  if (auto profiles = settings.TryGetProfiles(); profiles && !profiles->empty()) {
    std::wstring alias = (*profiles)[0].alias;
    if (alias.rfind(L"gen-", 0) == 0) generation = std::stoull(alias.substr(4));
  }
  while (true) {
    ++generation;
    std::wstring n = std::to_wstring(generation);
    std::vector<Corvane::ApiKeyProfile> profiles;
    for (int k = 0; k < kProfiles; ++k) {
      Corvane::ApiKeyProfile profile(L"gen-" + n);
      profile.id = L"crash-test-" + std::to_wstring(k);
      profile.api_key = L"sk-" + n;
      for (int i = 0; i < kPaddingKeywords; ++i) {
        profile.keywords.push_back({L"kw-" + n + L"-" + std::to_wstring(i), true, true});
      }
      profile.stats.total_requests = generation;
      profiles.push_back(std::move(profile));
    }
    if (settings.SetProfiles(profiles) && !settingsSaved.exchange(true)) announce();
  }
}
