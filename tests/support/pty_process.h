// Runs a program with a pseudo-terminal as its standard input, output and
// error, so that terminal-only paths (the interactive start, prompts with
// echo off) can be driven from a test: read what it writes, type into it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace Corvane::Testing {

class PtyProcess {
 public:
  PtyProcess() = default;
  ~PtyProcess();  // kills the child if it still runs
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Starts argv[0] on a new terminal; `env` entries are added to (or, with an
  // empty value, removed from) the current environment.
  bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  // Reads until `text` has appeared in the output; false after `timeoutMs`.
  bool WaitFor(const std::string& text, int timeoutMs);
  // Waits until the program has switched the terminal's echo off (a prompt
  // for a secret); false after `timeoutMs`.
  bool WaitForEchoOff(int timeoutMs);
  // Types the bytes into the terminal.
  void Type(const std::string& bytes);
  // Reads until the child exits; returns its exit status, -1 on timeout.
  int Finish(int timeoutMs);
  // Everything the child wrote to the terminal so far (the terminal's own
  // echo of typed text included).
  const std::string& Output() const { return output_; }

 private:
  // Reads what is available within `waitMs`; false once the terminal closed.
  bool Pump(int waitMs);

  int master_ = -1;
  pid_t pid_ = -1;
  std::string output_;
};

}  // namespace Corvane::Testing
