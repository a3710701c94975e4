/*
 * Keeps the application's settings as one JSON document in memory, loaded from settings.json in
 * the data directory and written back whole through an atomic, owner-only write after each
 * setting, profile or protection change. A shared mutex guards the document and the SecureStorage:
 * getters take it shared, while setters take it exclusively and go through SetGlobalLocked or
 * WriteProfilesLocked, which end in SaveSettings. Sensitive profile members stay plain in memory
 * while unlocked and are encrypted only in the copy written to disk; with a master password on,
 * they stay sealed in memory until UnlockWithPassword decrypts them. Statistics change in memory
 * and reach disk through a lazily started flusher thread that batches saves, with a last flush in
 * the destructor. A generation counter, bumped by profile and protection changes, tells
 * GetProfileByPort when its cached port table is stale.
 */
#include "settings/settings_manager.h"

#include <chrono>
#include <ctime>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/logging.h"
#include "common/utils.h"
#include "platform/files.h"
#include "settings/settings_migrator.h"

namespace Corvane {

namespace {

// 64 << 20 is 67,108,864 bytes (64 MiB); the read fails above this, and LoadSettings then takes
// the unreadable-file path and blocks saving.
constexpr size_t kMaxSettingsFileBytes = 64u << 20;  // larger files are treated as unreadable
// Temporary files next to settings.json that are older than this are removed at construction,
// before the file is loaded.
constexpr int kStaleTempFileAgeSeconds = 60;         // older temp files come from killed writers
// Owner read and write only, used both for settings.json and for corrupt-file backups.
constexpr unsigned kPrivateFileMode = 0600;          // settings and backups: owner only
// The loop tries the plain backup name first and then "-1" up to "-999", so one stamp gets at most
// 1000 names.
constexpr int kMaxBackupNames = 1000;
// RunStatsFlusher waits this long after the first pending statistics change, so all changes in
// that second share one save.
constexpr std::chrono::milliseconds kStatsFlushDelay{
    1000};  // longest a count waits for disk                // numbered backup names tried in one
            // second
constexpr const char* kSensitiveKeys[] = {"api_key", "keywords", "regex_patterns"};

// Converts an exception's UTF-8 what() text into the wide text the log formatter expects.
std::wstring Wide(const std::exception& e) { return Utils::Utf8ToWide(e.what()); }

// The format must hold exactly one %ls, which receives the exception text.
void LogError(const wchar_t* format, const std::exception& e) {
  Utils::LogLifecycleMessage(Utils::FormatString(format, Wide(e).c_str()));
}

// Returns the fallback when the document is not an object or the key is absent, and also when the
// stored value has the wrong type.
template <typename T>
T ReadGlobal(const nlohmann::json& document, const char* key, T fallback) {
  try {
    if (!document.is_object()) return fallback;
    auto it = document.find(key);
    if (it == document.end()) return fallback;
    // get<T> throws for a mismatched type; for example "start_on_boot": "yes" read as bool ends in
    // the catch below and yields the fallback true.
    return it->get<T>();
  } catch (const std::exception& e) {
    Utils::LogLifecycleMessage(Utils::FormatString(L"[SettingsManager] Read error for %ls: %ls",
                                                   Utils::Utf8ToWide(key).c_str(),
                                                   Wide(e).c_str()));
    return fallback;
  }
}

// Returns true when a profile holds a sensitive member in plain form.
bool HasPlaintextSensitiveFields(const nlohmann::json& document) {
  // Sealed values are objects, so only a string api_key or an array keywords or regex_patterns
  // counts as plain.
  if (!document.is_object()) return false;
  auto profiles = document.find("profiles");
  if (profiles == document.end() || !profiles->is_array()) return false;
  for (const auto& profile : *profiles) {
    if (!profile.is_object()) continue;
    auto key = profile.find("api_key");
    if (key != profile.end() && key->is_string()) return true;
    auto keywords = profile.find("keywords");
    if (keywords != profile.end() && keywords->is_array()) return true;
    auto regexes = profile.find("regex_patterns");
    if (regexes != profile.end() && regexes->is_array()) return true;
  }
  return false;
}

// Caps at the maximum instead of wrapping; for example a = max - 1 and b = 5 give max, not 3.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

// Formats local time as YYYYMMDD-HHMMSS (15 characters, well inside the 32-byte buffer) for backup
// file names.
std::string BackupStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // A fixed all-zero stamp keeps the backup name well formed when the local time cannot be
  // computed.
  if (localtime_r(&now, &local) == nullptr) return "00000000-000000";
  char buffer[32];
  size_t n = std::strftime(buffer, sizeof(buffer), "%Y%m%d-%H%M%S", &local);
  return std::string(buffer, n);
}

}  // namespace

// An empty path selects the application-data directory; settingsPath is built from dataDirectory,
// which is declared to initialise first.
SettingsManager::SettingsManager(const std::filesystem::path& dataDir)
    : dataDirectory(dataDir.empty() ? Utils::GetAppDataPath() : dataDir),
      settingsPath(dataDirectory / "settings.json") {
  Utils::CreateDirectoryRecursive(dataDirectory);
  // Stale temporary files are removed before loading, so leftovers from a killed writer never sit
  // beside the file that is read.
  Platform::RemoveStaleTemporaryFiles(settingsPath, kStaleTempFileAgeSeconds);
  // Migration runs after loading and before defaults, so defaults are added to the migrated
  // layout; a save here is refused when loading blocked saving.
  LoadSettings();
  try {
    bool changed = SettingsMigrator::MigrateInPlace(
        document, [](const std::wstring& line) { Utils::LogLifecycleMessage(line); });
    if (changed) SaveSettings();
    const std::pair<const char*, nlohmann::json> kGlobalDefaults[] = {
        {"start_on_boot", true}, {"logging_enabled", false}, {"app_language", ""}};
    for (const auto& [key, value] : kGlobalDefaults) {
      // Only missing keys are added, each followed by a save; a document that parsed to a
      // non-object makes operator[] throw, ending in the catch below.
      if (!document.contains(key)) {
        document[key] = value;
        SaveSettings();
      }
    }
  } catch (const std::exception& e) {
    LogError(L"[SettingsManager] Start-up error: %ls", e);
  }
}

// Each path leaves document set and storage initialised; only a read failure or a corrupt file
// without a backup sets saveBlocked.
void SettingsManager::LoadSettings() {
  // A missing file is a first start: empty settings, protection off, and saving allowed.
  if (!Utils::FileExists(settingsPath)) {
    document = nlohmann::json::object();
    storage.Initialize(nlohmann::json::object());
    return;
  }
  std::optional<std::string> contents =
      Platform::ReadFileBytes(settingsPath, kMaxSettingsFileBytes);
  if (!contents) {
    // Starting over would overwrite settings that may be perfectly fine
    // (a permission mistake, an I/O error): keep the file and never save.
    Utils::LogLifecycleMessage(Utils::FormatString(
        L"[SettingsManager] Load error: cannot read %ls; it stays untouched and nothing will be "
        L"saved",
        Utils::Utf8ToWide(settingsPath.string()).c_str()));
    document = nlohmann::json::object();
    storage.Initialize(nlohmann::json::object());
    saveBlocked = true;
    return;
  }
  try {
    document = nlohmann::json::parse(*contents);
    // A null configuration means protection is off and the storage is unlocked; contains() is
    // false for any non-object document, so no member is read from it.
    storage.Initialize(document.is_object() && document.contains("master_password")
                           ? document["master_password"]
                           : nlohmann::json());
    // With protection on the store starts locked and the fields stay sealed.
    if (!storage.IsMasterPasswordEnabled()) DecryptSensitiveFields();
  } catch (const std::exception& e) {
    LogError(L"[SettingsManager] Load error: %ls", e);
    // Without a copy of the old bytes, starting over would destroy them.
    if (!BackupCorruptSettingsFile(*contents)) saveBlocked = true;
    document = nlohmann::json::object();
    storage.Initialize(nlohmann::json::object());
  }
}

// Refuses when loading blocked saving, and refuses while locked if plain sensitive values exist,
// since sealing them without the data key would lose them.
bool SettingsManager::SaveSettings() {
  if (saveBlocked) {
    Utils::LogLifecycleMessage(
        L"[SettingsManager] Refusing to save: the settings file could not be read at start");
    return false;
  }
  // Already sealed values are objects, which EncryptSensitiveFields skips, so a locked store with
  // only sealed values still saves and keeps them as they are.
  if (storage.IsMasterPasswordEnabled() && !storage.IsUnlocked() &&
      HasPlaintextSensitiveFields(document)) {
    Utils::LogLifecycleMessage(
        L"[SettingsManager] Refusing to save plaintext sensitive fields while locked");
    return false;
  }
  try {
    // The in-memory document keeps its plain values; only the copy written
    // to disk is encrypted, so a failed encryption loses nothing.
    nlohmann::json onDisk = document;
    if (!EncryptSensitiveFields(onDisk)) {
      Utils::LogLifecycleMessage(
          L"[SettingsManager] Refusing to save: a sensitive field could not be encrypted");
      return false;
    }
    // Strict error handling makes dump throw on invalid UTF-8 instead of writing damaged text; the
    // catch below turns that into a refused save.
    std::string text = onDisk.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
    if (!Platform::WriteFileAtomically(settingsPath, text, kPrivateFileMode)) {
      Utils::LogLifecycleMessage(
          Utils::FormatString(L"[SettingsManager] Save error: cannot write %ls",
                              Utils::Utf8ToWide(settingsPath.string()).c_str()));
      return false;
    }
    // Statistics live in the same document, so any successful save also clears the pending
    // statistics flush.
    statsDirty = false;  // every save writes the statistics too
    return true;
  } catch (const std::exception& e) {
    LogError(L"[SettingsManager] Save error: %ls", e);
    return false;
  }
}

// Returns true when the unreadable bytes are safe (copied to a backup, or no file exists) and
// false otherwise, in which case LoadSettings blocks saving.
bool SettingsManager::BackupCorruptSettingsFile(const std::string& contents) {
  try {
    // The backup is written from the bytes already read, not copied from the file, so it holds
    // exactly what failed to parse.
    if (settingsPath.empty() || !Utils::FileExists(settingsPath)) return true;
    // A second corruption within the same second gets a numbered name: every
    // corrupt file is kept, none replaces an earlier backup.
    const std::string stem = settingsPath.string() + ".corrupt-" + BackupStamp();
    std::filesystem::path backup = stem + ".bak";
    std::error_code error;
    bool written = false;
    for (int counter = 1; counter <= kMaxBackupNames; ++counter) {
      // WriteNewFile is expected to fail with file_exists for a taken name; only then is the next
      // numbered name tried.
      written = Platform::WriteNewFile(backup, contents, kPrivateFileMode, error);
      // Any other error, such as a permission problem, stops the search at once, since further
      // names would fail the same way.
      if (written || error != std::errc::file_exists) break;
      backup = stem + "-" + std::to_string(counter) + ".bak";
    }
    std::wstring shown = Utils::Utf8ToWide(backup.string());
    if (written) {
      Utils::LogLifecycleMessage(Utils::FormatString(
          L"[SettingsManager] Corrupt settings file backed up to %ls before reset", shown.c_str()));
      return true;
    } else {
      Utils::LogLifecycleMessage(Utils::FormatString(
          L"[SettingsManager] FAILED to back up corrupt settings file to %ls: %ls", shown.c_str(),
          Utils::Utf8ToWide(error.message()).c_str()));
    }
  } catch (...) {
    Utils::LogLifecycleMessage(
        L"[SettingsManager] FAILED to back up corrupt settings file (unknown error)");
  }
  return false;
}

// Works on the copy passed in; returns false when any non-empty value could not be sealed, while
// still replacing every member it visits.
bool SettingsManager::EncryptSensitiveFields(nlohmann::json& doc) const {
  if (!doc.is_object()) return true;
  auto profiles = doc.find("profiles");
  if (profiles == doc.end() || !profiles->is_array()) return true;
  bool complete = true;
  for (auto& profile : *profiles) {
    if (!profile.is_object()) continue;
    for (const char* key : kSensitiveKeys) {
      auto member = profile.find(key);
      if (member == profile.end()) continue;
      std::wstring plain;
      // api_key is sealed as its string; keywords and regex_patterns are sealed as the compact
      // JSON text of their arrays.
      if (std::string_view(key) == "api_key") {
        // A member that is neither a string nor an array is already sealed, so it is left as it
        // is.
        if (!member->is_string()) continue;
        plain = Utils::Utf8ToWide(member->get<std::string>());
        // An empty conversion of non-empty UTF-8 counts as a failure, since sealing the empty text
        // would silently drop the key.
        if (plain.empty() && !member->get<std::string>().empty()) complete = false;
      } else {
        if (!member->is_array()) continue;
        plain = Utils::Utf8ToWide(
            member->dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
      }
      nlohmann::json sealed = storage.Encrypt(plain);
      // Encrypt signals failure with an empty "_enc" for non-empty text, which covers the locked
      // state, where it returns a "none" value with no data.
      if (!plain.empty() && sealed.value("_enc", std::string()).empty()) complete = false;
      *member = std::move(sealed);
    }
  }
  return complete;
}

// Replaces each sealed member that decrypts with its plain form in the in-memory document; members
// that fail stay sealed and are logged.
void SettingsManager::DecryptSensitiveFields() {
  if (!document.is_object()) return;
  auto profiles = document.find("profiles");
  if (profiles == document.end() || !profiles->is_array()) return;
  for (auto& profile : *profiles) {
    if (!profile.is_object()) continue;
    for (const char* key : kSensitiveKeys) {
      auto member = profile.find(key);
      // Plain members, and anything IsEncryptedValue rejects, are left untouched, so running this
      // again after an unlock does no harm.
      if (member == profile.end() || !IsEncryptedValue(*member)) continue;
      std::optional<std::wstring> plain = storage.Decrypt(*member);
      nlohmann::json decrypted;
      if (plain) {
        std::string utf8 = Utils::WideToUtf8(*plain);
        if (std::string_view(key) == "api_key") {
          decrypted = utf8;
        } else {
          // An empty list in its place would let the proxy serve without it.
          // An empty value holds an empty list.
          decrypted = utf8.empty() ? nlohmann::json::array()
                                   : nlohmann::json::parse(utf8, nullptr, false);
          // Text that does not parse gives a discarded value rather than an exception, and text
          // such as "{}" parses to a non-array; both leave the member sealed.
          if (!decrypted.is_array()) plain.reset();
        }
      }
      if (!plain) {
        // Stays sealed (wrong key or damaged); called only with a key at
        // hand, so this is never the ordinary locked state. The profile's
        // proxy refuses requests until the value is entered again.
        auto id = profile.find("id");
        const std::wstring profileId = id != profile.end() && id->is_string()
                                           ? Utils::Utf8ToWide(id->get<std::string>())
                                           : std::wstring(L"?");
        Utils::LogLifecycleMessage(Utils::FormatString(
            L"[SettingsManager] WARNING: the stored %ls of profile %ls could not be decrypted; "
            L"its proxy refuses requests until the value is set again",
            Utils::Utf8ToWide(key).c_str(), profileId.c_str()));
        continue;
      }
      *member = std::move(decrypted);
    }
  }
}

// Global settings.

bool SettingsManager::IsStartOnBoot() const {
  std::shared_lock lock(settingsMutex);
  return ReadGlobal<bool>(document, "start_on_boot", true);
}

bool SettingsManager::IsLoggingEnabled() const {
  std::shared_lock lock(settingsMutex);
  return ReadGlobal<bool>(document, "logging_enabled", false);
}

std::wstring SettingsManager::GetOnnxProvider() const {
  std::shared_lock lock(settingsMutex);
  return Utils::Utf8ToWide(ReadGlobal<std::string>(document, "onnx_provider", "auto"));
}

std::wstring SettingsManager::GetAppLanguage() const {
  std::shared_lock lock(settingsMutex);
  return Utils::Utf8ToWide(ReadGlobal<std::string>(document, "app_language", ""));
}

// An out-of-range value falls back to the default rather than being capped; a stored value above
// the maximum gives the default.
uint64_t SettingsManager::GetFragmentCacheMegabytes() const {
  std::shared_lock lock(settingsMutex);
  const uint64_t value =
      ReadGlobal<uint64_t>(document, "fragment_cache_mb", kDefaultFragmentCacheMegabytes);
  return value <= kMaxFragmentCacheMegabytes ? value : kDefaultFragmentCacheMegabytes;
}

bool SettingsManager::SetFragmentCacheMegabytes(uint64_t value) {
  std::unique_lock lock(settingsMutex);
  return SetGlobalLocked("fragment_cache_mb", value);
}

// Caller holds the unique lock; operator[] throws when the document is not an object, which is
// reported as a failed update.
bool SettingsManager::SetGlobalLocked(const char* key, nlohmann::json value) {
  try {
    document[key] = std::move(value);
  } catch (const std::exception& e) {
    LogError(L"[SettingsManager] Update error: %ls", e);
    return false;
  }
  return SaveSettings();
}

bool SettingsManager::SetStartOnBoot(bool value) {
  std::unique_lock lock(settingsMutex);
  return SetGlobalLocked("start_on_boot", value);
}

bool SettingsManager::IsListenOnAllInterfaces() const {
  std::shared_lock lock(settingsMutex);
  return ReadGlobal<bool>(document, "listen_on_all_interfaces", false);
}

bool SettingsManager::SetListenOnAllInterfaces(bool value) {
  std::unique_lock lock(settingsMutex);
  return SetGlobalLocked("listen_on_all_interfaces", value);
}

bool SettingsManager::SetLoggingEnabled(bool value) {
  std::unique_lock lock(settingsMutex);
  return SetGlobalLocked("logging_enabled", value);
}

bool SettingsManager::SetOnnxProvider(const std::wstring& value) {
  std::unique_lock lock(settingsMutex);
  return SetGlobalLocked("onnx_provider", Utils::WideToUtf8(value));
}

std::wstring SettingsManager::GetModelDownloadUrl() const {
  std::shared_lock lock(settingsMutex);
  return Utils::Utf8ToWide(ReadGlobal<std::string>(document, "model_download_url", ""));
}

bool SettingsManager::SetModelDownloadUrl(const std::wstring& value) {
  std::unique_lock lock(settingsMutex);
  return SetGlobalLocked("model_download_url", Utils::WideToUtf8(value));
}

bool SettingsManager::SetAppLanguage(const std::wstring& value) {
  std::unique_lock lock(settingsMutex);
  return SetGlobalLocked("app_language", Utils::WideToUtf8(value));
}

// Profiles.

std::vector<ApiKeyProfile> SettingsManager::ReadProfilesLocked() const {
  // Caller holds the lock; a missing list gives no profiles, but a non-array list throws, so
  // writers never replace it with their own list.
  std::vector<ApiKeyProfile> profiles;
  if (!document.is_object()) return profiles;
  auto list = document.find("profiles");
  if (list == document.end()) return profiles;
  // Anything but an array cannot be written back safely as a list.
  if (!list->is_array()) throw std::runtime_error("\"profiles\" is not an array");
  for (const auto& element : *list) profiles.push_back(ApiKeyProfile::FromJson(element));
  return profiles;
}

// Returns nothing when the list cannot be read, so callers can tell an unreadable list from an
// empty one.
std::optional<std::vector<ApiKeyProfile>> SettingsManager::TryGetProfiles() const {
  std::shared_lock lock(settingsMutex);
  try {
    return ReadProfilesLocked();
  } catch (const std::exception& e) {
    LogError(L"[SettingsManager] Profiles unreadable: %ls", e);
    return std::nullopt;
  }
}

// Unreadable profiles are reported as an empty list; callers that must tell the difference use
// TryGetProfiles.
std::vector<ApiKeyProfile> SettingsManager::GetProfiles() const {
  std::optional<std::vector<ApiKeyProfile>> profiles = TryGetProfiles();
  return profiles ? std::move(*profiles) : std::vector<ApiKeyProfile>();
}

// Rebuilds the whole list from the records, carrying stored values for members a record marks as
// sealed, then saves.
bool SettingsManager::WriteProfilesLocked(const std::vector<ApiKeyProfile>& profiles) {
  try {
    nlohmann::json old = nlohmann::json::array();
    if (document.is_object() && document.contains("profiles")) old = document["profiles"];
    nlohmann::json list = nlohmann::json::array();
    for (const auto& profile : profiles) {
      nlohmann::json written;
      profile.ToJson(written);
      // A sealed flag means the record was read while that value was still encrypted, so its own
      // copy must not overwrite the stored one.
      if ((profile.api_key_sealed || profile.keywords_sealed || profile.regex_patterns_sealed) &&
          old.is_array()) {
        // The record could not see these values; keep the stored ones.
        std::string id = Utils::WideToUtf8(profile.id);
        for (const auto& stored : old) {
          if (!stored.is_object()) continue;
          auto storedId = stored.find("id");
          std::string candidate =
              storedId != stored.end() && storedId->is_string() ? storedId->get<std::string>() : "";
          // Only the first stored profile with a matching id supplies values; when none matches,
          // or the stored entry lacks the key, the record's own output stays.
          if (candidate != id) continue;
          const std::pair<bool, const char*> kCarried[] = {
              {profile.api_key_sealed, "api_key"},
              {profile.keywords_sealed, "keywords"},
              {profile.regex_patterns_sealed, "regex_patterns"}};
          for (const auto& [sealed, key] : kCarried) {
            if (sealed && stored.contains(key)) written[key] = stored[key];
          }
          break;
        }
      }
      list.push_back(std::move(written));
    }
    document["profiles"] = std::move(list);
  } catch (const std::exception& e) {
    LogError(L"[SettingsManager] Profile write error: %ls", e);
    return false;
  }
  return SaveSettings();
}

// Each profile mutator bumps the generation before writing, so the port table is rebuilt even when
// the save then fails.
bool SettingsManager::SetProfiles(const std::vector<ApiKeyProfile>& profiles) {
  std::unique_lock lock(settingsMutex);
  profilesGeneration.fetch_add(1);
  return WriteProfilesLocked(profiles);
}

bool SettingsManager::AddProfile(const ApiKeyProfile& profile) {
  std::unique_lock lock(settingsMutex);
  profilesGeneration.fetch_add(1);
  try {
    std::vector<ApiKeyProfile> profiles = ReadProfilesLocked();
    profiles.push_back(profile);
    return WriteProfilesLocked(profiles);
  } catch (const std::exception& e) {
    LogError(L"[SettingsManager] AddProfile failed, profiles unreadable: %ls", e);
    return false;
  }
}

// When no profile has the id, the list is written back unchanged and the save result is returned.
bool SettingsManager::UpdateProfile(const ApiKeyProfile& profile) {
  std::unique_lock lock(settingsMutex);
  profilesGeneration.fetch_add(1);
  try {
    std::vector<ApiKeyProfile> profiles = ReadProfilesLocked();
    for (auto& existing : profiles) {
      if (existing.id == profile.id) {
        existing = profile;
        break;
      }
    }
    return WriteProfilesLocked(profiles);
  } catch (const std::exception& e) {
    LogError(L"[SettingsManager] UpdateProfile failed, profiles unreadable: %ls", e);
    return false;
  }
}

// Removes every profile with this id; an unknown id rewrites the list unchanged.
bool SettingsManager::RemoveProfile(const std::wstring& id) {
  std::unique_lock lock(settingsMutex);
  profilesGeneration.fetch_add(1);
  try {
    std::vector<ApiKeyProfile> profiles = ReadProfilesLocked();
    std::erase_if(profiles, [&id](const ApiKeyProfile& p) { return p.id == id; });
    return WriteProfilesLocked(profiles);
  } catch (const std::exception& e) {
    LogError(L"[SettingsManager] RemoveProfile failed, profiles unreadable: %ls", e);
    return false;
  }
}

// Updates only the in-memory counts and schedules a delayed save; returns false when no profile
// has the id or the list is unreadable.
bool SettingsManager::AddProfileStats(const std::wstring& id, const RedactionStats& delta) {
  std::unique_lock lock(settingsMutex);
  try {
    if (!document.is_object()) return false;
    auto list = document.find("profiles");
    if (list == document.end() || !list->is_array()) return false;
    std::string wanted = Utils::WideToUtf8(id);
    for (auto& profile : *list) {
      if (!profile.is_object()) continue;
      auto storedId = profile.find("id");
      if (storedId == profile.end() || !storedId->is_string() ||
          storedId->get<std::string>() != wanted) {
        continue;
      }
      RedactionStats stats;
      auto current = profile.find("stats");
      // A profile without stats starts from default-constructed counts.
      if (current != profile.end()) RedactionStats::FromJson(*current, stats);
      stats.total_requests = SaturatingAdd(stats.total_requests, delta.total_requests);
      stats.total_pii_detected = SaturatingAdd(stats.total_pii_detected, delta.total_pii_detected);
      stats.total_regex_matches =
          SaturatingAdd(stats.total_regex_matches, delta.total_regex_matches);
      stats.total_keyword_matches =
          SaturatingAdd(stats.total_keyword_matches, delta.total_keyword_matches);
      // Types missing from the stored breakdown start at zero through operator[] and then receive
      // the added count.
      for (const auto& [type, count] : delta.pii_type_breakdown) {
        uint64_t& total = stats.pii_type_breakdown[type];
        total = SaturatingAdd(total, count);
      }
      nlohmann::json written;
      stats.ToJson(written);
      profile["stats"] = std::move(written);
      statsDirty = true;
      // The settings lock is released before taking flushMutex, so the two locks are never held
      // together in either order.
      lock.unlock();
      ScheduleStatsFlush();
      return true;
    }
    return false;
  } catch (const std::exception& e) {
    LogError(L"[SettingsManager] AddProfileStats failed: %ls", e);
    return false;
  }
}

// Returns true when nothing is pending; otherwise returns the result of a full save.
bool SettingsManager::FlushPendingStats() {
  std::unique_lock lock(settingsMutex);
  return !statsDirty || SaveSettings();
}

// Starts the flusher thread on first use only, and never once shutdown has begun.
void SettingsManager::ScheduleStatsFlush() {
  std::lock_guard<std::mutex> lock(flushMutex);
  flushRequested = true;
  if (!flusher.joinable() && !flusherStopping) {
    flusher = std::thread(&SettingsManager::RunStatsFlusher, this);
  }
  flushCondition.notify_all();
}

void SettingsManager::RunStatsFlusher() {
  std::unique_lock<std::mutex> lock(flushMutex);
  while (true) {
    // Waits until some statistics change is requested or shutdown begins.
    flushCondition.wait(lock, [this] { return flushRequested || flusherStopping; });
    if (flusherStopping) return;
    // Gather the changes of many requests into one save.
    flushCondition.wait_for(lock, kStatsFlushDelay, [this] { return flusherStopping; });
    if (flusherStopping) return;
    // The flag is cleared before saving, so a request that arrives during the save triggers
    // another round.
    flushRequested = false;
    // flushMutex is released before the save takes the settings lock, so AddProfileStats and
    // ScheduleStatsFlush never wait on a save.
    lock.unlock();
    FlushPendingStats();
    lock.lock();
  }
}

// The flusher exits on stop without saving, so counts gathered in the last delay window are
// written by the flush after the join.
SettingsManager::~SettingsManager() {
  {
    std::lock_guard<std::mutex> lock(flushMutex);
    // Set under flushMutex so the flusher cannot miss it between checking its predicate and
    // sleeping.
    flusherStopping = true;
  }
  flushCondition.notify_all();
  if (flusher.joinable()) flusher.join();
  FlushPendingStats();
}

std::optional<ApiKeyProfile> SettingsManager::GetProfileById(const std::wstring& id) const {
  std::optional<std::vector<ApiKeyProfile>> profiles = TryGetProfiles();
  if (!profiles) return std::nullopt;
  for (auto& profile : *profiles) {
    if (profile.id == id) return std::move(profile);
  }
  return std::nullopt;
}

// The cached table is immutable and shared, so a lookup uses it without holding any lock once the
// pointer is copied.
std::optional<ApiKeyProfile> SettingsManager::GetProfileByPort(int port) const {
  std::shared_ptr<const std::unordered_map<int, ApiKeyProfile>> table;
  {
    std::lock_guard<std::mutex> lock(profileTableMutex);
    // A table counts only when built for the current generation; any profile or protection change
    // since then forces a rebuild.
    if (profileTable && profileTableGeneration == profilesGeneration.load()) table = profileTable;
  }
  if (!table) {
    auto built = std::make_shared<std::unordered_map<int, ApiKeyProfile>>();
    uint64_t generation;
    {
      // Read under the same hold as the list, so a change made after it is
      // always seen as newer than this table.
      std::shared_lock lock(settingsMutex);
      generation = profilesGeneration.load();
      try {
        // try_emplace keeps the first profile for a port, so when two profiles share a port the
        // earlier one in the list is returned.
        for (auto& profile : ReadProfilesLocked()) built->try_emplace(profile.port, profile);
      } catch (const std::exception& e) {
        LogError(L"[SettingsManager] Profiles unreadable: %ls", e);
        return std::nullopt;
      }
    }
    std::lock_guard<std::mutex> lock(profileTableMutex);
    // A table built for an older generation may replace a newer one here; the next lookup then
    // sees the mismatch and rebuilds.
    profileTable = built;
    profileTableGeneration = generation;
    table = std::move(built);
  }
  auto found = table->find(port);
  if (found == table->end()) return std::nullopt;
  return found->second;
}

// Protection.

bool SettingsManager::EnableMasterPassword(const std::wstring& password) {
  std::unique_lock lock(settingsMutex);
  profilesGeneration.fetch_add(1);
  // The save inside ChangeProtectionLocked seals the sensitive values under the new protection.
  return ChangeProtectionLocked(L"EnableMasterPassword", [&](SecureStorage& secure) {
    return secure.EnableMasterPassword(password);
  });
}

bool SettingsManager::DisableMasterPassword() {
  std::unique_lock lock(settingsMutex);
  profilesGeneration.fetch_add(1);
  // The check runs before any change, so a refusal leaves protection and document as they were.
  if (storage.IsMasterPasswordEnabled() && !storage.IsUnlocked()) {
    // The sealed values need the data key; disabling now would orphan them.
    Utils::LogLifecycleMessage(
        L"[SettingsManager] Refusing to disable the master password while locked");
    return false;
  }
  return ChangeProtectionLocked(L"DisableMasterPassword", [](SecureStorage& secure) {
    secure.DisableMasterPassword();
    return true;
  });
}

// Snapshots the storage and document first, so a failed change, configuration update or save
// restores both and reports failure.
bool SettingsManager::ChangeProtectionLocked(const wchar_t* operation,
                                             const std::function<bool(SecureStorage&)>& change) {
  SecureStorage previousStorage = storage;
  nlohmann::json previousDocument = document;
  auto rollBack = [&] {
    storage = std::move(previousStorage);
    document = std::move(previousDocument);
    return false;
  };
  if (!change(storage)) return rollBack();
  try {
    document["master_password"] = storage.GetConfig();
  } catch (const std::exception& e) {
    LogError((std::wstring(L"[SettingsManager] ") + operation + L" failed: %ls").c_str(), e);
    return rollBack();
  }
  // Reporting success would promise a protection that is not on disk.
  if (!SaveSettings()) return rollBack();
  return true;
}

bool SettingsManager::UnlockWithPassword(const std::wstring& password) {
  std::unique_lock lock(settingsMutex);
  profilesGeneration.fetch_add(1);
  // With protection off there is nothing to unlock, and success is reported.
  if (!storage.IsMasterPasswordEnabled()) return true;
  if (!storage.UnlockWithPassword(password)) return false;
  // The data key is now available, so sealed members in memory are turned back into plain values.
  DecryptSensitiveFields();
  return true;
}

// Seals a copy first and swaps it in only if every value sealed, then wipes the key; on failure
// the store stays unlocked and unchanged.
bool SettingsManager::Lock() {
  std::unique_lock lock(settingsMutex);
  profilesGeneration.fetch_add(1);
  // Already locked: plain values present now were entered while locked;
  // sealing them again would turn them into empty "none" values.
  if (!storage.IsMasterPasswordEnabled() || !storage.IsUnlocked()) return true;
  try {
    nlohmann::json sealed = document;
    if (!EncryptSensitiveFields(sealed)) {
      Utils::LogLifecycleMessage(
          L"[SettingsManager] Cannot lock: a sensitive field could not be encrypted");
      return false;
    }
    document = std::move(sealed);
  } catch (const std::exception& e) {
    LogError(L"[SettingsManager] Cannot lock: %ls", e);
    return false;
  }
  storage.Lock();
  return true;
}

bool SettingsManager::IsUnlocked() const {
  std::shared_lock lock(settingsMutex);
  return storage.IsUnlocked();
}

bool SettingsManager::IsMasterPasswordEnabled() const {
  std::shared_lock lock(settingsMutex);
  return storage.IsMasterPasswordEnabled();
}

// No operation sets the Hello flag, so this reports false.
bool SettingsManager::IsHelloEnabled() const {
  std::shared_lock lock(settingsMutex);
  return storage.IsHelloEnabled();
}

}  // namespace Corvane
