/*
 * Installs an executable shell script named "systemctl" in its own temporary directory. The script
 * and this class share state through sibling files: "manager" and "unit" hold states, "refuse"
 * makes enable and disable fail, and the script appends each call's arguments to "calls". The
 * constructor must run first, since it writes the script, marks it executable and sets the manager
 * to "running"; no "unit" file exists, so the unit starts out not installed.
 */
#include "tests/support/fake_systemctl.h"

#include <sstream>

#include "platform/files.h"

namespace Corvane::Testing {

namespace {

// Answers like the real tool: state words on standard output, errors on
// standard error, "is-system-running" and "is-enabled" exiting 0 only for
// "running" and "enabled".
constexpr const char* kScript = R"(#!/bin/sh
here=$(dirname "$0")
printf '%s\n' "$*" >>"$here/calls"
if [ "$1" != --user ]; then echo "fake systemctl: expected --user" >&2; exit 2; fi
case "$2" in is-enabled|enable|disable)
  if [ $# -ne 3 ]; then echo "fake systemctl: expected one unit" >&2; exit 2; fi ;;
esac
case "$2" in
  is-system-running)
    state=$(cat "$here/manager")
    echo "$state"
    [ "$state" = running ] ;;
  is-enabled)
    if [ ! -f "$here/unit" ]; then
      echo "Failed to get unit file state for $3: No such file or directory" >&2
      exit 1
    fi
    state=$(cat "$here/unit")
    echo "$state"
    [ "$state" = enabled ] ;;
  enable|disable)
    if [ -f "$here/refuse" ]; then cat "$here/refuse" >&2; exit 1; fi
    if [ ! -f "$here/unit" ]; then echo "Unit file $3 does not exist." >&2; exit 1; fi
    echo "${2}d" >"$here/unit" ;;
  *)
    echo "fake systemctl: unexpected command $2" >&2
    exit 2 ;;
esac
)";

}  // namespace

FakeSystemctl::FakeSystemctl() {
  dir_.Write("systemctl", kScript);
  // Mode 0755 lets the script run when found on PATH or called by path.
  Platform::SetMode(tool(), 0755);
  SetManager("running");
}

void FakeSystemctl::SetManager(const std::string& state) const {
  dir_.Write("manager", state + "\n");
}

void FakeSystemctl::SetUnit(const std::optional<std::string>& state) const {
  std::error_code ec;
  if (state) {
    dir_.Write("unit", *state + "\n");
  } else {
    // The error_code overload keeps removing an already absent file from throwing.
    std::filesystem::remove(dir_.path() / "unit", ec);
  }
}

void FakeSystemctl::Refuse(const std::string& message) const {
  // Nothing here removes "refuse" again. The script checks it before the unit, so enable and
  // disable fail even for an installed unit.
  dir_.Write("refuse", message + "\n");
}

std::vector<std::string> FakeSystemctl::Calls() const {
  std::vector<std::string> calls;
  std::istringstream in(dir_.Read("calls"));
  std::string line;
  while (std::getline(in, line)) calls.push_back(line);
  return calls;
}

std::string FakeSystemctl::Unit() const {
  std::string state = dir_.Read("unit");
  while (!state.empty() && state.back() == '\n') state.pop_back();
  return state;
}

}  // namespace Corvane::Testing
