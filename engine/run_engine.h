// The roles of the executable: the engine (single-instance start, diagnostic
// log, the engine application's lifetime), the dispatch of the other roles,
// and the interactive start of a background engine.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Corvane {

// Runs the engine in this process until it is told to stop. Returns 0 on a
// clean stop or when another engine already holds the lock, 1 when the engine
// cannot start. With `reportToConsole` it also tells standard error where it
// keeps its data, which ports it serves and whether the model is loaded.
int RunEngine(bool reportToConsole = false);

// The process entry after argument conversion: picks the role and returns the
// exit status.
int Dispatch(const std::vector<std::wstring>& args);

// Returns true when an engine answers GET /status on the control API that
// the control file in `appDataDirectory` names; the answer goes to `status`.
bool ProbeEngine(const std::filesystem::path& appDataDirectory, nlohmann::json& status);
// Returns the "pid" of the control file, 0 when it is missing or unreadable.
int ReadEnginePid(const std::filesystem::path& appDataDirectory);
// The bare command on a terminal: shows the running engine, or starts one in
// the background and waits for it. Returns the exit status.
int RunInteractiveStart();

}  // namespace Corvane
