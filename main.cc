// Process entry: one executable serves as the engine, the command-line tool
// and the uninstaller; the role is chosen from the arguments. The roles live
// in their libraries (engine, cli), which know nothing of each other; only
// this file sees them all.
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_framework.h"
#include "cli/interactive_start.h"
#include "common/utils.h"
#include "engine/run_engine.h"
#include "engine/self_tests.h"
#include "engine/uninstaller.h"
#include "platform/process_info.h"

namespace {

// Picks the role and returns the exit status.
int Dispatch(const std::vector<std::wstring>& args) {
  if (std::optional<int> status = Corvane::RunSelfTestSwitch(args)) return *status;
  if (!args.empty()) {
    if (args[0] == L"--console") return Corvane::RunEngine(/*reportToConsole=*/true);
    if (args[0] == L"uninstall") return Corvane::RunUninstaller(args);
    return Corvane::RunCliCommand(args);
  }
  if (!Corvane::Platform::IsTerminal(STDIN_FILENO) &&
      !Corvane::Platform::IsTerminal(STDOUT_FILENO)) {
    return Corvane::RunEngine();
  }
  return Corvane::RunInteractiveStart();
}

}  // namespace

int main(int argc, char** argv) {
  // A peer closing a socket must give an error result, never kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(Corvane::Utils::Utf8ToWide(argv[i]));
  return Dispatch(args);
}
