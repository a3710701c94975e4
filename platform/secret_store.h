// The operating system's store of per-user secrets (one secret per service
// and account) and its device-owner authentication prompt, used by the
// command-line tool's native consent. This build provides neither: every
// call reports that the facility is not available, and the tool then runs in
// typed-password mode. Stateless; called from one thread.
#pragma once

#include <string>

namespace Corvane::Platform {

enum class SecretStoreStatus {
  kOk,           // done (for reads: the data is in the out value)
  kNotFound,     // no secret for the service and account
  kCanceled,     // the user or the system canceled an interactive step
  kFailed,       // any other error of the store
  kUnavailable,  // this system has no secret store
};

enum class OwnerAuthResult { kGranted, kCanceled, kFailed, kUnavailable };

// Returns whether a secret store and an owner-authentication prompt exist.
bool NativeConsentAvailable();

// Returns whether a secret exists, without reading its data or prompting.
SecretStoreStatus FindSecret(const std::string& service, const std::string& account);
SecretStoreStatus ReadSecret(const std::string& service, const std::string& account,
                             std::string& data);
// Adds the secret, or replaces the data of an existing one.
SecretStoreStatus StoreSecret(const std::string& service, const std::string& account,
                              const std::string& data);
// Removes the secret; a missing one is not an error.
SecretStoreStatus DeleteSecret(const std::string& service, const std::string& account);

// Asks the device owner to authenticate, giving `reason` (UTF-8) as the
// explanation; blocks until the owner answers.
OwnerAuthResult AuthenticateOwner(const std::string& reason);

}  // namespace Corvane::Platform
