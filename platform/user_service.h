// The user's own service manager (systemd's per-user instance), for the
// uninstaller: a unit the packaging installed and the user enabled is
// disabled and stopped. The service manager is run as a child program with
// fixed arguments and no shell. Used by one thread.
#pragma once

#include <string>

namespace Corvane::Platform {

enum class UserServiceResult {
  kDisabled,     // the unit was enabled; it is now disabled and stopped
  kNotEnabled,   // no such unit, not enabled for this user, or no user manager running
  kFailed,       // it is enabled but could not be disabled
  kUnavailable,  // no service manager installed, or it could not be run
};

// Disables and stops the user unit `unit` (such as "corvane.service") when
// it is enabled.
UserServiceResult DisableUserService(const std::string& unit);

}  // namespace Corvane::Platform
