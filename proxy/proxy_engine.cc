// The request redaction pipeline: from a client's body to the body that may
// leave the machine, with the event-log entry, the matches and the counters.

#include "proxy/proxy_engine.h"

#include <cmath>
#include <exception>
#include <optional>

#include "common/localization.h"
#include "common/log_manager.h"
#include "common/log_masking.h"
#include "common/logging.h"
#include "common/utils.h"
#include "detect/pattern_check.h"
#include "proxy/json_redaction.h"
#include "proxy/json_value.h"
#include "proxy/request_body.h"
#include "proxy/request_context.h"

namespace Corvane {

namespace {

// A string that is itself a JSON document (tool-call arguments sent back as
// history) is redacted as one text, so what its labels withhold is in its
// escaped form; the answer's JSON-text fields restore those labels as they
// stood (see JsonTextFieldState). Labels that replaced a value written with
// escapes withhold the decoded value and are escaped again like plain text.
void NoteLabelsInJsonText(RedactionState& state, const std::string& text,
                          const std::string& redacted,
                          const std::set<std::wstring>& decodedLabels) {
  if (redacted.find(kLabelStemUtf8) == std::string::npos) return;
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || (text[first] != '{' && text[first] != '[')) return;
  if (!ParseJson(text)) return;
  const std::wstring wide = Utils::Utf8ToWide(redacted);
  for (const LabelSpan& span : FindLabelSpans(wide)) {
    std::wstring label = wide.substr(span.begin, span.end - span.begin);
    if (decodedLabels.count(label) == 0) state.labelsInJsonText.insert(std::move(label));
  }
}

// Bodies in the event log and in diagnostic lines are cut to this many characters.
constexpr size_t kMaxLoggedBodyChars = 50000;

std::wstring CutForLog(const std::wstring& text) {
  if (text.size() <= kMaxLoggedBodyChars) return text;
  return text.substr(0, kMaxLoggedBodyChars) + L"...[truncated]";
}

uint64_t ThresholdForHash(float threshold) {
  float scaled = threshold * 1000.0f;
  // Out-of-range values would make the conversion undefined.
  if (!std::isfinite(scaled) || scaled < 0.0f || scaled >= 4294967296.0f) return 0;
  return static_cast<uint64_t>(scaled);
}

// Bookkeeping of one ordered-map node besides its two strings.
constexpr size_t kMapNodeOverheadBytes = 48;

size_t HeapBytes(const std::wstring& text) {
  return text.capacity() > std::wstring().capacity() ? (text.capacity() + 1) * sizeof(wchar_t) : 0;
}

// Approximate bytes of a map of wide strings: nodes, strings and their heap.
size_t MapBytes(const std::map<std::wstring, std::wstring>& map) {
  size_t bytes = 0;
  for (const auto& [key, value] : map) {
    bytes += kMapNodeOverheadBytes + 2 * sizeof(std::wstring) + HeapBytes(key) + HeapBytes(value);
  }
  return bytes;
}

void RaiseTo(int32_t& value, int32_t floor) {
  if (floor > value) value = floor;
}

}  // namespace

ProxyEngine::ProxyEngine(PIIDetector* detector, LogManager* logManager,
                         std::function<void()> statsChanged,
                         std::span<const Recognizer> recognizers)
    // Borrowed: the caller keeps it alive.
    : detector_(detector, [](PIIDetector*) {}),
      logManager_(logManager),
      upstream_(logManager),
      statsChanged_(std::move(statsChanged)),
      recognizers_(recognizers) {}

ProxyEngine::~ProxyEngine() = default;

uint64_t ProxyEngine::ComputeConfigHash(const ApiKeyProfile& profile) {
  uint64_t hash = 0;
  hash = Utils::HashCombine(hash, profile.use_openai_model ? 1 : 0);
  hash =
      Utils::HashCombine(hash, static_cast<uint64_t>(static_cast<int64_t>(profile.protocol_mode)));
  hash = Utils::HashCombine(hash, ThresholdForHash(profile.pii_confidence_threshold));
  for (const std::wstring& type : profile.enabled_pii_types) {
    hash = Utils::HashCombine(hash, Utils::HashWString(type));
  }
  for (const RegexEntry& entry : profile.regex_patterns) {
    hash = Utils::HashCombine(hash, Utils::HashWString(entry.pattern));
    hash = Utils::HashCombine(hash, entry.enabled ? 1 : 0);
  }
  for (const KeywordEntry& entry : profile.keywords) {
    hash = Utils::HashCombine(hash, Utils::HashWString(entry.text));
    hash = Utils::HashCombine(hash, entry.case_sensitive ? 1 : 0);
    hash = Utils::HashCombine(hash, entry.enabled ? 1 : 0);
  }
  return hash;
}

ProxyEngine::ProfileSession& ProxyEngine::GetProfileSession(const std::wstring& profileId) {
  std::lock_guard<std::mutex> lock(sessionsMutex_);
  std::unique_ptr<ProfileSession>& entry = sessions_[profileId];
  if (!entry) entry = std::make_unique<ProfileSession>();
  return *entry;
}

SessionState ProxyEngine::GetSessionState(const std::wstring& profileId) {
  ProfileSession& session = GetProfileSession(profileId);
  std::lock_guard<std::mutex> lock(session.mutex);
  return session.state;
}

void ProxyEngine::SetFragmentCacheLimit(size_t bytes) { fragmentCacheLimit_.store(bytes); }

size_t ProxyEngine::FragmentCacheLimit() const { return fragmentCacheLimit_.load(); }

RedactionMemory ProxyEngine::GetRedactionMemory() {
  std::vector<ProfileSession*> sessions;
  {
    std::lock_guard<std::mutex> lock(sessionsMutex_);
    for (auto& [id, session] : sessions_) sessions.push_back(session.get());
  }
  RedactionMemory memory;
  for (ProfileSession* profileSession : sessions) {
    std::lock_guard<std::mutex> lock(profileSession->mutex);
    const SessionState& state = profileSession->state;
    memory.fragmentCacheEntries += state.fragmentCache.size();
    memory.fragmentCacheBytes += state.fragmentCache.Bytes();
    memory.withheldValues += state.piiTextToLabel.size() + state.regexTextToLabel.size() +
                             state.keywordTextToLabel.size();
    for (const auto* map : {&state.piiTextToLabel, &state.piiTextToType, &state.regexTextToLabel,
                            &state.keywordTextToLabel}) {
      memory.valueMapBytes += MapBytes(*map);
    }
    memory.valueIndexBytes += state.withheldValues.MemoryBytes();
  }
  return memory;
}

void ProxyEngine::UpdateStats(const ApiKeyProfile& /*profile*/, uint64_t /*piiCount*/,
                              uint64_t /*regexCount*/, uint64_t /*keywordCount*/) {
  if (statsChanged_) statsChanged_();
}

bool ProxyEngine::IsShowSensitive() const {
  return logManager_ != nullptr && logManager_->IsShowSensitive();
}

RedactionResult ProxyEngine::ProcessRequest(const ApiKeyProfile& profile, const std::string& method,
                                            const std::wstring& path, const HeaderList& headers,
                                            const std::string& body, RedactionState& state) {
  const uint64_t configHash = ComputeConfigHash(profile);
  ProfileSession& profileSession = GetProfileSession(profile.id);
  // Redactions of one profile run one after another; others run in parallel.
  std::lock_guard<std::mutex> sessionLock(profileSession.mutex);
  SessionState& session = profileSession.state;

  if (session.configHash != configHash) {
    session.configHash = configHash;
    session.ClearMemory();
  }
  session.fragmentCache.SetLimit(fragmentCacheLimit_.load());
  {
    std::lock_guard<std::mutex> countersLock(countersMutex_);
    if (!countersLoaded_) LoadPersistedCountersLocked();
    const LabelCounters& persisted = persistedCounters_[profile.id];
    RaiseTo(session.piiCounter, persisted.pii);
    RaiseTo(session.regexCounter, persisted.regex);
    RaiseTo(session.keywordCounter, persisted.keyword);
  }

  RequestContext ctx{profile,
                     profileSession,
                     state,
                     IsShowSensitive(),
                     Utils::IsFileLoggingEnabled(),
                     logManager_ != nullptr && logManager_->IsLoggingEnabled()};
  RedactionResult result;
  bool redacted = false;
  try {
    if (!profileSession.enginesReady || profileSession.enginesHash != configHash) {
      // Compiling can run out of memory like any stage: that fails the request.
      ctx.stage = L"configure";
      profileSession.enginesReady = false;
      // The engine leaves out a pattern that does not compile; serving
      // without it would send on what it was written to withhold.
      std::optional<PatternProblem> problem =
          FindUncompilablePattern(profile.regex_patterns, /*enabledOnly=*/true);
      profileSession.uncompilablePattern = problem ? problem->pattern : std::wstring();
      profileSession.regexEngine.SetPatterns(profile.regex_patterns);
      profileSession.keywordEngine.SetKeywords(profile.keywords);
      profileSession.enginesHash = configHash;
      profileSession.enginesReady = true;
    }
    // Wide copies of whole bodies cost as much as a cached request itself;
    // only the event-log entry reads them.
    state.receivedBody.clear();
    if (ctx.eventLog) state.receivedBody = Utils::Utf8ToWide(body);
    // redactedBody is set once the redaction has succeeded: a copy of the
    // received body here would only ever be overwritten or cleared.
    state.redactedBody.clear();
    if (!profileSession.uncompilablePattern.empty()) {
      ctx.failedStage = L"regex_compile";
      ctx.failedPattern = profileSession.uncompilablePattern;
    } else if (IsPIIStageBlocked(profile)) {
      // No text of this request may go out without the model's examination.
      ctx.failedStage = L"pii_model_not_ready";
    } else {
      std::string contentType;
      for (const auto& [name, value] : headers) {
        if (Utils::ToLower(name) == L"content-type") {
          contentType = Utils::WideToUtf8(value);
          break;
        }
      }
      redacted = RedactBody(ctx, contentType, body, result.body) &&
                 RedactRequestTarget(ctx, path, result.target) &&
                 RedactRequestHeaders(ctx, headers, result.headers);
    }
    if (redacted) {
      ctx.stage = L"bookkeeping";
      if (ctx.showSensitive) LogWithheldValues(ctx);
      RecordMatches(profile.id, state, session);
      AddRequestLogEntry(ctx, method, path);
      std::lock_guard<std::mutex> countersLock(countersMutex_);
      if (countersLoaded_) {
        LabelCounters& persisted = persistedCounters_[profile.id];
        const LabelCounters before = persisted;
        RaiseTo(persisted.pii, session.piiCounter);
        RaiseTo(persisted.regex, session.regexCounter);
        RaiseTo(persisted.keyword, session.keywordCounter);
        if (persisted.pii != before.pii || persisted.regex != before.regex ||
            persisted.keyword != before.keyword) {
          SavePersistedCountersLocked();
        }
      }
    }
  } catch (const std::exception&) {
    // Memory exhaustion or a library error inside a stage.
    redacted = false;
    if (ctx.failedStage.empty()) ctx.failedStage = ctx.stage;
  }
  if (!redacted) {
    LogFailure(ctx);
    // Nothing of this request may be forwarded, counted or recorded.
    state.redactedBody.clear();
    state.piiMappings.clear();
    state.regexMappings.clear();
    state.keywordMappings.clear();
    state.labelsInJsonText.clear();
    result.ok = false;
    result.body.clear();
    result.target.clear();
    result.headers.clear();
    result.failedStage = ctx.failedStage;
    result.unsupportedBody = ctx.failedStage == L"body_type";
    return result;
  }

  result.ok = true;
  result.streamRequested = ctx.streamRequested;
  return result;
}

bool ProxyEngine::RedactBody(RequestContext& ctx, const std::string& contentType,
                             const std::string& body, std::string& out) {
  ctx.stage = L"json_walk";
  TextRedactor redactor = [this, &ctx](const std::string& text, std::string& redacted) {
    if (!RedactText(ctx, text, /*wholeText=*/false, redacted)) return false;
    NoteLabelsInJsonText(ctx.state, text, redacted, ctx.decodedLabels);
    return true;
  };
  BodyRedaction redaction = RedactRequestBody(contentType, body, redactor);
  switch (redaction.failure) {
    case BodyFailure::kNone:
      break;
    case BodyFailure::kUnsupported:
      ctx.failedStage = L"body_type";
      return false;
    case BodyFailure::kJsonParse:
      // Redacted as one raw text, its "\u" escapes would hide withheld text
      // from every detector, and a lenient upstream still decodes them (a
      // lone surrogate, NaN or a cut-off body is all it takes to get here).
      ctx.failedStage = L"json_parse";
      return false;
    case BodyFailure::kWalk:
      switch (redaction.walkFailure) {
        case JsonWalkFailure::kNone:
        case JsonWalkFailure::kRedactor:
          // The stage noted its failure.
          if (ctx.failedStage.empty()) ctx.failedStage = ctx.stage;
          return false;
        case JsonWalkFailure::kTooDeep:
          ctx.failedStage = L"json_depth";
          return false;
        case JsonWalkFailure::kKeyCollision:
          ctx.failedStage = L"json_keys";
          return false;
        case JsonWalkFailure::kUndecodable:
          ctx.failedStage = L"json_decode";
          return false;
      }
      return false;
  }
  ctx.stage = L"serialize";
  ctx.streamRequested = redaction.streamRequested;
  out = std::move(redaction.body);
  if (ctx.eventLog) ctx.state.redactedBody = Utils::Utf8ToWide(out);
  return true;
}

void ProxyEngine::LogWithheldValues(const RequestContext& ctx) const {
  const SessionState& session = ctx.session.state;
  for (const auto& [label, withheld] : ctx.state.piiMappings) {
    auto type = session.piiTextToType.find(withheld);
    const std::wstring typeName =
        type != session.piiTextToType.end() ? type->second : std::wstring(L"unknown");
    Utils::LogMessage(L"[REDACTED: " + typeName + L"] raw=\"" + withheld + L"\"");
  }
  for (const auto& [label, withheld] : ctx.state.regexMappings) {
    Utils::LogMessage(L"[REDACTED: regex] raw=\"" + withheld + L"\"");
  }
  for (const auto& [label, withheld] : ctx.state.keywordMappings) {
    Utils::LogMessage(L"[REDACTED: keyword] raw=\"" + withheld + L"\"");
  }
}

void ProxyEngine::AddRequestLogEntry(const RequestContext& ctx, const std::string& method,
                                     const std::wstring& path) const {
  // The entry copies both bodies; skip building it when the log refuses it.
  if (!ctx.eventLog) return;
  const RedactionState& state = ctx.state;
  const std::wstring wideMethod = Utils::Utf8ToWide(method);
  // The target as the client sent it: its values are shown only in the sensitive view.
  const std::wstring loggedPath = MaskTargetForLog(path, ctx.showSensitive, /*maskAllValues=*/true);
  std::wstring summary = LocFormat(L"ProxyLog_Request", {wideMethod, loggedPath});
  auto appendCount = [&summary](const wchar_t* key, size_t count) {
    if (count == 0) return;
    const std::wstring number = std::to_wstring(count);
    summary += L" | " + LocFormat(key, {number});
  };
  appendCount(L"ProxyLog_PII", state.piiMappings.size());
  appendCount(L"ProxyLog_Regex", state.regexMappings.size());
  appendCount(L"ProxyLog_Keywords", state.keywordMappings.size());

  std::wstring details;
  if (ctx.showSensitive) {
    details = L"=== RAW REQUEST BODY (from client) ===\n" + CutForLog(state.receivedBody) + L"\n";
  }
  details += L"=== REDACTED REQUEST BODY (to upstream) ===\n" + CutForLog(state.redactedBody);
  logManager_->AddLog(ctx.profile.alias, LogDirection::FromClient, summary, details);
}

void ProxyEngine::LogFailure(const RequestContext& ctx) const {
  // Always written, and free of user content: the stage name only.
  Utils::LogLifecycleMessage(L"[RedactionPipeline] Redaction failed in stage " + ctx.failedStage +
                             L"; request not forwarded");
  std::wstring detail = L"[RedactionPipeline] Redaction failure detail: stage=" + ctx.failedStage;
  if (!ctx.failedPattern.empty()) {
    detail += L" pattern=[" + ctx.failedPattern +
              (ctx.failedStage == L"regex_compile" ? L"] does not compile"
                                                   : L"] exceeded the regex matcher's limits");
  }
  if (ctx.showSensitive && !ctx.failedText.empty()) {
    detail += L" text=[" + CutForLog(ctx.failedText) + L"]";
  }
  Utils::LogMessage(detail);
}

}  // namespace Corvane
