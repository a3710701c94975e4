#include "platform/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace Corvane::Platform {

namespace {

// The attributes to put back when a signal ends the prompt; only read by the
// signal handler while g_echoOff is set.
struct termios g_savedAttributes;
volatile sig_atomic_t g_echoOff = 0;

void RestoreAndReraise(int signalNumber) {
  if (g_echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedAttributes);
  g_echoOff = 0;
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Reads up to the next line feed; returns false when nothing at all came.
bool ReadLine(std::string& line) {
  bool any = false;
  char byte = 0;
  while (true) {
    ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (byte == '\n') break;
    if (line.size() < kMaxSecretLineBytes) line.push_back(byte);
  }
  return any;
}

}  // namespace

SecretLine ReadSecretLine() {
  SecretLine result;
  struct termios attributes;
  result.fromTerminal =
      isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &attributes) == 0;
  if (!result.fromTerminal) {
    result.gotInput = ReadLine(result.bytes);
    return result;
  }
  g_savedAttributes = attributes;
  struct sigaction restore = {};
  restore.sa_handler = RestoreAndReraise;
  sigemptyset(&restore.sa_mask);
  struct sigaction oldInt = {};
  struct sigaction oldTerm = {};
  struct sigaction oldHup = {};
  sigaction(SIGINT, &restore, &oldInt);
  sigaction(SIGTERM, &restore, &oldTerm);
  sigaction(SIGHUP, &restore, &oldHup);

  struct termios hidden = attributes;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  g_echoOff = 1;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  result.gotInput = ReadLine(result.bytes);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedAttributes);
  g_echoOff = 0;

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
  return result;
}

}  // namespace Corvane::Platform
