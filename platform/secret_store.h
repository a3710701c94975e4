// The user's store of secrets (one secret per service and account), used by
// the command-line tool's native consent. On Linux this is the desktop's
// Secret Service on the session bus (GNOME Keyring, KWallet and others); an
// item goes into the default collection and carries the service and account
// as attributes. Without a session bus or a Secret Service on it (a server,
// an SSH session) every call reports kUnavailable. Stateless; called from
// the command-line process's one thread.
#pragma once

#include <string>

#include "platform/owner_auth.h"

namespace Corvane::Platform {

enum class SecretStoreStatus {
  kOk,           // done (for reads: the data is in the out value)
  kNotFound,     // no secret for the service and account
  kCanceled,     // the user or the system canceled an interactive step
  kFailed,       // any other error of the store
  kUnavailable,  // this system has no secret store
};

// Returns whether a secret store and an owner-authentication prompt exist.
bool NativeConsentAvailable();

// Returns whether a Secret Service runs on the session bus or can be started
// by it. Does not start it.
bool SecretStoreAvailable();

// Returns whether a secret exists, without reading its data or prompting.
SecretStoreStatus FindSecret(const std::string& service, const std::string& account);
SecretStoreStatus ReadSecret(const std::string& service, const std::string& account,
                             std::string& data);
// Adds the secret, or replaces the data of an existing one.
SecretStoreStatus StoreSecret(const std::string& service, const std::string& account,
                              const std::string& data);
// Removes the secret; a missing one is not an error.
SecretStoreStatus DeleteSecret(const std::string& service, const std::string& account);

}  // namespace Corvane::Platform
