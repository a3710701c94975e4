// The "start_on_boot" setting acted on: the engine's user service unit is
// enabled for the user's logins while the setting is on and disabled while it
// is off. Callers serialise the calls (the engine application holds a mutex);
// the function itself keeps no state.
#pragma once

#include "platform/user_services.h"

namespace Corvane {

// The user service unit that runs "corvane --console"; installed with the
// executable.
inline constexpr const char* kUserServiceUnit = "corvane.service";

enum class StartOnBootOutcome {
  kUnchanged,  // the unit was already as wanted
  kEnabled,    // the unit was enabled
  kDisabled,   // the unit was disabled
  kNoManager,  // no user service manager runs; nothing was done
  kNoUnit,     // the manager does not know the unit (not installed)
  kLeftAlone,  // the unit is in a state the user chose (masked, ...)
  kFailed,     // the manager refused the change
};

// Brings the unit's enablement in line with `wanted` and writes a lifecycle
// line for anything other than an unchanged unit, saying why when nothing
// could be done. Returns what happened.
StartOnBootOutcome ApplyStartOnBoot(const Platform::UserServices& services, bool wanted);

}  // namespace Corvane
