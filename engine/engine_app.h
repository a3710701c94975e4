// The one object that owns everything the engine process runs: the settings
// store, the event log, the proxy listeners (one per enabled profile) and the
// control server. The process entry constructs it, calls Initialize, then
// Run (blocks until a stop is requested), then Shutdown. Listener restarts
// run on the main thread inside Run. Other threads may call RequestStop,
// RequestProxyRestart, IsProxyRunning and the request handlers. The control
// API's routes live in ControlApi; this class wires it up and carries out
// what only the engine can do (EngineControl).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/log_manager.h"
#include "control/control_server.h"
#include "control/engine_control.h"
#include "detect/pii_detector.h"
#include "http/http_server.h"
#include "platform/user_services.h"
#include "proxy/exchange_handler.h"
#include "proxy/proxy_engine.h"
#include "settings/settings_manager.h"

namespace Corvane {

class ControlApi;

class EngineApp : public EngineControl {
 public:
  static constexpr int kPreferredControlPort = 8737;
  static constexpr int kDeferredStopDelayMs = 200;  // lets the stop answer go out first
  // Settings give the fragment cache bound in MiB.
  static constexpr uint64_t kBytesPerMegabyte = SettingsManager::kBytesPerMegabyte;
  // Back-off of the model download supervisor between failed attempts.
  static constexpr int kFirstRetryDelayMs = 2000;
  static constexpr int kMaxRetryDelayMs = 30000;

  EngineApp();
  ~EngineApp() override;
  EngineApp(const EngineApp&) = delete;
  EngineApp& operator=(const EngineApp&) = delete;

  // Builds and starts everything. Returns whether the control server started.
  bool Initialize(const std::filesystem::path& dataDirectory);
  // Blocks in the run loop until a stop is requested.
  void Run();
  // Stops the proxy listeners and the control server; safe to call twice.
  void Shutdown();

  void RequestStop();
  void RequestProxyRestart() override;
  // Sets the stop request after the deferred-stop delay, on its own thread.
  void RequestDeferredStop() override;

  void StartProxyServers();
  void RestartProxyServers();
  void StopProxyServers();
  bool IsProxyRunning(int port) override;

  // The control API's answer to an authenticated request (ControlApi).
  HttpResponse HandleControlRequest(const HttpRequest& request);

  bool IsModelDownloadRequired();
  ModelDownloadState GetModelDownloadState() override;
  // Starts the model download supervisor, or asks a waiting one to retry
  // at once; returns immediately.
  void StartModelDownloadIfNeeded() override;

  // Enables or disables the user service unit to match "start_on_boot";
  // does nothing for an engine whose data directory is not the one the unit's
  // engine uses. Runs the service manager's tool, so it takes a moment.
  void SyncStartOnBoot() override;

  // Borrowed views for the control API and tests; valid after Initialize.
  SettingsManager* Settings() { return settings.get(); }
  LogManager* Logs() { return logManager.get(); }
  // The detector redactions use now (the bundled or a downloaded model).
  std::shared_ptr<PIIDetector> Detector() const {
    return proxyEngine ? proxyEngine->CurrentDetector() : nullptr;
  }
  ProxyEngine* Proxy() { return proxyEngine.get(); }
  int ControlPort() const { return controlServer.Port(); }

 private:
  void StartProxyServersLocked();  // caller holds proxyMutex
  void StopProxyServersLocked();   // caller holds proxyMutex
  // Waits for the detached helper threads that use this object.
  void JoinHelperThreads();

  // The supervisor thread (model_download.cc): downloads into `modelDir`,
  // backs off and retries, and on success switches the proxies to the new
  // model once its detector has started.
  void RunDownloadSupervisor(std::filesystem::path modelDir);
  // Returns true when the model was fetched and its detector now serves.
  bool SwitchToDownloadedModel(const std::filesystem::path& modelDir);
  // Asks the supervisor to end (Shutdown).
  void CancelModelDownload();

  std::unique_ptr<SettingsManager> settings;
  // The detector of the model found at start; exists even when it could not
  // start. A downloaded model's detector is owned by the proxy engine.
  std::unique_ptr<PIIDetector> piiDetector;
  std::unique_ptr<LogManager> logManager;
  std::unique_ptr<ProxyEngine> proxyEngine;
  // Serves every proxy listener's exchanges; borrows the settings, the log
  // and the proxy engine through exchangeHost and its constructor.
  std::unique_ptr<ExchangeHost> exchangeHost;
  std::unique_ptr<ExchangeHandler> exchangeHandler;
  std::vector<std::unique_ptr<HttpServer>> proxyServers;  // guarded by proxyMutex
  std::unordered_set<int> runningPorts;                   // guarded by proxyMutex
  std::mutex proxyMutex;
  // Borrows the objects above and this object; created in Initialize.
  std::unique_ptr<ControlApi> controlApi;
  ControlServer controlServer;
  std::mutex controlMutex;
  std::condition_variable controlCondition;
  bool stopRequested = false;              // guarded by controlMutex
  bool restartListenersRequested = false;  // guarded by controlMutex
  std::mutex downloadMutex;
  std::wstring modelDownloadStatus;          // guarded by downloadMutex
  int modelDownloadPercent = -1;             // guarded by downloadMutex
  bool modelDownloadRequired = false;        // guarded by downloadMutex
  bool modelDownloadInProgress = false;      // guarded by downloadMutex
  bool modelDownloadFailed = false;          // guarded by downloadMutex
  bool modelDownloadWaitingToRetry = false;  // guarded by downloadMutex
  std::mutex retryMutex;
  std::condition_variable retryCondition;
  bool manualRetryRequested = false;  // guarded by retryMutex
  std::atomic<bool> downloadCancel{false};  // set once, by Shutdown
  std::filesystem::path activeModelDir;     // guarded by downloadMutex; the detector's model

  std::filesystem::path dataDir;  // set by Initialize
  // Whether this engine acts on "start_on_boot" (it runs on the default data
  // directory, as the unit's engine does); set by Initialize.
  bool manageStartOnBoot = false;
  const Platform::UserServices userServices;
  // Serialises SyncStartOnBoot, so that the last change of the setting is
  // the one the unit ends up with.
  std::mutex startOnBootMutex;
  // The key prewarm, deferred-stop and download threads use this object; they are
  // joined (never left detached past the object's life) by Shutdown.
  std::mutex helpersMutex;
  std::vector<std::thread> helperThreads;  // guarded by helpersMutex
  bool shutDown = false;                   // guarded by helpersMutex
};

}  // namespace Corvane
