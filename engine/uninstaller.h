// The "uninstall" role of the executable: removes everything Corvane keeps
// for the user (the data directory with settings, logs and downloaded model,
// the protection secret in the secret store, the enabled user service) after
// stopping the user's own running engines and command-line processes. The
// executable itself stays. Runs on the process's one thread.
#pragma once

#include <string>
#include <vector>

namespace Corvane {

// Runs the uninstaller for the process arguments ("uninstall" first). Returns
// 0 after uninstalling, 1 when the user did not confirm.
int RunUninstaller(const std::vector<std::wstring>& args);

}  // namespace Corvane
