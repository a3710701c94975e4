// Terminal input for secret prompts: one line from standard input, read with
// echo switched off when standard input is a terminal. Used by the one thread
// of the command-line process.
#pragma once

#include <cstddef>
#include <string>

namespace Corvane::Platform {

constexpr size_t kMaxSecretLineBytes = 4096;  // longer input lines are cut here

struct SecretLine {
  bool gotInput = false;     // false at end of input before any byte
  bool fromTerminal = false;  // standard input was a terminal (echo was off)
  std::string bytes;          // the line without its terminator, as typed
};

// Reads one line from standard input byte by byte (so nothing beyond the
// line is consumed for later readers). On a terminal the echo is off while
// reading and the saved attributes are restored afterwards, also when an
// interrupt or termination signal arrives during the prompt.
SecretLine ReadSecretLine();

}  // namespace Corvane::Platform
