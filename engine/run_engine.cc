#include "engine/run_engine.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/logging.h"
#include "common/utils.h"
#include "engine/engine_app.h"
#include "platform/files.h"
#include "platform/stop_signals.h"

namespace Corvane {

namespace {

// Descriptor of "engine.lock"; never closed while the engine runs, so the
// lock lives exactly as long as the engine process. -1 when no lock is held.
int g_lockFd = -1;

// Tells the user at the console what the engine serves (the diagnostic log
// holds the same and more; this is for a person watching the terminal).
void ReportToConsole(EngineApp& app, const std::filesystem::path& dataDir) {
  auto line = [](const std::wstring& text) {
    std::fprintf(stderr, "corvane: %s\n", Utils::WideToUtf8(text).c_str());
  };
  line(L"data directory " + dataDir.wstring());
  line(L"control API on 127.0.0.1:" + std::to_wstring(app.ControlPort()));
  const bool downloadRequired = app.IsModelDownloadRequired();
  if (app.Detector() != nullptr && app.Detector()->IsInitialized()) {
    line(L"PII model loaded");
  } else if (downloadRequired) {
    line(L"PII model weights missing; proxies wait for them: run 'corvane download-model'");
  } else {
    line(L"PII model not loaded; proxies run with regexes and keywords only");
  }
  const std::vector<ApiKeyProfile> profiles = app.Settings()->GetProfiles();
  const wchar_t* address =
      app.Settings()->IsListenOnAllInterfaces() ? L"all interfaces" : L"127.0.0.1";
  for (const ApiKeyProfile& profile : profiles) {
    std::wstring text = L"profile '" + profile.alias + L"': port " +
                        std::to_wstring(profile.port) + L" -> " + profile.upstream_url;
    if (!profile.enabled) {
      text += L" (disabled)";
    } else if (app.IsProxyRunning(profile.port)) {
      text += L" (listening on " + std::wstring(address) + L")";
    } else {
      text += downloadRequired ? L" (waiting for the model weights)" : L" (NOT listening)";
    }
    line(text);
  }
  if (profiles.empty()) {
    line(L"no profiles yet; add one with: corvane profiles add <alias> "
         L"--upstream-url <url> --api-key <key>");
  }
  line(L"engine running; stop it with 'corvane stop'");
}

}  // namespace

int RunEngine(bool reportToConsole) {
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
  if (reportToConsole) ReportToConsole(*app, dataDir);
  app->Run();
  app->Shutdown();
  signals.Stop();
  if (reportToConsole) std::fputs("corvane: engine stopped\n", stderr);
  Utils::LogShutdown();
  app.reset();
  return 0;
}

}  // namespace Corvane
