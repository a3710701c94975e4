// Process entry: one executable serves as the engine, the command-line tool
// and the uninstaller; the role is chosen from the arguments.
#include <csignal>
#include <string>
#include <vector>

#include "common/utils.h"
#include "engine/run_engine.h"

int main(int argc, char** argv) {
  // A peer closing a socket must give an error result, never kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(Corvane::Utils::Utf8ToWide(argv[i]));
  return Corvane::Dispatch(args);
}
