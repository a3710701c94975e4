#include "engine/run_engine.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "common/logging.h"
#include "common/utils.h"
#include "engine/engine_app.h"
#include "engine/self_tests.h"
#include "platform/files.h"
#include "platform/process_info.h"
#include "platform/stop_signals.h"

namespace Corvane {

namespace {

// Descriptor of "engine.lock"; never closed while the engine runs, so the
// lock lives exactly as long as the engine process. -1 when no lock is held.
int g_lockFd = -1;

int PrintUsage() {
  std::fputs(
      "usage: corvane --console    run the engine in the foreground\n"
      "       corvane              start the engine (in the background on a terminal)\n",
      stderr);
  return 2;
}

}  // namespace

int RunEngine() {
  std::filesystem::path dataDir = Utils::GetAppDataPath();
  Utils::CreateDirectoryRecursive(dataDir);
  // Never write secrets into a directory someone else owns (think of a shared
  // fallback directory under /tmp).
  if (!Platform::IsOwnedByCurrentUser(dataDir)) {
    std::fprintf(stderr,
                 "error: the data directory %s is missing or not owned by the current user; "
                 "refusing to start\n",
                 dataDir.c_str());
    return 1;
  }
  Platform::SetMode(dataDir, 0700);

  Platform::FileLock lock = Platform::LockFileExclusive(dataDir / "engine.lock");
  if (lock.result == Platform::LockResult::kHeldElsewhere) return 0;
  g_lockFd = lock.fd;

  // SIGTERM and SIGINT stop the engine the way "POST /engine/stop" does, so
  // the control file is removed on the way out. The watcher starts before
  // any other thread, so that none of them takes the signals instead.
  auto app = std::make_unique<EngineApp>();
  Platform::StopSignalWatcher signals;
  EngineApp* running = app.get();
  signals.Start([running] {
    Utils::LogLifecycleMessage(L"[engine] stop signal received");
    running->RequestStop();
  });

  Utils::InitializeLogging({});
  Utils::LogLifecycleMessage(L"[engine] starting (linux)");

  if (!app->Initialize({})) {
    Utils::LogLifecycleMessage(L"[engine] EngineApp::Initialize FAILED");
    std::fputs("[engine] EngineApp::Initialize FAILED\n", stderr);
    signals.Stop();
    app.reset();
    return 1;
  }
  app->Run();
  app->Shutdown();
  signals.Stop();
  Utils::LogShutdown();
  app.reset();
  return 0;
}

int Dispatch(const std::vector<std::wstring>& args) {
  if (std::optional<int> status = RunSelfTestSwitch(args)) return *status;
  if (!args.empty()) {
    if (args[0] == L"--console") return RunEngine();
    return PrintUsage();
  }
  if (!Platform::IsTerminal(STDIN_FILENO) && !Platform::IsTerminal(STDOUT_FILENO)) {
    return RunEngine();
  }
  // The interactive start arrives with the command-line tool.
  return PrintUsage();
}

}  // namespace Corvane
