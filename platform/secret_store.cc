#include "platform/secret_store.h"

namespace Corvane::Platform {

// No Linux secret store or owner authentication is wired in yet.

bool NativeConsentAvailable() { return false; }

SecretStoreStatus FindSecret(const std::string&, const std::string&) {
  return SecretStoreStatus::kUnavailable;
}

SecretStoreStatus ReadSecret(const std::string&, const std::string&, std::string& data) {
  data.clear();
  return SecretStoreStatus::kUnavailable;
}

SecretStoreStatus StoreSecret(const std::string&, const std::string&, const std::string&) {
  return SecretStoreStatus::kUnavailable;
}

SecretStoreStatus DeleteSecret(const std::string&, const std::string&) {
  return SecretStoreStatus::kUnavailable;
}

OwnerAuthResult AuthenticateOwner(const std::string&) { return OwnerAuthResult::kUnavailable; }

}  // namespace Corvane::Platform
