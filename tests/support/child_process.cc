/*
 * Starts a program with fork and execv, with environment changes applied only in the child and
 * standard input, output and error redirected to files in the object's temporary directory. Exit
 * is detected by polling waitpid with WNOHANG; whichever of Wait or Running reaps the child sets
 * pid_ to -1 and caches the status in status_, so later calls return that cached value. RunProgram
 * and RunProgramWithInput wrap one start, wait, kill-on-timeout and read of the captured files.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace Corvane::Testing {

std::string CorvaneExe() { return CORVANE_EXE_PATH; }

// SIGKILL plus a bounded wait reaps the child, so no zombie outlives the object.
ChildProcess::~ChildProcess() {
  if (Running()) {
    Kill(SIGKILL);
    Wait(5000);
  }
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env) {
  return StartWithInput(argv, env, std::string());
}

bool ChildProcess::StartWithInput(const std::vector<std::string>& argv,
                                  const std::map<std::string, std::string>& env,
                                  const std::string& input) {
  // Empty input means /dev/null; otherwise the text is first written to a "stdin" file that the
  // child then reads.
  const std::string inPath =
      input.empty() ? std::string("/dev/null") : output_.Write("stdin", input).string();
  std::string outPath = (output_.path() / "stdout").string();
  std::string errPath = (output_.path() / "stderr").string();
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // These changes happen after fork, so they touch only the child's environment, never the test
    // process.
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Replacing descriptors 0, 1 and 2 is what routes the child's I/O into the captured files.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does no PATH search, so argv[0] must be a path. If exec fails, _exit(127) ends the
    // child at once, without running the parent's exit handlers or flushing its copied stdio
    // buffers.
    execv(args[0], args.data());
    _exit(127);
  }
  return true;
}

// Polls every 10 ms until the deadline. On timeout it returns -1 but keeps pid_, so the caller can
// Kill and Wait again. A signal death maps to 128 plus the signal, so SIGKILL (9) gives 137.
int ChildProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Does nothing once the child has been reaped, so a pid the system may have reused is never
// signalled.
void ChildProcess::Kill(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

// Checking also reaps: if the child has exited, this call consumes its status into status_ just as
// Wait would.
bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

std::string ChildProcess::Stdout() const { return output_.Read("stdout"); }
std::string ChildProcess::Stderr() const { return output_.Read("stderr"); }

RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env, int timeoutMs) {
  return RunProgramWithInput(argv, env, std::string(), timeoutMs);
}

RunResult RunProgramWithInput(const std::vector<std::string>& argv,
                              const std::map<std::string, std::string>& env,
                              const std::string& input, int timeoutMs) {
  ChildProcess child;
  RunResult result;
  if (!child.StartWithInput(argv, env, input)) return result;
  result.exitCode = child.Wait(timeoutMs);
  if (result.exitCode == -1) {
    child.Kill(SIGKILL);
    child.Wait(5000);
    // The second Wait returns 137 after the kill, so the timeout marker -1 is put back.
    result.exitCode = -1;
  }
  result.out = child.Stdout();
  result.err = child.Stderr();
  return result;
}

}  // namespace Corvane::Testing
