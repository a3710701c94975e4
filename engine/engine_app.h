// The one object that owns everything the engine process runs. The process
// entry constructs it, calls Initialize, then Run (blocks until a stop is
// requested), then Shutdown. RequestStop may be called from any thread.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace Corvane {

class EngineApp {
 public:
  EngineApp() = default;
  ~EngineApp();
  EngineApp(const EngineApp&) = delete;
  EngineApp& operator=(const EngineApp&) = delete;

  // Builds and starts everything. Returns false when the control API cannot start.
  bool Initialize(const std::filesystem::path& dataDirectory);
  // Blocks until a stop is requested.
  void Run();
  // Stops everything; safe to call more than once.
  void Shutdown();
  void RequestStop();

 private:
  std::mutex controlMutex;
  std::condition_variable controlCondition;
  bool stopRequested = false;  // guarded by controlMutex
};

}  // namespace Corvane
