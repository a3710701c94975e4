/*
 * Encrypts settings values with AES-256-GCM under one of two keys. One is a random data key
 * wrapped by a PBKDF2 key derived from the master password; the other is a process-wide machine
 * key. The machine key is itself random and kept in "machine.key", wrapped by a key derived from
 * the machine identifier; when that file cannot be written, the identifier-derived key is used
 * directly. Initialize loads the wrapped data key from configuration and leaves the storage locked
 * when a password is enabled. UnlockWithPassword unwraps the data key and Lock wipes it. Encrypted
 * values are JSON objects with base64 _enc, _iv and _tag members and a _mode naming the key used.
 */
#include "settings/secure_storage.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>
#include <mutex>

#include "common/logging.h"
#include "common/utils.h"
#include "platform/files.h"
#include "platform/machine_id.h"

namespace Corvane {

namespace {

constexpr size_t kKeyBytes = 32;                  // AES-256 keys and every derived key
constexpr size_t kNonceBytes = 12;                // GCM nonce per encryption
constexpr size_t kTagBytes = 16;                  // GCM authentication tag
constexpr size_t kPasswordSaltBytes = 16;         // salt of a new master password
// Applies only to new passwords. An existing password keeps the iteration count stored in its
// configuration.
constexpr uint32_t kPasswordIterations = 600000;  // PBKDF2 rounds of a new master password
constexpr uint32_t kMachineIdIterations = 10000;  // PBKDF2 rounds of the hardware-derived key
// Passed to ReadFileBytes as the read limit for the key file.
constexpr size_t kMaxMachineKeyFileBytes = 4096;  // "machine.key" is about 150 bytes

// Salt of the hardware-derived key. Never change it: "machine.key" and values
// written under the hardware-derived key can only be read with this salt.
constexpr uint8_t kMachineIdSalt[16] = {0x18, 0x1e, 0xb4, 0x48, 0x97, 0xd9, 0x15, 0x43,
                                        0x0b, 0x1e, 0x9e, 0xa6, 0xe0, 0x1e, 0xb1, 0xfd};

// Process-wide machine-key state. Allocated once and never destroyed, so the
// detached prewarm thread may still use it while the process exits.
struct MachineKeyState {
  std::mutex cacheMutex;
  std::optional<SecureStorage::Bytes> cachedKey;  // guarded by cacheMutex
  bool fallbackWarned = false;                    // guarded by cacheMutex
  // guarded by cacheMutex; null means the real machine identifier
  std::function<std::optional<std::string>()> identifierSource;
};

MachineKeyState& KeyState() {
  static MachineKeyState* state = new MachineKeyState();
  return *state;
}

void Wipe(SecureStorage::Bytes& bytes) {
  // OPENSSL_cleanse zeroes the bytes in a way the optimizer cannot drop, before clear() drops
  // them.
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

SecureStorage::Bytes ToBytes(std::string_view text) { return {text.begin(), text.end()}; }

// A placeholder with an empty _enc. Decrypt turns it into an empty string, so empty plaintext and
// a failed encryption both read back as empty.
nlohmann::json EmptyValue(const char* mode) { return {{"_enc", ""}, {"_mode", mode}}; }

// Caller holds cacheMutex.
std::optional<SecureStorage::Bytes> DeriveFromMachineIdLocked() {
  MachineKeyState& state = KeyState();
  std::optional<std::string> id =
      state.identifierSource ? state.identifierSource() : Platform::MachineIdentifier();
  if (!id || id->empty()) return std::nullopt;
  SecureStorage::Bytes salt(std::begin(kMachineIdSalt), std::end(kMachineIdSalt));
  SecureStorage::Bytes key = SecureStorage::Pbkdf2(*id, salt, kMachineIdIterations);
  // Pbkdf2 returns an empty vector on failure, which this size check catches.
  if (key.size() != kKeyBytes) return std::nullopt;
  return key;
}

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

}  // namespace

void SecureStorage::Initialize(const nlohmann::json& config) {
  // Everything is reset first, so a disabled or malformed configuration keeps no key material from
  // an earlier one.
  unlocked = false;
  masterPasswordEnabled = false;
  helloEnabled = false;
  Wipe(dataKey);
  salt.clear();
  wrappedKey.clear();
  iv.clear();
  tag.clear();
  iterations = 0;
  try {
    // "enabled" must be a JSON true. A string "true" or the number 1 leaves the password disabled.
    if (config.is_object() && config.contains("enabled") && config["enabled"].is_boolean() &&
        config["enabled"].get<bool>() && config.contains("password") &&
        config["password"].is_object()) {
      const nlohmann::json& password = config["password"];
      Bytes newSalt = Base64Decode(password.value("salt", std::string()));
      Bytes newWrapped = Base64Decode(password.value("wrapped_key", std::string()));
      Bytes newIv = Base64Decode(password.value("iv", std::string()));
      Bytes newTag = Base64Decode(password.value("tag", std::string()));
      // value() throws type_error when "iterations" is present but not a number, and the catch
      // below turns that into no password.
      uint32_t newIterations = password.value("iterations", 0u);
      // All five parts must be non-empty. A partial set, or base64 that fails to decode, is
      // ignored and the password stays disabled.
      if (!newSalt.empty() && !newWrapped.empty() && !newIv.empty() && !newTag.empty() &&
          newIterations != 0) {
        salt = std::move(newSalt);
        wrappedKey = std::move(newWrapped);
        iv = std::move(newIv);
        tag = std::move(newTag);
        iterations = newIterations;
        masterPasswordEnabled = true;
      }
    }
  } catch (const std::exception& e) {
    // A member of the wrong type counts as an incomplete configuration.
    Utils::LogLifecycleMessage(
        Utils::FormatString(L"[SecureStorage] Ignoring malformed master_password: %ls",
                            Utils::Utf8ToWide(e.what()).c_str()));
    salt.clear();
    wrappedKey.clear();
    iv.clear();
    tag.clear();
    iterations = 0;
  }
  // With no usable password the storage counts as unlocked and uses the machine key.
  unlocked = !masterPasswordEnabled;
}

nlohmann::json SecureStorage::GetConfig() const {
  // The data key itself is never written, only its wrapped form and what unwrapping it with the
  // password requires.
  nlohmann::json config = {{"enabled", masterPasswordEnabled}};
  if (masterPasswordEnabled) {
    config["password"] = {{"iterations", iterations},
                          {"iv", Base64Encode(iv)},
                          {"salt", Base64Encode(salt)},
                          {"tag", Base64Encode(tag)},
                          {"wrapped_key", Base64Encode(wrappedKey)}};
  }
  return config;
}

nlohmann::json SecureStorage::Encrypt(const std::wstring& plaintext) const {
  // While locked, only a placeholder with mode "none" and an empty _enc comes back, and the
  // plaintext is dropped.
  if (!unlocked) return EmptyValue("none");
  const char* mode = masterPasswordEnabled ? "aes" : "machine";
  if (plaintext.empty()) return EmptyValue(mode);
  Bytes key;
  if (masterPasswordEnabled) {
    // The data key is copied so that the wipe below leaves the member intact.
    key = dataKey;
  } else {
    std::optional<Bytes> machineKey = MachineKey();
    if (!machineKey) return EmptyValue(mode);
    key = std::move(*machineKey);
  }
  std::string utf8 = Utils::WideToUtf8(plaintext);
  Bytes ciphertext, nonce, valueTag;
  // A non-empty text that converts to no UTF-8 also yields the empty placeholder.
  bool ok = !utf8.empty() && AesGcmEncrypt(ToBytes(utf8), key, ciphertext, nonce, valueTag);
  OPENSSL_cleanse(utf8.data(), utf8.size());
  Wipe(key);
  if (!ok) return EmptyValue(mode);
  return {{"_enc", Base64Encode(ciphertext)},
          {"_iv", Base64Encode(nonce)},
          {"_mode", mode},
          {"_tag", Base64Encode(valueTag)}};
}

std::optional<std::wstring> SecureStorage::Decrypt(const nlohmann::json& value) const {
  if (!unlocked || !value.is_object() || !value.contains("_enc")) return std::nullopt;
  try {
    // A value without _mode reads as "machine", so it also gets the hardware-key fallback below.
    std::string mode = value.value("_mode", std::string("machine"));
    Bytes ciphertext = Base64Decode(value.value("_enc", std::string()));
    // An empty placeholder decrypts to an empty string, including one written while locked with
    // mode "none".
    if (ciphertext.empty()) return std::wstring();
    Bytes nonce = Base64Decode(value.value("_iv", std::string()));
    Bytes valueTag = Base64Decode(value.value("_tag", std::string()));
    std::optional<Bytes> plain;
    // With the password disabled, the data key is empty, so aes values fail AesGcmDecrypt's key
    // size check and give nullopt.
    if (mode == "aes") {
      plain = AesGcmDecrypt(ciphertext, dataKey, nonce, valueTag);
    } else {
      // Every mode other than aes is decrypted with the machine key here, including "none".
      std::optional<Bytes> machineKey = MachineKey();
      if (!machineKey) return std::nullopt;
      plain = AesGcmDecrypt(ciphertext, *machineKey, nonce, valueTag);
      Wipe(*machineKey);
      // Values written before "machine.key" existed, or while the
      // hardware-derived key stood in for it.
      if (!plain && mode == "machine") {
        if (std::optional<Bytes> hardwareKey = MachineIdDerivedKey()) {
          plain = AesGcmDecrypt(ciphertext, *hardwareKey, nonce, valueTag);
          Wipe(*hardwareKey);
        }
      }
    }
    if (!plain) return std::nullopt;
    std::wstring text = Utils::Utf8ToWide(
        std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    Wipe(*plain);
    return text;
  } catch (const std::exception&) {
    return std::nullopt;  // a member of the wrong type: a damaged value
  }
}

bool SecureStorage::EnableMasterPassword(const std::wstring& password) {
  // Refuses while a password is enabled, so an existing data key is never replaced here.
  if (masterPasswordEnabled) return false;
  std::string utf8 = Utils::WideToUtf8(password);
  // Text that does not convert would derive the key from an empty password.
  if (password.empty() || utf8.empty()) return false;
  // The data key is random. The password-derived key only wraps it, and only the wrapped form
  // appears in GetConfig.
  Bytes newDataKey = GenerateRandomBytes(kKeyBytes);
  if (newDataKey.empty()) return false;
  Bytes newSalt = GenerateRandomBytes(kPasswordSaltBytes);
  if (newSalt.empty()) return false;
  // A failed Pbkdf2 returns an empty key, which AesGcmEncrypt rejects through its size check.
  Bytes passwordKey = Pbkdf2(utf8, newSalt, kPasswordIterations);
  OPENSSL_cleanse(utf8.data(), utf8.size());
  Bytes newWrapped, newIv, newTag;
  bool ok = AesGcmEncrypt(newDataKey, passwordKey, newWrapped, newIv, newTag);
  Wipe(passwordKey);
  if (!ok) {
    Wipe(newDataKey);
    return false;
  }
  // Members change only after every step has succeeded, so a failure leaves the previous state
  // intact.
  Wipe(dataKey);
  dataKey = std::move(newDataKey);
  salt = std::move(newSalt);
  iterations = kPasswordIterations;
  wrappedKey = std::move(newWrapped);
  iv = std::move(newIv);
  tag = std::move(newTag);
  // Enabling also unlocks, since the data key is now in memory.
  unlocked = true;
  masterPasswordEnabled = true;
  return true;
}

void SecureStorage::DisableMasterPassword() {
  // The data key is wiped, so values still in aes mode can no longer be decrypted by this
  // instance.
  unlocked = true;
  masterPasswordEnabled = false;
  Wipe(dataKey);
  salt.clear();
  wrappedKey.clear();
  iv.clear();
  tag.clear();
  iterations = 0;
}

bool SecureStorage::UnlockWithPassword(const std::wstring& password) {
  if (!masterPasswordEnabled || salt.empty() || wrappedKey.empty()) return false;
  std::string utf8 = Utils::WideToUtf8(password);
  Bytes passwordKey = Pbkdf2(utf8, salt, iterations);
  OPENSSL_cleanse(utf8.data(), utf8.size());
  // A wrong password derives a different key and the GCM tag check fails; no separate password
  // hash is stored.
  std::optional<Bytes> key = AesGcmDecrypt(wrappedKey, passwordKey, iv, tag);
  Wipe(passwordKey);
  if (!key) return false;
  // Guards against a wrapped value of the wrong length that still authenticates.
  if (key->size() != kKeyBytes) {
    Wipe(*key);
    return false;
  }
  Wipe(dataKey);
  dataKey = std::move(*key);
  unlocked = true;
  return true;
}

void SecureStorage::Lock() {
  unlocked = false;
  // Nothing needs the data key while locked; unlocking derives it again.
  Wipe(dataKey);
}

std::optional<SecureStorage::Bytes> SecureStorage::MachineKey() {
  MachineKeyState& state = KeyState();
  std::lock_guard<std::mutex> lock(state.cacheMutex);
  // Once a key is cached, it is returned without touching the file or the identifier again until
  // ResetMachineKeyCacheForTesting.
  if (state.cachedKey) return state.cachedKey;
  std::optional<Bytes> hardwareKey = DeriveFromMachineIdLocked();
  if (!hardwareKey) return std::nullopt;  // nothing cached: the next call tries again
  // A file that decrypts under the hardware key wins, so the same random key is used across runs.
  if (std::optional<Bytes> stored = ReadWrappedMachineKey(*hardwareKey)) {
    state.cachedKey = std::move(stored);
    return state.cachedKey;
  }
  // No legacy key store exists on this platform, so a missing or unreadable
  // file means a new key.
  Bytes fresh = GenerateRandomBytes(kKeyBytes);
  if (!fresh.empty() && WriteWrappedMachineKey(fresh, *hardwareKey)) {
    state.cachedKey = std::move(fresh);
    return state.cachedKey;
  }
  if (!state.fallbackWarned) {
    state.fallbackWarned = true;
    Utils::LogLifecycleMessage(
        L"[SecureStorage] No wrapped machine key could be persisted; deriving the at-rest key "
        L"from the machine UUID. Secrets are only obfuscated, not protected.");
  }
  // The fallback key is cached like a file-backed one, so the file is not retried until the cache
  // is reset. Values written under it are what the "machine" fallback in Decrypt reads back.
  state.cachedKey = std::move(hardwareKey);
  return state.cachedKey;
}

// Runs the first derivation early, so the PBKDF2 and file work does not fall on the first
// encryption.
void SecureStorage::Prewarm() { MachineKey(); }

// Bypasses the cache so that Decrypt can try the raw hardware key even while a file-backed key is
// cached.
std::optional<SecureStorage::Bytes> SecureStorage::MachineIdDerivedKey() {
  std::lock_guard<std::mutex> lock(KeyState().cacheMutex);
  return DeriveFromMachineIdLocked();
}

std::filesystem::path SecureStorage::WrappedMachineKeyPath() {
  return Utils::GetAppDataPath() / "machine.key";
}

std::optional<SecureStorage::Bytes> SecureStorage::ReadWrappedMachineKey(const Bytes& hardwareKey) {
  std::optional<std::string> text =
      Platform::ReadFileBytes(WrappedMachineKeyPath(), kMaxMachineKeyFileBytes);
  if (!text) return std::nullopt;
  nlohmann::json file = nlohmann::json::parse(*text, nullptr, false);
  if (!file.is_object()) return std::nullopt;
  try {
    Bytes ciphertext = Base64Decode(file.value("_enc", std::string()));
    Bytes nonce = Base64Decode(file.value("_iv", std::string()));
    Bytes fileTag = Base64Decode(file.value("_tag", std::string()));
    if (ciphertext.empty()) return std::nullopt;
    std::optional<Bytes> key = AesGcmDecrypt(ciphertext, hardwareKey, nonce, fileTag);
    if (!key || key->size() != kKeyBytes) return std::nullopt;
    return key;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool SecureStorage::WriteWrappedMachineKey(const Bytes& machineKey, const Bytes& hardwareKey) {
  std::filesystem::path path = WrappedMachineKeyPath();
  // The result is not checked; a missing directory shows up as a failed write.
  Utils::CreateDirectoryRecursive(path.parent_path());
  Bytes ciphertext, nonce, fileTag;
  if (!AesGcmEncrypt(machineKey, hardwareKey, ciphertext, nonce, fileTag)) return false;
  nlohmann::json file = {{"_enc", Base64Encode(ciphertext)},
                         {"_iv", Base64Encode(nonce)},
                         {"_tag", Base64Encode(fileTag)}};
  // Mode 0600 gives the owner alone read and write permission on the wrapped key file.
  return Platform::WriteFileAtomically(path, file.dump(2), 0600);
}

bool SecureStorage::AesGcmEncrypt(const Bytes& plaintext, const Bytes& key, Bytes& ciphertext,
                                  Bytes& nonce, Bytes& tagOut) {
  // OpenSSL takes int lengths, hence the INT_MAX bound.
  if (key.size() != kKeyBytes || plaintext.size() > static_cast<size_t>(INT_MAX)) return false;
  // Each call draws a fresh random 12-byte nonce, as GCM must never reuse a nonce under one key.
  Bytes newNonce = GenerateRandomBytes(kNonceBytes);
  if (newNonce.empty()) return false;
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  Bytes out(plaintext.size());
  Bytes newTag(kTagBytes);
  int len = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes),
                          nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), newNonce.data()) != 1) {
    return false;
  }
  // Empty plaintext skips the update; the tag is still produced over no data.
  if (!plaintext.empty() && EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(),
                                              static_cast<int>(plaintext.size())) != 1) {
    return false;
  }
  int finalLen = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &finalLen) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          newTag.data()) != 1) {
    return false;
  }
  // For GCM the output is as long as the input; wrapping a 32-byte key gives len + finalLen = 32 +
  // 0.
  out.resize(static_cast<size_t>(len + finalLen));
  ciphertext = std::move(out);
  nonce = std::move(newNonce);
  tagOut = std::move(newTag);
  return true;
}

std::optional<SecureStorage::Bytes> SecureStorage::AesGcmDecrypt(const Bytes& ciphertext,
                                                                 const Bytes& key,
                                                                 const Bytes& nonce,
                                                                 const Bytes& valueTag) {
  // The nonce length is taken from the value rather than fixed at 12 and set through SET_IVLEN
  // below. The tag must be exactly 16 bytes.
  if (key.size() != kKeyBytes || nonce.empty() || valueTag.size() != kTagBytes ||
      nonce.size() > static_cast<size_t>(INT_MAX) ||
      ciphertext.size() > static_cast<size_t>(INT_MAX)) {
    return std::nullopt;
  }
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  Bytes out(ciphertext.size());
  int len = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1) {
    return std::nullopt;
  }
  if (!ciphertext.empty() && EVP_DecryptUpdate(ctx.get(), out.data(), &len, ciphertext.data(),
                                               static_cast<int>(ciphertext.size())) != 1) {
    return std::nullopt;
  }
  // The tag is an input here; OpenSSL only reads it.
  Bytes expectedTag = valueTag;
  int finalLen = 0;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                          expectedTag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &finalLen) != 1) {
    // Unverified plaintext is wiped before failing, so nothing unauthenticated leaves this
    // function.
    Wipe(out);
    return std::nullopt;
  }
  out.resize(static_cast<size_t>(len + finalLen));
  return out;
}

SecureStorage::Bytes SecureStorage::Pbkdf2(std::string_view password, const Bytes& saltBytes,
                                           uint32_t rounds) {
  // Zero rounds or any length beyond int gives an empty key, which callers reject through their
  // size checks.
  if (rounds == 0 || rounds > static_cast<uint32_t>(INT_MAX) ||
      password.size() > static_cast<size_t>(INT_MAX) ||
      saltBytes.size() > static_cast<size_t>(INT_MAX)) {
    return {};
  }
  Bytes out(kKeyBytes);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), saltBytes.data(),
                        static_cast<int>(saltBytes.size()), static_cast<int>(rounds), EVP_sha256(),
                        static_cast<int>(out.size()), out.data()) != 1) {
    return {};
  }
  return out;
}

SecureStorage::Bytes SecureStorage::GenerateRandomBytes(size_t count) {
  if (count > static_cast<size_t>(INT_MAX)) return {};
  Bytes out(count);
  // A count of 0 returns an empty vector, the same as a failure.
  if (count != 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) return {};
  return out;
}

std::string SecureStorage::Base64Encode(const Bytes& bytes) {
  // Empty input gives an empty string, which Base64Decode maps back to empty bytes. The bound
  // keeps 4 * ((n + 2) / 3) + 1 within int; 32 bytes give 44 characters.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX / 4) * 3) return {};
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');  // + the terminator OpenSSL writes
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                          static_cast<int>(bytes.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

SecureStorage::Bytes SecureStorage::Base64Decode(std::string_view text) {
  // Only text whose length is a multiple of 4 is accepted; 44 characters allow at most 44 / 4 * 3
  // = 33 bytes.
  if (text.empty() || text.size() % 4 != 0 || text.size() > static_cast<size_t>(INT_MAX)) {
    return {};
  }
  Bytes out(text.size() / 4 * 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return {};
  out.resize(static_cast<size_t>(n));
  // EVP_DecodeBlock decodes padding as zero bytes.
  size_t padding = 0;
  // Example: 44 characters ending in one "=" decode to 33 bytes, and dropping one padding byte
  // leaves 32.
  if (text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  if (padding > out.size()) return {};
  out.resize(out.size() - padding);
  return out;
}

void SecureStorage::ResetMachineKeyCacheForTesting(
    std::function<std::optional<std::string>()> identifierSource) {
  MachineKeyState& state = KeyState();
  std::lock_guard<std::mutex> lock(state.cacheMutex);
  // The key is wiped before the reset so it does not linger in freed memory. The next MachineKey
  // call derives it again from the new source.
  if (state.cachedKey) Wipe(*state.cachedKey);
  state.cachedKey.reset();
  state.fallbackWarned = false;
  state.identifierSource = std::move(identifierSource);
}

}  // namespace Corvane
