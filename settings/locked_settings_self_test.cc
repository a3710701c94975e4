// The locked-settings self-test: a locked store must never write a sensitive
// value in plain form, and a fresh load must unlock to the same profile.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "platform/files.h"
#include "settings/settings_manager.h"

namespace Corvane {

namespace {

const wchar_t kProbeKey[] = L"sk-sealed-write-probe-1";
const wchar_t kProbeKeyword[] = L"Locked keyword";
const wchar_t kProbePattern[] = L"locked-\\d+";
const wchar_t kProbePassword[] = L"ysdvvs-csrjt-ibvgx-lcvtvuszhz";

// Prints one tagged line to stderr and returns false, so each failing check can return Fail(...)
// directly.
bool Fail(const std::string& reason) {
  std::fprintf(stderr, "LOCKED_SETTINGS_FAIL %s\n", reason.c_str());
  return false;
}

// Returns an empty text when the directory holds nothing the test could
// destroy, else the reason to refuse.
std::string ReasonToRefuse(const std::filesystem::path& settingsPath) {
  // A missing settings file counts as an empty directory.
  if (!Utils::FileExists(settingsPath)) return {};
  std::optional<std::string> text = Platform::ReadFileBytes(settingsPath);
  if (!text) return settingsPath.string() + " exists but cannot be read";
  nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
  // With exceptions off, bad JSON yields a discarded value instead of throwing.
  if (document.is_discarded()) {
    return settingsPath.string() + " cannot be parsed and may hold a user's settings";
  }
  // A valid document that is not an object holds nothing the test could lose, so the test
  // proceeds.
  if (!document.is_object()) return {};
  auto profiles = document.find("profiles");
  // Only an empty profiles array is allowed. Any other value refuses, even one that is not an
  // array.
  if (profiles != document.end() && !(profiles->is_array() && profiles->empty())) {
    return settingsPath.string() + " already holds profiles";
  }
  auto password = document.find("master_password");
  // Refuses unless "enabled" is explicitly false. A missing "enabled" reads as null, which differs
  // from false, so it also refuses.
  if (password != document.end() && password->is_object() &&
      password->value("enabled", nlohmann::json()) != nlohmann::json(false)) {
    return settingsPath.string() + " already holds a master password";
  }
  return {};
}

bool ProfileMatches(const SettingsManager& settings, const char* which) {
  std::vector<ApiKeyProfile> profiles = settings.GetProfiles();
  std::string prefix = std::string(which) + ": ";
  if (profiles.size() != 1) return Fail(prefix + "expected exactly one profile");
  const ApiKeyProfile& p = profiles[0];
  if (p.api_key != kProbeKey) return Fail(prefix + "api_key differs");
  // Compares against the probe built in RunSteps, whose keyword was added with case_sensitive
  // false and enabled true.
  if (p.keywords.size() != 1 || p.keywords[0].text != kProbeKeyword ||
      p.keywords[0].case_sensitive || !p.keywords[0].enabled) {
    return Fail(prefix + "keywords differ");
  }
  // The probe pattern was added with enabled false, so an enabled pattern also fails.
  if (p.regex_patterns.size() != 1 || p.regex_patterns[0].pattern != kProbePattern ||
      p.regex_patterns[0].enabled) {
    return Fail(prefix + "regex patterns differ");
  }
  return true;
}

bool RunSteps() {
  std::filesystem::path settingsPath = Utils::GetAppDataPath() / "settings.json";
  if (std::string reason = ReasonToRefuse(settingsPath); !reason.empty()) {
    return Fail("refusing to overwrite existing settings: " + reason +
                "; run the self-test on an empty data directory (CORVANE_CONFIG_DIR)");
  }

  SettingsManager settings({});
  ApiKeyProfile probe(L"locked-save");
  probe.api_key = kProbeKey;
  probe.keywords.push_back({kProbeKeyword, false, true});
  probe.regex_patterns.push_back({kProbePattern, false});
  // The order matters: the profile is saved, then the password is enabled, then the store is
  // locked. The setters below therefore save while no data key is held.
  if (!settings.SetProfiles({probe})) return Fail("could not save the test profile");
  if (!settings.EnableMasterPassword(kProbePassword)) {
    return Fail("could not enable the master password");
  }
  if (!settings.Lock()) return Fail("could not lock");

  // Each setter saves the whole file while locked.
  settings.SetStartOnBoot(false);
  // These saves happen after Lock. The check below passes only if the values encrypted before Lock
  // survive them unchanged.
  settings.SetLoggingEnabled(true);
  settings.SetAppLanguage(L"en");

  std::optional<std::string> text = Platform::ReadFileBytes(settings.SettingsPath());
  if (!text) return Fail("cannot read the saved settings file");
  nlohmann::json onDisk = nlohmann::json::parse(*text, nullptr, false);
  if (!onDisk.is_object() || !onDisk.contains("profiles") || !onDisk["profiles"].is_array() ||
      onDisk["profiles"].empty() || !onDisk["profiles"][0].is_object()) {
    return Fail("the saved file holds no profile");
  }
  const nlohmann::json& saved = onDisk["profiles"][0];
  for (const char* key : {"api_key", "keywords", "regex_patterns"}) {
    const nlohmann::json* value = saved.contains(key) ? &saved[key] : nullptr;
    // A value counts as sealed only as an object with _mode "aes" and a non-empty string _enc. A
    // plain string or an empty placeholder fails.
    bool sealed = value != nullptr && value->is_object() && value->contains("_mode") &&
                  (*value)["_mode"] == "aes" && value->contains("_enc") &&
                  (*value)["_enc"].is_string() && !(*value)["_enc"].get<std::string>().empty();
    if (!sealed) return Fail(std::string(key) + " was not written encrypted while locked");
  }

  // Unlocking must bring back the plain profile in the same manager.
  if (!settings.UnlockWithPassword(kProbePassword)) return Fail("could not unlock");
  if (!ProfileMatches(settings, "after unlock")) return false;

  SettingsManager reloaded({});
  // A second manager reads the file from disk. It must start with the password enabled and still
  // locked.
  if (!reloaded.IsMasterPasswordEnabled() || reloaded.IsUnlocked()) {
    return Fail("a fresh load is not protected and locked");
  }
  if (!reloaded.UnlockWithPassword(kProbePassword)) return Fail("fresh load: could not unlock");
  return ProfileMatches(reloaded, "fresh load");
}

}  // namespace

bool RunLockedSettingsSelfTest() {
  // Any exception, including a JSON type error, becomes a reported failure instead of escaping.
  try {
    return RunSteps();
  } catch (const std::exception& e) {
    return Fail(std::string("exception: ") + e.what());
  } catch (...) {
    return Fail("unknown exception");
  }
}

}  // namespace Corvane
