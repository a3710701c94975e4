// The engine role of the executable: single-instance start, diagnostic log,
// and the engine application's lifetime.
#pragma once

#include <string>
#include <vector>

namespace Corvane {

// Runs the engine in this process until it is told to stop. Returns 0 on a
// clean stop or when another engine already holds the lock, 1 when the engine
// cannot start.
int RunEngine();

// The process entry after argument conversion: picks the role and returns the
// exit status.
int Dispatch(const std::vector<std::wstring>& args);

}  // namespace Corvane
