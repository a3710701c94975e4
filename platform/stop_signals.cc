/*
 * Turns SIGTERM and SIGINT into callback calls on a watcher thread that waits for them
 * synchronously; Stop sets a flag the thread sees after at most one wait slice, then joins it.
 */
#include "platform/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

namespace Corvane::Platform {

namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

StopSignalWatcher::~StopSignalWatcher() { Stop(); }

bool StopSignalWatcher::Start(std::function<void()> onStop) {
  // A second Start while the thread runs returns false.
  if (watcher.joinable()) return false;
  sigset_t set = StopSignals();
  // Blocked before the thread is created, so the thread inherits the mask and sigtimedwait can
  // collect the pending signals.
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  callback = std::move(onStop);
  stopping.store(false);
  watcher = std::thread([this] {
    sigset_t signals = StopSignals();
    const timespec slice{0, static_cast<long>(kWaitSliceMs) * 1'000'000L};
    while (!stopping.load()) {
      int received = sigtimedwait(&signals, nullptr, &slice);
      if (received < 0) continue;  // time slice over, or interrupted
      if (callback) callback();
    }
  });
  return true;
}

void StopSignalWatcher::Stop() {
  stopping.store(true);
  if (watcher.joinable()) watcher.join();
}

}  // namespace Corvane::Platform
