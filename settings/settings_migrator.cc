/*
 * Upgrades a parsed settings document to the schema this build writes, working on the JSON value
 * alone. MigrateInPlace reads "settings_version" to decide whether anything is to be done, runs
 * the single step Migrate1To2 when it is, and then stamps the current version. A document with a
 * newer version is left exactly as it is.
 */
#include "settings/settings_migrator.h"

#include <cstdint>
#include <limits>

namespace Corvane {

namespace {

// Swallows every exception from the callback, so a failing logger cannot abort the migration or
// escape from MigrateInPlace.
void Log(const SettingsMigrator::LogCallback& log, const std::wstring& message) {
  if (!log) return;
  try {
    log(message);
  } catch (...) {
    // Logging must never make the migration fail.
  }
}

}  // namespace

bool SettingsMigrator::MigrateInPlace(nlohmann::json& document, const LogCallback& log) {
  if (!document.is_object()) document = nlohmann::json::object();
  auto version = document.find("settings_version");
  if (version != document.end() && version->is_number_integer()) {
    // Compared at full width, so that no huge version number wraps around
    // into an old one and gets rewritten.
    bool newer;
    int64_t v = 0;
    if (version->is_number_unsigned()) {
      uint64_t u = version->get<uint64_t>();
      newer = u > static_cast<uint64_t>(kCurrentVersion);
      // Clamps rather than casts, so the conversion cannot wrap. Any value this large has already
      // been flagged as newer, so it returns before v is compared with the current version.
      v = u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
              ? std::numeric_limits<int64_t>::max()
              : static_cast<int64_t>(u);
    } else {
      v = version->get<int64_t>();
      newer = v > kCurrentVersion;
    }
    if (newer) {
      std::wstring shown = version->is_number_unsigned() ? std::to_wstring(version->get<uint64_t>())
                                                         : std::to_wstring(v);
      Log(log, L"[SettingsMigrator] settings_version " + shown +
                   L" is newer than this build (schema " + std::to_wstring(kCurrentVersion) +
                   L"); leaving the file untouched");
      return false;
    }
    if (v == kCurrentVersion) return false;
  }
  // Reached when the version is missing, not an integer (a string "2", or 2.5), or older,
  // including negatives such as -1. All of these are treated as schema 1.
  Log(log, L"[SettingsMigrator] Migrating settings schema " + std::to_wstring(kFirstVersion) +
               L" -> " + std::to_wstring(kCurrentVersion));
  Migrate1To2(document);
  document["settings_version"] = kCurrentVersion;
  return true;
}

void SettingsMigrator::Migrate1To2(nlohmann::json& document) {
  if (!document.is_object() || !document.contains("verbose_logging")) return;
  // An existing logging_enabled wins; the old verbose_logging value is copied only when the new
  // key is absent, and is erased either way.
  if (!document.contains("logging_enabled")) {
    document["logging_enabled"] = document["verbose_logging"];
  }
  document.erase("verbose_logging");
}

}  // namespace Corvane
