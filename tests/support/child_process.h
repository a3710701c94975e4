// Runs the built executable (or any program) as a child process with its own
// environment, standard input from /dev/null, and standard output and error
// captured in files of a temporary directory.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace Corvane::Testing {

// The built corvane executable.
std::string CorvaneExe();

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `argv[0]` with the arguments. `env` entries are added to (or, with
  // an empty value, removed from) the current environment. Returns false when
  // fork fails.
  bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  // The same, with `input` as the child's standard input (a pipe-like file).
  bool StartWithInput(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env, const std::string& input);
  // Waits up to `timeoutMs`; returns the exit status, 128 + signal when
  // killed by a signal, or -1 on timeout.
  int Wait(int timeoutMs);
  void Kill(int signal);
  bool Running();
  pid_t pid() const { return pid_; }
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  TempDir output_;
  pid_t pid_ = -1;
  int status_ = -1;
};

struct RunResult {
  int exitCode = -1;  // -1 on timeout
  std::string out;
  std::string err;
};

// Runs a program to completion (killing it after `timeoutMs`).
RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env, int timeoutMs = 30000);
// The same, with `input` as the program's standard input.
RunResult RunProgramWithInput(const std::vector<std::string>& argv,
                              const std::map<std::string, std::string>& env,
                              const std::string& input, int timeoutMs = 30000);

}  // namespace Corvane::Testing
