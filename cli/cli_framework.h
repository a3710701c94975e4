// The frame of the command-line tool (`corvane <command> [options]`): the
// transport to the engine and the platform's consent, the console, the
// context each command receives, option parsing, consent gating, profile
// selection, the usage text and the secret prompt. One command per process;
// everything here is used by that process's one thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Corvane {

// Exit statuses of the tool.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

enum class HelloConsentOutcome {
  Granted = 0,
  Canceled = 1,
  TooManyAttempts = 2,
  TimedOut = 3,
  Unavailable = 4,
  Failed = 5,
};

// Everything that talks to the engine or to the platform's secret store.
struct CliTransport {
  std::function<bool(const std::wstring& path, nlohmann::json& out)> get;
  std::function<bool(const std::wstring& path, const nlohmann::json& body, nlohmann::json* out)>
      post;
  std::function<bool(const std::wstring& path, const nlohmann::json& body, nlohmann::json* out)>
      put;
  std::function<bool(const std::wstring& path)> del;
  std::function<HelloConsentOutcome()> consent;
  // Present only in typed-password mode.
  std::function<bool(const std::wstring& password)> unlockWithPassword;
  std::wstring consentName;
  bool nativeConsent = false;
  // Native mode only.
  std::function<bool(std::string& secret, std::wstring& error)> createSecret;
  std::function<void()> deleteSecret;
  // Returns whether an engine process holds the engine lock ("stop" waits for
  // its release); without it "stop" waits until the engine stops answering.
  std::function<bool()> engineLockHeld;
  // Waits between polls; tests make it return at once.
  std::function<void(int milliseconds)> sleep;
};

struct CliConsole {
  // Writes one line to standard output.
  std::function<void(const std::wstring& line)> print;
  // Writes one line to standard error (error lines, usage after a usage error).
  std::function<void(const std::wstring& line)> printError;
  // Prompts (on standard error) and returns the typed text; may be empty.
  std::function<std::wstring(const std::wstring& prompt)> readSecret;
  // Returns all of standard input (for "redact -"); nothing when it is not
  // UTF-8 text or is too long.
  std::function<std::optional<std::string>()> readInput;
};

struct Ctx {
  CliTransport& transport;
  CliConsole& console;
  std::vector<std::wstring> args;  // positional arguments; the command word first
  std::optional<std::wstring> profile;
  std::optional<std::wstring> port;
  std::optional<std::wstring> upstreamUrl;
  std::optional<std::wstring> apiKey;
  bool ignoreCase = false;
  bool show = false;

  void Print(const std::wstring& line) const;
  // Prints "error: " followed by the message.
  void Error(const std::wstring& message) const;
  // Returns false, after printing the surplus-argument error, when there are
  // more than n positional arguments.
  bool NoExtraArgs(size_t n) const;
  // GET /status; on failure prints that the engine is not running.
  bool EngineStatus(nlohmann::json& status) const;
  // Returns whether the user may read or change protected settings, asking
  // for the master password or native consent when protection is on.
  bool EnsureConsent(const nlohmann::json& status) const;
  // Picks the profile named by --profile (or the only one).
  bool SelectProfile(nlohmann::json& selected) const;
  // PUT /profiles/<id> with the whole profile.
  bool PutProfile(const nlohmann::json& record) const;
};

// Runs the tool for the process arguments (program name excluded) with the
// real engine client and console; returns the exit status.
int RunCliCommand(const std::vector<std::wstring>& args);
// Runs the tool with the given transport and console.
int RunCli(const std::vector<std::wstring>& args, CliTransport& transport, CliConsole& console);
// Returns 1 and advances `index` past the value when args[index] is `name`
// followed by a value; -1 with `error` set when the value is missing; 0 for
// any other argument.
int ParseOptions(const std::vector<std::wstring>& args, size_t& index, const std::wstring& name,
                 std::optional<std::wstring>& value, std::wstring& error);
// Prompts on standard error and reads one line (without echo on a terminal).
std::wstring ReadSecret(const std::wstring& prompt);
// Prints the usage; `toError` sends it to standard error (after a usage error).
void PrintUsage(const Ctx& ctx, bool toError = false);
void PrintValidKeys(const Ctx& ctx, bool toError = false);

}  // namespace Corvane
