#include "platform/background_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

namespace Corvane::Platform {

namespace {

constexpr int kFallbackMaxDescriptors = 1024;  // when the limit cannot be read

void CloseInheritedDescriptors() {
  struct rlimit limit = {};
  int maxFd = kFallbackMaxDescriptors;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < static_cast<rlim_t>(1 << 20)) {
    maxFd = static_cast<int>(limit.rlim_cur);
  }
  for (int fd = 3; fd < maxFd; ++fd) close(fd);
}

}  // namespace

bool StartDetached(const std::filesystem::path& executable, const char* programName) {
  // Prepared before fork: the child only makes async-signal-safe calls.
  const std::string path = executable.string();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid > 0) return true;

  setsid();
  int devNull = open("/dev/null", O_RDWR);
  if (devNull >= 0) {
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    if (devNull > STDERR_FILENO) close(devNull);
  }
  // A descriptor left open here (a pipe of whoever ran the starter) would be
  // held for the engine's whole life.
  CloseInheritedDescriptors();
  execl(path.c_str(), programName, static_cast<char*>(nullptr));
  _exit(1);
}

}  // namespace Corvane::Platform
