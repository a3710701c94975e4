// The model download supervisor of EngineApp: one background thread at a
// time fetches the published model, backs off between failed attempts, and
// switches the proxies to the new model once its detector has started. The
// model in use keeps serving throughout.
#include <algorithm>
#include <chrono>
#include <system_error>

#include "common/logging.h"
#include "common/utils.h"
#include "engine/engine_app.h"
#include "model/model_downloader.h"

namespace Corvane {

void EngineApp::StartModelDownloadIfNeeded() {
  bool running;
  {
    std::lock_guard<std::mutex> lock(downloadMutex);
    running = modelDownloadInProgress;
    if (!running) {
      modelDownloadInProgress = true;
      modelDownloadFailed = false;
      modelDownloadWaitingToRetry = false;
      modelDownloadPercent = -1;
      modelDownloadStatus.clear();
    }
  }
  // downloadMutex is released before retryMutex is taken: the supervisor
  // takes them the other way round.
  if (running) {
    {
      std::lock_guard<std::mutex> lock(retryMutex);
      manualRetryRequested = true;
    }
    retryCondition.notify_all();
    return;
  }
  std::lock_guard<std::mutex> lock(helpersMutex);
  if (!shutDown) {
    try {
      helperThreads.emplace_back(
          [this, dir = ModelDownloader::GetFallbackModelDir()] { RunDownloadSupervisor(dir); });
      return;
    } catch (const std::system_error&) {
      Utils::LogLifecycleMessage(L"[EngineApp] Cannot start the model download thread");
    }
  }
  std::lock_guard<std::mutex> stateLock(downloadMutex);
  modelDownloadInProgress = false;
}

void EngineApp::CancelModelDownload() {
  downloadCancel.store(true);
  { std::lock_guard<std::mutex> lock(retryMutex); }  // a waiter sees the flag or the wake-up
  retryCondition.notify_all();
}

void EngineApp::RunDownloadSupervisor(std::filesystem::path modelDir) {
  int attempt = 0;
  int delayMs = kFirstRetryDelayMs;
  const ModelProgress progress = [this](int percent, const std::wstring& message) {
    std::lock_guard<std::mutex> lock(downloadMutex);
    modelDownloadPercent = percent;
    if (!message.empty()) modelDownloadStatus = message;
  };
  Utils::DownloadOptions options;
  options.cancel = &downloadCancel;

  while (!downloadCancel.load()) {
    ++attempt;
    Utils::LogLifecycleMessage(
        Utils::FormatString(L"[EngineApp] Model download attempt %d", attempt));
    const std::wstring url = ModelDownloader::ResolveDownloadUrl(settings->GetModelDownloadUrl());
    if (url.empty()) {
      // Retrying cannot help until someone says where models are published.
      Utils::LogLifecycleMessage(L"[EngineApp] No model download address is configured");
      std::lock_guard<std::mutex> lock(downloadMutex);
      modelDownloadInProgress = false;
      modelDownloadFailed = true;
      modelDownloadPercent = -1;
      modelDownloadStatus =
          L"No model download address: run 'corvane download-model URL' or set CORVANE_MODEL_URL";
      return;
    }
    const bool fetched = ModelDownloader::EnsureModelFiles(modelDir, url, progress, options);
    if (downloadCancel.load()) break;
    if (fetched) {
      SwitchToDownloadedModel(modelDir);
      return;
    }

    std::unique_lock<std::mutex> retryLock(retryMutex);
    manualRetryRequested = false;
    {
      std::lock_guard<std::mutex> lock(downloadMutex);
      modelDownloadWaitingToRetry = true;
      modelDownloadStatus = Utils::FormatString(L"Retrying in %d s...", delayMs / 1000);
      modelDownloadPercent = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    const bool manual = retryCondition.wait_until(retryLock, deadline, [this] {
      return manualRetryRequested || downloadCancel.load();
    }) && manualRetryRequested;
    {
      std::lock_guard<std::mutex> lock(downloadMutex);
      modelDownloadWaitingToRetry = false;
    }
    if (manual) {
      Utils::LogLifecycleMessage(L"[EngineApp] Manual retry requested; restarting immediately");
      attempt = 0;
      delayMs = kFirstRetryDelayMs;
    } else {
      delayMs = std::min(delayMs * 2, kMaxRetryDelayMs);
    }
  }
  std::lock_guard<std::mutex> lock(downloadMutex);
  modelDownloadInProgress = false;
  modelDownloadWaitingToRetry = false;
}

bool EngineApp::SwitchToDownloadedModel(const std::filesystem::path& modelDir) {
  // The new detector starts while the current one keeps serving; the
  // listeners stop only for the swap itself.
  auto detector = std::make_shared<PIIDetector>(modelDir, logManager.get());
  detector->SetProvider(settings->GetOnnxProvider());
  const bool ready = detector->Initialize();
  if (ready) {
    std::lock_guard<std::mutex> lock(proxyMutex);
    StopProxyServersLocked();
    proxyEngine->SetDetector(std::move(detector));
    {
      std::lock_guard<std::mutex> stateLock(downloadMutex);
      activeModelDir = modelDir;
    }
    if (!downloadCancel.load()) StartProxyServersLocked();
    Utils::LogLifecycleMessage(L"[EngineApp] Model downloaded and initialized");
    std::lock_guard<std::mutex> stateLock(downloadMutex);
    modelDownloadInProgress = false;
    modelDownloadFailed = false;
    modelDownloadWaitingToRetry = false;
    modelDownloadRequired = false;
    modelDownloadPercent = 100;
    return true;
  }

  // The model in use stays; the download that cannot run is deleted so that
  // the next request fetches it again and the next start does not pick it.
  if (ModelDownloader::ResolveModelDir() == modelDir) {
    std::error_code ignored;
    std::filesystem::remove(ModelDownloader::WeightsFilePath(modelDir), ignored);
    Utils::LogLifecycleMessage(
        L"[EngineApp] Deleted corrupt downloaded weights; the next retry will re-download");
  }
  Utils::LogLifecycleMessage(L"[EngineApp] Model downloaded but detector initialization failed");
  std::lock_guard<std::mutex> stateLock(downloadMutex);
  modelDownloadInProgress = false;
  modelDownloadWaitingToRetry = false;
  modelDownloadFailed = true;
  modelDownloadPercent = -1;
  return false;
}

}  // namespace Corvane
