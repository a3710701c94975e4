/*
 * Tests SettingsManager, which loads settings.json from a directory and writes it back on each
 * change. Loading adds defaults, keeps unknown keys and migrates older schemas. A corrupt file is
 * backed up before being reset, and an unreadable or unbackable file is never overwritten. Profile
 * api keys, keywords and patterns are stored sealed under the machine key, or under the data key
 * once a master password is on, and saves are refused while plaintext cannot be encrypted.
 * Statistics change in memory at once and reach the disk later or at destruction, without losing
 * concurrent updates.
 */
#include "settings/settings_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <thread>

#include "tests/settings/settings_fixture.h"

namespace Corvane {
namespace {

using nlohmann::json;

// Adds helpers that read settings.json from the fixture directory. It also builds profiles whose
// keyword and pattern text lets tests check that sensitive values never appear in plain form.
class SettingsManagerTest : public Testing::SettingsTest {
 protected:
  std::filesystem::path File() const { return dir.path() / "settings.json"; }
  std::string Text() const { return dir.Read("settings.json"); }
  json OnDisk() const { return json::parse(Text()); }
  // A new inode after a save means the file was replaced rather than written in place; if stat
  // fails, st stays zeroed and 0 is returned.
  ino_t Inode() const {
    struct stat st {};
    stat(File().c_str(), &st);
    return st.st_ino;
  }
  // Every profile built here has one enabled, case-insensitive keyword and one enabled pattern.
  static ApiKeyProfile Profile(const std::wstring& alias, const std::wstring& key, int port) {
    ApiKeyProfile p(alias);
    p.api_key = key;
    p.port = port;
    p.keywords = {{L"Acme Corp", false, true}};
    p.regex_patterns = {{L"ticket-\\d+", true}};
    return p;
  }
};

// Reproduces the backup name expected for a given time, using the local clock through localtime_r.
std::string BackupName(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[32];
  std::strftime(buffer, sizeof(buffer), "%Y%m%d-%H%M%S", &local);
  return std::string("settings.json.corrupt-") + buffer + ".bak";
}

// Constructing a manager creates missing parent directories and writes four default keys, sorted,
// indented by two spaces and with no trailing newline, at mode 0600. onnx_provider is absent from
// the file yet reads as auto.
TEST_F(SettingsManagerTest, FirstStartWritesTheDefaults) {
  std::filesystem::path nested = dir.path() / "a" / "b";
  { SettingsManager settings(nested); }
  EXPECT_EQ(dir.Read("a/b/settings.json"),
            "{\n"
            "  \"app_language\": \"\",\n"
            "  \"logging_enabled\": false,\n"
            "  \"settings_version\": 2,\n"
            "  \"start_on_boot\": true\n"
            "}");
  struct stat st {};
  ASSERT_EQ(stat((nested / "settings.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  SettingsManager settings(dir.path());
  EXPECT_TRUE(settings.IsStartOnBoot());
  EXPECT_FALSE(settings.IsLoggingEnabled());
  EXPECT_EQ(settings.GetOnnxProvider(), L"auto");
  EXPECT_EQ(settings.GetAppLanguage(), L"");
  EXPECT_TRUE(settings.GetProfiles().empty());

  // A setter rewrites the file even when nothing changes.
  ino_t before = Inode();
  // Setters return true on a successful save. The changed inode shows the file was replaced even
  // though the value did not change.
  EXPECT_TRUE(settings.SetAppLanguage(L""));
  EXPECT_NE(Inode(), before);
  EXPECT_TRUE(settings.SetOnnxProvider(L"cpu"));
  // A fresh manager sees cpu, so the setter saved the value rather than only holding it in memory.
  EXPECT_EQ(SettingsManager(dir.path()).GetOnnxProvider(), L"cpu");

  // Listening on all interfaces is an opt-in, absent from a new file.
  EXPECT_FALSE(settings.IsListenOnAllInterfaces());
  EXPECT_TRUE(settings.SetListenOnAllInterfaces(true));
  EXPECT_EQ(OnDisk()["listen_on_all_interfaces"], true);
  EXPECT_TRUE(SettingsManager(dir.path()).IsListenOnAllInterfaces());
}

// A value of the wrong type reads as the default and logs a read error naming its key. Keys the
// manager does not know, such as front_end, are carried through later saves.
TEST_F(SettingsManagerTest, UnknownKeysSurviveAndOddTypesReadAsDefaults) {
  dir.Write("settings.json",
            R"({"settings_version": 2, "start_on_boot": "yes", "onnx_provider": 5,
                "front_end": {"theme": "dark"}})");
  SettingsManager settings(dir.path());
  EXPECT_TRUE(settings.IsStartOnBoot());
  EXPECT_EQ(settings.GetOnnxProvider(), L"auto");
  EXPECT_NE(Log().find("[SettingsManager] Read error for start_on_boot"), std::string::npos);
  EXPECT_TRUE(settings.SetLoggingEnabled(true));
  json onDisk = OnDisk();
  EXPECT_EQ(onDisk["front_end"], json({{"theme", "dark"}}));
  EXPECT_EQ(onDisk["logging_enabled"], true);
  // The save also fills in app_language, which the loaded file lacked.
  EXPECT_EQ(onDisk["app_language"], "");
}

// A file without settings_version is treated as schema 1: verbose_logging is replaced by
// logging_enabled and the version becomes 2. A file claiming version 3 keeps verbose_logging
// unmigrated.
TEST_F(SettingsManagerTest, MigratesOnLoadAndLeavesNewerSchemasAlone) {
  dir.Write("settings.json", R"({"verbose_logging": true})");
  { SettingsManager settings(dir.path()); }
  json migrated = OnDisk();
  EXPECT_EQ(migrated["settings_version"], 2);
  EXPECT_EQ(migrated["logging_enabled"], true);
  EXPECT_FALSE(migrated.contains("verbose_logging"));
  EXPECT_NE(Log().find("[SettingsMigrator] Migrating settings schema 1 -> 2"), std::string::npos);

  dir.Write("settings.json", R"({"settings_version": 3, "verbose_logging": true})");
  { SettingsManager settings(dir.path()); }
  json newer = OnDisk();
  EXPECT_EQ(newer["settings_version"], 3);
  EXPECT_EQ(newer["verbose_logging"], true);
  EXPECT_EQ(newer["start_on_boot"], true);  // the global defaults are still added
}

// A truncated file is logged and copied byte for byte to a timestamped .corrupt backup at mode
// 0600, and only then replaced with defaults.
TEST_F(SettingsManagerTest, CorruptFileIsBackedUpThenReset) {
  const std::string firstBytes = R"({"profiles": [{"alias": "work", "port": 9001)";
  dir.Write("settings.json", firstBytes);
  { SettingsManager settings(dir.path()); }
  EXPECT_NE(Log().find("[SettingsManager] Load error: "), std::string::npos);
  EXPECT_NE(Log().find("[SettingsManager] Corrupt settings file backed up to "), std::string::npos);
  EXPECT_EQ(OnDisk()["settings_version"], 2);
  std::vector<std::filesystem::path> backups;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with("settings.json.corrupt-")) {
      backups.push_back(entry.path());
    }
  }
  ASSERT_EQ(backups.size(), 1u);
  std::string name = backups[0].filename().string();
  // Only the name's length is compared, because the timestamp depends on the clock.
  EXPECT_EQ(name.size(), std::string("settings.json.corrupt-20260101-000000.bak").size());
  EXPECT_EQ(dir.Read(name), firstBytes);
  struct stat st {};
  ASSERT_EQ(stat(backups[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second corruption within the same second: occupy this second's and
  // the next second's plain backup names so the clock cannot slip past them.
  // The second corrupt file is kept under a numbered name all the same.
  std::time_t now = std::time(nullptr);
  for (std::time_t t : {now, now + 1}) {
    if (!std::filesystem::exists(dir.path() / BackupName(t))) dir.Write(BackupName(t), "taken");
  }
  const std::string secondBytes = "{\"profiles\": [";
  dir.Write("settings.json", secondBytes);
  {
    SettingsManager settings(dir.path());
    // The reset file holds no profiles.
    EXPECT_TRUE(settings.GetProfiles().empty());
  }
  bool kept = false;
  for (std::time_t t : {now, now + 1}) {
    std::string numbered = BackupName(t);
    // A taken name gets -1 before .bak, so "...-000000.bak" becomes "...-000000-1.bak".
    numbered.replace(numbered.size() - 4, 4, "-1.bak");
    kept = kept || dir.Read(numbered) == secondBytes;
  }
  EXPECT_TRUE(kept);
  EXPECT_EQ(OnDisk()["settings_version"], 2);  // reset once the copy exists
  // The first backup is left untouched by the second corruption.
  EXPECT_EQ(dir.Read(name), firstBytes);
}

// The plain name and the numbered names up to -1000 are all filled for both seconds, so the backup
// fails. The failure is logged, saves return false and settings.json keeps its corrupt bytes.
TEST_F(SettingsManagerTest, CorruptFileWithoutABackupIsNeverOverwritten) {
  const std::string bytes = "{\"profiles\": [{\"alias\": ";
  dir.Write("settings.json", bytes);
  // Every backup name of this second and the next is taken, so no copy can
  // be made: the corrupt file must then stay as it is.
  std::time_t now = std::time(nullptr);
  for (std::time_t t : {now, now + 1}) {
    std::string plain = BackupName(t);
    std::string stem = plain.substr(0, plain.size() - 4);
    dir.Write(plain, "taken");
    for (int i = 1; i <= 1000; ++i) dir.Write(stem + "-" + std::to_string(i) + ".bak", "taken");
  }
  {
    SettingsManager settings(dir.path());
    EXPECT_FALSE(settings.SetStartOnBoot(false));
  }
  EXPECT_NE(Log().find("[SettingsManager] FAILED to back up corrupt settings file"),
            std::string::npos);
  EXPECT_EQ(dir.Read("settings.json"), bytes);
}

// A directory in place of settings.json cannot be read, so every save is refused and the directory
// is left in place. EnableMasterPassword fails as well.
TEST_F(SettingsManagerTest, UnreadableFileIsNeverOverwritten) {
  std::filesystem::create_directory(File());  // exists, but cannot be read as a file
  SettingsManager settings(dir.path());
  EXPECT_NE(Log().find("[SettingsManager] Load error: cannot read "), std::string::npos);
  EXPECT_FALSE(settings.SetStartOnBoot(false));
  EXPECT_FALSE(settings.EnableMasterPassword(L"pw"));
  EXPECT_FALSE(settings.IsMasterPasswordEnabled());  // not promised when not saved
  EXPECT_TRUE(std::filesystem::is_directory(File()));
}

// Saves two profiles and checks that no secret text appears in the file. Each sensitive field
// becomes a machine-mode object with non-empty ciphertext. A later process decrypts everything
// back with its flags intact.
TEST_F(SettingsManagerTest, UnprotectedFieldsAreSealedWithTheMachineKey) {
  {
    SettingsManager settings(dir.path());
    ApiKeyProfile empty = Profile(L"empty key", L"", 9001);
    ASSERT_TRUE(settings.SetProfiles({Profile(L"work", L"sk-work-123", 9000), empty}));
  }
  std::string text = Text();
  for (const char* secret : {"sk-work-123", "Acme Corp", "ticket-"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  json profiles = OnDisk()["profiles"];
  for (const char* key : {"api_key", "keywords", "regex_patterns"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(profiles[0][key]["_mode"], "machine");
    EXPECT_NE(profiles[0][key]["_enc"], "");
  }
  // An empty api_key still becomes a machine-mode object, with an empty _enc.
  EXPECT_EQ(profiles[1]["api_key"], json({{"_enc", ""}, {"_mode", "machine"}}));

  SecureStorage::ResetMachineKeyCacheForTesting();  // as a later process
  SettingsManager reloaded(dir.path());
  EXPECT_TRUE(reloaded.IsUnlocked());
  auto work = reloaded.GetProfileByPort(9000);
  ASSERT_TRUE(work);
  EXPECT_EQ(work->api_key, L"sk-work-123");
  // A field that was decrypted is not marked sealed.
  EXPECT_FALSE(work->api_key_sealed);
  ASSERT_EQ(work->keywords.size(), 1u);
  EXPECT_EQ(work->keywords[0].text, L"Acme Corp");
  EXPECT_FALSE(work->keywords[0].case_sensitive);
  ASSERT_EQ(work->regex_patterns.size(), 1u);
  EXPECT_EQ(work->regex_patterns[0].pattern, L"ticket-\\d+");
  EXPECT_EQ(reloaded.GetProfileByPort(9001)->api_key, L"");
}

// Follows one store through password protection. Enabling rewrites the secrets under aes, and Lock
// writes nothing but hides them. Saves and edits made while locked write the stored ciphertext
// back unchanged.
TEST_F(SettingsManagerTest, LockedStoreNeverWritesPlaintextAndKeepsSealedValues) {
  SettingsManager settings(dir.path());
  ASSERT_TRUE(settings.SetProfiles({Profile(L"work", L"sk-work-123", 9000)}));
  ASSERT_TRUE(settings.EnableMasterPassword(L"pw-1"));
  json sealedOnDisk = OnDisk()["profiles"][0];
  for (const char* key : {"api_key", "keywords", "regex_patterns"}) {
    EXPECT_EQ(sealedOnDisk[key]["_mode"], "aes") << key;
  }

  const std::string beforeLock = Text();
  ASSERT_TRUE(settings.Lock());
  EXPECT_FALSE(settings.IsUnlocked());
  EXPECT_EQ(Text(), beforeLock);  // locking writes nothing
  std::vector<ApiKeyProfile> seen = settings.GetProfiles();
  ASSERT_EQ(seen.size(), 1u);
  // Locked profiles come back with empty sensitive fields and all three sealed flags set.
  EXPECT_TRUE(seen[0].api_key.empty());
  EXPECT_TRUE(seen[0].keywords.empty());
  EXPECT_TRUE(seen[0].regex_patterns.empty());
  EXPECT_TRUE(seen[0].api_key_sealed && seen[0].keywords_sealed && seen[0].regex_patterns_sealed);

  // A global change while locked is saved with the sealed values...
  EXPECT_TRUE(settings.SetStartOnBoot(false));
  json sealedWhileLocked = OnDisk()["profiles"][0];
  for (const char* key : {"api_key", "keywords", "regex_patterns"}) {
    EXPECT_EQ(sealedWhileLocked[key]["_mode"], "aes") << key;
  }
  // ...and editing a sealed profile carries them back byte for byte.
  seen[0].alias = L"renamed while locked";
  EXPECT_TRUE(settings.UpdateProfile(seen[0]));
  json edited = OnDisk()["profiles"][0];
  EXPECT_EQ(edited["alias"], "renamed while locked");
  for (const char* key : {"api_key", "keywords", "regex_patterns"}) {
    EXPECT_EQ(edited[key].dump(), sealedWhileLocked[key].dump()) << key;
  }

  // A profile typed in while locked cannot be encrypted: saves stop until
  // the store is unlocked, and nothing is written in plain form.
  const std::string beforeAdd = Text();
  // AddProfile keeps the plaintext profile in memory but refuses to save it, and every later save
  // fails while that profile is pending.
  EXPECT_FALSE(settings.AddProfile(Profile(L"new", L"sk-new-456", 9001)));
  EXPECT_FALSE(settings.SetAppLanguage(L"de"));
  EXPECT_TRUE(settings.Lock());  // already locked: the typed values stay as they are
  EXPECT_FALSE(settings.SetAppLanguage(L"de"));
  EXPECT_FALSE(settings.DisableMasterPassword());  // needs the data key
  EXPECT_EQ(Text(), beforeAdd);
  EXPECT_NE(
      Log().find("[SettingsManager] Refusing to save plaintext sensitive fields while locked"),
      std::string::npos);

  // A wrong password leaves the store locked; the right one makes saves possible again.
  EXPECT_FALSE(settings.UnlockWithPassword(L"pw-2"));
  EXPECT_FALSE(settings.IsUnlocked());
  ASSERT_TRUE(settings.UnlockWithPassword(L"pw-1"));
  EXPECT_TRUE(settings.SetAppLanguage(L"fr"));
  std::string unlockedText = Text();
  EXPECT_EQ(unlockedText.find("sk-new-456"), std::string::npos);
  // The profile added while locked is now written, under aes.
  EXPECT_EQ(OnDisk()["profiles"][1]["api_key"]["_mode"], "aes");

  // Turning protection off rewrites every value under the machine key.
  ASSERT_TRUE(settings.DisableMasterPassword());
  json off = OnDisk();
  EXPECT_EQ(off["master_password"], json({{"enabled", false}}));
  EXPECT_EQ(off["profiles"][0]["api_key"]["_mode"], "machine");
  // A fresh manager reads every value without a password, and the global settings changed during
  // the test have persisted.
  SettingsManager reloaded(dir.path());
  EXPECT_TRUE(reloaded.IsUnlocked());
  EXPECT_EQ(reloaded.GetProfileByPort(9000)->api_key, L"sk-work-123");
  EXPECT_EQ(reloaded.GetProfileByPort(9001)->api_key, L"sk-new-456");
  EXPECT_EQ(reloaded.GetAppLanguage(), L"fr");
  EXPECT_FALSE(reloaded.IsStartOnBoot());
}

// One profile with a mistyped port makes the whole list unreadable. GetProfiles is empty,
// TryGetProfiles fails and lookups find nothing. Every list edit returns false without rewriting
// the file, and the json type error text reaches the log.
TEST_F(SettingsManagerTest, MalformedProfileMakesTheListUnreadableWithoutThrowing) {
  dir.Write("settings.json", R"({"settings_version": 2, "start_on_boot": true,
      "logging_enabled": false, "app_language": "",
      "profiles": [{"id": "good", "alias": "ok"}, {"id": "bad", "port": "9000"}]})");
  SettingsManager settings(dir.path());
  const std::string before = Text();
  EXPECT_TRUE(settings.GetProfiles().empty());
  EXPECT_FALSE(settings.TryGetProfiles());
  EXPECT_FALSE(settings.GetProfileById(L"good"));
  EXPECT_FALSE(settings.AddProfile(ApiKeyProfile(L"another")));
  ApiKeyProfile good;
  good.id = L"good";
  EXPECT_FALSE(settings.UpdateProfile(good));
  EXPECT_FALSE(settings.RemoveProfile(L"bad"));
  EXPECT_EQ(Text(), before);
  EXPECT_NE(Log().find("type must be number, but is string"), std::string::npos);
}

// b and c share an id, so the tests below show how UpdateProfile and RemoveProfile treat duplicate
// ids.
TEST_F(SettingsManagerTest, ProfileListOperations) {
  SettingsManager settings(dir.path());
  ApiKeyProfile a = Profile(L"a", L"sk-a", 9000);
  ApiKeyProfile b = Profile(L"b", L"sk-b", 9001);
  b.id = L"shared";
  ApiKeyProfile c = Profile(L"c", L"sk-c", 9002);
  c.id = L"shared";
  ASSERT_TRUE(settings.AddProfile(a));
  ASSERT_TRUE(settings.AddProfile(b));
  ASSERT_TRUE(settings.AddProfile(c));

  ApiKeyProfile stranger = Profile(L"x", L"sk-x", 9999);
  ino_t before = Inode();
  const json listBefore = OnDisk()["profiles"];
  EXPECT_TRUE(settings.UpdateProfile(stranger));  // no match: written back unchanged
  // The new inode shows the file was rewritten even though the list is unchanged.
  EXPECT_NE(Inode(), before);
  EXPECT_EQ(json::parse(Text())["profiles"].size(), listBefore.size());

  ApiKeyProfile changed = b;
  changed.alias = L"b2";
  changed.port = 9100;
  EXPECT_TRUE(settings.UpdateProfile(changed));  // the first one with the id
  EXPECT_EQ(settings.GetProfileById(L"shared")->alias, L"b2");
  EXPECT_EQ(settings.GetProfileByPort(9002)->alias, L"c");
  // The updated profile moved from port 9001 to 9100, so nothing answers on 9001.
  EXPECT_FALSE(settings.GetProfileByPort(9001));

  EXPECT_TRUE(settings.RemoveProfile(L"shared"));  // every profile with the id
  std::vector<ApiKeyProfile> left = settings.GetProfiles();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, a.id);
  EXPECT_EQ(left[0].api_key, L"sk-a");
}

// AddProfileStats changes memory at once, and a deferred save writes the change without any
// further call; the loop polls for up to about ten seconds. A second delta added just before
// destruction is still written.
TEST_F(SettingsManagerTest, StatisticsReachTheDiskSoonAndAtDestruction) {
  ApiKeyProfile profile = Profile(L"counted", L"sk-c", 9002);
  RedactionStats delta;
  delta.total_requests = 1;
  auto onDiskRequests = [&] {
    return OnDisk()["profiles"][0]["stats"]["total_requests"].get<uint64_t>();
  };
  {
    SettingsManager settings(dir.path());
    ASSERT_TRUE(settings.SetProfiles({profile}));
    ASSERT_TRUE(settings.AddProfileStats(profile.id, delta));
    EXPECT_EQ(settings.GetProfileById(profile.id)->stats.total_requests, 1u);  // at once in memory
    // The deferred save follows without any further call.
    for (int i = 0; i < 1000 && onDiskRequests() != 1u; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(onDiskRequests(), 1u);
    ASSERT_TRUE(settings.AddProfileStats(profile.id, delta));
  }  // destroyed before the deferred save: written all the same
  EXPECT_EQ(onDiskRequests(), 2u);
}

// Four threads each add the same delta twenty times while another thread reads the profile and
// toggles start_on_boot. Both the live manager and a fresh one must then show n = 80 times each
// field, such as total_keyword_matches = 320.
TEST_F(SettingsManagerTest, ConcurrentStatsUpdatesNeverLoseCounts) {
  SettingsManager settings(dir.path());
  ApiKeyProfile profile = Profile(L"busy", L"sk-busy", 9000);
  ASSERT_TRUE(settings.SetProfiles({profile}));
  constexpr int kThreads = 4;
  constexpr int kUpdatesPerThread = 20;
  RedactionStats delta;
  delta.total_requests = 1;
  delta.total_pii_detected = 2;
  delta.total_regex_matches = 3;
  delta.total_keyword_matches = 4;
  delta.pii_type_breakdown = {{"private_email", 1}, {"secret", 1}};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kUpdatesPerThread; ++i) {
        EXPECT_TRUE(settings.AddProfileStats(profile.id, delta));
      }
    });
  }
  // Control-side readers and writers of other settings run at the same time.
  threads.emplace_back([&] {
    for (int i = 0; i < 10; ++i) {
      EXPECT_TRUE(settings.GetProfileById(profile.id));
      EXPECT_TRUE(settings.SetStartOnBoot(i % 2 == 0));
    }
  });
  for (auto& t : threads) t.join();
  // An unknown profile id returns false instead of creating new stats.
  EXPECT_FALSE(settings.AddProfileStats(L"no such id", delta));
  // The deferred save is forced here so the fresh manager below reads the final counts.
  EXPECT_TRUE(settings.FlushPendingStats());

  const uint64_t n = kThreads * kUpdatesPerThread;
  for (const RedactionStats& stats :
       {settings.GetProfileById(profile.id)->stats,
        SettingsManager(dir.path()).GetProfileById(profile.id)->stats}) {
    EXPECT_EQ(stats.total_requests, n);
    EXPECT_EQ(stats.total_pii_detected, 2 * n);
    EXPECT_EQ(stats.total_regex_matches, 3 * n);
    EXPECT_EQ(stats.total_keyword_matches, 4 * n);
    EXPECT_EQ(stats.pii_type_breakdown.at("private_email"), n);
    EXPECT_EQ(stats.pii_type_breakdown.at("secret"), n);
  }
  // The sensitive fields were untouched by the counters.
  EXPECT_EQ(settings.GetProfileById(profile.id)->api_key, L"sk-busy");
}

// A process without a machine identifier cannot decrypt the saved profile, so it keeps it sealed.
// It cannot encrypt a new one either, so AddProfile fails, logs the refusal and leaves the file
// byte for byte as it was.
TEST_F(SettingsManagerTest, SecretsThatCannotBeEncryptedAreNeverWritten) {
  {
    SettingsManager settings(dir.path());
    ASSERT_TRUE(settings.SetProfiles({Profile(L"work", L"sk-work-123", 9000)}));
  }
  const std::string saved = Text();
  // A process that has no machine key at all.
  SecureStorage::ResetMachineKeyCacheForTesting([] { return std::optional<std::string>(); });
  SettingsManager settings(dir.path());
  EXPECT_TRUE(settings.GetProfiles()[0].api_key_sealed);  // cannot be decrypted: kept sealed
  EXPECT_FALSE(settings.AddProfile(Profile(L"new", L"sk-new-456", 9001)));
  EXPECT_NE(
      Log().find("[SettingsManager] Refusing to save: a sensitive field could not be encrypted"),
      std::string::npos);
  EXPECT_EQ(Text(), saved);
  // Memory keeps the new profile until a save can succeed.
  EXPECT_EQ(settings.GetProfileByPort(9001)->api_key, L"sk-new-456");
}

}  // namespace
}  // namespace Corvane
