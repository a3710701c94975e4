#include "platform/user_service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace Corvane::Platform {

namespace {

constexpr const char* kSystemctlPaths[] = {"/usr/bin/systemctl", "/bin/systemctl"};
constexpr auto kCommandTimeout = std::chrono::seconds(30);  // a stuck manager is given up on
constexpr auto kWaitPoll = std::chrono::milliseconds(20);   // between checks for the child's end
constexpr size_t kMaxOutputBytes = 4096;                    // more of the answer is not needed

struct CommandResult {
  int exitCode = -1;  // -1 when it did not end normally in time
  std::string out;
};

// Runs `program` with `args` (no shell), standard input and error on
// /dev/null, and collects the first bytes of its standard output. Returns
// nothing when it cannot be started.
std::optional<CommandResult> RunCommand(const char* program, const std::vector<std::string>& args) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return std::nullopt;
  }
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDERR_FILENO);
    }
    dup2(pipeFds[1], STDOUT_FILENO);
    execv(program, argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  CommandResult result;
  const auto deadline = std::chrono::steady_clock::now() + kCommandTimeout;
  int status = 0;
  while (true) {
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
      if (result.out.size() < kMaxOutputBytes) result.out.append(buffer, static_cast<size_t>(n));
    }
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      close(pipeFds[0]);
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      close(pipeFds[0]);
      return result;
    }
    std::this_thread::sleep_for(kWaitPoll);
  }
  close(pipeFds[0]);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace

UserServiceResult DisableUserService(const std::string& unit) {
  const char* systemctl = nullptr;
  for (const char* path : kSystemctlPaths) {
    if (access(path, X_OK) == 0) {
      systemctl = path;
      break;
    }
  }
  if (systemctl == nullptr) return UserServiceResult::kUnavailable;
  std::optional<CommandResult> state = RunCommand(systemctl, {"--user", "is-enabled", unit});
  if (!state) return UserServiceResult::kUnavailable;
  // "enabled" (or "enabled-runtime") on success; a missing unit, a disabled
  // one and a missing user manager all end with a non-zero status.
  if (state->exitCode != 0 || state->out.rfind("enabled", 0) != 0) {
    return UserServiceResult::kNotEnabled;
  }
  std::optional<CommandResult> disabled =
      RunCommand(systemctl, {"--user", "disable", "--now", unit});
  return disabled && disabled->exitCode == 0 ? UserServiceResult::kDisabled
                                             : UserServiceResult::kFailed;
}

}  // namespace Corvane::Platform
