/*
 * Reconciles the user service unit's login start with the wanted setting by asking the user
 * service manager, in order, whether it runs, whether it knows the unit and what state the unit is
 * in, and only then enabling or disabling it. Each early return maps one reason for doing nothing
 * to its own outcome.
 */
#include "engine/start_on_boot.h"

#include <string>

#include "common/logging.h"
#include "common/utils.h"

namespace Corvane {

namespace {

// Writes to the lifecycle log, unlike the plain LogMessage used below for a unit that is already
// as wanted.
void Log(const std::string& text) {
  Utils::LogLifecycleMessage(L"[EngineApp] Start on boot: " + Utils::Utf8ToWide(text));
}

}  // namespace

StartOnBootOutcome ApplyStartOnBoot(const Platform::UserServices& services, bool wanted) {
  const std::string unit = kUserServiceUnit;
  const Platform::ServiceResult manager = services.CheckRunning();
  if (!manager.ok) {
    Log("no user service manager (" + manager.detail + "); the login start of " + unit +
        " is not changed");
    return StartOnBootOutcome::kNoManager;
  }
  const Platform::ServiceResult state = services.UnitState(unit);
  if (!state.ok) {
    Log(unit + " is not installed for this user (" + state.detail + "); nothing to " +
        (wanted ? "enable" : "disable"));
    return StartOnBootOutcome::kNoUnit;
  }
  // Only the two plain states are ours to change: a masked, static or
  // runtime-enabled unit is how the user or the system set it up.
  if (state.detail != "enabled" && state.detail != "disabled") {
    Log(unit + " is " + state.detail + "; left as it is");
    return StartOnBootOutcome::kLeftAlone;
  }
  // Compares as booleans: an enabled unit with wanted true, or a disabled one with wanted false,
  // needs no call to the manager.
  if ((state.detail == "enabled") == wanted) {
    Utils::LogMessage(L"[EngineApp] Start on boot: " + Utils::Utf8ToWide(unit) + L" already " +
                      Utils::Utf8ToWide(state.detail));
    return StartOnBootOutcome::kUnchanged;
  }
  const Platform::ServiceResult change = wanted ? services.Enable(unit) : services.Disable(unit);
  if (!change.ok) {
    Log(std::string("could not ") + (wanted ? "enable " : "disable ") + unit + " (" +
        change.detail + ")");
    return StartOnBootOutcome::kFailed;
  }
  Log((wanted ? "enabled " : "disabled ") + unit);
  return wanted ? StartOnBootOutcome::kEnabled : StartOnBootOutcome::kDisabled;
}

}  // namespace Corvane
