// At-rest encryption of the sensitive settings values and the master-password
// state. One SecureStorage lives inside each SettingsManager, which owns it
// and serialises every use of an instance under its settings lock; an
// instance is not thread-safe by itself. The static machine-key operations
// are process-wide and thread-safe (the key cache has its own mutex), so
// Prewarm may run on a detached thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Corvane {

class SecureStorage {
 public:
  using Bytes = std::vector<uint8_t>;

  // Resets every member and loads a "master_password" configuration (null or
  // anything incomplete means protection off, unlocked).
  void Initialize(const nlohmann::json& config);
  // Returns the "master_password" value for the settings file.
  nlohmann::json GetConfig() const;

  // Returns an encrypted-value object for the text: mode "none" with no data
  // while locked, "aes" under the data key, "machine" under the machine key.
  // On failure the object's "_enc" is empty although the text was not.
  nlohmann::json Encrypt(const std::wstring& plaintext) const;
  // Returns the plaintext of an encrypted-value object. On failure (locked,
  // not an encrypted value, wrong key, damaged value) returns nothing.
  std::optional<std::wstring> Decrypt(const nlohmann::json& value) const;

  // Creates the data key and wraps it under the password. Returns false when
  // protection is already on, the password is empty, or a key cannot be made.
  bool EnableMasterPassword(const std::wstring& password);
  // Forgets all master-password material; the storage is then unlocked.
  void DisableMasterPassword();
  // Recovers the data key. Returns false (changing nothing) for a wrong
  // password or when protection is off.
  bool UnlockWithPassword(const std::wstring& password);
  // Clears the unlocked flag and wipes the data key (unlocking recovers it).
  void Lock();

  bool IsUnlocked() const { return unlocked; }
  bool IsMasterPasswordEnabled() const { return masterPasswordEnabled; }
  bool IsHelloEnabled() const { return helloEnabled; }

  // Returns the process-wide machine key, creating "machine.key" on first
  // use. On failure (no machine identifier) returns nothing.
  static std::optional<Bytes> MachineKey();
  // Fills the machine-key cache; meant for a background thread at start.
  static void Prewarm();
  // Returns the key derived from the machine identifier, or nothing.
  static std::optional<Bytes> MachineIdDerivedKey();
  static std::filesystem::path WrappedMachineKeyPath();
  // Returns the machine key stored in "machine.key", or nothing.
  static std::optional<Bytes> ReadWrappedMachineKey(const Bytes& hardwareKey);
  // Writes "machine.key" durably with mode 0600. Returns false on failure.
  static bool WriteWrappedMachineKey(const Bytes& machineKey, const Bytes& hardwareKey);

  // AES-256-GCM with a fresh 12-byte nonce and a 16-byte tag. Returns false
  // when the key is not 32 bytes or the cipher fails.
  static bool AesGcmEncrypt(const Bytes& plaintext, const Bytes& key, Bytes& ciphertext,
                            Bytes& nonce, Bytes& tag);
  // Returns the plaintext only when the tag verifies.
  static std::optional<Bytes> AesGcmDecrypt(const Bytes& ciphertext, const Bytes& key,
                                            const Bytes& nonce, const Bytes& tag);
  // PBKDF2-HMAC-SHA-256 giving 32 bytes; empty on failure.
  static Bytes Pbkdf2(std::string_view password, const Bytes& salt, uint32_t iterations);
  // Returns `count` bytes from OpenSSL's generator; empty on failure.
  static Bytes GenerateRandomBytes(size_t count);
  static std::string Base64Encode(const Bytes& bytes);
  // Returns the decoded bytes; empty for text that is not Base64.
  static Bytes Base64Decode(std::string_view text);

  // Tests only: forgets the cached machine key and the one-time warning, as
  // a new process would, and replaces the machine identifier source (null:
  // the real one). Not safe while other threads use the machine key.
  static void ResetMachineKeyCacheForTesting(
      std::function<std::optional<std::string>()> identifierSource = nullptr);

 private:
  // All members are guarded by the owning SettingsManager's lock.
  bool unlocked = true;
  bool masterPasswordEnabled = false;
  bool helloEnabled = false;  // no operation sets it; reported as false
  Bytes dataKey;
  Bytes salt;
  uint32_t iterations = 0;
  Bytes wrappedKey;
  Bytes iv;
  Bytes tag;
};

}  // namespace Corvane
