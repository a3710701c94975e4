// The control API: routes every request that passed the control server's
// bearer-token gate to one Api operation and answers with a fixed JSON text
// or a generated compact JSON document. It borrows the settings store, the
// event log, the proxy engine and the engine application (through
// EngineControl); all of them must outlive it. Thread-safe: the operations
// run on control-server worker threads, several at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/log_manager.h"
#include "control/engine_control.h"
#include "http/http_server.h"
#include "proxy/proxy_engine.h"
#include "settings/settings_manager.h"

namespace Corvane {

class ControlApi {
 public:
  ControlApi(SettingsManager& settings, LogManager& logManager, ProxyEngine& proxyEngine,
             EngineControl& engine);
  ControlApi(const ControlApi&) = delete;
  ControlApi& operator=(const ControlApi&) = delete;

  // Returns the answer to one authenticated request; never throws.
  HttpResponse HandleRequest(const HttpRequest& request);

 private:
  HttpResponse RouteRequest(const HttpRequest& request);
  HttpResponse ApiGetStatus();
  HttpResponse ApiGetSettings();
  HttpResponse ApiGetProfiles();
  HttpResponse ApiPostProfile(const std::string& body);
  HttpResponse ApiHelloVerify();
  HttpResponse ApiUnlockHello();
  HttpResponse ApiUnlock(const std::string& body);
  HttpResponse ApiGetLogs(const std::wstring& query);
  HttpResponse ApiPutSetting(const std::wstring& name, const std::string& body);
  HttpResponse ApiGetProfileApiKey(const std::wstring& id);
  HttpResponse ApiGetMatches(const std::wstring& id);
  HttpResponse ApiDeleteMatches(const std::wstring& id);
  HttpResponse ApiPutProfile(const std::wstring& id, const std::string& body);
  HttpResponse ApiDeleteProfile(const std::wstring& id);
  // POST /profiles/<id>/redact: the profile's redaction of {"text": ...}
  // without counting, recording or logging anything.
  HttpResponse ApiRedactPreview(const std::wstring& id, const std::string& body);
  // POST /engine/download-model, optionally {"url": ...}.
  HttpResponse ApiDownloadModel(const std::string& body);
  // Bumps the profiles revision and asks for a listener restart.
  void NoteProfilesChanged();

  SettingsManager& settings_;
  LogManager& logManager_;
  ProxyEngine& proxyEngine_;
  EngineControl& engine_;
  // Grows with every profile change so that clients can tell the list
  // changed; not persisted. Atomic: concurrent changes lose no increment.
  std::atomic<uint64_t> profilesRevision_{0};
};

}  // namespace Corvane
