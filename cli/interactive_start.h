// The bare command on a terminal: finds a running engine through its control
// file and control API, or starts one in the background and waits until it
// answers, then shows its status. Used by the process entry only.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace Corvane {

// Returns true when an engine answers GET /status on the control API that
// the control file in `appDataDirectory` names; the answer goes to `status`.
bool ProbeEngine(const std::filesystem::path& appDataDirectory, nlohmann::json& status);
// Returns the "pid" of the control file, 0 when it is missing or unreadable.
int ReadEnginePid(const std::filesystem::path& appDataDirectory);
// Shows the running engine, or starts one in the background and waits for
// it. Returns the exit status.
int RunInteractiveStart();

}  // namespace Corvane
