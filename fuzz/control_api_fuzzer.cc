// The control API's JSON bodies, handed to a whole engine application (its
// data directory and HOME private) on the endpoints that take a body. The
// input's first byte picks the endpoint, the rest is the body.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/utils.h"
#include "engine/engine_app.h"

namespace {

struct Endpoint {
  const wchar_t* method;
  const wchar_t* path;
};

// Endpoints that change nothing outside the data directory and do not stop
// the engine, start a download or derive a master-password key (slow by
// design).
const Endpoint kEndpoints[] = {
    {L"POST", L"/profiles"},
    {L"PUT", L"/profiles/fuzz-profile"},
    {L"POST", L"/profiles/fuzz-profile/redact"},
    {L"PUT", L"/settings/loggingEnabled"},
    {L"PUT", L"/settings/showSensitive"},
    {L"PUT", L"/settings/listenOnAllInterfaces"},
    {L"PUT", L"/settings/appLanguage"},
    {L"PUT", L"/settings/onnxProvider"},
    {L"PUT", L"/settings/fragmentCacheMb"},
    {L"PUT", L"/settings/startOnBoot"},
    {L"PUT", L"/settings/unknownSetting"},
};

Corvane::EngineApp* App() {
  static Corvane::EngineApp* app = [] {
    char pattern[] = "/tmp/corvane-fuzz-control-XXXXXX";
    std::filesystem::path dir = mkdtemp(pattern);
    setenv("CORVANE_CONFIG_DIR", dir.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("CORVANE_DISABLE_KEYRING", "1", 1);
    auto* made = new Corvane::EngineApp();
    if (!made->Initialize(dir)) std::abort();
    Corvane::HttpRequest create;
    create.method = L"POST";
    create.path = L"/profiles";
    create.body =
        R"({"id":"fuzz-profile","alias":"fuzz","upstream_url":"http://127.0.0.1:9",)"
        R"("keywords":[{"text":"Nightingale"}],"regex_patterns":[{"pattern":"sk-[a-z]+"}]})";
    made->HandleControlRequest(create);
    return made;
  }();
  return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Corvane::EngineApp* app = App();
  const Endpoint& endpoint = kEndpoints[data[0] % std::size(kEndpoints)];
  Corvane::HttpRequest request;
  request.method = endpoint.method;
  request.path = endpoint.path;
  request.version = L"HTTP/1.1";
  request.headers[L"Content-Type"] = L"application/json";
  request.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  app->HandleControlRequest(request);
  return 0;
}
