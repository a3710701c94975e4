/*
 * Keeps the command-line tool's protection secret in the platform secret store under one fixed
 * service and account name. Reading first checks the environment switch, then that a secret
 * exists, then asks the owner to authenticate, and only then reads the secret. Store and
 * authentication results are mapped onto the four result codes. Creating a secret draws 32 random
 * bytes, stores their base64 text and then removes the legacy key file. Deleting removes both the
 * stored secret and the file.
 */
#include "settings/cli_native_auth.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <system_error>

#include "common/utils.h"
#include "platform/secret_store.h"

namespace Corvane {

namespace {

constexpr char kService[] = "com.brindlecove.corvane";
constexpr char kAccount[] = "master-password";
constexpr char kAuthenticationReason[] = "Unlock Corvane";
// These 32 bytes encode to 44 base64 characters: 4 * ((32 + 2) / 3) = 44.
constexpr int kSecretBytes = 32;  // random bytes behind one protection secret

}  // namespace

bool CliNativeAuth::KeychainAllowed() {
  const char* value = std::getenv("CORVANE_DISABLE_KEYRING");
  if (value == nullptr || *value == '\0') return true;
  // Only an unset, empty or "0" value leaves the store enabled. Values such as "1", "false" or
  // "no" all disable it.
  return std::string(value) == "0";
}

bool CliNativeAuth::IsAvailable() { return KeychainAllowed() && Platform::NativeConsentAvailable(); }

int CliNativeAuth::ReadProtectionSecret(std::string& secret) {
  return ReadProtectionSecret(secret, [] { return Platform::AuthenticateOwner(kAuthenticationReason); });
}

int CliNativeAuth::ReadProtectionSecret(
    std::string& secret, const std::function<Platform::OwnerAuthResult()>& authenticate) {
  secret.clear();
  if (!KeychainAllowed()) return kNoSecret;
  // Without a stored secret the owner is never prompted.
  if (Platform::FindSecret(kService, kAccount) != Platform::SecretStoreStatus::kOk) {
    return kNoSecret;
  }
  switch (authenticate()) {
    case Platform::OwnerAuthResult::kGranted:
      break;
    case Platform::OwnerAuthResult::kCanceled:
      return kCanceled;
    case Platform::OwnerAuthResult::kFailed:
    case Platform::OwnerAuthResult::kUnavailable:
      return kFailed;
  }
  std::string data;
  switch (Platform::ReadSecret(kService, kAccount, data)) {
    case Platform::SecretStoreStatus::kOk:
      // An empty stored value is reported as kFailed, not as a secret.
      if (data.empty()) return kFailed;
      secret = std::move(data);
      return kSecretRead;
    case Platform::SecretStoreStatus::kCanceled:
      return kCanceled;
    case Platform::SecretStoreStatus::kNotFound:
    case Platform::SecretStoreStatus::kUnavailable:
      return kNoSecret;
    case Platform::SecretStoreStatus::kFailed:
      return kFailed;
  }
  // Reached only for a status outside the listed ones.
  return kFailed;
}

bool CliNativeAuth::CreateAndStoreProtectionSecret(std::string& secret) {
  secret.clear();
  if (!KeychainAllowed()) return false;
  unsigned char raw[kSecretBytes];
  if (RAND_bytes(raw, kSecretBytes) != 1) return false;
  // Room for the 44 characters plus the terminator that EVP_EncodeBlock writes.
  unsigned char encoded[4 * ((kSecretBytes + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(encoded, raw, kSecretBytes);
  if (length <= 0) return false;
  std::string text(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
  if (Platform::StoreSecret(kService, kAccount, text) != Platform::SecretStoreStatus::kOk) {
    return false;
  }
  // The legacy file is removed only after the new secret is stored, so a failed store leaves it in
  // place.
  DeleteLegacyFileSecret();
  secret = std::move(text);
  return true;
}

void CliNativeAuth::DeleteProtectionSecret() {
  // The file is removed even when the environment disables the store.
  if (KeychainAllowed()) Platform::DeleteSecret(kService, kAccount);
  DeleteLegacyFileSecret();
}

void CliNativeAuth::DeleteLegacyFileSecret() {
  std::error_code ignored;
  // Errors, including a missing file, are ignored through the error_code overload.
  std::filesystem::remove(Utils::GetAppDataPath() / "protection.key", ignored);
}

}  // namespace Corvane
