// This user's own processes of a given name, for the uninstaller: listed from
// /proc by name and owner, and held open (pidfd) so that a signal can never
// reach another process that reused an id after the listing. A process of
// another user is never listed, so it is never signalled. Used by one thread.
#pragma once

#include <string>
#include <vector>

namespace Corvane::Platform {

// One listed process; owns its handle.
class OwnProcess {
 public:
  OwnProcess(int pid, int handle) : pid_(pid), handle_(handle) {}
  ~OwnProcess();
  OwnProcess(OwnProcess&& other) noexcept;
  OwnProcess& operator=(OwnProcess&& other) = delete;
  OwnProcess(const OwnProcess&) = delete;
  OwnProcess& operator=(const OwnProcess&) = delete;

  int pid() const { return pid_; }
  // Asks the process to end (SIGTERM). Returns false when it is gone.
  bool Terminate() const;
  // Ends the process at once (SIGKILL). Returns false when it is gone.
  bool Kill() const;
  // Returns whether the process still runs (an ended process that its parent
  // has not yet collected counts as gone).
  bool Running() const;

 private:
  int pid_;
  int handle_;  // pidfd; -1 after a move
};

// Returns the processes whose name is exactly `name` and whose real and
// effective user are this process's real user, without this process.
// Returns nothing when /proc cannot be read.
std::vector<OwnProcess> FindOwnProcesses(const std::string& name);

}  // namespace Corvane::Platform
