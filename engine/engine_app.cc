/*
 * Builds and runs the engine. Initialize creates the parts in a fixed order: settings, log
 * manager, PII detector, proxy engine, exchange handler, then the control API and its server, and
 * starts the proxy listeners last. Run then waits on controlCondition until RequestStop or
 * RequestProxyRestart sets a flag, and Shutdown tears things down. Separate mutexes guard separate
 * state: proxyMutex the listeners and runningPorts, downloadMutex the model-download fields,
 * helpersMutex the helper threads, and controlMutex the stop and restart flags.
 */
#include "engine/engine_app.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "common/logging.h"
#include "common/utils.h"
#include "control/control_api.h"
#include "engine/start_on_boot.h"
#include "model/model_downloader.h"
#include "settings/secure_storage.h"

namespace Corvane {

namespace {

// The settings store as the proxy's exchanges see it.
class SettingsExchangeHost : public ExchangeHost {
 public:
  explicit SettingsExchangeHost(SettingsManager& settings) : settings_(settings) {}
  std::optional<ApiKeyProfile> ProfileForPort(int port) const override {
    return settings_.GetProfileByPort(port);
  }
  // Locked only while a master password is enabled and not yet entered; with no master password it
  // is never locked.
  bool SettingsLocked() const override {
    return settings_.IsMasterPasswordEnabled() && !settings_.IsUnlocked();
  }
  void AddStats(const std::wstring& profileId, const RedactionStats& delta) override {
    // Added under the store's exclusive lock so concurrent requests never lose counts.
    settings_.AddProfileStats(profileId, delta);
  }

 private:
  SettingsManager& settings_;  // thread-safe; outlives the host
};

}  // namespace

EngineApp::EngineApp() = default;

EngineApp::~EngineApp() { Shutdown(); }

// The directory may be empty: dataDir then falls back to the app-data path, and an empty value
// also turns start-on-boot management on below.
bool EngineApp::Initialize(const std::filesystem::path& dataDirectory) {
  dataDir = dataDirectory.empty() ? Utils::GetAppDataPath() : dataDirectory;
  settings = std::make_unique<SettingsManager>(dataDirectory);
  logManager = std::make_unique<LogManager>();
  {
    std::lock_guard<std::mutex> lock(helpersMutex);
    // Joined in JoinHelperThreads, so Shutdown waits for the prewarm to finish.
    helperThreads.emplace_back([] { SecureStorage::Prewarm(); });
  }

  // A complete downloaded model, else the bundled one, else the download
  // directory made ready for a download.
  std::filesystem::path modelDir = ModelDownloader::ResolveModelDir();
  // Only the download directory is refreshed when it holds no complete model; a complete or
  // bundled model is left as it is.
  if (modelDir == ModelDownloader::GetFallbackModelDir() &&
      !ModelDownloader::HasCompleteModel(modelDir)) {
    ModelDownloader::RefreshCompanionFiles(modelDir);
  }
  {
    std::lock_guard<std::mutex> lock(downloadMutex);
    activeModelDir = modelDir;
  }
  piiDetector = std::make_unique<PIIDetector>(modelDir, logManager.get());
  piiDetector->SetProvider(settings->GetOnnxProvider());
  // Without weights the detector is not initialized and modelDownloadRequired is set, which keeps
  // the proxy listeners from starting at the end of Initialize.
  if (ModelDownloader::HasModelWeights(modelDir)) {
    if (!piiDetector->Initialize()) {
      Utils::LogLifecycleMessage(
          L"[EngineApp] WARNING: PII Detector failed to initialize although model weights are "
          L"present.");
    }
  } else {
    {
      std::lock_guard<std::mutex> lock(downloadMutex);
      modelDownloadRequired = true;
    }
    Utils::LogLifecycleMessage(
        L"[EngineApp] Model weights missing; proxy startup blocked until the first-run download "
        L"completes");
  }

  logManager->SetLoggingEnabled(settings->IsLoggingEnabled());
  logManager->SetShowSensitive(false);

  // The unit starts an engine on the default data directory; an engine on
  // another one (CORVANE_CONFIG_DIR, a test's folder) has settings of its
  // own that must not change the user's login start.
  const char* configDir = std::getenv("CORVANE_CONFIG_DIR");
  // True only when no directory was passed and CORVANE_CONFIG_DIR is unset or empty.
  manageStartOnBoot = dataDirectory.empty() && (configDir == nullptr || *configDir == '\0');
  if (manageStartOnBoot) {
    SyncStartOnBoot();
  } else {
    Utils::LogLifecycleMessage(
        L"[EngineApp] Start on boot: not managed for a data directory other than the default "
        L"one");
  }

  proxyEngine = std::make_unique<ProxyEngine>(piiDetector.get(), logManager.get(), [] {});
  proxyEngine->SetStateFilePath(dataDir / "redaction_state.json");
  // Ties the settings default to the cache default, so the default megabyte setting gives exactly
  // the cache's default limit.
  static_assert(SettingsManager::kDefaultFragmentCacheMegabytes * 1024 * 1024 ==
                FragmentCache::kDefaultLimitBytes);
  proxyEngine->SetFragmentCacheLimit(settings->GetFragmentCacheMegabytes() * kBytesPerMegabyte);
  exchangeHost = std::make_unique<SettingsExchangeHost>(*settings);
  exchangeHandler =
      std::make_unique<ExchangeHandler>(*proxyEngine, logManager.get(), *exchangeHost);

  controlApi = std::make_unique<ControlApi>(*settings, *logManager, *proxyEngine, *this);
  // If the control server fails, Initialize returns false with the parts built so far still alive;
  // the destructor's Shutdown then cleans them up.
  if (!controlServer.Start(kPreferredControlPort, dataDir, [this](const HttpRequest& request) {
        return HandleControlRequest(request);
      })) {
    Utils::LogLifecycleMessage(L"[EngineApp] Failed to start the control API");
    return false;
  }

  bool downloadRequired;
  {
    std::lock_guard<std::mutex> lock(downloadMutex);
    downloadRequired = modelDownloadRequired;
  }
  if (!downloadRequired) {
    std::lock_guard<std::mutex> lock(proxyMutex);
    // Stopping first means a repeated start never leaves two listeners on one port.
    StopProxyServersLocked();
    StartProxyServersLocked();
  }
  return true;
}

void EngineApp::Run() {
  Utils::LogLifecycleMessage(L"[EngineApp] Engine running");
  // The lock is dropped during a restart so request calls can set flags meanwhile. The continue
  // rechecks both flags before waiting, so a request made during the restart is not lost, and a
  // spurious wakeup just loops back.
  std::unique_lock<std::mutex> lock(controlMutex);
  while (true) {
    if (stopRequested) return;
    if (restartListenersRequested) {
      restartListenersRequested = false;
      lock.unlock();
      RestartProxyServers();
      lock.lock();
      continue;
    }
    controlCondition.wait(lock);
  }
}

// The destructor calls this again after an explicit call. On that second pass the control server
// is no longer running, so the control file is left alone and the proxy list is already empty.
void EngineApp::Shutdown() {
  Utils::LogMessage(L"=== Corvane Engine Shutdown ===");
  // First, so that a supervisor that is switching models does not start
  // listeners again after they were stopped below.
  CancelModelDownload();
  StopProxyServers();
  bool wasRunning = controlServer.IsRunning();
  controlServer.Stop();
  if (wasRunning) {
    // A control file left behind would point clients at a dead engine with a
    // stale token.
    std::error_code ec;
    std::filesystem::remove(dataDir / "control.json", ec);
  }
  JoinHelperThreads();
}

void EngineApp::JoinHelperThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(helpersMutex);
    // Set under the same lock RequestDeferredStop checks, so no helper thread can be added after
    // the swap and then never joined.
    shutDown = true;
    // The threads are joined after the lock is released, so a helper that is still running is not
    // blocked on helpersMutex.
    threads.swap(helperThreads);
  }
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
}

void EngineApp::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(controlMutex);
    stopRequested = true;
  }
  controlCondition.notify_all();
}

void EngineApp::RequestProxyRestart() {
  {
    std::lock_guard<std::mutex> lock(controlMutex);
    restartListenersRequested = true;
  }
  controlCondition.notify_all();
}

void EngineApp::RequestDeferredStop() {
  std::lock_guard<std::mutex> lock(helpersMutex);
  if (shutDown) return;  // already stopping
  // Shutdown joins this thread, so it may wait up to kDeferredStopDelayMs for the sleep to end.
  helperThreads.emplace_back([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kDeferredStopDelayMs));
    RequestStop();
  });
}

void EngineApp::StartProxyServers() {
  std::lock_guard<std::mutex> lock(proxyMutex);
  StopProxyServersLocked();
  StartProxyServersLocked();
}

// A restart is a full stop and start of every listener, which picks up changed profiles and
// interface settings.
void EngineApp::RestartProxyServers() { StartProxyServers(); }

void EngineApp::StopProxyServers() {
  std::lock_guard<std::mutex> lock(proxyMutex);
  StopProxyServersLocked();
}

bool EngineApp::IsModelDownloadRequired() {
  std::lock_guard<std::mutex> lock(downloadMutex);
  return modelDownloadRequired;
}

ModelDownloadState EngineApp::GetModelDownloadState() {
  std::lock_guard<std::mutex> lock(downloadMutex);
  ModelDownloadState state;
  state.required = modelDownloadRequired;
  state.inProgress = modelDownloadInProgress;
  state.failed = modelDownloadFailed;
  state.waitingToRetry = modelDownloadWaitingToRetry;
  state.percent = modelDownloadPercent;
  state.status = modelDownloadStatus;
  // True when the active directory is the download directory, meaning the model in use was
  // downloaded rather than bundled.
  state.activeModelDownloaded = activeModelDir == ModelDownloader::GetFallbackModelDir();
  return state;
}

HttpResponse EngineApp::HandleControlRequest(const HttpRequest& request) {
  return controlApi->HandleRequest(request);
}

void EngineApp::SyncStartOnBoot() {
  if (!manageStartOnBoot) return;
  std::lock_guard<std::mutex> lock(startOnBootMutex);
  // Read under the lock: whichever call runs last applies the latest value.
  ApplyStartOnBoot(userServices, settings->IsStartOnBoot());
}

bool EngineApp::IsProxyRunning(int port) {
  std::lock_guard<std::mutex> lock(proxyMutex);
  return runningPorts.count(port) > 0;
}

// Caller holds proxyMutex. Each enabled profile gets one listener; a port that fails to start is
// logged and left out of runningPorts, so IsProxyRunning reports it as not running.
void EngineApp::StartProxyServersLocked() {
  std::vector<ApiKeyProfile> profiles = settings->GetProfiles();
  const bool localhostOnly = !settings->IsListenOnAllInterfaces();
  for (const auto& profile : profiles) {
    if (!profile.enabled) continue;
    auto server = std::make_unique<HttpServer>();
    server->logManager = logManager.get();
    // Web pages must not spend the profile's key; the Host rule holds while
    // the listener is reachable from this computer only.
    server->refuseBrowsers = true;
    // When listening on all interfaces the loopback Host rule is dropped, since remote clients
    // send other Host values.
    server->requireLoopbackHost = localhostOnly;
    int port = profile.port;
    // The listener is stopped (waiting for its workers) before the handler
    // and what it borrows go away.
    const ExchangeHandler* exchanges = exchangeHandler.get();
    HttpServer::WriterHandler handler = [exchanges, port](const HttpRequest& request,
                                                          ResponseWriter& writer) {
      exchanges->Handle(port, request, writer);
    };
    if (server->Start(port, handler, localhostOnly)) {
      Utils::LogLifecycleMessage(Utils::FormatString(
          L"[EngineApp] Started proxy on port %d for profile '%ls'", port, profile.alias.c_str()));
      runningPorts.insert(port);
      proxyServers.push_back(std::move(server));
    } else {
      Utils::LogLifecycleMessage(
          Utils::FormatString(L"[EngineApp] FAILED to start proxy on port %d for profile '%ls'",
                              port, profile.alias.c_str()));
    }
  }
}

void EngineApp::StopProxyServersLocked() {
  // All servers are stopped before any is destroyed, and runningPorts is cleared with them so it
  // matches the empty list.
  for (auto& server : proxyServers) server->Stop();
  while (!proxyServers.empty()) proxyServers.pop_back();
  runningPorts.clear();
  Utils::LogLifecycleMessage(L"[EngineApp] All proxy servers stopped");
}

}  // namespace Corvane
