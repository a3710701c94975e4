/*
 * Runs a child program on a fresh pseudo-terminal and drives it from the parent's end. Start forks
 * the child as a session leader whose controlling terminal and standard streams are that terminal.
 * Pump moves whatever the child wrote into output_, and WaitFor, WaitForEchoOff and Finish loop on
 * Pump against a deadline. Type writes to the same descriptor, which the child reads as keyboard
 * input. Start must succeed first, since the other calls use master_ and pid_ as it leaves them.
 */
#include "tests/support/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace Corvane::Testing {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until the deadline, never negative, so 0 means it has passed.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// Finish sets pid_ to -1 once it has reaped the child, so only a child still running is killed and
// reaped here.
PtyProcess::~PtyProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtyProcess::Start(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env) {
  // O_NOCTTY keeps this terminal from becoming the test process's controlling terminal; O_CLOEXEC
  // keeps this end out of the executed program.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
  const char* slaveName = ptsname(master_);
  if (slaveName == nullptr) return false;
  const std::string slavePath = slaveName;
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // A new session has no controlling terminal, so TIOCSCTTY can make the opened terminal the
    // child's.
    setsid();
    int slave = open(slavePath.c_str(), O_RDWR);
    if (slave < 0) _exit(127);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    // Runs in the child after fork, so only the child's environment changes.
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path; exit code 127 reports a failed open
    // or exec to Finish.
    execv(args[0], args.data());
    _exit(127);
  }
  return true;
}

// A poll timeout also returns true, so true means only that the terminal is still open.
bool PtyProcess::Pump(int waitMs) {
  pollfd entry{master_, POLLIN, 0};
  if (poll(&entry, 1, waitMs) <= 0) return true;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n > 0) {
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  // EIO: every holder of the terminal's other end has closed it.
  return n < 0 && errno == EINTR;
}

bool PtyProcess::WaitFor(const std::string& text, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (output_.find(text) == std::string::npos) {
    if (RemainingMs(deadline) == 0) return false;
    // Polls in slices of at most 50 ms so the deadline is checked often; once the terminal closes,
    // one last search decides.
    if (!Pump(std::min(RemainingMs(deadline), 50))) {
      return output_.find(text) != std::string::npos;
    }
  }
  return true;
}

bool PtyProcess::WaitForEchoOff(int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    // The terminal's attributes are shared by both ends.
    termios attributes{};
    if (tcgetattr(master_, &attributes) == 0 && (attributes.c_lflag & ECHO) == 0) return true;
    if (RemainingMs(deadline) == 0) return false;
    // Reading meanwhile keeps the terminal's buffer from filling and blocking the child before it
    // reaches the prompt.
    Pump(10);
  }
}

void PtyProcess::Type(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write error stops typing silently, leaving the rest unsent.
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Returns the exit code, or 128 plus the signal number when a signal ended the child (e.g. 137
// after SIGKILL), or -1 when the deadline passes first.
int PtyProcess::Finish(int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (pid_ > 0) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      // After reaping, drains output still buffered in the terminal until nothing is readable at
      // once, the terminal closes or the deadline passes.
      while (Pump(20)) {
        if (RemainingMs(deadline) == 0) break;
        pollfd entry{master_, POLLIN, 0};
        if (poll(&entry, 1, 0) <= 0) break;
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (RemainingMs(deadline) == 0) return -1;
    Pump(20);
  }
  return -1;
}

}  // namespace Corvane::Testing
