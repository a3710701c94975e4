/*
 * Tests SecureStorage's byte codecs and its key handling. Static helpers for Base64, PBKDF2 and
 * AES-GCM are checked against fixed inputs, and decryption against a flipped bit in each of its
 * inputs. Instance tests follow the master-password life cycle from Initialize through Lock,
 * UnlockWithPassword and DisableMasterPassword, showing the _mode each Encrypt result carries. The
 * remaining tests cover the machine key: a key file made once and shared by later processes and
 * concurrent first users. They also cover the fallback to the hardware-derived key, and having no
 * machine key at all without a machine identifier.
 */
#include "settings/secure_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "tests/settings/settings_fixture.h"

namespace Corvane {
namespace {

using Bytes = SecureStorage::Bytes;
using nlohmann::json;

// Copies the characters as bytes, with no terminator added.
Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Writes lower-case hex, two digits per byte with the high nibble first; the byte 0xfe becomes
// "fe".
std::string Hex(const Bytes& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Each search resumes one character after the previous match, so overlapping matches count: "aa"
// is found twice in "aaa".
size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
    ++n;
  }
  return n;
}

// Each case round-trips standard padded Base64 in both directions. Then input with wrong padding,
// a character outside the alphabet, a space, or a lone character must decode to an empty result.
TEST(SecureStorageCodec, Base64) {
  struct Case {
    Bytes bytes;
    const char* text;
  };
  const Case cases[] = {
      {{}, ""},           {B("f"), "Zg=="},        {B("fo"), "Zm8="},
      {B("foo"), "Zm9v"}, {B("foob"), "Zm9vYg=="}, {{0xff, 0x00, 0xfe}, "/wD+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SecureStorage::Base64Encode(c.bytes), c.text);
    EXPECT_EQ(SecureStorage::Base64Decode(c.text), c.bytes);
  }
  for (const char* invalid : {"Zg=", "Zm9v!A==", "Zm 9", "Z"}) {
    SCOPED_TRACE(invalid);
    // A failed decode and a decode of "" both give an empty vector, so the result alone cannot
    // tell them apart.
    EXPECT_TRUE(SecureStorage::Base64Decode(invalid).empty());
  }
}

TEST(SecureStorageCodec, Pbkdf2MatchesPublishedVectors) {
  // PBKDF2-HMAC-SHA-256 test vectors for "password" / "salt".
  EXPECT_EQ(Hex(SecureStorage::Pbkdf2("password", B("salt"), 1)),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  EXPECT_EQ(Hex(SecureStorage::Pbkdf2("password", B("salt"), 2)),
            "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
  // Zero iterations is refused with an empty result rather than treated as a single round.
  EXPECT_TRUE(SecureStorage::Pbkdf2("password", B("salt"), 0).empty());
}

// Encrypts once with a fresh 32-byte key. The ciphertext must be as long as the 11-byte plaintext,
// with a 12-byte nonce and a 16-byte tag. Decryption must fail after any single-bit change to
// ciphertext, key, nonce or tag, and also for an empty nonce or a tag one byte short.
TEST(SecureStorageCodec, AesGcmRejectsEveryAlteration) {
  Bytes key = SecureStorage::GenerateRandomBytes(32);
  ASSERT_EQ(key.size(), 32u);
  Bytes ciphertext, nonce, tag;
  ASSERT_TRUE(SecureStorage::AesGcmEncrypt(B("sk-live-123"), key, ciphertext, nonce, tag));
  EXPECT_EQ(ciphertext.size(), 11u);
  EXPECT_EQ(nonce.size(), 12u);
  EXPECT_EQ(tag.size(), 16u);
  EXPECT_EQ(SecureStorage::AesGcmDecrypt(ciphertext, key, nonce, tag), B("sk-live-123"));

  // A second encryption of the same text uses a fresh nonce.
  Bytes c2, n2, t2;
  ASSERT_TRUE(SecureStorage::AesGcmEncrypt(B("sk-live-123"), key, c2, n2, t2));
  EXPECT_NE(n2, nonce);

  // Takes the vector by value, so each call flips the low bit of the first byte in a copy and the
  // original stays intact for the other checks.
  auto flipped = [](Bytes b) {
    b[0] ^= 1;
    return b;
  };
  EXPECT_FALSE(SecureStorage::AesGcmDecrypt(flipped(ciphertext), key, nonce, tag));
  EXPECT_FALSE(SecureStorage::AesGcmDecrypt(ciphertext, flipped(key), nonce, tag));
  EXPECT_FALSE(SecureStorage::AesGcmDecrypt(ciphertext, key, flipped(nonce), tag));
  EXPECT_FALSE(SecureStorage::AesGcmDecrypt(ciphertext, key, nonce, flipped(tag)));
  EXPECT_FALSE(SecureStorage::AesGcmDecrypt(ciphertext, key, {}, tag));
  EXPECT_FALSE(
      SecureStorage::AesGcmDecrypt(ciphertext, key, nonce, Bytes(tag.begin(), tag.end() - 1)));
  // Only 32-byte keys are accepted: a 16-byte key fails in both directions, although AES itself
  // allows 128-bit keys.
  Bytes shortKey(16, 7);
  EXPECT_FALSE(SecureStorage::AesGcmEncrypt(B("x"), shortKey, c2, n2, t2));
  EXPECT_FALSE(SecureStorage::AesGcmDecrypt(ciphertext, shortKey, nonce, tag));
}

using SecureStorageTest = Testing::SettingsTest;

// Two SecureStorage objects stand for two processes sharing one stored configuration. Without a
// configuration the store is unlocked and uses the machine key. An empty password is refused, and
// a real one switches Encrypt to aes and records the key-derivation fields checked below.
TEST_F(SecureStorageTest, MasterPasswordLifecycle) {
  SecureStorage first;
  first.Initialize(json());
  EXPECT_TRUE(first.IsUnlocked());
  EXPECT_FALSE(first.IsMasterPasswordEnabled());
  EXPECT_FALSE(first.IsHelloEnabled());
  EXPECT_EQ(first.Encrypt(L"x")["_mode"], "machine");

  EXPECT_FALSE(first.EnableMasterPassword(L""));
  EXPECT_FALSE(first.IsMasterPasswordEnabled());
  EXPECT_EQ(first.GetConfig(), json({{"enabled", false}}));

  ASSERT_TRUE(first.EnableMasterPassword(L"correct horse"));
  EXPECT_TRUE(first.IsUnlocked());
  EXPECT_FALSE(first.EnableMasterPassword(L"another"));  // already on

  json config = first.GetConfig();
  ASSERT_EQ(config["enabled"], true);
  const json& password = config["password"];
  EXPECT_EQ(password["iterations"], 600000);
  EXPECT_EQ(SecureStorage::Base64Decode(password["salt"].get<std::string>()).size(), 16u);
  EXPECT_EQ(SecureStorage::Base64Decode(password["wrapped_key"].get<std::string>()).size(), 32u);
  EXPECT_EQ(SecureStorage::Base64Decode(password["iv"].get<std::string>()).size(), 12u);
  EXPECT_EQ(SecureStorage::Base64Decode(password["tag"].get<std::string>()).size(), 16u);

  json value = first.Encrypt(L"sk-\u00e9t\u00e9");
  EXPECT_EQ(value["_mode"], "aes");
  // Empty plaintext gives an empty _enc with no iv or tag, but still under aes.
  EXPECT_EQ(first.Encrypt(L""), json({{"_enc", ""}, {"_mode", "aes"}}));

  // A later process: starts locked from the stored configuration.
  SecureStorage second;
  second.Initialize(config);
  EXPECT_TRUE(second.IsMasterPasswordEnabled());
  EXPECT_FALSE(second.IsUnlocked());
  // Encrypt cannot make ciphertext while locked, so it returns an empty _enc under mode none.
  json none = second.Encrypt(L"typed while locked");
  EXPECT_EQ(none, json({{"_enc", ""}, {"_mode", "none"}}));
  EXPECT_FALSE(second.Decrypt(value));

  // Passwords are case-sensitive: the capitalised variant fails and the store stays locked.
  EXPECT_FALSE(second.UnlockWithPassword(L"Correct horse"));
  EXPECT_FALSE(second.IsUnlocked());
  ASSERT_TRUE(second.UnlockWithPassword(L"correct horse"));
  EXPECT_EQ(second.Decrypt(value), L"sk-\u00e9t\u00e9");
  // The mode-none value made while locked decrypts to empty text.
  EXPECT_EQ(second.Decrypt(none), L"");
  json stripped = {{"_enc", value["_enc"]}, {"_mode", "aes"}};
  EXPECT_FALSE(second.Decrypt(stripped));  // no "_iv" and "_tag"
  // A bare JSON string is not an encrypted object and yields no result.
  EXPECT_FALSE(second.Decrypt(json("plain")));

  second.Lock();
  EXPECT_FALSE(second.IsUnlocked());
  EXPECT_FALSE(second.Decrypt(value));

  // Disabling works straight from the locked state and drops back to machine mode, which leaves
  // the store unlocked.
  second.DisableMasterPassword();
  EXPECT_TRUE(second.IsUnlocked());
  EXPECT_FALSE(second.IsMasterPasswordEnabled());
  EXPECT_EQ(second.GetConfig(), json({{"enabled", false}}));
  EXPECT_FALSE(second.Decrypt(value));  // the data key is gone
}

// Each configuration lacks something that password protection needs: an object, a boolean true
// enabled flag, a password record, a non-zero iteration count, or a salt that is a valid Base64
// string. Any of these leaves protection off and the store unlocked. The complete record at the
// end starts locked even though its iteration count and field sizes are far smaller than
// EnableMasterPassword writes.
TEST_F(SecureStorageTest, IncompleteConfigurationMeansProtectionOff) {
  const char* cases[] = {
      R"(null)",
      R"({})",
      R"({"enabled": true})",
      R"({"enabled": "true", "password": {"iterations": 5, "iv": "AA==", "salt": "AA==", "tag": "AA==", "wrapped_key": "AA=="}})",
      R"({"enabled": true, "password": {"iterations": 0, "iv": "AA==", "salt": "AA==", "tag": "AA==", "wrapped_key": "AA=="}})",
      R"({"enabled": true, "password": {"iterations": 5, "iv": "AA==", "tag": "AA==", "wrapped_key": "AA=="}})",
      R"({"enabled": true, "password": {"iterations": 5, "iv": "AA==", "salt": "!!", "tag": "AA==", "wrapped_key": "AA=="}})",
      R"({"enabled": true, "password": {"iterations": 5, "iv": "AA==", "salt": 7, "tag": "AA==", "wrapped_key": "AA=="}})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    SecureStorage storage;
    storage.Initialize(json::parse(text));
    EXPECT_FALSE(storage.IsMasterPasswordEnabled());
    EXPECT_TRUE(storage.IsUnlocked());
  }
  SecureStorage complete;
  complete.Initialize(json::parse(
      R"({"enabled": true, "password": {"iterations": 5, "iv": "AA==", "salt": "AA==", "tag": "AA==", "wrapped_key": "AA=="}})"));
  EXPECT_TRUE(complete.IsMasterPasswordEnabled());
  EXPECT_FALSE(complete.IsUnlocked());
}

// A value sealed directly with MachineIdDerivedKey, before any key file exists, must still decrypt
// after MachineKey has created machine.key. The created key differs from the hardware-derived one.
// The file has mode 0600 and holds an _enc that decodes to 32 bytes.
TEST_F(SecureStorageTest, MachineKeyFileIsMadeOnceAndReadByLaterProcesses) {
  // A value written under the hardware-derived key before any key file
  // existed.
  std::optional<Bytes> hardwareKey = SecureStorage::MachineIdDerivedKey();
  ASSERT_TRUE(hardwareKey);
  Bytes ciphertext, nonce, tag;
  ASSERT_TRUE(SecureStorage::AesGcmEncrypt(B("old value"), *hardwareKey, ciphertext, nonce, tag));
  json old = {{"_enc", SecureStorage::Base64Encode(ciphertext)},
              {"_iv", SecureStorage::Base64Encode(nonce)},
              {"_mode", "machine"},
              {"_tag", SecureStorage::Base64Encode(tag)}};

  std::optional<Bytes> key = SecureStorage::MachineKey();
  ASSERT_TRUE(key);
  EXPECT_NE(*key, *hardwareKey);
  std::filesystem::path file = dir.path() / "machine.key";
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  json onDisk = json::parse(dir.Read("machine.key"));
  EXPECT_EQ(SecureStorage::Base64Decode(onDisk["_enc"].get<std::string>()).size(), 32u);

  SecureStorage storage;
  storage.Initialize(json());
  // Decrypt still reads a machine-mode value sealed under the hardware-derived key, so that key
  // stays usable for reading after a key file exists.
  EXPECT_EQ(storage.Decrypt(old), L"old value");
  json withoutMode = old;
  withoutMode.erase("_mode");  // read as "machine"
  EXPECT_EQ(storage.Decrypt(withoutMode), L"old value");
  json otherMode = old;
  otherMode["_mode"] = "none";  // only "machine" falls back
  EXPECT_FALSE(storage.Decrypt(otherMode));

  json current = storage.Encrypt(L"new value");
  SecureStorage::ResetMachineKeyCacheForTesting();  // as a later process
  // After the cache reset, the key loaded from the file equals the one first created, so a later
  // process reads the file rather than replacing it.
  EXPECT_EQ(SecureStorage::MachineKey(), key);
  EXPECT_EQ(storage.Decrypt(current), L"new value");
}

// Eight threads ask for the machine key while Prewarm runs alongside them. Every thread must get
// the same key, and that key must be the one stored in the file.
TEST_F(SecureStorageTest, ConcurrentFirstUseMakesOneKey) {
  std::vector<std::optional<Bytes>> keys(8);
  std::vector<std::thread> threads;
  threads.emplace_back(&SecureStorage::Prewarm);
  for (auto& slot : keys) threads.emplace_back([&slot] { slot = SecureStorage::MachineKey(); });
  for (auto& t : threads) t.join();
  for (const auto& k : keys) {
    ASSERT_TRUE(k);
    EXPECT_EQ(*k, *keys[0]);
  }
  // Unwrapping the file with the hardware-derived key shows that the persisted key is the one
  // every thread received.
  EXPECT_EQ(SecureStorage::ReadWrappedMachineKey(*SecureStorage::MachineIdDerivedKey()), keys[0]);
}

// Pointing CORVANE_CONFIG_DIR below a regular file makes the directory impossible to create, so no
// key file can be written. Encryption still yields ciphertext, and values stay readable in a later
// process. Once the directory is writable, a later process writes machine.key and still reads the
// values made without it.
TEST_F(SecureStorageTest, UnwritableKeyFileFallsBackToHardwareKey) {
  dir.Write("blocker", "a file where a directory should be");
  std::string unwritable = (dir.path() / "blocker" / "data").string();
  setenv("CORVANE_CONFIG_DIR", unwritable.c_str(), 1);

  SecureStorage storage;
  storage.Initialize(json());
  json first = storage.Encrypt(L"sk-1");
  json second = storage.Encrypt(L"sk-2");
  EXPECT_NE(first["_enc"], "");
  // Two Encrypt calls produce the failure message only once.
  EXPECT_EQ(Count(Log(), "[SecureStorage] No wrapped machine key could be persisted"), 1u);
  EXPECT_EQ(storage.Decrypt(first), L"sk-1");

  SecureStorage::ResetMachineKeyCacheForTesting();  // a later process, still unwritable
  EXPECT_EQ(storage.Decrypt(second), L"sk-2");

  setenv("CORVANE_CONFIG_DIR", dir.path().c_str(), 1);
  SecureStorage::ResetMachineKeyCacheForTesting();  // a later process that can write
  EXPECT_EQ(storage.Decrypt(first), L"sk-1");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "machine.key"));
}

// With a machine-identifier source that returns nothing, neither key can be formed, so Encrypt
// gives an empty _enc under machine mode and no key file appears. The second half shows that a key
// file made under one identifier cannot be unwrapped with the key derived from another.
TEST_F(SecureStorageTest, NoMachineIdentifierMeansNoMachineKey) {
  SecureStorage::ResetMachineKeyCacheForTesting([] { return std::optional<std::string>(); });
  EXPECT_FALSE(SecureStorage::MachineIdDerivedKey());
  EXPECT_FALSE(SecureStorage::MachineKey());
  SecureStorage storage;
  storage.Initialize(json());
  EXPECT_EQ(storage.Encrypt(L"sk-1"), json({{"_enc", ""}, {"_mode", "machine"}}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "machine.key"));

  // Another computer cannot read this one's key file.
  SecureStorage::ResetMachineKeyCacheForTesting();
  std::optional<Bytes> here = SecureStorage::MachineKey();
  ASSERT_TRUE(here);
  SecureStorage::ResetMachineKeyCacheForTesting([] { return std::optional<std::string>("other"); });
  EXPECT_FALSE(SecureStorage::ReadWrappedMachineKey(*SecureStorage::MachineIdDerivedKey()));
}

}  // namespace
}  // namespace Corvane
