// The command-line tool's protection secret: a random secret kept in the
// system's secret store and handed to the engine as its master password, so
// that protected commands need the device owner's consent instead of a typed
// password. Works only where the platform offers a secret store and owner
// authentication (Platform::NativeConsentAvailable); keeps no state and is
// called from the command-line process's one thread.
#pragma once

#include <functional>
#include <string>

#include "platform/owner_auth.h"

namespace Corvane {

class CliNativeAuth {
 public:
  // Results of ReadProtectionSecret.
  static constexpr int kSecretRead = 0;     // authenticated; the secret is in the out value
  static constexpr int kCanceled = 1;       // the owner or the system canceled
  static constexpr int kNoSecret = 2;       // store disabled or no secret stored
  static constexpr int kFailed = 3;         // authentication or read failed, or empty secret

  // Returns whether the platform offers native consent and the environment
  // does not disable the secret store.
  static bool IsAvailable();
  // Returns false when CORVANE_DISABLE_KEYRING is set to anything but "0".
  static bool KeychainAllowed();
  // Asks the owner to authenticate, then reads the secret (see the results).
  // Without a stored secret the owner is never asked.
  static int ReadProtectionSecret(std::string& secret);
  // The same with another way of asking the owner.
  static int ReadProtectionSecret(std::string& secret,
                                  const std::function<Platform::OwnerAuthResult()>& authenticate);
  // Creates a fresh secret and stores it (replacing an older one). Returns
  // false when it cannot be created or stored.
  static bool CreateAndStoreProtectionSecret(std::string& secret);
  // Removes the stored secret; a missing one is not an error.
  static void DeleteProtectionSecret();
  // Removes the legacy "protection.key" file of the data directory.
  static void DeleteLegacyFileSecret();
};

}  // namespace Corvane
