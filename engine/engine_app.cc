#include "engine/engine_app.h"

#include "common/logging.h"

namespace Corvane {

EngineApp::~EngineApp() { Shutdown(); }

bool EngineApp::Initialize(const std::filesystem::path& /*dataDirectory*/) { return true; }

void EngineApp::Run() {
  Utils::LogLifecycleMessage(L"[EngineApp] Engine running");
  std::unique_lock<std::mutex> lock(controlMutex);
  controlCondition.wait(lock, [this] { return stopRequested; });
}

void EngineApp::Shutdown() { Utils::LogMessage(L"=== Corvane Engine Shutdown ==="); }

void EngineApp::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(controlMutex);
    stopRequested = true;
  }
  controlCondition.notify_all();
}

}  // namespace Corvane
