// The user's own service manager (on Linux: the systemd user instance, driven
// through "systemctl --user"), used to have the engine started at login.
// Every call runs the tool as a child process with fixed arguments and no
// shell. Stateless apart from the tool's path; safe to call from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace Corvane::Platform {

// The outcome of one call to the service manager.
struct ServiceResult {
  bool ok = false;
  // On success: the manager's answer (a unit's state such as "enabled").
  // On failure: why, in words fit for the diagnostic log.
  std::string detail;
};

class UserServices {
 public:
  // `tool` is the service manager's command-line tool: a bare name is looked
  // up on PATH when a call is made, a path is used as it is.
  explicit UserServices(std::filesystem::path tool = "systemctl");

  // Returns ok when the user's service manager runs and answers; otherwise
  // the detail says why not (tool missing, no user instance, ...).
  ServiceResult CheckRunning() const;
  // Returns ok with the unit's enablement state as the manager names it
  // ("enabled", "disabled", "masked", ...). Fails when the unit is unknown
  // to the manager or the query fails.
  ServiceResult UnitState(const std::string& unit) const;
  // Enables (or disables) the unit for the user's logins; does not start or
  // stop it. Returns ok on success, otherwise the detail says why.
  ServiceResult Enable(const std::string& unit) const;
  ServiceResult Disable(const std::string& unit) const;
  // Disables the unit and stops it now (for the uninstaller).
  ServiceResult DisableAndStop(const std::string& unit) const;

 private:
  std::filesystem::path tool_;
};

}  // namespace Corvane::Platform
