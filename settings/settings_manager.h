// The settings store: owns "settings.json" in the data directory, loads and
// upgrades it, answers typed getters, applies setters and profile changes
// (each written to disk at once, durably), keeps the sensitive profile fields
// encrypted on disk, and locks and unlocks them with the master password.
// The engine application owns one instance for its lifetime; it is
// thread-safe: proxy and control threads use it concurrently.
// No exception leaves it: failures are logged and reported as false, an
// empty optional or an empty list.
#pragma once

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/profile.h"
#include "settings/secure_storage.h"

namespace Corvane {

class SettingsManager {
 public:
  // Loads the settings of `dataDirectory` (empty: the application-data
  // directory), creating the directory, upgrading the file and adding the
  // missing global defaults.
  explicit SettingsManager(const std::filesystem::path& dataDirectory);
  // Writes statistics still waiting for their deferred save; nothing else.
  ~SettingsManager();
  SettingsManager(const SettingsManager&) = delete;
  SettingsManager& operator=(const SettingsManager&) = delete;

  // Global settings. A value of the wrong type in the file reads as the
  // default (and is logged). Setters return true when the file was written;
  // otherwise the change stays in memory until a later save succeeds.
  bool IsStartOnBoot() const;
  bool SetStartOnBoot(bool value);
  // Proxy listeners bind 127.0.0.1 unless the user opts in to all interfaces
  // (anyone who can reach the computer could then spend the profile's key).
  bool IsListenOnAllInterfaces() const;
  bool SetListenOnAllInterfaces(bool value);
  bool IsLoggingEnabled() const;
  bool SetLoggingEnabled(bool value);
  std::wstring GetOnnxProvider() const;
  bool SetOnnxProvider(const std::wstring& value);
  std::wstring GetAppLanguage() const;
  bool SetAppLanguage(const std::wstring& value);
  // Where `corvane download-model URL` said models are published; empty when unset.
  std::wstring GetModelDownloadUrl() const;
  bool SetModelDownloadUrl(const std::wstring& value);
  // Bound of each profile's cache of redaction results, in MiB
  // ("fragment_cache_mb"); the default when unset or not a number in range.
  uint64_t GetFragmentCacheMegabytes() const;
  bool SetFragmentCacheMegabytes(uint64_t value);
  static constexpr uint64_t kDefaultFragmentCacheMegabytes = 32;
  // Largest accepted bound (1 TiB): beyond it the byte count could overflow.
  static constexpr uint64_t kMaxFragmentCacheMegabytes = 1024 * 1024;
  static constexpr uint64_t kBytesPerMegabyte = 1024 * 1024;  // the setting counts MiB

  // Returns the profiles in list order; empty when there are none or when
  // one of them is malformed (the whole list is then unreadable).
  std::vector<ApiKeyProfile> GetProfiles() const;
  // Returns the profiles, or nothing when the list is unreadable. Callers
  // that write a list back must use this, so they never replace an
  // unreadable list with an empty one.
  std::optional<std::vector<ApiKeyProfile>> TryGetProfiles() const;
  // Replaces the list. Sealed fields keep their stored encrypted values.
  // Returns true when the file was written.
  bool SetProfiles(const std::vector<ApiKeyProfile>& profiles);
  // Read-modify-write operations under one exclusive hold of the lock.
  // Return false when the list is unreadable (nothing changes) or the file
  // was not written (the change stays in memory).
  bool AddProfile(const ApiKeyProfile& profile);
  bool UpdateProfile(const ApiKeyProfile& profile);  // first profile with the same id
  bool RemoveProfile(const std::wstring& id);        // every profile with that id
  // Adds the counters and the breakdown entries of `delta` to the stats of
  // the profile with that id (saturating). Returns false when no profile has
  // the id, its stats are malformed, or the file was not written.
  bool AddProfileStats(const std::wstring& id, const RedactionStats& delta);
  // Writes statistics changes still waiting for their deferred save. Returns
  // true when nothing was pending or the file was written.
  bool FlushPendingStats();
  std::optional<ApiKeyProfile> GetProfileById(const std::wstring& id) const;
  // Served from an in-memory table by port (every proxied request asks),
  // rebuilt after any change to the profiles or to the lock; its `stats` are
  // those of the last rebuild.
  std::optional<ApiKeyProfile> GetProfileByPort(int port) const;

  // Protection. EnableMasterPassword and DisableMasterPassword change nothing
  // and return false when the file cannot be written.
  bool EnableMasterPassword(const std::wstring& password);
  // Precondition: unlocked or protection off (values in mode "aes" would
  // otherwise become unreadable).
  bool DisableMasterPassword();
  bool UnlockWithPassword(const std::wstring& password);
  // Seals the sensitive fields in memory. Returns false (staying unlocked)
  // only when they cannot be encrypted.
  bool Lock();
  bool IsUnlocked() const;
  bool IsMasterPasswordEnabled() const;
  bool IsHelloEnabled() const;

  const std::filesystem::path& SettingsPath() const { return settingsPath; }

 private:
  // Everything below runs with settingsMutex held exclusively, or from the
  // constructor before the object is shared.
  void LoadSettings();
  bool SaveSettings();
  // Returns false when no copy could be made (the file must then be kept).
  bool BackupCorruptSettingsFile(const std::string& contents);
  // Encrypts the plain sensitive fields of `doc` in place. Returns false when
  // a non-empty value could not be encrypted.
  bool EncryptSensitiveFields(nlohmann::json& doc) const;
  void DecryptSensitiveFields();
  std::vector<ApiKeyProfile> ReadProfilesLocked() const;  // throws the JSON type error
  bool WriteProfilesLocked(const std::vector<ApiKeyProfile>& profiles);
  bool SetGlobalLocked(const char* key, nlohmann::json value);
  // Applies a protection change and saves it; on any failure restores the
  // store and the document as they were and returns false.
  bool ChangeProtectionLocked(const wchar_t* operation,
                              const std::function<bool(SecureStorage&)>& change);
  // Asks the flusher thread (started on first use) to save soon.
  void ScheduleStatsFlush();
  void RunStatsFlusher();

  const std::filesystem::path dataDirectory;  // immutable after construction
  const std::filesystem::path settingsPath;   // immutable after construction
  // Guards document, storage and saveBlocked: shared for reads, exclusive for
  // every change, held across the save that follows a change.
  mutable std::shared_mutex settingsMutex;
  nlohmann::json document;  // guarded by settingsMutex
  SecureStorage storage;    // guarded by settingsMutex
  // guarded by settingsMutex; set when the file exists but could not be
  // read, so that it is never overwritten by this instance
  bool saveBlocked = false;
  // guarded by settingsMutex; statistics changed in memory since the last save
  bool statsDirty = false;
  // Raised, with settingsMutex held exclusively, by every change that can
  // alter what a profile reads as (statistics excepted).
  std::atomic<uint64_t> profilesGeneration{0};
  // The profiles by port as of profileTableGeneration (the first profile of
  // a port wins, as in the list).
  mutable std::mutex profileTableMutex;
  mutable std::shared_ptr<const std::unordered_map<int, ApiKeyProfile>>
      profileTable;                             // guarded by profileTableMutex
  mutable uint64_t profileTableGeneration = 0;  // guarded by profileTableMutex

  // Statistics change with every proxied request; saving (and syncing) the
  // whole file each time would put a disk flush on every request's path and
  // serialise all requests behind it. They are saved by this thread instead,
  // at most kStatsFlushDelay after a change, and at destruction.
  std::mutex flushMutex;
  std::condition_variable flushCondition;  // signalled under flushMutex
  bool flushRequested = false;             // guarded by flushMutex
  bool flusherStopping = false;            // guarded by flushMutex
  std::thread flusher;                     // started under flushMutex
};

// Proves that a locked store never writes sensitive fields in plain form,
// working on the settings of the application-data directory. Refuses (false,
// reason on standard error) when that directory already holds profiles or a
// master password. Returns true when every check passes.
bool RunLockedSettingsSelfTest();

}  // namespace Corvane
