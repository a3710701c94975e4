/*
 * Implements the command-line subcommands, each taking a Ctx with the parsed arguments and
 * returning kExitOk, kExitUsage or kExitFailure. Commands reach the running engine only through
 * ctx.transport's JSON get, put, post and del calls on control-API paths. Most follow one order:
 * check argument counts with NoExtraArgs, read the engine status, pass EnsureConsent, pick a
 * profile with SelectProfile, then change it and write the whole profile back with PutProfile. Bad
 * arguments mostly give kExitUsage, and engine failures give kExitFailure. Keyword and regex list
 * edits share MutateList and RemoveEntry. The J helpers read JSON members with fallbacks instead
 * of throwing.
 */
#include "cli/cli_commands.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/localization.h"
#include "common/utils.h"
#include "detect/regex_engine.h"
#include "model/http_download.h"

namespace Corvane {

namespace {

// Accepted range for any proxy port given to set port or profiles add --port.
constexpr int kMinProxyPort = 1024;
constexpr int kMaxProxyPort = 65535;
constexpr int kFirstProxyPort = 8080;  // "profiles add" picks the lowest free port from here
// 3600 polls one second apart give the 60 minutes named in the timeout error.
constexpr int kDownloadPolls = 3600;   // one a second: the download may take an hour
constexpr int kDownloadPollMs = 1000;
// 300 polls of 100 ms give the 30 seconds named in the timeout error.
constexpr int kStopPolls = 300;  // 100 ms apart: how long "stop" waits for the engine
constexpr int kStopPollMs = 100;
// INT_MAX has 10 digits, so an 11-digit string is refused before conversion and stoll never
// overflows; 10-digit values above INT_MAX are caught after it.
constexpr size_t kMaxPortDigits = 10;  // more digits never fit an int

// Maps a command-line key to its JSON member name; kind chooses how get prints the value and how
// set parses it.
struct SettableKey {
  const wchar_t* key;  // on the command line
  const char* name;    // in the control API or the profile JSON
  char kind;           // b boolean, s string, i integer, f float
};

// Keys written to /settings/<name>. CmdSet validates every non-boolean global as a language code,
// and app-language is the only such key here.
constexpr SettableKey kGlobalKeys[] = {
    {L"start-on-boot", "startOnBoot", 'b'},
    {L"logging", "loggingEnabled", 'b'},
    {L"show-sensitive", "showSensitive", 'b'},
    {L"app-language", "appLanguage", 's'},
    {L"listen-all-interfaces", "listenOnAllInterfaces", 'b'},
};

// Members of the profile JSON read by get and changed by set; the selected profile is always
// written back whole.
constexpr SettableKey kProfileKeys[] = {
    {L"alias", "alias", 's'},
    {L"upstream-url", "upstream_url", 's'},
    {L"port", "port", 'i'},
    {L"confidence-threshold", "pii_confidence_threshold", 'f'},
    {L"use-ai-model", "use_openai_model", 'b'},
};

// Linear exact match; callers lowercase the key and the table keys are lowercase, so Port on the
// command line finds port.
const SettableKey* FindKey(const SettableKey* begin, const SettableKey* end,
                           const std::wstring& key) {
  for (const SettableKey* entry = begin; entry != end; ++entry) {
    if (key == entry->key) return entry;
  }
  return nullptr;
}

const SettableKey* FindGlobalKey(const std::wstring& key) {
  return FindKey(std::begin(kGlobalKeys), std::end(kGlobalKeys), key);
}

const SettableKey* FindProfileKey(const std::wstring& key) {
  return FindKey(std::begin(kProfileKeys), std::end(kProfileKeys), key);
}

// How RemoveEntry chooses among entries with the same text: AnyEntry takes the first,
// PreferCaseSensitive tries case-sensitive entries before ignore-case ones, and IgnoreCaseOnly
// accepts only ignore-case entries.
enum class RemoveMatch { AnyEntry, PreferCaseSensitive, IgnoreCaseOnly };

// Strips spaces, tabs, CR and LF from both ends; an all-whitespace string becomes empty.
std::wstring Trim(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  const size_t last = text.find_last_not_of(L" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Only ASCII digits, so signs and spaces are refused, e.g. -1 and +5; callers use it before ToInt.
bool IsInteger(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// Returns the value of a digit string when it fits an int.
std::optional<int> ToInt(const std::wstring& digits) {
  // Precondition: the text is all digits, as IsInteger checks, since stoll throws on other text.
  // Example: 9999999999 has 10 digits and converts, then fails the INT_MAX test.
  if (digits.size() > kMaxPortDigits) return std::nullopt;
  const long long value = std::stoll(Utils::WideToUtf8(digits));
  if (value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// Trimmed and case-insensitive, so " Yes " and ON both give true; value stays unchanged when the
// word is not recognized.
bool ParseBool(const std::wstring& text, bool& value) {
  const std::wstring word = Utils::ToLower(Trim(text));
  if (word == L"true" || word == L"1" || word == L"on" || word == L"yes") {
    value = true;
    return true;
  }
  if (word == L"false" || word == L"0" || word == L"off" || word == L"no") {
    value = false;
    return true;
  }
  return false;
}

// Default stream formatting uses six significant digits, so 0.85f prints as 0.85.
std::wstring FormatFloat(float value) {
  std::wostringstream out;
  out << value;
  return out.str();
}

std::wstring JStr(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto member = object.find(key);
  if (member == object.end() || !member->is_string()) return {};
  return Utils::Utf8ToWide(member->get<std::string>());
}

bool JBool(const nlohmann::json& object, const char* key, bool fallback = false) {
  if (!object.is_object()) return fallback;
  auto member = object.find(key);
  if (member == object.end() || !member->is_boolean()) return fallback;
  return member->get<bool>();
}

long long JInt(const nlohmann::json& object, const char* key, long long fallback = 0) {
  if (!object.is_object()) return fallback;
  auto member = object.find(key);
  if (member == object.end() || !member->is_number_integer()) return fallback;
  return member->get<long long>();
}

// Unsigned counters are taken as they are; a signed integer counts only when positive, and
// negatives, floats, strings and missing members give 0, e.g. -3 gives 0.
unsigned long long JCount(const nlohmann::json& stats, const char* key) {
  if (!stats.is_object()) return 0;
  auto member = stats.find(key);
  if (member == stats.end() || !member->is_number_unsigned()) {
    return member != stats.end() && member->is_number_integer() && member->get<long long>() > 0
               ? static_cast<unsigned long long>(member->get<long long>())
               : 0;
  }
  return member->get<unsigned long long>();
}

// Sum of the PII, regex and keyword counters; the object test is needed because json::value throws
// on non-objects, and a missing stats member reads as null and counts 0.
unsigned long long Redactions(const nlohmann::json& profile) {
  const nlohmann::json stats = profile.is_object() ? profile.value("stats", nlohmann::json())
                                                   : nlohmann::json();
  return JCount(stats, "total_pii_detected") + JCount(stats, "total_regex_matches") +
         JCount(stats, "total_keyword_matches");
}

unsigned long long Requests(const nlohmann::json& profile) {
  const nlohmann::json stats = profile.is_object() ? profile.value("stats", nlohmann::json())
                                                   : nlohmann::json();
  return JCount(stats, "total_requests");
}

std::wstring ValidateUpstreamUrl(const std::wstring& url, const std::wstring& name) {
  const std::wstring trimmed = Trim(url);
  if (trimmed.empty()) return name + L" must not be empty";
  const std::wstring lower = Utils::ToLower(trimmed);
  if (!Utils::StartsWith(lower, L"http://") && !Utils::StartsWith(lower, L"https://")) {
    return name + L" must start with http:// or https://";
  }
  // find cannot miss here, because one of the prefix tests above passed.
  const size_t hostStart = trimmed.find(L"://") + 3;
  const size_t hostEnd = trimmed.find_first_of(L"/?", hostStart);
  const std::wstring host = trimmed.substr(
      hostStart, hostEnd == std::wstring::npos ? std::wstring::npos : hostEnd - hostStart);
  if (host.empty()) return name + L" has no host";
  return {};
}

// Prints rows as columns two spaces apart; the last cell is not padded.
void PrintTable(const Ctx& ctx, const std::vector<std::vector<std::wstring>>& rows) {
  // Column widths come from every row, the header included; rows may have different lengths.
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  for (const auto& row : rows) {
    std::wstring line;
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += L"  ";
      line += row[i];
      // The padding makes each following column start at the same place in every row.
      if (i + 1 < row.size()) line.append(widths[i] - row[i].size(), L' ');
    }
    ctx.Print(line);
  }
}

// The alias of the other profile using `port`, when there is one.
std::optional<std::wstring> PortUser(const nlohmann::json& profiles, int port,
                                     const std::wstring& exceptId) {
  if (!profiles.is_array()) return std::nullopt;
  for (const nlohmann::json& profile : profiles) {
    // Profiles without an integer port read as -1 and never match, and the profile with exceptId
    // is skipped so a profile may keep its own port; the first match's alias is returned and may
    // be empty.
    if (JInt(profile, "port", -1) == port && JStr(profile, "id") != exceptId) {
      return JStr(profile, "alias");
    }
  }
  return std::nullopt;
}

// Case-insensitive, so enable and disable treat two spellings differing only in case as one type.
bool HasPiiType(const std::vector<std::wstring>& list, const std::wstring& type) {
  const std::wstring wanted = Utils::ToLower(type);
  for (const std::wstring& entry : list) {
    if (Utils::ToLower(entry) == wanted) return true;
  }
  return false;
}

// Returns the spelling listed in DEFAULT_PII_TYPES for a case-insensitive match, or an empty
// vector for an unknown name; never more than one element.
std::vector<std::wstring> ResolvePiiTypes(const std::wstring& name) {
  const std::wstring wanted = Utils::ToLower(name);
  for (const std::wstring& type : DEFAULT_PII_TYPES) {
    if (Utils::ToLower(type) == wanted) return {type};
  }
  return {};
}

bool RemoveEntry(const Ctx& ctx, nlohmann::json& list, const std::wstring& selector,
                 const char* member, RemoveMatch match) {
  // A selector of only digits is always a 1-based position as PrintEntries numbers them, so an
  // entry whose text is a number is removed by position. Example: 3 on a two-entry list is out of
  // range, and 0 always is.
  if (IsInteger(selector)) {
    const std::optional<int> number = ToInt(selector);
    if (!number || *number < 1 || static_cast<size_t>(*number) > list.size()) {
      ctx.Error(L"list index out of range: " + selector);
      return false;
    }
    list.erase(list.begin() + (*number - 1));
    ctx.Print(L"ok");
    return true;
  }
  // A missing case_sensitive flag counts as case-sensitive, as PrintEntries shows it.
  auto caseSensitive = [](const nlohmann::json& entry) {
    return JBool(entry, "case_sensitive", true);
  };
  // Erases the first entry whose member equals the selector exactly and that accept admits; accept
  // runs only on entries whose text matches.
  auto removeFirst = [&](auto accept) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (JStr(list[i], member) == selector && accept(list[i])) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    }
    return false;
  };
  bool removed = false;
  bool sawCaseSensitive = false;
  switch (match) {
    case RemoveMatch::AnyEntry:
      removed = removeFirst([](const nlohmann::json&) { return true; });
      break;
    case RemoveMatch::PreferCaseSensitive:
      removed = removeFirst(caseSensitive) ||
                removeFirst([&](const nlohmann::json& e) { return !caseSensitive(e); });
      break;
    case RemoveMatch::IgnoreCaseOnly:
      removed = removeFirst([&](const nlohmann::json& e) {
        // Records that a same-text case-sensitive entry was passed over, so the error can tell the
        // user to drop --ignore-case.
        if (caseSensitive(e)) sawCaseSensitive = true;
        return !caseSensitive(e);
      });
      break;
  }
  // On success RemoveEntry prints ok itself; writing the changed list is left to MutateList.
  if (!removed) {
    if (sawCaseSensitive) {
      ctx.Error(L"no ignore-case entry: " + selector +
                L" (a case-sensitive entry exists; omit --ignore-case)");
    } else {
      ctx.Error(L"no such entry: " + selector);
    }
    return false;
  }
  ctx.Print(L"ok");
  return true;
}

// Numbers entries from 1 in list order, the numbers RemoveEntry accepts; a missing enabled flag
// shows as enabled.
void PrintEntries(const Ctx& ctx, const nlohmann::json& list, const char* member,
                  bool showCase) {
  if (!list.is_array() || list.empty()) {
    ctx.Print(L"(none)");
    return;
  }
  size_t n = 0;
  for (const nlohmann::json& entry : list) {
    std::wstring line = std::to_wstring(++n) + L"  ";
    line += JBool(entry, "enabled", true) ? L"[x] " : L"[ ] ";
    line += JStr(entry, member);
    if (showCase) {
      line += JBool(entry, "case_sensitive", true) ? L"  (case-sensitive)" : L"  (ignore case)";
    }
    ctx.Print(line);
  }
}

// Checks status and then consent, selects the profile, hands the named list to edit (first
// replacing it with an empty array when missing or not an array), and writes the whole profile
// back only when edit returns true. edit prints its own messages; false is treated as a usage
// error and nothing is written.
template <typename Edit>
int MutateList(Ctx& ctx, const char* listName, Edit edit) {
  nlohmann::json status;
  if (!ctx.EngineStatus(status)) return kExitFailure;
  if (!ctx.EnsureConsent(status)) return kExitFailure;
  nlohmann::json profile;
  if (!ctx.SelectProfile(profile)) return kExitFailure;
  if (!profile.contains(listName) || !profile[listName].is_array()) {
    profile[listName] = nlohmann::json::array();
  }
  if (!edit(profile[listName])) return kExitUsage;
  return ctx.PutProfile(profile) ? kExitOk : kExitFailure;
}

// The profile list with "stats", or nothing (printing the error).
std::optional<nlohmann::json> ReadProfileList(const Ctx& ctx) {
  nlohmann::json list;
  // An answer that is not an array is treated like a failed read.
  if (!ctx.transport.get(L"/profiles", list) || !list.is_array()) {
    ctx.Error(L"could not read profiles from the engine");
    return std::nullopt;
  }
  return list;
}

}  // namespace

// Asks for no consent: it reads the status, then tries /profiles only for aliases and counters; if
// that read fails each profile shows its id and zero counts.
int CmdStatus(Ctx& ctx) {
  if (!ctx.NoExtraArgs(1)) return kExitUsage;
  nlohmann::json status;
  if (!ctx.EngineStatus(status)) return kExitFailure;
  const std::wstring version = JStr(status, "engineVersion");
  ctx.Print(L"engine:          " + (version.empty() ? std::wstring(L"?") : version));
  // Reported as enabled when either protection flag is set.
  const bool protectedOn =
      JBool(status, "masterPasswordEnabled") || JBool(status, "helloEnabled");
  ctx.Print(std::wstring(L"password enabled: ") + (protectedOn ? L"true" : L"false"));
  // Only the first matching download state is shown: in progress, then failed, then required; a
  // missing percent shows as -1.
  if (JBool(status, "modelDownloadInProgress")) {
    ctx.Print(L"model download:  in progress (" +
              std::to_wstring(JInt(status, "modelDownloadPercent", -1)) + L"%)");
  } else if (JBool(status, "modelDownloadFailed")) {
    ctx.Print(L"model download:  failed - " + JStr(status, "modelDownloadStatus"));
  } else if (JBool(status, "modelDownloadRequired")) {
    ctx.Print(L"model download:  required");
  }
  nlohmann::json profiles;
  if (!ctx.transport.get(L"/profiles", profiles) || !profiles.is_array()) {
    profiles = nlohmann::json::array();
  }
  auto entries = status.find("profiles");
  if (entries != status.end() && entries->is_array()) {
    ctx.Print(L"profiles:");
    size_t n = 0;
    for (const nlohmann::json& entry : *entries) {
      const std::wstring id = JStr(entry, "id");
      std::wstring name = id;
      unsigned long long requests = 0;
      unsigned long long redactions = 0;
      // Matches each status entry to the profile list by id to get its alias and statistics.
      for (const nlohmann::json& profile : profiles) {
        if (JStr(profile, "id") != id) continue;
        const std::wstring alias = JStr(profile, "alias");
        if (!alias.empty()) name = alias;
        requests = Requests(profile);
        redactions = Redactions(profile);
        break;
      }
      ctx.Print(L"  " + std::to_wstring(++n) + L"  " + name + L"  port " +
                std::to_wstring(JInt(entry, "port")) +
                (JBool(entry, "proxyRunning") ? L"  proxy running" : L"  proxy stopped") +
                L"  requests=" + std::to_wstring(requests) +
                L"  redactions=" + std::to_wstring(redactions));
    }
  }
  return kExitOk;
}

int CmdLanguages(Ctx& ctx) {
  if (!ctx.NoExtraArgs(1)) return kExitUsage;
  for (const SupportedLanguage& language : SUPPORTED_LANGUAGES) ctx.Print(language.code);
  return kExitOk;
}

int CmdPassword(Ctx& ctx) {
  if (ctx.args.size() < 2) {
    ctx.Error(L"usage: corvane password enable | disable");
    return kExitUsage;
  }
  const std::wstring action = Utils::ToLower(ctx.args[1]);
  // With native consent the secret comes from transport.createSecret instead of a prompt, and
  // consentName replaces master password in the messages.
  const bool native = ctx.transport.nativeConsent;
  const std::wstring& consentName = ctx.transport.consentName;
  nlohmann::json status;
  // An unknown action still reads the status first, so an unreachable engine is reported as a
  // failure before the usage error.
  if (action != L"enable" && action != L"disable") {
    if (!ctx.EngineStatus(status)) return kExitFailure;
    ctx.Error(L"unknown password action: " + action + L" (enable|disable)");
    return kExitUsage;
  }
  if (!ctx.NoExtraArgs(2)) return kExitUsage;
  if (!ctx.EngineStatus(status)) return kExitFailure;
  const bool enabled = JBool(status, "masterPasswordEnabled");

  if (action == L"enable") {
    // Enabling twice fails, while disabling when not enabled succeeds without a change.
    if (enabled) {
      ctx.Error(native ? consentName + L" protection is already enabled"
                       : L"master password protection is already enabled");
      return kExitFailure;
    }
    if (native) {
      std::string secret;
      std::wstring error;
      // A missing createSecret counts as a failure, and the engine is asked only once a secret
      // exists.
      if (!ctx.transport.createSecret || !ctx.transport.createSecret(secret, error)) {
        ctx.Error(error);
        return kExitFailure;
      }
      if (!ctx.transport.put(L"/settings/enableMasterPassword", {{"password", secret}},
                             nullptr)) {
        ctx.Error(L"failed to enable " + consentName + L" protection");
        return kExitFailure;
      }
      ctx.Print(consentName + L" protection enabled");
      return kExitOk;
    }
    if (!ctx.console.readSecret) {
      ctx.Error(L"no interactive prompt available");
      return kExitFailure;
    }
    // Asked twice and compared, so a mistyped password is never set; an empty first answer stops
    // before the confirmation prompt.
    const std::wstring password = ctx.console.readSecret(L"new master password: ");
    if (password.empty()) {
      ctx.Error(L"password must not be empty");
      return kExitFailure;
    }
    if (ctx.console.readSecret(L"confirm master password: ") != password) {
      ctx.Error(L"passwords do not match");
      return kExitFailure;
    }
    if (!ctx.transport.put(L"/settings/enableMasterPassword",
                           {{"password", Utils::WideToUtf8(password)}}, nullptr)) {
      ctx.Error(L"failed to enable master password protection");
      return kExitFailure;
    }
    ctx.Print(L"master password protection enabled");
    return kExitOk;
  }

  const std::wstring name = native ? consentName : std::wstring(L"master password");
  if (!enabled) {
    ctx.Print(name + L" protection is not enabled");
    return kExitOk;
  }
  // Consent is needed only for disabling, and only after the not-enabled case has returned.
  if (!ctx.EnsureConsent(status)) return kExitFailure;
  nlohmann::json answer;
  // Both the put and an ok member in the answer are required.
  if (!ctx.transport.put(L"/settings/disableMasterPassword", {{"value", true}}, &answer) ||
      !JBool(answer, "ok")) {
    ctx.Error(L"failed to disable " + name + L" protection");
    return kExitFailure;
  }
  // The native secret is removed only after the engine accepted the disable.
  if (native && ctx.transport.deleteSecret) ctx.transport.deleteSecret();
  ctx.Print(name + L" protection disabled");
  return kExitOk;
}

int CmdGet(Ctx& ctx) {
  if (ctx.args.size() < 2) {
    ctx.Error(L"usage: corvane get <key> [--profile <n|id|alias>]");
    return kExitUsage;
  }
  if (!ctx.NoExtraArgs(2)) return kExitUsage;
  // Lowercased so FindKey matches keys case-insensitively.
  const std::wstring key = Utils::ToLower(ctx.args[1]);
  nlohmann::json status;
  if (!ctx.EngineStatus(status)) return kExitFailure;
  if (!ctx.EnsureConsent(status)) return kExitFailure;

  // Read from the profile's own apikey endpoint rather than from the profile JSON.
  if (key == L"api-key") {
    nlohmann::json profile;
    if (!ctx.SelectProfile(profile)) return kExitFailure;
    nlohmann::json answer;
    if (!ctx.transport.get(L"/profiles/" + JStr(profile, "id") + L"/apikey", answer)) {
      ctx.Error(L"failed to read the API key");
      return kExitFailure;
    }
    ctx.Print(JStr(answer, "apiKey"));
    return kExitOk;
  }
  if (const SettableKey* global = FindGlobalKey(key)) {
    nlohmann::json settings;
    if (!ctx.transport.get(L"/settings", settings) || !settings.is_object()) {
      ctx.Error(L"engine is not running (start it with 'corvane')");
      return kExitFailure;
    }
    auto value = settings.find(global->name);
    // A global missing from /settings prints null; strings print without quotes, booleans as true
    // or false, anything else as its JSON text.
    if (value == settings.end()) {
      ctx.Print(L"null");
    } else if (value->is_string()) {
      ctx.Print(Utils::Utf8ToWide(value->get<std::string>()));
    } else if (value->is_boolean()) {
      ctx.Print(value->get<bool>() ? L"true" : L"false");
    } else {
      ctx.Print(Utils::Utf8ToWide(value->dump()));
    }
    return kExitOk;
  }
  if (const SettableKey* field = FindProfileKey(key)) {
    nlohmann::json profile;
    if (!ctx.SelectProfile(profile)) return kExitFailure;
    auto value = profile.find(field->name);
    const bool present = value != profile.end();
    // Missing or mistyped members print as false, 0, 0 or an empty string by kind; get<float> also
    // converts an integer threshold.
    switch (field->kind) {
      case 'b':
        ctx.Print(present && value->is_boolean() && value->get<bool>() ? L"true" : L"false");
        break;
      case 'f':
        ctx.Print(FormatFloat(present && value->is_number() ? value->get<float>() : 0.0f));
        break;
      case 'i':
        ctx.Print(std::to_wstring(JInt(profile, field->name)));
        break;
      default:
        ctx.Print(JStr(profile, field->name));
        break;
    }
    return kExitOk;
  }
  ctx.Error(L"unknown key: " + key);
  PrintValidKeys(ctx, true);
  return kExitUsage;
}

int CmdSet(Ctx& ctx) {
  if (ctx.args.size() < 3) {
    ctx.Error(L"usage: corvane set <key> <value> [--profile <n|id|alias>]");
    return kExitUsage;
  }
  if (!ctx.NoExtraArgs(3)) return kExitUsage;
  const std::wstring key = Utils::ToLower(ctx.args[1]);
  const std::wstring& value = ctx.args[2];
  nlohmann::json status;
  if (!ctx.EngineStatus(status)) return kExitFailure;
  if (!ctx.EnsureConsent(status)) return kExitFailure;

  if (key == L"api-key") {
    nlohmann::json profile;
    if (!ctx.SelectProfile(profile)) return kExitFailure;
    // Placed in the profile JSON and sent with the rest of the profile by PutProfile.
    profile["api_key"] = Utils::WideToUtf8(value);
    if (!ctx.PutProfile(profile)) return kExitFailure;
    ctx.Print(L"ok");
    return kExitOk;
  }
  if (const SettableKey* global = FindGlobalKey(key)) {
    nlohmann::json body;
    // A boolean global takes any word ParseBool knows; any other global is matched
    // case-insensitively against SUPPORTED_LANGUAGES and stored in the code's listed spelling.
    if (global->kind == 'b') {
      bool flag = false;
      if (!ParseBool(value, flag)) {
        ctx.Error(L"expected a boolean (true/false), got: " + value);
        return kExitUsage;
      }
      body["value"] = flag;
    } else {
      const std::wstring wanted = Utils::ToLower(value);
      for (const SupportedLanguage& language : SUPPORTED_LANGUAGES) {
        if (Utils::ToLower(language.code) == wanted) {
          body["value"] = Utils::WideToUtf8(language.code);
          break;
        }
      }
      if (!body.contains("value")) {
        ctx.Error(L"unsupported language: " + value +
                  L" (run 'corvane languages' for the supported codes)");
        return kExitUsage;
      }
    }
    if (!ctx.transport.put(L"/settings/" + Utils::Utf8ToWide(global->name), body, nullptr)) {
      ctx.Error(L"failed to update setting: " + key);
      return kExitFailure;
    }
    ctx.Print(L"ok");
    return kExitOk;
  }
  if (const SettableKey* field = FindProfileKey(key)) {
    nlohmann::json profile;
    if (!ctx.SelectProfile(profile)) return kExitFailure;
    const std::string name = field->name;
    if (name == "upstream_url") {
      const std::wstring error = ValidateUpstreamUrl(value, L"upstream-url");
      if (!error.empty()) {
        ctx.Error(error);
        return kExitUsage;
      }
      // Stored trimmed, the same text that was validated.
      profile[name] = Utils::WideToUtf8(Trim(value));
    } else if (name == "port") {
      if (!IsInteger(value)) {
        ctx.Error(L"expected an integer, got: " + value);
        return kExitUsage;
      }
      const std::optional<int> port = ToInt(value);
      if (!port) {
        ctx.Error(L"port out of range: " + value);
        return kExitUsage;
      }
      if (*port < kMinProxyPort || *port > kMaxProxyPort) {
        ctx.Error(L"port must be between 1024 and 65535");
        return kExitUsage;
      }
      nlohmann::json profiles;
      // The duplicate check runs only when the profile list can be read; otherwise the port is set
      // without it.
      if (ctx.transport.get(L"/profiles", profiles)) {
        if (auto user = PortUser(profiles, *port, JStr(profile, "id"))) {
          ctx.Error(L"port " + value + L" is already used by profile '" + *user + L"'");
          return kExitUsage;
        }
      }
      profile[name] = *port;
    } else if (name == "pii_confidence_threshold") {
      const std::string text = Utils::WideToUtf8(value);
      char* end = nullptr;
      // end equal to the start means no number was read at all. NaN parses but fails the range
      // test, because every comparison with NaN is false.
      const double number = std::strtod(text.c_str(), &end);
      if (end == text.c_str()) {
        ctx.Error(L"expected a number, got: " + value);
        return kExitUsage;
      }
      if (!(number >= 0.0 && number <= 1.0)) {
        ctx.Error(L"confidence-threshold must be between 0 and 1");
        return kExitUsage;
      }
      profile[name] = static_cast<float>(number);
    } else if (name == "use_openai_model") {
      bool flag = false;
      if (!ParseBool(value, flag)) {
        ctx.Error(L"expected a boolean (true/false), got: " + value);
        return kExitUsage;
      }
      profile[name] = flag;
    } else {
      // Only alias reaches this branch; it is stored as given.
      profile[name] = Utils::WideToUtf8(value);
    }
    if (!ctx.PutProfile(profile)) return kExitFailure;
    ctx.Print(L"ok");
    return kExitOk;
  }
  ctx.Error(L"unknown key: " + key);
  PrintValidKeys(ctx, true);
  return kExitUsage;
}

int CmdProfiles(Ctx& ctx) {
  if (ctx.args.size() < 2) {
    ctx.Error(L"usage: corvane profiles list|add <alias>|delete <id>");
    return kExitUsage;
  }
  const std::wstring action = Utils::ToLower(ctx.args[1]);
  nlohmann::json status;
  if (action == L"list") {
    if (!ctx.NoExtraArgs(2)) return kExitUsage;
    if (!ctx.EngineStatus(status) || !ctx.EnsureConsent(status)) return kExitFailure;
    std::optional<nlohmann::json> list = ReadProfileList(ctx);
    if (!list) return kExitFailure;
    // An empty list is not an error when listing; delete below treats it as one.
    if (list->empty()) {
      ctx.Print(L"no profiles configured");
      return kExitOk;
    }
    std::vector<std::vector<std::wstring>> rows = {
        {L"#", L"alias", L"id", L"port", L"running", L"requests", L"redactions"}};
    size_t n = 0;
    for (const nlohmann::json& profile : *list) {
      rows.push_back({std::to_wstring(++n), JStr(profile, "alias"), JStr(profile, "id"),
                      std::to_wstring(JInt(profile, "port")),
                      JBool(profile, "proxyRunning") ? L"true" : L"false",
                      std::to_wstring(Requests(profile)), std::to_wstring(Redactions(profile))});
    }
    PrintTable(ctx, rows);
    return kExitOk;
  }
  if (action == L"add") {
    if (ctx.args.size() < 3) {
      ctx.Error(
          L"usage: corvane profiles add <alias> [--port N] [--upstream-url U] [--api-key K]");
      return kExitUsage;
    }
    if (!ctx.NoExtraArgs(3)) return kExitUsage;
    const std::wstring alias = Trim(ctx.args[2]);
    if (alias.empty()) {
      ctx.Error(L"profile alias must not be empty");
      return kExitUsage;
    }
    // Arguments are checked before anything is asked of the engine or the user.
    std::optional<int> explicitPort;
    // ctx.port holds the raw --port text, parsed with the same rules as set port.
    if (ctx.port) {
      const std::wstring& text = *ctx.port;
      if (!IsInteger(text)) {
        ctx.Error(L"expected an integer for --port, got: " + text);
        return kExitUsage;
      }
      explicitPort = ToInt(text);
      if (!explicitPort) {
        ctx.Error(L"port out of range: " + text);
        return kExitUsage;
      }
      if (*explicitPort < kMinProxyPort || *explicitPort > kMaxProxyPort) {
        ctx.Error(L"port must be between 1024 and 65535");
        return kExitUsage;
      }
    }
    if (ctx.upstreamUrl) {
      const std::wstring error = ValidateUpstreamUrl(*ctx.upstreamUrl, L"--upstream-url");
      if (!error.empty()) {
        ctx.Error(error);
        return kExitUsage;
      }
    }
    if (!ctx.EngineStatus(status) || !ctx.EnsureConsent(status)) return kExitFailure;
    std::optional<nlohmann::json> list = ReadProfileList(ctx);
    if (!list) return kExitFailure;
    int port = 0;
    if (explicitPort) {
      if (auto user = PortUser(*list, *explicitPort, L"")) {
        ctx.Error(L"port " + *ctx.port + L" is already used by profile '" + *user + L"'");
        return kExitUsage;
      }
      port = *explicitPort;
    } else {
      // Takes the lowest port from 8080 up that no profile uses; e.g. with profiles on 8080 and
      // 8081 the new one gets 8082.
      for (int candidate = kFirstProxyPort; candidate <= kMaxProxyPort && port == 0;
           ++candidate) {
        if (!PortUser(*list, candidate, L"")) port = candidate;
      }
      if (port == 0) {
        ctx.Error(L"no free proxy port available");
        return kExitFailure;
      }
    }
    // Upstream URL and API key are sent only when given; the answer must carry ok true and
    // supplies the new profile's id.
    nlohmann::json body = {{"alias", Utils::WideToUtf8(alias)}, {"port", port}};
    if (ctx.upstreamUrl) body["upstream_url"] = Utils::WideToUtf8(Trim(*ctx.upstreamUrl));
    if (ctx.apiKey) body["api_key"] = Utils::WideToUtf8(*ctx.apiKey);
    nlohmann::json answer;
    if (!ctx.transport.post(L"/profiles", body, &answer) || !JBool(answer, "ok")) {
      ctx.Error(L"failed to create the profile");
      return kExitFailure;
    }
    ctx.Print(L"created profile " + JStr(answer, "id") + L" (" + alias + L")");
    return kExitOk;
  }
  if (action == L"delete") {
    if (ctx.args.size() < 3) {
      ctx.Error(L"usage: corvane profiles delete <id>");
      return kExitUsage;
    }
    if (!ctx.NoExtraArgs(3)) return kExitUsage;
    if (!ctx.EngineStatus(status) || !ctx.EnsureConsent(status)) return kExitFailure;
    std::optional<nlohmann::json> list = ReadProfileList(ctx);
    if (!list) return kExitFailure;
    if (list->empty()) {
      ctx.Error(L"no profiles configured");
      return kExitFailure;
    }
    // Matched case-insensitively against profile ids only, not aliases or positions.
    const std::wstring selector = Utils::ToLower(ctx.args[2]);
    for (const nlohmann::json& profile : *list) {
      const std::wstring id = JStr(profile, "id");
      if (Utils::ToLower(id) != selector) continue;
      // Checked only after a match, so an unknown id on a one-profile list reports not found.
      if (list->size() == 1) {
        ctx.Error(L"cannot delete the last profile");
        return kExitUsage;
      }
      if (!ctx.transport.del(L"/profiles/" + id)) {
        ctx.Error(L"failed to delete the profile");
        return kExitFailure;
      }
      ctx.Print(L"deleted profile " + id + L" (" + JStr(profile, "alias") + L")");
      return kExitOk;
    }
    ctx.Error(L"profile not found: " + selector);
    return kExitFailure;
  }
  ctx.Error(L"unknown profiles action: " + action + L" (list|add|delete)");
  return kExitUsage;
}

int CmdRegex(Ctx& ctx) {
  if (ctx.args.size() < 2) {
    ctx.Error(L"usage: corvane regex list|add <pattern>|remove <n|pattern> [--profile P]");
    return kExitUsage;
  }
  const std::wstring action = Utils::ToLower(ctx.args[1]);
  if (action == L"list") {
    if (!ctx.NoExtraArgs(2)) return kExitUsage;
    nlohmann::json status;
    nlohmann::json profile;
    if (!ctx.EngineStatus(status) || !ctx.EnsureConsent(status) || !ctx.SelectProfile(profile)) {
      return kExitFailure;
    }
    PrintEntries(ctx, profile.value("regex_patterns", nlohmann::json()), "pattern", false);
    return kExitOk;
  }
  if (action == L"add") {
    if (ctx.args.size() < 3) {
      ctx.Error(L"regex add requires a pattern");
      return kExitUsage;
    }
    if (!ctx.NoExtraArgs(3)) return kExitUsage;
    // Emptiness is judged on the trimmed text, but the stored pattern is the untrimmed argument
    // after NormalizeRegexBraces.
    if (Trim(ctx.args[2]).empty()) {
      ctx.Error(L"regex pattern must not be empty");
      return kExitUsage;
    }
    const std::wstring pattern = Utils::NormalizeRegexBraces(ctx.args[2]);
    // CompileError gives a message for a pattern the regex engine refuses; the engine is not
    // contacted in that case.
    if (std::optional<std::string> error = RegexEngine::CompileError(pattern)) {
      ctx.Error(L"invalid regex: " + Utils::Utf8ToWide(*error));
      return kExitUsage;
    }
    const std::string utf8 = Utils::WideToUtf8(pattern);
    return MutateList(ctx, "regex_patterns", [&](nlohmann::json& list) {
      for (const nlohmann::json& entry : list) {
        // Duplicates are found by exact text on the normalized pattern.
        if (JStr(entry, "pattern") == pattern) {
          ctx.Error(L"regex pattern already exists");
          return false;
        }
      }
      // New patterns start enabled and go at the end, so the numbers of existing entries do not
      // shift.
      list.push_back({{"pattern", utf8}, {"enabled", true}});
      ctx.Print(L"ok");
      return true;
    });
  }
  if (action == L"remove") {
    if (ctx.args.size() < 3) {
      ctx.Error(L"regex remove requires an index or pattern");
      return kExitUsage;
    }
    if (!ctx.NoExtraArgs(3)) return kExitUsage;
    const std::wstring selector = ctx.args[2];
    return MutateList(ctx, "regex_patterns", [&](nlohmann::json& list) {
      return RemoveEntry(ctx, list, selector, "pattern", RemoveMatch::AnyEntry);
    });
  }
  ctx.Error(L"unknown regex action: " + action + L" (list|add|remove)");
  return kExitUsage;
}

int CmdKeywords(Ctx& ctx) {
  if (ctx.args.size() < 2) {
    ctx.Error(
        L"usage: corvane keywords list|add <text>|remove <n|text> [--ignore-case] [--profile P]");
    return kExitUsage;
  }
  const std::wstring action = Utils::ToLower(ctx.args[1]);
  if (action == L"list") {
    if (!ctx.NoExtraArgs(2)) return kExitUsage;
    nlohmann::json status;
    nlohmann::json profile;
    if (!ctx.EngineStatus(status) || !ctx.EnsureConsent(status) || !ctx.SelectProfile(profile)) {
      return kExitFailure;
    }
    PrintEntries(ctx, profile.value("keywords", nlohmann::json()), "text", true);
    return kExitOk;
  }
  if (action == L"add") {
    if (ctx.args.size() < 3) {
      ctx.Error(L"keywords add requires the keyword text");
      return kExitUsage;
    }
    if (!ctx.NoExtraArgs(3)) return kExitUsage;
    const std::wstring text = ctx.args[2];
    const bool caseSensitive = !ctx.ignoreCase;
    return MutateList(ctx, "keywords", [&](nlohmann::json& list) {
      for (const nlohmann::json& entry : list) {
        // The same text may be stored twice, once case-sensitive and once with --ignore-case; only
        // the same text with the same flag is a duplicate, which is why remove takes a RemoveMatch
        // mode.
        if (JStr(entry, "text") == text && JBool(entry, "case_sensitive", true) == caseSensitive) {
          ctx.Error(L"keyword already exists");
          return false;
        }
      }
      list.push_back({{"text", Utils::WideToUtf8(text)},
                      {"case_sensitive", caseSensitive},
                      {"enabled", true}});
      ctx.Print(L"ok");
      return true;
    });
  }
  if (action == L"remove") {
    if (ctx.args.size() < 3) {
      ctx.Error(L"keywords remove requires an index or the keyword text");
      return kExitUsage;
    }
    if (!ctx.NoExtraArgs(3)) return kExitUsage;
    const std::wstring selector = ctx.args[2];
    // Without --ignore-case a case-sensitive entry goes first, then an ignore-case one; with it,
    // only an ignore-case entry may be removed.
    const RemoveMatch match =
        ctx.ignoreCase ? RemoveMatch::IgnoreCaseOnly : RemoveMatch::PreferCaseSensitive;
    return MutateList(ctx, "keywords", [&](nlohmann::json& list) {
      return RemoveEntry(ctx, list, selector, "text", match);
    });
  }
  ctx.Error(L"unknown keywords action: " + action + L" (list|add|remove)");
  return kExitUsage;
}

int CmdPiiTypes(Ctx& ctx) {
  if (ctx.args.size() < 2) {
    ctx.Error(L"usage: corvane pii-types list|enable|disable <type> [--profile P]");
    return kExitUsage;
  }
  const std::wstring action = Utils::ToLower(ctx.args[1]);
  if (action != L"list" && action != L"enable" && action != L"disable") {
    ctx.Error(L"unknown pii-types action: " + action + L" (list|enable|disable)");
    return kExitUsage;
  }
  // list takes no type name; enable and disable take one.
  if (!ctx.NoExtraArgs(action == L"list" ? 2 : 3)) return kExitUsage;
  nlohmann::json status;
  nlohmann::json profile;
  if (!ctx.EngineStatus(status) || !ctx.EnsureConsent(status) || !ctx.SelectProfile(profile)) {
    return kExitFailure;
  }
  std::vector<std::wstring> current;
  // Non-string elements are ignored here and are dropped if the list is written back.
  auto listed = profile.find("enabled_pii_types");
  if (listed != profile.end() && listed->is_array()) {
    for (const nlohmann::json& element : *listed) {
      if (element.is_string()) current.push_back(Utils::Utf8ToWide(element.get<std::string>()));
    }
  }
  if (action == L"list") {
    // An empty list means every type is disabled for the profile.
    if (current.empty()) ctx.Print(L"(all PII types disabled for this profile)");
    for (const std::wstring& type : DEFAULT_PII_TYPES) {
      ctx.Print((HasPiiType(current, type) ? L"[x] " : L"[ ] ") + type);
    }
    std::vector<std::wstring> printed;
    // Each stored name not spelled exactly like a default type is then shown once as OTHER.
    for (const std::wstring& element : current) {
      bool known = false;
      for (const std::wstring& type : DEFAULT_PII_TYPES) known = known || element == type;
      for (const std::wstring& other : printed) known = known || element == other;
      if (known) continue;
      printed.push_back(element);
      ctx.Print(L"  OTHER: [x] " + element);
    }
    return kExitOk;
  }
  if (ctx.args.size() < 3) {
    ctx.Error(L"pii-types " + action + L" requires a PII type name");
    return kExitUsage;
  }
  const std::wstring& name = ctx.args[2];
  const std::vector<std::wstring> resolved = ResolvePiiTypes(name);
  if (resolved.empty()) {
    ctx.Error(L"unknown PII type: " + name);
    return kExitUsage;
  }
  const std::wstring& type = resolved[0];
  bool changed = false;
  // Enable appends the listed spelling; disable removes every case-insensitive match. Nothing is
  // written when the type is already in the wanted state, yet ok is still printed.
  if (action == L"enable" && !HasPiiType(current, type)) {
    current.push_back(type);
    changed = true;
  } else if (action == L"disable" && HasPiiType(current, type)) {
    std::vector<std::wstring> kept;
    for (const std::wstring& element : current) {
      if (Utils::ToLower(element) != Utils::ToLower(type)) kept.push_back(element);
    }
    current = std::move(kept);
    changed = true;
  }
  if (changed) {
    nlohmann::json list = nlohmann::json::array();
    for (const std::wstring& element : current) list.push_back(Utils::WideToUtf8(element));
    profile["enabled_pii_types"] = std::move(list);
    if (!ctx.PutProfile(profile)) return kExitFailure;
  }
  ctx.Print(L"ok");
  return kExitOk;
}

// Asks for no consent; an optional argument is a download address that IsAllowedDownloadUrl must
// accept, otherwise the engine is asked to start without one.
int CmdDownloadModel(Ctx& ctx) {
  if (!ctx.NoExtraArgs(2)) return kExitUsage;
  nlohmann::json body = nlohmann::json::object();
  if (ctx.args.size() > 1) {
    const std::string url = Utils::WideToUtf8(ctx.args[1]);
    if (!Utils::IsAllowedDownloadUrl(url)) {
      ctx.Error(L"not a download address (https://..., or http:// to this computer only): " +
                ctx.args[1]);
      return kExitUsage;
    }
    body["url"] = url;
  }
  nlohmann::json answer;
  if (!ctx.transport.post(L"/engine/download-model", body, &answer) || !JBool(answer, "ok")) {
    ctx.Error(L"failed to start the model download");
    return kExitFailure;
  }
  ctx.Print(L"downloading the model (resumable; the current model keeps working)...");
  nlohmann::json status;
  std::wstring lastPrinted;
  for (int poll = 0; poll < kDownloadPolls; ++poll) {
    if (!ctx.transport.get(L"/status", status)) {
      ctx.Error(L"engine became unreachable during the download");
      return kExitFailure;
    }
    // Finished only when no download runs, none failed and the engine no longer requires one; a
    // missing modelDownloadRequired counts as still required.
    if (!JBool(status, "modelDownloadInProgress")) {
      if (JBool(status, "modelDownloadFailed")) {
        ctx.Error(L"model download failed: " + JStr(status, "modelDownloadStatus"));
        return kExitFailure;
      }
      if (!JBool(status, "modelDownloadRequired", true)) {
        ctx.Print(L"model download complete; model in use: " + JStr(status, "modelSource"));
        return kExitOk;
      }
      // Still required and not started by the engine yet: keep asking.
    }
    // One line per change: the percent with its sizes, or the retry wait.
    std::wstring line;
    const long long percent = JInt(status, "modelDownloadPercent", -1);
    const std::wstring text = JStr(status, "modelDownloadStatus");
    // While waiting to retry, the engine's status text is shown as it is; otherwise percent and
    // text, printed only when the line changes.
    if (JBool(status, "modelDownloadWaitingToRetry")) {
      line = text;
    } else if (percent >= 0) {
      line = std::to_wstring(percent) + L"%" + (text.empty() ? L"" : L" (" + text + L")");
    }
    if (!line.empty() && line != lastPrinted) {
      ctx.Print(line);
      lastPrinted = line;
    }
    // Without a sleep function the polls run back to back and the 3600 limit is reached sooner.
    if (ctx.transport.sleep) ctx.transport.sleep(kDownloadPollMs);
  }
  ctx.Error(L"model download did not finish within 60 minutes");
  return kExitFailure;
}

int CmdStop(Ctx& ctx) {
  if (!ctx.NoExtraArgs(1)) return kExitUsage;
  nlohmann::json status;
  // Tells an engine that holds its lock but does not answer apart from one that is not running.
  const bool lockHeld = ctx.transport.engineLockHeld && ctx.transport.engineLockHeld();
  if (!ctx.transport.get(L"/status", status)) {
    if (lockHeld) {
      ctx.Error(L"an engine is running but does not answer on its control API");
      return kExitFailure;
    }
    ctx.Print(L"engine is not running");
    return kExitOk;
  }
  nlohmann::json answer;
  if (!ctx.transport.post(L"/engine/stop", nlohmann::json::object(), &answer)) {
    ctx.Error(L"failed to ask the engine to stop");
    return kExitFailure;
  }
  for (int poll = 0; poll < kStopPolls; ++poll) {
    if (ctx.transport.sleep) ctx.transport.sleep(kStopPollMs);
    // With a lock check the engine counts as stopped once it releases the lock; without one, once
    // /status stops answering.
    const bool stopped = ctx.transport.engineLockHeld ? !ctx.transport.engineLockHeld()
                                                      : !ctx.transport.get(L"/status", status);
    if (stopped) {
      ctx.Print(L"engine stopped");
      return kExitOk;
    }
  }
  ctx.Error(L"the engine did not stop within 30 seconds");
  return kExitFailure;
}

int CmdRedact(Ctx& ctx) {
  if (!ctx.NoExtraArgs(2)) return kExitUsage;
  nlohmann::json status;
  nlohmann::json profile;
  if (!ctx.EngineStatus(status) || !ctx.EnsureConsent(status) || !ctx.SelectProfile(profile)) {
    return kExitFailure;
  }
  // Read after the password prompt, which takes the first line of piped input.
  std::string text;
  // One argument other than - is the text itself; no argument or - reads standard input.
  if (ctx.args.size() == 2 && ctx.args[1] != L"-") {
    text = Utils::WideToUtf8(ctx.args[1]);
  } else {
    std::optional<std::string> input =
        ctx.console.readInput ? ctx.console.readInput() : std::nullopt;
    if (!input) {
      ctx.Error(L"standard input is not UTF-8 text or is larger than 8 MiB");
      return kExitFailure;
    }
    text = std::move(*input);
  }
  nlohmann::json answer;
  const std::wstring path = L"/profiles/" + JStr(profile, "id") + L"/redact";
  if (!ctx.transport.post(path, {{"text", text}}, &answer) || !answer.is_object()) {
    ctx.Error(L"the engine could not redact the text");
    return kExitFailure;
  }
  // ok false means a stage failed; its name is shown with the error.
  if (!JBool(answer, "ok")) {
    ctx.Error(L"redaction failed in stage " + JStr(answer, "stage") +
              L"; a request with this text would not be forwarded");
    return kExitFailure;
  }
  std::wstring redacted = JStr(answer, "redacted");
  // One trailing newline is removed before printing.
  if (!redacted.empty() && redacted.back() == L'\n') redacted.pop_back();
  ctx.Print(redacted);
  // The label table follows only when ctx.show is set.
  if (!ctx.show) return kExitOk;
  ctx.Print(L"");
  auto labels = answer.find("labels");
  if (labels == answer.end() || !labels->is_array() || labels->empty()) {
    ctx.Print(L"(nothing redacted)");
    return kExitOk;
  }
  std::vector<std::vector<std::wstring>> rows = {{L"label", L"detector", L"type"}};
  for (const nlohmann::json& entry : *labels) {
    const std::wstring type = JStr(entry, "type");
    // A label without a type shows - in the type column.
    rows.push_back({JStr(entry, "label"), JStr(entry, "detector"), type.empty() ? L"-" : type});
  }
  PrintTable(ctx, rows);
  return kExitOk;
}

}  // namespace Corvane
