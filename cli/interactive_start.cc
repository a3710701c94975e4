/*
 * Implements the bare terminal command: it asks the engine for its status over the control API
 * and, if nothing answers, launches this same executable detached and polls until the engine
 * replies. ProbeEngine is the single liveness test, used both before and after the launch. The pid
 * that is printed comes separately from the control file that ReadEnginePid parses. Both success
 * paths end in ShowStatus, which hands over to the CLI's status command.
 */
#include "cli/interactive_start.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "cli/cli_framework.h"
#include "cli/control_api_client.h"
#include "common/utils.h"
#include "platform/background_process.h"
#include "platform/process_info.h"

namespace Corvane {

namespace {

// Polling budget: 300 probes times 100 ms gives about 30 seconds of waiting, plus the time each
// failed probe takes.
constexpr int kStartProbes = 300;   // 100 ms apart: about 30 s for the engine to answer
constexpr int kStartProbeMs = 100;

void PrintEngineLine(const char* state, int pid) {
  // ReadEnginePid returns 0 for an unknown pid, so only positive values are printed.
  if (pid >= 1) {
    std::printf("Corvane engine %s (pid %d).\n", state, pid);
  } else {
    std::printf("Corvane engine %s.\n", state);
  }
  // Flushed so this line comes out before the output of the status command that follows.
  std::fflush(stdout);
}

int ShowStatus(const std::filesystem::path& dataDir, const char* state) {
  PrintEngineLine(state, ReadEnginePid(dataDir));
  RunCliCommand({L"status"});
  std::printf("Run 'corvane help' for available commands.\n");
  return 0;
}

}  // namespace

bool ProbeEngine(const std::filesystem::path& appDataDirectory, nlohmann::json& status) {
  ControlApiClient client;
  if (!client.Connect(appDataDirectory)) return false;
  return client.Get(L"/status", status);
}

int ReadEnginePid(const std::filesystem::path& appDataDirectory) {
  std::optional<std::wstring> text = Utils::ReadFileAsString(appDataDirectory / "control.json");
  if (!text) return 0;
  // With allow_exceptions set to false, malformed text yields a discarded value, which fails
  // is_object below and gives 0 rather than throwing.
  nlohmann::json control = nlohmann::json::parse(Utils::WideToUtf8(*text), nullptr, false);
  if (!control.is_object()) return 0;
  auto pid = control.find("pid");
  if (pid == control.end() || !pid->is_number_integer()) return 0;
  const long long value = pid->get<long long>();
  // Only 1 to INT32_MAX fits the int result; 0, negative numbers and larger values all map to 0,
  // meaning unknown.
  return value > 0 && value <= INT32_MAX ? static_cast<int>(value) : 0;
}

int RunInteractiveStart() {
  const std::filesystem::path dataDir = Utils::GetAppDataPath();
  nlohmann::json status;
  // If an engine already answers, nothing is launched.
  if (ProbeEngine(dataDir, status)) return ShowStatus(dataDir, "is already running");

  const std::optional<std::filesystem::path> executable = Platform::ExecutableFile();
  if (!executable || executable->empty()) {
    std::fputs("error: could not determine the executable path\n", stderr);
    return 1;
  }
  // Launches this same executable in the background under the process name "corvane"; its
  // readiness is learned only through the probes below.
  if (!Platform::StartDetached(*executable, "corvane")) {
    std::fputs("error: could not start the engine (fork failed)\n", stderr);
    return 1;
  }
  for (int probe = 0; probe < kStartProbes; ++probe) {
    // Sleeps before each probe, so the first check comes 100 ms after the launch.
    std::this_thread::sleep_for(std::chrono::milliseconds(kStartProbeMs));
    if (ProbeEngine(dataDir, status)) return ShowStatus(dataDir, "started");
  }
  // Timing out does not stop the launched process; the log path is shown so the user can see why
  // it is silent.
  std::fprintf(stderr,
               "The engine process was started but is not responding yet.\nCheck the log: %s\n",
               (dataDir / "corvane.log").c_str());
  return 1;
}

}  // namespace Corvane
