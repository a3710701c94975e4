#include "control/control_api.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "common/utils.h"
#include "control/control_answers.h"
#include "detect/pattern_check.h"
#include "detect/pii_detector.h"
#include "model/http_download.h"

namespace Corvane {

namespace {

constexpr char kEngineVersion[] = "1.2.19";   // reported by GET /status
constexpr size_t kLogEntriesPerAnswer = 100;  // newest event-log entries GET /logs returns
constexpr size_t kMaskedKeyVisibleChars = 3;  // leading API-key characters GET /profiles shows
constexpr wchar_t kMaskedKeySuffix[] = L"...****";

constexpr wchar_t kProfilesPrefix[] = L"/profiles/";
constexpr wchar_t kSettingsPrefix[] = L"/settings/";
constexpr wchar_t kApiKeySuffix[] = L"/apikey";
constexpr wchar_t kMatchesSuffix[] = L"/matches";
constexpr wchar_t kRedactSuffix[] = L"/redact";
constexpr wchar_t kProfileQueryPrefix[] = L"profile=";

// Settings whose "value" is harmless to write to the diagnostic log; any
// other name (a password setting, a mistyped name) logs the name alone, so
// neither a password nor an API key ever reaches the log.
constexpr const wchar_t* kLoggableValueSettings[] = {
    L"startOnBoot", L"onnxProvider",          L"loggingEnabled", L"showSensitive",
    L"appLanguage", L"listenOnAllInterfaces", L"fragmentCacheMb"};

// A 400 answer naming the first pattern that does not compile, or nothing.
std::optional<std::string> PatternProblemBody(const ApiKeyProfile& profile) {
  std::optional<PatternProblem> problem =
      FindUncompilablePattern(profile.regex_patterns, /*enabledOnly=*/false);
  if (!problem) return std::nullopt;
  nlohmann::json body = {{"error", problem->message},
                         {"pattern", Utils::WideToUtf8(problem->pattern)}};
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::wstring PathWithoutQuery(const std::wstring& target) {
  return target.substr(0, target.find(L'?'));
}

// Returns the text after the first "?", verbatim, or "" without one.
std::wstring QueryOf(const std::wstring& target) {
  size_t mark = target.find(L'?');
  return mark == std::wstring::npos ? std::wstring() : target.substr(mark + 1);
}

// Returns the parsed request body, or nothing when it is not valid JSON.
std::optional<nlohmann::json> ParseBody(const std::string& body, bool emptyIsObject) {
  if (body.empty() && emptyIsObject) return nlohmann::json::object();
  nlohmann::json document = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return std::nullopt;
  return document;
}

// Returns the profile record of a request body, or nothing when a member
// has the wrong type (the record's reader throws on those).
std::optional<ApiKeyProfile> ProfileFromBody(const nlohmann::json& document) {
  try {
    return ApiKeyProfile::FromJson(document);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Returns the member of an object body, or null when the body is no object
// or lacks it.
const nlohmann::json* MemberOf(const nlohmann::json& document, const char* name) {
  if (!document.is_object()) return nullptr;
  auto member = document.find(name);
  return member == document.end() ? nullptr : &*member;
}

// The "value" of a setting body when it is a boolean.
std::optional<bool> BoolValue(const nlohmann::json& request) {
  const nlohmann::json* value = MemberOf(request, "value");
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// The "value" of a setting body when it is a string.
std::optional<std::wstring> TextValue(const nlohmann::json& request) {
  const nlohmann::json* value = MemberOf(request, "value");
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return Utils::Utf8ToWide(value->get<std::string>());
}

// A string member of an object body that may be left out ("" then); nothing
// when the body is no object or the member is no string.
std::optional<std::string> OptionalText(const nlohmann::json& request, const char* name) {
  if (!request.is_object()) return std::nullopt;
  const nlohmann::json* member = MemberOf(request, name);
  if (member == nullptr) return std::string();
  if (!member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// Compact, keys in ascending byte order (the object type keeps them sorted),
// non-ASCII as raw UTF-8.
std::string Serialize(const nlohmann::json& document) {
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<ApiKeyProfile> FindProfile(const std::vector<ApiKeyProfile>& profiles,
                                         const std::wstring& id) {
  for (const auto& profile : profiles) {
    if (profile.id == id) return profile;
  }
  return std::nullopt;
}

// The interface language of the environment: LANG without its encoding, with
// "-" between language and region ("de_DE.UTF-8" gives "de-DE").
std::string LanguageFromEnvironment() {
  const wchar_t* lang = Utils::_wgetenv(L"LANG");
  if (lang == nullptr || *lang == L'\0') return "en";
  std::wstring code(lang);
  code = code.substr(0, code.find(L'.'));
  code = Utils::ReplaceAll(code, L"_", L"-");
  if (code.empty() || code == L"C" || code == L"POSIX") return "en";
  return Utils::WideToUtf8(code);
}

bool IsLoggableValueSetting(const std::wstring& name) {
  for (const wchar_t* candidate : kLoggableValueSettings) {
    if (name == candidate) return true;
  }
  return false;
}

}  // namespace

// Front ends and the command-line tool depend on every route, status and
// fixed body here.
ControlApi::ControlApi(SettingsManager& settings, LogManager& logManager, ProxyEngine& proxyEngine,
                       EngineControl& engine)
    : settings_(settings), logManager_(logManager), proxyEngine_(proxyEngine), engine_(engine) {}

HttpResponse ControlApi::HandleRequest(const HttpRequest& request) {
  // The routes report failures as answers; this only keeps an unexpected
  // one (running out of memory, say) from leaving the control API.
  try {
    return RouteRequest(request);
  } catch (...) {
    return FixedAnswer(ControlAnswer::kInternalError);
  }
}

HttpResponse ControlApi::RouteRequest(const HttpRequest& request) {
  const std::wstring& method = request.method;
  const std::wstring path = PathWithoutQuery(request.path);

  if (method == L"GET" && path == L"/status") return ApiGetStatus();
  if (method == L"GET" && path == L"/settings") return ApiGetSettings();
  if (method == L"GET" && path == L"/profiles") return ApiGetProfiles();
  if (method == L"POST" && path == L"/profiles") return ApiPostProfile(request.body);
  if (method == L"POST" && path == L"/hello/verify") return ApiHelloVerify();
  if (method == L"POST" && path == L"/unlock/hello") return ApiUnlockHello();
  if (method == L"POST" && path == L"/unlock") return ApiUnlock(request.body);
  if (method == L"GET" && path == L"/logs") return ApiGetLogs(QueryOf(request.path));
  if (method == L"POST" && path == L"/engine/restart-listeners") {
    engine_.RequestProxyRestart();
    return FixedAnswer(ControlAnswer::kOk);
  }
  if (method == L"POST" && path == L"/engine/download-model") {
    return ApiDownloadModel(request.body);
  }
  if (method == L"POST" && path == L"/engine/stop") {
    // Applied after a delay, on its own thread, so this answer goes out first.
    engine_.RequestDeferredStop();
    return FixedAnswer(ControlAnswer::kOk);
  }
  if (method == L"PUT" && Utils::StartsWith(path, kSettingsPrefix)) {
    return ApiPutSetting(path.substr(std::wstring_view(kSettingsPrefix).size()), request.body);
  }
  if (Utils::StartsWith(path, kProfilesPrefix)) {
    const std::wstring rest = path.substr(std::wstring_view(kProfilesPrefix).size());
    if (method == L"POST" && Utils::EndsWith(rest, kRedactSuffix)) {
      return ApiRedactPreview(rest.substr(0, rest.size() - std::wstring_view(kRedactSuffix).size()),
                              request.body);
    }
    if (method == L"GET" && Utils::EndsWith(rest, kApiKeySuffix)) {
      return ApiGetProfileApiKey(
          rest.substr(0, rest.size() - std::wstring_view(kApiKeySuffix).size()));
    }
    if (Utils::EndsWith(rest, kMatchesSuffix)) {
      const std::wstring id =
          rest.substr(0, rest.size() - std::wstring_view(kMatchesSuffix).size());
      if (method == L"GET") return ApiGetMatches(id);
      if (method == L"DELETE") return ApiDeleteMatches(id);
      return FixedAnswer(ControlAnswer::kNotFound);
    }
    if (method == L"PUT") return ApiPutProfile(rest, request.body);
    if (method == L"DELETE") return ApiDeleteProfile(rest);
  }
  return FixedAnswer(ControlAnswer::kNotFound);
}

HttpResponse ControlApi::ApiGetStatus() {
  // One consistent copy of the download state, taken before the settings
  // and listener locks below are touched.
  const ModelDownloadState download = engine_.GetModelDownloadState();
  nlohmann::json status = nlohmann::json::object();
  status["modelDownloadRequired"] = download.required;
  status["modelDownloadInProgress"] = download.inProgress;
  status["modelDownloadFailed"] = download.failed;
  status["modelDownloadWaitingToRetry"] = download.waitingToRetry;
  status["modelDownloadPercent"] = download.percent;
  status["modelDownloadStatus"] = Utils::WideToUtf8(download.status);
  status["engineVersion"] = kEngineVersion;
  status["unlocked"] = settings_.IsUnlocked();
  status["masterPasswordEnabled"] = settings_.IsMasterPasswordEnabled();
  status["helloEnabled"] = settings_.IsHelloEnabled();
  const auto [memoryTotal, memoryAvailable] = Utils::GetSystemMemory();
  status["systemMemoryTotal"] = memoryTotal;
  status["systemMemoryAvailable"] = memoryAvailable;
  // The redaction memory of all profiles: the caches stay within their
  // bound, the withheld values grow with the sessions.
  const RedactionMemory redaction = proxyEngine_.GetRedactionMemory();
  status["fragmentCacheBytes"] = redaction.fragmentCacheBytes;
  status["fragmentCacheEntries"] = redaction.fragmentCacheEntries;
  status["fragmentCacheLimitBytes"] = proxyEngine_.FragmentCacheLimit();
  status["withheldValues"] = redaction.withheldValues;
  status["withheldValueBytes"] = redaction.valueMapBytes + redaction.valueIndexBytes;
  const std::shared_ptr<PIIDetector> detector = proxyEngine_.CurrentDetector();
  const bool hasDetector = detector != nullptr;
  status["modelChunkTokens"] = hasDetector ? uint64_t{PIIDetector::kWindowTokens} : uint64_t{0};
  status["modelArenaSuggestionBytes"] =
      hasDetector ? PIIDetector::SuggestedArenaCapBytes() : uint64_t{0};
  // Why requests of profiles that ask for the model are refused, if they are.
  const bool detectorReady = hasDetector && detector->IsInitialized();
  status["piiDetectorReady"] = detectorReady;
  // Which model redacts: the bundled one, a downloaded one, or none yet.
  status["modelSource"] = !detectorReady                   ? "none"
                          : download.activeModelDownloaded ? "downloaded"
                                                           : "bundled";
  std::string detectorProblem;
  if (!detectorReady) {
    detectorProblem = download.required ? "Model weights are missing"
                                        : "The PII detector failed to initialize (see corvane.log)";
  }
  status["piiDetectorProblem"] = detectorProblem;
  const bool locked = settings_.IsMasterPasswordEnabled() && !settings_.IsUnlocked();
  const std::optional<std::vector<ApiKeyProfile>> profiles = settings_.TryGetProfiles();
  if (!profiles) return FixedAnswer(ControlAnswer::kInternalError);
  nlohmann::json profileList = nlohmann::json::array();
  for (const auto& profile : *profiles) {
    // The reason the profile's proxy refuses every request, empty when it serves.
    std::string blocked;
    if (profile.api_key_sealed || profile.keywords_sealed || profile.regex_patterns_sealed) {
      blocked = locked ? "Settings are locked" : "Settings could not be decrypted";
    } else if (std::optional<PatternProblem> problem =
                   FindUncompilablePattern(profile.regex_patterns, /*enabledOnly=*/true)) {
      blocked = "A regex pattern does not compile: " + problem->message;
    } else if (proxyEngine_.IsPIIStageBlocked(profile)) {
      blocked = "PII detection is not ready: " + detectorProblem;
    }
    profileList.push_back({{"blockedReason", blocked},
                           {"enabled", profile.enabled},
                           {"id", Utils::WideToUtf8(profile.id)},
                           {"port", profile.port},
                           {"proxyRunning", engine_.IsProxyRunning(profile.port)}});
  }
  status["profiles"] = std::move(profileList);
  return JsonResponse(200, Serialize(status));
}

HttpResponse ControlApi::ApiGetSettings() {
  nlohmann::json document = nlohmann::json::object();
  document["startOnBoot"] = settings_.IsStartOnBoot();
  document["onnxProvider"] = Utils::WideToUtf8(settings_.GetOnnxProvider());
  document["loggingEnabled"] = settings_.IsLoggingEnabled();
  document["showSensitive"] = logManager_.IsShowSensitive();
  const std::wstring language = settings_.GetAppLanguage();
  document["appLanguage"] =
      language.empty() ? LanguageFromEnvironment() : Utils::WideToUtf8(language);
  document["masterPasswordEnabled"] = settings_.IsMasterPasswordEnabled();
  document["helloEnabled"] = settings_.IsHelloEnabled();
  document["unlocked"] = settings_.IsUnlocked();
  document["listenOnAllInterfaces"] = settings_.IsListenOnAllInterfaces();
  document["fragmentCacheMb"] = settings_.GetFragmentCacheMegabytes();
  document["profilesRevision"] = profilesRevision_.load();
  return JsonResponse(200, Serialize(document));
}

HttpResponse ControlApi::ApiGetProfiles() {
  std::optional<std::vector<ApiKeyProfile>> profiles = settings_.TryGetProfiles();
  if (!profiles) return FixedAnswer(ControlAnswer::kInternalError);
  nlohmann::json list = nlohmann::json::array();
  for (ApiKeyProfile profile : *profiles) {
    if (!profile.api_key.empty()) {
      profile.api_key = profile.api_key.substr(0, kMaskedKeyVisibleChars) + kMaskedKeySuffix;
    }
    nlohmann::json object;
    profile.ToJson(object);
    object["proxyRunning"] = engine_.IsProxyRunning(profile.port);
    list.push_back(std::move(object));
  }
  return JsonResponse(200, Serialize(list));
}

HttpResponse ControlApi::ApiPostProfile(const std::string& body) {
  const std::optional<nlohmann::json> document = ParseBody(body, true);
  if (!document) return FixedAnswer(ControlAnswer::kBadRequest);
  std::optional<ApiKeyProfile> parsed = ProfileFromBody(*document);
  if (!parsed) return FixedAnswer(ControlAnswer::kBadRequest);
  ApiKeyProfile& profile = *parsed;
  // A pattern the engine cannot compile would be stored and never applied.
  if (std::optional<std::string> problem = PatternProblemBody(profile)) {
    return JsonResponse(400, *problem);
  }
  // An unreadable list cannot take a new profile.
  if (!settings_.TryGetProfiles()) return FixedAnswer(ControlAnswer::kInternalError);
  // A save refused while locked keeps the profile in memory; not reported.
  settings_.AddProfile(profile);
  NoteProfilesChanged();
  const std::string id = Serialize(nlohmann::json(Utils::WideToUtf8(profile.id)));
  return JsonResponse(200, "{\"ok\": true, \"id\": " + id + "}");
}

HttpResponse ControlApi::ApiHelloVerify() {
  return FixedAnswer(ControlAnswer::kConsentUnavailable);
}

HttpResponse ControlApi::ApiUnlockHello() {
  return FixedAnswer(ControlAnswer::kConsentUnavailable);
}

HttpResponse ControlApi::ApiUnlock(const std::string& body) {
  if (!settings_.IsMasterPasswordEnabled()) {
    return FixedAnswer(ControlAnswer::kMasterPasswordNotEnabled);
  }
  const std::optional<nlohmann::json> document = ParseBody(body, true);
  const std::optional<std::string> password =
      document ? OptionalText(*document, "password") : std::nullopt;
  if (!password) return FixedAnswer(ControlAnswer::kUnlockBadRequest);
  if (password->empty() || !settings_.UnlockWithPassword(Utils::Utf8ToWide(*password))) {
    return FixedAnswer(ControlAnswer::kWrongPassword);
  }
  return FixedAnswer(ControlAnswer::kOk);
}

HttpResponse ControlApi::ApiGetLogs(const std::wstring& query) {
  std::wstring alias;
  if (Utils::StartsWith(query, kProfileQueryPrefix)) {
    alias = query.substr(std::wstring_view(kProfileQueryPrefix).size());
  }
  std::vector<LogEntry> entries = alias.empty()
                                      ? logManager_.GetRecentLogs(kLogEntriesPerAnswer)
                                      : logManager_.GetLogsForProfile(alias, kLogEntriesPerAnswer);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& entry : entries) {
    list.push_back({{"details", Utils::WideToUtf8(entry.details)},
                    {"direction", static_cast<int32_t>(entry.direction)},
                    {"profileAlias", Utils::WideToUtf8(entry.profileAlias)},
                    {"summary", Utils::WideToUtf8(entry.summary)},
                    {"timestamp", Utils::WideToUtf8(entry.timestamp)}});
  }
  return JsonResponse(200, Serialize(list));
}

HttpResponse ControlApi::ApiPutSetting(const std::wstring& name, const std::string& body) {
  const std::optional<nlohmann::json> document = ParseBody(body, false);
  if (!document) return FixedAnswer(ControlAnswer::kBadRequest);
  const nlohmann::json& request = *document;

  std::wstring line = L"[EngineApp] Setting change: " + name;
  if (IsLoggableValueSetting(name) && request.is_object()) {
    auto value = request.find("value");
    if (value != request.end() && value->is_string()) {
      line += L" -> " + Utils::Utf8ToWide(value->get<std::string>());
    } else if (value != request.end() && value->is_boolean()) {
      line += value->get<bool>() ? L" -> true" : L" -> false";
    }
  }
  Utils::LogMessage(line);

  // A missing "value", or one of the wrong type, is the client's error.
  const std::optional<bool> boolValue = BoolValue(request);
  const std::optional<std::wstring> textValue = TextValue(request);
  const ControlAnswer badValue = ControlAnswer::kBadRequest;
  // Setters report false when the file was not written (for example while
  // locked); the change then stays in memory, which the client is not told.
  if (name == L"startOnBoot") {
    if (!boolValue) return FixedAnswer(badValue);
    settings_.SetStartOnBoot(*boolValue);
    engine_.SyncStartOnBoot();
  } else if (name == L"onnxProvider") {
    if (!textValue) return FixedAnswer(badValue);
    settings_.SetOnnxProvider(*textValue);
  } else if (name == L"loggingEnabled") {
    if (!boolValue) return FixedAnswer(badValue);
    settings_.SetLoggingEnabled(*boolValue);
    logManager_.SetLoggingEnabled(*boolValue);
  } else if (name == L"showSensitive") {
    if (!boolValue) return FixedAnswer(badValue);
    if (*boolValue && !logManager_.IsLoggingEnabled()) {
      return FixedAnswer(ControlAnswer::kEnableLoggingFirst);
    }
    logManager_.SetShowSensitive(*boolValue);
  } else if (name == L"appLanguage") {
    if (!textValue) return FixedAnswer(badValue);
    settings_.SetAppLanguage(*textValue);
  } else if (name == L"listenOnAllInterfaces") {
    if (!boolValue) return FixedAnswer(badValue);
    settings_.SetListenOnAllInterfaces(*boolValue);
    engine_.RequestProxyRestart();  // listeners bind anew with the new address
  } else if (name == L"fragmentCacheMb") {
    const nlohmann::json* value = MemberOf(request, "value");
    if (value == nullptr || !value->is_number_unsigned() ||
        value->get<uint64_t>() > SettingsManager::kMaxFragmentCacheMegabytes) {
      return FixedAnswer(badValue);
    }
    const uint64_t megabytes = value->get<uint64_t>();
    settings_.SetFragmentCacheMegabytes(megabytes);
    proxyEngine_.SetFragmentCacheLimit(megabytes * SettingsManager::kBytesPerMegabyte);
  } else if (name == L"enableMasterPassword") {
    const std::optional<std::string> password = OptionalText(request, "password");
    if (!password) return FixedAnswer(badValue);
    if (password->empty()) return FixedAnswer(ControlAnswer::kPasswordRequired);
    if (settings_.IsMasterPasswordEnabled()) {
      return FixedAnswer(ControlAnswer::kMasterPasswordAlreadyEnabled);
    }
    if (!settings_.EnableMasterPassword(Utils::Utf8ToWide(*password))) {
      return FixedAnswer(ControlAnswer::kEnableMasterPasswordFailed);
    }
  } else if (name == L"lock") {
    const bool locked = settings_.Lock();
    logManager_.SetShowSensitive(false);
    // Reporting a lock that did not happen would leave the user believing
    // the settings are sealed.
    if (!locked) return FixedAnswer(ControlAnswer::kLockFailed);
  } else if (name == L"disableMasterPassword") {
    if (settings_.IsMasterPasswordEnabled() && !settings_.IsUnlocked()) {
      return FixedAnswer(ControlAnswer::kLocked);
    }
    // The store changes nothing when it cannot write the file (or when it
    // was locked meanwhile); protection is then still on.
    if (!settings_.DisableMasterPassword()) {
      return FixedAnswer(ControlAnswer::kDisableMasterPasswordFailed);
    }
  } else if (name == L"clearLogs") {
    logManager_.ClearLogs();
  } else {
    return FixedAnswer(ControlAnswer::kUnknownSetting);
  }
  return FixedAnswer(ControlAnswer::kOk);
}

HttpResponse ControlApi::ApiGetProfileApiKey(const std::wstring& id) {
  if (settings_.IsMasterPasswordEnabled() && !settings_.IsUnlocked()) {
    return FixedAnswer(ControlAnswer::kLocked);
  }
  const std::optional<std::vector<ApiKeyProfile>> profiles = settings_.TryGetProfiles();
  if (!profiles) return FixedAnswer(ControlAnswer::kInternalError);
  std::optional<ApiKeyProfile> profile = FindProfile(*profiles, id);
  if (!profile) return FixedAnswer(ControlAnswer::kUnknownProfile);
  nlohmann::json answer = {{"apiKey", Utils::WideToUtf8(profile->api_key)}};
  return JsonResponse(200, Serialize(answer));
}

HttpResponse ControlApi::ApiGetMatches(const std::wstring& id) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& match : proxyEngine_.GetSessionMatches(id)) {
    list.push_back({{"detail", Utils::WideToUtf8(match.detail)},
                    {"matchedText", Utils::WideToUtf8(match.matchedText)},
                    {"timestamp", Utils::WideToUtf8(match.timestamp)},
                    {"type", Utils::WideToUtf8(match.type)}});
  }
  return JsonResponse(200, Serialize(list));
}

HttpResponse ControlApi::ApiDeleteMatches(const std::wstring& id) {
  proxyEngine_.ClearSessionMatches(id);
  return FixedAnswer(ControlAnswer::kOk);
}

HttpResponse ControlApi::ApiPutProfile(const std::wstring& id, const std::string& body) {
  const bool locked = settings_.IsMasterPasswordEnabled() && !settings_.IsUnlocked();
  const std::optional<std::vector<ApiKeyProfile>> profiles = settings_.TryGetProfiles();
  if (!profiles) return FixedAnswer(ControlAnswer::kInternalError);
  std::optional<ApiKeyProfile> stored = FindProfile(*profiles, id);
  if (!stored) return FixedAnswer(ControlAnswer::kUnknownProfile);

  // The record replaces the stored one whole: members left out take defaults.
  const std::optional<nlohmann::json> document = ParseBody(body, false);
  if (!document) return FixedAnswer(ControlAnswer::kBadRequest);
  std::optional<ApiKeyProfile> parsed = ProfileFromBody(*document);
  if (!parsed) return FixedAnswer(ControlAnswer::kBadRequest);
  ApiKeyProfile& updated = *parsed;
  updated.id = id;
  // The client sent back the masked form it was shown.
  if (updated.api_key.find(kMaskedKeySuffix) != std::wstring::npos) {
    updated.api_key = stored->api_key;
  }
  if (locked) {
    // The client cannot see the sealed values; the store writes the stored
    // encrypted ones back for the sealed fields.
    updated.api_key = stored->api_key;
    updated.api_key_sealed = stored->api_key_sealed;
    updated.keywords = stored->keywords;
    updated.keywords_sealed = stored->keywords_sealed;
    updated.regex_patterns = stored->regex_patterns;
    updated.regex_patterns_sealed = stored->regex_patterns_sealed;
  }
  if (std::optional<std::string> problem = PatternProblemBody(updated)) {
    return JsonResponse(400, *problem);
  }
  settings_.UpdateProfile(updated);
  NoteProfilesChanged();
  return FixedAnswer(ControlAnswer::kOk);
}

HttpResponse ControlApi::ApiDeleteProfile(const std::wstring& id) {
  const std::optional<std::vector<ApiKeyProfile>> profiles = settings_.TryGetProfiles();
  if (!profiles) return FixedAnswer(ControlAnswer::kInternalError);
  if (!FindProfile(*profiles, id)) return FixedAnswer(ControlAnswer::kUnknownProfile);
  settings_.RemoveProfile(id);
  NoteProfilesChanged();
  return FixedAnswer(ControlAnswer::kOk);
}

HttpResponse ControlApi::ApiRedactPreview(const std::wstring& id, const std::string& body) {
  // Like the API key: while locked the sealed lists are not readable, and a
  // redaction without them would show less than a request gets redacted.
  if (settings_.IsMasterPasswordEnabled() && !settings_.IsUnlocked()) {
    return FixedAnswer(ControlAnswer::kLocked);
  }
  const std::optional<std::vector<ApiKeyProfile>> profiles = settings_.TryGetProfiles();
  if (!profiles) return FixedAnswer(ControlAnswer::kInternalError);
  std::optional<ApiKeyProfile> profile = FindProfile(*profiles, id);
  if (!profile) return FixedAnswer(ControlAnswer::kUnknownProfile);
  const std::optional<nlohmann::json> document = ParseBody(body, false);
  const nlohmann::json* text = document ? MemberOf(*document, "text") : nullptr;
  if (text == nullptr || !text->is_string()) return FixedAnswer(ControlAnswer::kBadRequest);
  std::vector<ProxyEngine::PreviewLabel> labels;
  RedactionResult result = proxyEngine_.PreviewRequest(*profile, text->get<std::string>(), labels);
  nlohmann::json answer = nlohmann::json::object();
  answer["ok"] = result.ok;
  if (!result.ok) {
    answer["error"] = "redaction failed";
    answer["stage"] = Utils::WideToUtf8(result.failedStage);
    return JsonResponse(200, Serialize(answer));
  }
  answer["redacted"] = result.body;
  nlohmann::json list = nlohmann::json::array();
  for (const auto& label : labels) {
    list.push_back({{"detector", Utils::WideToUtf8(label.detector)},
                    {"label", Utils::WideToUtf8(label.label)},
                    {"type", Utils::WideToUtf8(label.type)}});
  }
  answer["labels"] = std::move(list);
  return JsonResponse(200, Serialize(answer));
}

void ControlApi::NoteProfilesChanged() {
  profilesRevision_.fetch_add(1);
  engine_.RequestProxyRestart();
}

HttpResponse ControlApi::ApiDownloadModel(const std::string& body) {
  // {"url": "..."} optionally names where models are published; it is kept
  // as the setting later downloads use.
  if (!Utils::Trim(Utils::Utf8ToWide(body)).empty()) {
    const std::optional<nlohmann::json> document = ParseBody(body, false);
    if (!document) return FixedAnswer(ControlAnswer::kBadRequest);
    if (!document->is_object()) return FixedAnswer(ControlAnswer::kExpectedObject);
    if (const nlohmann::json* member = MemberOf(*document, "url")) {
      if (!member->is_string()) return FixedAnswer(ControlAnswer::kUrlNotString);
      const std::string url = member->get<std::string>();
      if (!url.empty() && !Utils::IsAllowedDownloadUrl(url)) {
        return FixedAnswer(ControlAnswer::kUrlNotAllowed);
      }
      settings_.SetModelDownloadUrl(Utils::Utf8ToWide(url));
    }
  }
  engine_.StartModelDownloadIfNeeded();
  return FixedAnswer(ControlAnswer::kOk);
}

}  // namespace Corvane
