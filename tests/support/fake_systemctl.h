// A stand-in for the service manager's tool: a small shell script named
// "systemctl" in a directory of its own (put it first on PATH, or hand its
// path to Platform::UserServices) that records every call and answers from
// state the test sets. Enabling or disabling the unit changes that state as
// the real tool would. Used by one test thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace Corvane::Testing {

class FakeSystemctl {
 public:
  FakeSystemctl();

  // The directory holding the script, and the script itself.
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path tool() const { return dir_.path() / "systemctl"; }

  // The state "is-system-running" reports ("running", "degraded",
  // "offline", ...); like the real tool it exits 0 only for "running".
  void SetManager(const std::string& state) const;
  // The unit's state for "is-enabled"; nothing: the unit is not installed.
  void SetUnit(const std::optional<std::string>& state) const;
  // Makes "enable" and "disable" fail with this message on standard error.
  void Refuse(const std::string& message) const;

  // Every call's arguments, one string per call ("--user enable corvane.service").
  std::vector<std::string> Calls() const;
  // The unit's current state; empty when not installed.
  std::string Unit() const;

 private:
  TempDir dir_;
};

}  // namespace Corvane::Testing
