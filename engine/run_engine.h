// The engine role of the executable: single-instance start, diagnostic log
// and the engine application's lifetime. The process entry picks the role.
#pragma once

namespace Corvane {

// Runs the engine in this process until it is told to stop. Returns 0 on a
// clean stop or when another engine already holds the lock, 1 when the engine
// cannot start. With `reportToConsole` it also tells standard error where it
// keeps its data, which ports it serves and whether the model is loaded.
int RunEngine(bool reportToConsole = false);

}  // namespace Corvane
