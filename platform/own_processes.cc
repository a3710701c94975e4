#include "platform/own_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

namespace Corvane::Platform {

namespace {

struct ProcessFacts {
  std::string name;
  long realUid = -1;
  long effectiveUid = -1;
  char state = '?';
};

// Reads name, owner and state from /proc/<pid>/status; nothing when the
// process is gone or the file has an unexpected shape.
std::optional<ProcessFacts> ReadFacts(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  if (!in) return std::nullopt;
  ProcessFacts facts;
  bool haveName = false;
  bool haveUid = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Name:\t", 0) == 0) {
      facts.name = line.substr(6);
      haveName = true;
    } else if (line.rfind("State:\t", 0) == 0 && line.size() > 7) {
      facts.state = line[7];
    } else if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      haveUid = static_cast<bool>(fields >> facts.realUid >> facts.effectiveUid);
    }
  }
  if (!haveName || !haveUid) return std::nullopt;
  return facts;
}

// Through the system calls: the C library's own declarations of these two
// lack C linkage in this release.
int OpenHandle(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool Send(int handle, int signalNumber) {
  return handle >= 0 && syscall(SYS_pidfd_send_signal, handle, signalNumber, nullptr, 0) == 0;
}

}  // namespace

OwnProcess::~OwnProcess() {
  if (handle_ >= 0) close(handle_);
}

OwnProcess::OwnProcess(OwnProcess&& other) noexcept : pid_(other.pid_), handle_(other.handle_) {
  other.handle_ = -1;
}

bool OwnProcess::Terminate() const { return Send(handle_, SIGTERM); }

bool OwnProcess::Kill() const { return Send(handle_, SIGKILL); }

bool OwnProcess::Running() const {
  if (!Send(handle_, 0)) return false;
  // The id cannot be reused while the process is not collected, so the
  // status read here is this process's.
  std::optional<ProcessFacts> facts = ReadFacts(pid_);
  return facts && facts->state != 'Z' && facts->state != 'X';
}

std::vector<OwnProcess> FindOwnProcesses(const std::string& name) {
  std::vector<OwnProcess> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  const long self = getpid();
  const long uid = static_cast<long>(getuid());
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (errno != 0 || end == entry->d_name || *end != '\0' || pid <= 0 || pid == self) continue;
    // Take hold of the process first, then check it: while the handle is
    // open and the process alive, its id names no other process.
    const int handle = OpenHandle(static_cast<pid_t>(pid));
    if (handle < 0) continue;
    std::optional<ProcessFacts> facts = ReadFacts(static_cast<int>(pid));
    const bool matches = facts && facts->name == name && facts->realUid == uid &&
                         facts->effectiveUid == uid && Send(handle, 0);
    if (!matches) {
      close(handle);
      continue;
    }
    found.emplace_back(static_cast<int>(pid), handle);
  }
  closedir(proc);
  return found;
}

}  // namespace Corvane::Platform
