// What the control API asks of the engine application that only the engine
// can do: its run-loop requests, its proxy listeners, the start-at-login
// unit and the model-download supervisor. The engine application implements
// it and outlives the control API that borrows it; every operation may be
// called from several control-server worker threads at once.
#pragma once

#include <string>

namespace Corvane {

// One consistent copy of the model-download state, for GET /status.
struct ModelDownloadState {
  bool required = false;  // the weights were missing at start
  bool inProgress = false;
  bool failed = false;
  bool waitingToRetry = false;
  int percent = -1;  // 0 to 100; -1 when unknown or failed
  std::wstring status;
  bool activeModelDownloaded = false;  // the detector in use runs a downloaded model
};

class EngineControl {
 public:
  virtual ~EngineControl() = default;

  // Asks the run loop to restart the proxy listeners (after profile changes).
  virtual void RequestProxyRestart() = 0;
  // Asks the run loop to stop after a short delay, so the answer goes out first.
  virtual void RequestDeferredStop() = 0;
  // Returns whether a proxy listener runs on the port.
  virtual bool IsProxyRunning(int port) = 0;
  // Makes the start-at-login unit match the stored setting; takes a moment.
  virtual void SyncStartOnBoot() = 0;
  // Starts the model download supervisor, or asks a waiting one to retry at
  // once; returns immediately.
  virtual void StartModelDownloadIfNeeded() = 0;
  virtual ModelDownloadState GetModelDownloadState() = 0;
};

}  // namespace Corvane
