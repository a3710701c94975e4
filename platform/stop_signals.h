// Turns the stop signals (SIGTERM from service managers and kill, SIGINT
// from Ctrl+C) into an ordinary stop request: the signals are blocked in the
// calling thread and in every thread it starts afterwards, and a watcher
// thread receives them and calls the owner's callback, which may do anything
// (no async-signal-safety limits apply there).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace Corvane::Platform {

class StopSignalWatcher {
 public:
  static constexpr int kWaitSliceMs = 100;  // Stop is seen within this

  StopSignalWatcher() = default;
  ~StopSignalWatcher();  // calls Stop
  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

  // Call before any other thread exists, so none of them receives the
  // signals instead. `onStop` runs on the watcher thread, once per signal.
  // Returns false when the signals could not be blocked.
  bool Start(std::function<void()> onStop);
  // Ends the watcher thread. The signals stay blocked.
  void Stop();

 private:
  std::function<void()> callback;  // written only by Start, before the thread exists
  std::atomic<bool> stopping{false};
  std::thread watcher;
};

}  // namespace Corvane::Platform
