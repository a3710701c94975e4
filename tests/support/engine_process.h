// Runs the built executable (or another copy of it, such as an installed
// one) as an engine ("--console") with its own data directory, finds its
// control API through "control.json", and calls it with the bearer token.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/http_client.h"

namespace Corvane::Testing {

class EngineProcess {
 public:
  // CORVANE_CONFIG_DIR is set to `dataDir` unless `extraEnv` names it (an
  // empty value removes it, for an engine on the default data directory).
  explicit EngineProcess(std::filesystem::path dataDir,
                         std::map<std::string, std::string> extraEnv = {},
                         std::string executable = CorvaneExe());
  ~EngineProcess();  // kills the engine if it still runs

  // Starts the engine and waits until its control file names this process
  // and its control port answers. Returns false on timeout or early exit.
  bool Start();
  // Sends an authenticated request to the control API.
  ParsedResponse Call(const std::string& method, const std::string& path,
                      const std::string& body = "") const;
  // Asks the engine to stop and waits for it. Returns its exit status, -1 on timeout.
  int Stop(int timeoutMs = 15000);

  int controlPort() const { return controlPort_; }
  const std::string& token() const { return token_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  ChildProcess& process() { return child_; }

 private:
  std::filesystem::path dataDir_;
  std::map<std::string, std::string> env_;
  std::string executable_;
  ChildProcess child_;
  int controlPort_ = 0;
  std::string token_;
};

}  // namespace Corvane::Testing
