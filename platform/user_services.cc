#include "platform/user_services.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

extern char** environ;

namespace Corvane::Platform {

namespace {

namespace fs = std::filesystem;

// A wedged session bus must not hold up the engine's start for long.
constexpr int kToolTimeoutMs = 15000;
// The tool's answers are a line or two; anything past this is dropped.
constexpr size_t kMaxToolOutputBytes = 64 * 1024;
// The manager states in which it runs and accepts changes to its units.
constexpr std::string_view kRunningStates[] = {"running", "degraded", "starting", "initializing",
                                               "maintenance"};

struct ToolRun {
  bool finished = false;  // the tool ran and exited on its own
  std::string why;        // set when it did not
  int exitStatus = -1;
  std::string out;
  std::string err;
};

std::optional<fs::path> FindTool(const fs::path& tool) {
  if (tool.has_parent_path()) {
    if (access(tool.c_str(), X_OK) == 0) return tool;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;  // the current directory is never searched
    const fs::path candidate = fs::path(dir) / tool;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Runs `tool --user <args...>` with standard input on /dev/null and both
// output streams captured, in a clean signal state and with no descriptor
// of ours but the two pipes.
ToolRun RunTool(const fs::path& tool, const std::vector<std::string>& args) {
  ToolRun run;
  const std::optional<fs::path> program = FindTool(tool);
  if (!program) {
    run.why =
        tool.string() + (tool.has_parent_path() ? " is not executable" : " not found on PATH");
    return run;
  }
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    run.why = std::string("could not create a pipe: ") + std::strerror(errno);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
      if (fd >= 0) close(fd);
    }
    return run;
  }

  std::vector<std::string> words = {program->string(), "--user"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // The engine blocks its stop signals (a watcher thread takes them) and
  // ignores broken pipes; the tool must start with neither.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int spawnError = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  CloseIfOpen(outPipe[1]);
  CloseIfOpen(errPipe[1]);
  if (spawnError != 0) {
    CloseIfOpen(outPipe[0]);
    CloseIfOpen(errPipe[0]);
    run.why = "could not run " + program->string() + ": " + std::strerror(spawnError);
    return run;
  }

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kToolTimeoutMs);
  bool timedOut = false;
  while (outPipe[0] >= 0 || errPipe[0] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    int* pipes[2] = {&outPipe[0], &errPipe[0]};
    std::string* sinks[2] = {&run.out, &run.err};
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        const size_t room = kMaxToolOutputBytes - std::min(kMaxToolOutputBytes, sinks[i]->size());
        sinks[i]->append(buffer, std::min(room, static_cast<size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        CloseIfOpen(*pipes[i]);
      }
    }
  }
  CloseIfOpen(outPipe[0]);
  CloseIfOpen(errPipe[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    run.why = program->string() + " did not answer within " +
              std::to_string(kToolTimeoutMs / 1000) + " s";
    return run;
  }
  run.finished = true;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// Why a finished run failed: the tool's own first error line, or its status.
std::string FailureDetail(const ToolRun& run) {
  if (!run.finished) return run.why;
  std::string line = FirstLine(run.err);
  if (line.empty()) line = FirstLine(run.out);
  if (line.empty()) line = "exit status " + std::to_string(run.exitStatus);
  return line;
}

ServiceResult RunChange(const fs::path& tool, std::vector<std::string> args) {
  const ToolRun run = RunTool(tool, args);
  if (run.finished && run.exitStatus == 0) return {true, {}};
  return {false, FailureDetail(run)};
}

}  // namespace

UserServices::UserServices(std::filesystem::path tool) : tool_(std::move(tool)) {}

ServiceResult UserServices::CheckRunning() const {
  // Exits non-zero for a degraded manager too, so the state word decides.
  const ToolRun run = RunTool(tool_, {"is-system-running"});
  if (!run.finished) return {false, run.why};
  const std::string state = FirstLine(run.out);
  for (std::string_view running : kRunningStates) {
    if (state == running) return {true, state};
  }
  std::string why = FirstLine(run.err);
  if (why.empty()) why = state.empty() ? FailureDetail(run) : "the user manager is " + state;
  return {false, why};
}

ServiceResult UserServices::UnitState(const std::string& unit) const {
  // A disabled unit exits non-zero as well; an unknown one prints no state.
  const ToolRun run = RunTool(tool_, {"is-enabled", unit});
  if (!run.finished) return {false, run.why};
  const std::string state = FirstLine(run.out);
  if (state.empty()) return {false, FailureDetail(run)};
  return {true, state};
}

ServiceResult UserServices::Enable(const std::string& unit) const {
  return RunChange(tool_, {"enable", unit});
}

ServiceResult UserServices::Disable(const std::string& unit) const {
  return RunChange(tool_, {"disable", unit});
}

ServiceResult UserServices::DisableAndStop(const std::string& unit) const {
  return RunChange(tool_, {"disable", "--now", unit});
}

}  // namespace Corvane::Platform
