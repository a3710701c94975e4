/*
 * Launches the engine in "--console" mode, then polls the data directory's "control.json" until it
 * names this child's pid. It takes the port and bearer token from that file and confirms them with
 * an authenticated GET /status. Call adds the token to every request, and Stop sends a stop
 * request and then waits for the exit.
 */
#include "tests/support/engine_process.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

namespace Corvane::Testing {

namespace {

// 1000 attempts at 10 ms give a start-up limit of about 10 seconds.
constexpr int kStartAttempts = 1000;  // 10 ms apart: a sanitizer build starts slowly

}  // namespace

EngineProcess::EngineProcess(std::filesystem::path dataDir,
                             std::map<std::string, std::string> extraEnv, std::string executable)
    : dataDir_(std::move(dataDir)), env_(std::move(extraEnv)), executable_(std::move(executable)) {
  // emplace leaves an existing key alone, which is how a caller's own CORVANE_CONFIG_DIR entry
  // wins.
  env_.emplace("CORVANE_CONFIG_DIR", dataDir_.string());
}

EngineProcess::~EngineProcess() {
  if (child_.Running()) {
    child_.Kill(SIGKILL);
    child_.Wait(5000);
  }
}

bool EngineProcess::Start() {
  if (!child_.Start({executable_, "--console"}, env_)) return false;
  for (int i = 0; i < kStartAttempts; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!child_.Running()) return false;
    std::ifstream in(dataDir_ / "control.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Parsing without exceptions turns a missing or half-written file into a non-object, so the
    // loop just retries. The pid check skips a stale file left by an earlier engine.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || doc.value("pid", 0) != child_.pid()) continue;
    controlPort_ = doc.value("port", 0);
    token_ = doc.value("token", "");
    // The file can appear before the port answers, so a failed status call also retries.
    if (Call("GET", "/status").ok) return true;
  }
  return false;
}

ParsedResponse EngineProcess::Call(const std::string& method, const std::string& path,
                                   const std::string& body) const {
  return HttpCall(controlPort_, method, path, {{"Authorization", "Bearer " + token_}}, body);
}

int EngineProcess::Stop(int timeoutMs) {
  // The stop reply is ignored; only the exit status from Wait, or -1 on timeout, is reported.
  Call("POST", "/engine/stop");
  return child_.Wait(timeoutMs);
}

}  // namespace Corvane::Testing
