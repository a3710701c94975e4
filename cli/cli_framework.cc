/*
 * Turns one process's arguments into one command run. RunCliCommand wires a transport of
 * capture-free lambdas over a static ControlApiClient and a console over standard output and
 * standard error, then hands both to RunCli. RunCli sorts options from positional words into a Ctx
 * and dispatches on the lowercased first word. The Ctx helpers are what commands call to reach the
 * engine, gate on consent, and pick or store a profile. The usage text is built from the constant
 * tables, with the security block chosen by the transport's consent mode.
 */
#include "cli/cli_framework.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <iostream>

#include "cli/cli_commands.h"
#include "cli/control_api_client.h"
#include "common/utils.h"
#include "platform/files.h"
#include "platform/process_info.h"
#include "platform/terminal.h"
#include "settings/cli_native_auth.h"

namespace Corvane {

namespace {

// 8u << 20 is 8,388,608 bytes; ReadAllInput gives nothing at all once the total would pass it,
// never a truncated text.
constexpr size_t kMaxInputBytes = 8u << 20;  // "redact -" reads at most this much

// How the user-visible messages name the native consent (the owner's account
// password, checked by the system's authentication stack).
constexpr wchar_t kConsentName[] = L"system authentication";

// PrintUsage prints these tables in order (head, valid keys, lists, one security block, tail);
// each entry is one line and each empty string is a blank line.
constexpr const wchar_t* kUsageHead[] = {
    L"Corvane CLI",
    L"usage: corvane <command> [options]",
    L"",
    L"overview:",
    L"  status                               engine + profile overview",
    L"  languages                            list supported language codes",
    L"  download-model [URL]                 download the model published at URL",
    L"                                       (or the one set before; shows progress)",
    L"  stop                                 stop the running engine",
    L"  redact [TEXT | -] [--show] [--profile P]",
    L"                                       show what a text looks like after",
    L"                                       redaction (- or nothing: standard input)",
    L"",
    L"settings:",
    L"  get <key> [--profile P]              read a setting",
    L"  set <key> <value> [--profile P]      change a setting",
    L"  profiles list                        list profiles",
    L"  profiles add <alias> [--port N] [--upstream-url U] [--api-key K]",
    L"  profiles delete <id>",
    L"",
};

constexpr const wchar_t* kValidKeys[] = {
    L"global keys:  start-on-boot, logging, show-sensitive, app-language,",
    L"              listen-all-interfaces",
    L"profile keys: alias, upstream-url, api-key, port,",
    L"              confidence-threshold, use-ai-model",
};

constexpr const wchar_t* kUsageLists[] = {
    L"",
    L"redaction lists (profile-scoped):",
    L"  regex list [--profile P]",
    L"  regex add <pattern> [--profile P]",
    L"  regex remove <n|pattern> [--profile P]",
    L"  keywords list [--profile P]",
    L"  keywords add <text> [--ignore-case] [--profile P]",
    L"  keywords remove <n|text> [--profile P]",
    L"  pii-types list [--profile P]",
    L"  pii-types enable | disable <type> [--profile P]",
    L"              PII types (single type only): account_number,",
    L"              private_address, private_date, private_email, private_person,",
    L"              private_phone, private_url, secret",
    L"",
};

// Printed instead of kSecurityNative only when transport.nativeConsent is false.
constexpr const wchar_t* kSecurityTyped[] = {
    L"security (typed master password):",
    L"  password enable         enable master password protection",
    L"  password disable        disable master password protection",
    L"  With protection enabled every read/write command prompts for",
    L"  the master password (status/help stay open).",
};

constexpr const wchar_t* kSecurityNative[] = {
    L"security (your account password, no master password to remember):",
    L"  password enable         enable protection",
    L"  password disable        disable protection",
    L"  With protection enabled every read/write command asks for",
    L"  your account password (status/help stay open).",
};

constexpr const wchar_t* kUsageTail[] = {
    L"",
    L"options:",
    L"  --profile P     profile selector: list number, id, or alias",
    L"  --port N        profiles add: explicit proxy port",
    L"  --upstream-url U profiles add: upstream endpoint",
    L"  --api-key K     profiles add: API key",
    L"  --ignore-case   keywords add/remove: case-insensitive matching",
    L"  --show          redact: also list each label with its detector and type",
    L"  -h, --help      show this help",
    L"  --version       show the version",
    L"",
    L"shell note: quote patterns containing { } [ ] etc. so the shell does not",
    L"  expand or misinterpret them, e.g. corvane regex add 'sk-[a-zA-Z0-9]{20,}'",
    L"  (PowerShell/cmd.exe: use double quotes: \"sk-[a-zA-Z0-9]{20,}\")",
    L"",
    L"maintenance:",
    L"  uninstall [--yes]                    remove Corvane and its",
    L"                                       settings/logs",
    L"",
    L"Run corvane without a command on a terminal to start the engine in the",
    L"background; corvane --console runs it in the foreground.",
};

// RunCli lowercases the word first, so "HELP" or "-H" also match; "--help" and "-h" get past the
// unknown-option check so they arrive here as positional words.
bool IsHelpWord(const std::wstring& word) {
  return word == L"help" || word == L"--help" || word == L"-h" || word == L"/?";
}

// Granted yields an empty message; Failed and any value outside the listed ones end in the generic
// text, e.g. name "system authentication" with Failed gives "system authentication consent
// required".
std::wstring OutcomeMessage(HelloConsentOutcome outcome, const std::wstring& name) {
  switch (outcome) {
    case HelloConsentOutcome::Granted:
      return {};
    case HelloConsentOutcome::Canceled:
      return name + L" consent canceled";
    case HelloConsentOutcome::TooManyAttempts:
      return L"too many " + name + L" attempts";
    case HelloConsentOutcome::TimedOut:
      return name + L" consent timed out (no answer)";
    case HelloConsentOutcome::Unavailable:
      return name + L" is not available on this device";
    case HelloConsentOutcome::Failed:
      break;
  }
  return name + L" consent required";
}

// Flushing after every line keeps lines written to standard output and standard error in the order
// they were written when both go to one terminal.
void WriteLine(FILE* stream, const std::wstring& line) {
  const std::string bytes = Utils::WideToUtf8(line);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// Reads 4096-byte chunks until fread returns 0 (end of input or a read error). The size check runs
// before appending, so exactly 8 MiB is accepted and one byte more is not. Empty input returns an
// empty string, not nothing.
std::optional<std::string> ReadAllInput() {
  std::string text;
  char buffer[4096];
  while (true) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
    if (n == 0) break;
    if (text.size() + n > kMaxInputBytes) return std::nullopt;
    text.append(buffer, n);
  }
  // Malformed UTF-8 converts to empty text.
  if (!text.empty() && Utils::Utf8ToWide(text).empty()) return std::nullopt;
  return text;
}

// The native consent: owner authentication and the stored secret, or a typed
// password when no secret is stored.
HelloConsentOutcome NativeConsent(const ControlApiClient& client) {
  std::string secret;
  // Any result other than the three handled cases falls through to the typed prompt below.
  switch (CliNativeAuth::ReadProtectionSecret(secret)) {
    case CliNativeAuth::kSecretRead:
      return client.UnlockWithPassword(Utils::Utf8ToWide(secret)) ? HelloConsentOutcome::Granted
                                                                  : HelloConsentOutcome::Failed;
    case CliNativeAuth::kCanceled:
      return HelloConsentOutcome::Canceled;
    case CliNativeAuth::kFailed:
      return HelloConsentOutcome::Failed;
    default:
      break;
  }
  const std::wstring typed = ReadSecret(L"master password: ");
  // An empty entry counts as canceled and sends no unlock request.
  if (typed.empty()) return HelloConsentOutcome::Canceled;
  return client.UnlockWithPassword(typed) ? HelloConsentOutcome::Granted
                                          : HelloConsentOutcome::Failed;
}

// Returns the exit status of the named command; nothing for an unknown word.
std::optional<int> RunCommand(const std::wstring& command, Ctx& ctx) {
  // The word arrives already lowercased from RunCli; an unmatched word returns nothing so RunCli
  // can report it and print the usage.
  if (command == L"status") return CmdStatus(ctx);
  if (command == L"languages") return CmdLanguages(ctx);
  if (command == L"password") return CmdPassword(ctx);
  if (command == L"get") return CmdGet(ctx);
  if (command == L"set") return CmdSet(ctx);
  if (command == L"profiles") return CmdProfiles(ctx);
  if (command == L"regex") return CmdRegex(ctx);
  if (command == L"keywords") return CmdKeywords(ctx);
  if (command == L"pii-types") return CmdPiiTypes(ctx);
  if (command == L"download-model") return CmdDownloadModel(ctx);
  if (command == L"stop") return CmdStop(ctx);
  if (command == L"redact") return CmdRedact(ctx);
  return std::nullopt;
}

}  // namespace

void Ctx::Print(const std::wstring& line) const { console.print(line); }

// Falls back to print when printError is empty, so a console with only print still shows errors.
void Ctx::Error(const std::wstring& message) const {
  (console.printError ? console.printError : console.print)(L"error: " + message);
}

// The command word counts as args[0], so for "get <key>" n is 2 and a third word such as args[2]
// is reported.
bool Ctx::NoExtraArgs(size_t n) const {
  if (args.size() <= n) return true;
  Error(L"unexpected argument: '" + args[n] + L"'");
  return false;
}

// A missing get function, a failed request and a non-object answer all produce the same "not
// running" error.
bool Ctx::EngineStatus(nlohmann::json& status) const {
  if (transport.get && transport.get(L"/status", status) && status.is_object()) return true;
  Error(L"engine is not running (start it with 'corvane')");
  return false;
}

bool Ctx::EnsureConsent(const nlohmann::json& status) const {
  // A missing or false member leaves everything open without prompting; a non-boolean member makes
  // value throw, which RunCli reports as an unexpected answer.
  if (status.value("masterPasswordEnabled", false) != true) return true;
  // Typed-password mode is chosen by the presence of unlockWithPassword; native mode skips this
  // branch entirely.
  if (transport.unlockWithPassword) {
    if (!console.readSecret) {
      Error(L"master password required (no interactive prompt available)");
      return false;
    }
    const std::wstring password = console.readSecret(L"master password: ");
    // An empty password is refused locally, without sending an unlock request.
    if (password.empty()) {
      Error(L"master password required");
      return false;
    }
    if (!transport.unlockWithPassword(password)) {
      Error(L"wrong master password");
      return false;
    }
    return true;
  }
  // The engine's helloEnabled flag is only required when the transport is not in native mode.
  if (status.value("helloEnabled", false) != true && !transport.nativeConsent) {
    Error(transport.consentName + L" is not configured on this device");
    return false;
  }
  if (!transport.consent) {
    Error(transport.consentName + L" is not available on this device");
    return false;
  }
  const HelloConsentOutcome outcome = transport.consent();
  if (outcome == HelloConsentOutcome::Granted) return true;
  Error(OutcomeMessage(outcome, transport.consentName));
  return false;
}

// Order of selection: an empty or non-array list fails; with no --profile the single profile is
// taken; an all-digit selector is a 1-based list number; anything else is matched
// case-insensitively against ids, then aliases, and the first match in list order wins.
bool Ctx::SelectProfile(nlohmann::json& selected) const {
  nlohmann::json list;
  if (!transport.get(L"/profiles", list)) {
    Error(L"could not read profiles from the engine");
    return false;
  }
  if (!list.is_array() || list.empty()) {
    Error(L"no profiles configured (create one with 'corvane profiles add <alias>')");
    return false;
  }
  if (!profile) {
    if (list.size() == 1) {
      selected = list[0];
      return true;
    }
    Error(L"multiple profiles configured; pass --profile <n|id|alias>");
    return false;
  }
  const std::wstring& selector = *profile;
  bool digits = !selector.empty();
  for (wchar_t c : selector) digits = digits && c >= L'0' && c <= L'9';
  if (digits) {
    // A list number is never compared with ids or aliases.
    size_t number = 0;
    // At most nine digits keeps stoul far from overflow; e.g. "2" with three profiles picks
    // list[1], while "0", "4" or a ten-digit number are out of range.
    bool fits = selector.size() <= 9;
    if (fits) number = std::stoul(Utils::WideToUtf8(selector));
    if (!fits || number == 0 || number > list.size()) {
      Error(L"profile number out of range: " + selector);
      return false;
    }
    selected = list[number - 1];
    return true;
  }
  const std::wstring wanted = Utils::ToLower(selector);
  for (const nlohmann::json& candidate : list) {
    // Non-object entries are skipped; an id that is present but not a string makes value throw,
    // which RunCli catches.
    if (!candidate.is_object()) continue;
    const std::wstring id = Utils::ToLower(Utils::Utf8ToWide(candidate.value("id", "")));
    const std::wstring alias =
        candidate.contains("alias") && candidate["alias"].is_string()
            ? Utils::ToLower(Utils::Utf8ToWide(candidate["alias"].get<std::string>()))
            : std::wstring();
    // An empty alias never matches, so a profile without an alias can be chosen only by number or
    // id.
    if (id == wanted || (!alias.empty() && alias == wanted)) {
      selected = candidate;
      return true;
    }
  }
  Error(L"profile not found: " + selector);
  return false;
}

bool Ctx::PutProfile(const nlohmann::json& record) const {
  const std::wstring id = Utils::Utf8ToWide(record.value("id", ""));
  // Requires a non-empty id; the whole record is sent and the answer body is not parsed.
  if (!id.empty() && transport.put(L"/profiles/" + id, record, nullptr)) return true;
  Error(L"failed to update the profile");
  return false;
}

// Precondition: index < args.size(). On a match index ends on the value, and the caller's ++i
// steps past it; e.g. {"get","k","--profile","2"} at index 2 sets "2" and leaves index 3. A value
// starting with "-" is still taken, and a repeated option overwrites the earlier value.
int ParseOptions(const std::vector<std::wstring>& args, size_t& index, const std::wstring& name,
                 std::optional<std::wstring>& value, std::wstring& error) {
  if (args[index] != name) return 0;
  if (index + 1 >= args.size()) {
    error = name + L" requires a value";
    return -1;
  }
  ++index;
  value = args[index];
  return 1;
}

// The prompt goes to standard error so piped standard output stays clean.
std::wstring ReadSecret(const std::wstring& prompt) {
  const std::string bytes = Utils::WideToUtf8(prompt);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
  Platform::SecretLine line = Platform::ReadSecretLine();
  // The newline is written only for a terminal, where the typed text was not echoed.
  if (line.fromTerminal) {
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  std::string& text = line.bytes;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return Utils::Utf8ToWide(text);
}

void PrintValidKeys(const Ctx& ctx, bool toError) {
  // Falls back to print when printError is empty.
  const auto& out = toError && ctx.console.printError ? ctx.console.printError : ctx.console.print;
  for (const wchar_t* line : kValidKeys) out(line);
}

void PrintUsage(const Ctx& ctx, bool toError) {
  const auto& out = toError && ctx.console.printError ? ctx.console.printError : ctx.console.print;
  for (const wchar_t* line : kUsageHead) out(line);
  PrintValidKeys(ctx, toError);
  for (const wchar_t* line : kUsageLists) out(line);
  if (ctx.transport.nativeConsent) {
    for (const wchar_t* line : kSecurityNative) out(line);
  } else {
    for (const wchar_t* line : kSecurityTyped) out(line);
  }
  for (const wchar_t* line : kUsageTail) out(line);
}

int RunCli(const std::vector<std::wstring>& args, CliTransport& transport, CliConsole& console) {
  // Brace initialisation fills the members in declaration order: args, profile, port, upstream
  // URL, API key, then ignoreCase and show.
  Ctx ctx{transport, console, {}, {}, {}, {}, {}, false, false};
  if (args.empty()) {
    PrintUsage(ctx, true);
    return kExitUsage;
  }
  // Options are recognised anywhere, before or after the command word; everything else keeps its
  // order in ctx.args.
  for (size_t i = 0; i < args.size(); ++i) {
    std::wstring error;
    int matched = ParseOptions(args, i, L"--profile", ctx.profile, error);
    if (matched == 0) matched = ParseOptions(args, i, L"--port", ctx.port, error);
    if (matched == 0) matched = ParseOptions(args, i, L"--upstream-url", ctx.upstreamUrl, error);
    if (matched == 0) matched = ParseOptions(args, i, L"--api-key", ctx.apiKey, error);
    if (matched < 0) {
      ctx.Error(error);
      PrintUsage(ctx, true);
      return kExitUsage;
    }
    if (matched > 0) continue;
    const std::wstring& arg = args[i];
    if (arg == L"--ignore-case") {
      ctx.ignoreCase = true;
    } else if (arg == L"--show") {
      ctx.show = true;
    } else if (arg.size() > 1 && arg[0] == L'-' && arg != L"--help" && arg != L"-h" &&
               arg != L"--version") {
      ctx.Error(L"unknown option: " + arg);
      PrintUsage(ctx, true);
      return kExitUsage;
    } else {
      ctx.args.push_back(arg);
    }
  }
  // Only options and no command word, e.g. just "--show", ends as a usage error.
  if (ctx.args.empty()) {
    PrintUsage(ctx, true);
    return kExitUsage;
  }
  // Only the command word is lowercased; later positional arguments keep their case.
  const std::wstring command = Utils::ToLower(ctx.args[0]);
  if (IsHelpWord(command)) {
    PrintUsage(ctx);
    return kExitOk;
  }
  // "--version" is honoured only as the first positional word.
  if (command == L"--version") {
    ctx.Print(L"corvane " + Utils::Utf8ToWide(CORVANE_VERSION));
    return kExitOk;
  }
  // The JSON library throws on an answer of an unexpected shape; no command
  // may end the process for that.
  try {
    if (std::optional<int> status = RunCommand(command, ctx)) return *status;
  } catch (const std::exception&) {
    ctx.Error(L"unexpected answer from the engine");
    return kExitFailure;
  }
  ctx.Error(L"unknown command: " + command);
  PrintUsage(ctx, true);
  return kExitUsage;
}

int RunCliCommand(const std::vector<std::wstring>& args) {
  // Static so that the capture-free lambdas below can reach it. The result of Connect is ignored:
  // an unconnected client fails every request, and EngineStatus then reports that the engine is
  // not running.
  static ControlApiClient client;
  // An engine that is not running is reported by the first request.
  client.Connect(Utils::GetAppDataPath());

  CliTransport transport;
  transport.get = [](const std::wstring& path, nlohmann::json& out) {
    return client.Get(path, out);
  };
  transport.post = [](const std::wstring& path, const nlohmann::json& body, nlohmann::json* out) {
    return client.Post(path, body, out);
  };
  transport.put = [](const std::wstring& path, const nlohmann::json& body, nlohmann::json* out) {
    return client.Put(path, body, out);
  };
  transport.del = [](const std::wstring& path) { return client.Delete(path); };
  transport.nativeConsent = false;
  transport.engineLockHeld = [] {
    return Platform::IsFileLockHeld(Utils::GetAppDataPath() / "engine.lock");
  };
  transport.sleep = [](int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };

  // Both must be terminals because the consent prompt is written to standard error and read from
  // standard input.
  const bool interactive =
      Platform::IsTerminal(STDIN_FILENO) && Platform::IsTerminal(STDERR_FILENO);
  // Native mode sets consent, createSecret and deleteSecret but never unlockWithPassword, which is
  // what steers EnsureConsent into its native branch.
  if (interactive && CliNativeAuth::IsAvailable()) {
    transport.consentName = kConsentName;
    transport.nativeConsent = true;
    transport.consent = [] { return NativeConsent(client); };
    transport.createSecret = [](std::string& secret, std::wstring& error) {
      if (CliNativeAuth::CreateAndStoreProtectionSecret(secret)) return true;
      error =
          L"could not store the protection secret in the secret store (to use a typed "
          L"master password instead, run with CORVANE_DISABLE_KEYRING=1)";
      return false;
    };
    transport.deleteSecret = [] { CliNativeAuth::DeleteProtectionSecret(); };
  } else {
    transport.consentName = kConsentName;
    // In typed mode consent always reports Unavailable; EnsureConsent uses unlockWithPassword
    // instead.
    transport.consent = [] { return HelloConsentOutcome::Unavailable; };
    transport.unlockWithPassword = [](const std::wstring& password) {
      return client.UnlockWithPassword(password);
    };
  }

  CliConsole console;
  console.print = [](const std::wstring& line) { WriteLine(stdout, line); };
  console.printError = [](const std::wstring& line) { WriteLine(stderr, line); };
  console.readSecret = ReadSecret;
  console.readInput = ReadAllInput;
  return RunCli(args, transport, console);
}

}  // namespace Corvane
