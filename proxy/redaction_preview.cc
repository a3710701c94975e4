// A redaction that leaves no trace: the request pipeline run on a copy of a
// profile's redaction memory, for showing a user what a text would look like
// upstream.

#include <algorithm>
#include <exception>
#include <optional>

#include "detect/pattern_check.h"
#include "proxy/proxy_engine.h"
#include "proxy/request_context.h"

namespace Corvane {

RedactionResult ProxyEngine::PreviewRequest(const ApiKeyProfile& profile, const std::string& body,
                                            std::vector<PreviewLabel>& labels) {
  labels.clear();
  const uint64_t configHash = ComputeConfigHash(profile);
  // Engines of its own, so the profile's are never touched; the memory is a
  // copy taken under the profile's lock (no session is created for a profile
  // that has none yet).
  ProfileSession scratch;
  {
    ProfileSession* live = nullptr;
    {
      std::lock_guard<std::mutex> lock(sessionsMutex_);
      auto found = sessions_.find(profile.id);
      if (found != sessions_.end()) live = found->second.get();
    }
    if (live != nullptr) {
      std::lock_guard<std::mutex> lock(live->mutex);
      scratch.state = live->state;
    }
  }
  SessionState& session = scratch.state;
  if (session.configHash != configHash) {
    // As a request would: what was withheld under the old settings is
    // forgotten, the label numbers go on.
    session.configHash = configHash;
    session.ClearMemory();
  }
  {
    std::lock_guard<std::mutex> countersLock(countersMutex_);
    if (!countersLoaded_) LoadPersistedCountersLocked();
    auto persisted = persistedCounters_.find(profile.id);
    if (persisted != persistedCounters_.end()) {
      session.piiCounter = std::max(session.piiCounter, persisted->second.pii);
      session.regexCounter = std::max(session.regexCounter, persisted->second.regex);
      session.keywordCounter = std::max(session.keywordCounter, persisted->second.keyword);
    }
  }

  RedactionState state;
  // No logging of any kind: the preview is not traffic.
  RequestContext ctx{profile, scratch, state, /*sensitive=*/false, /*loggingOn=*/false,
                     /*eventLogOn=*/false};
  RedactionResult result;
  bool redacted = false;
  try {
    ctx.stage = L"configure";
    scratch.regexEngine.SetPatterns(profile.regex_patterns);
    scratch.keywordEngine.SetKeywords(profile.keywords);
    scratch.enginesHash = configHash;
    scratch.enginesReady = true;
    // The same refusals as a request: a preview must not show less than
    // what a request would withhold.
    if (std::optional<PatternProblem> problem =
            FindUncompilablePattern(profile.regex_patterns, /*enabledOnly=*/true)) {
      ctx.failedStage = L"regex_compile";
    } else if (IsPIIStageBlocked(profile)) {
      ctx.failedStage = L"pii_model_not_ready";
    } else {
      redacted = RedactBody(ctx, "text/plain; charset=utf-8", body, result.body);
    }
  } catch (const std::exception&) {
    redacted = false;
    if (ctx.failedStage.empty()) ctx.failedStage = ctx.stage;
  }
  if (!redacted) {
    result.ok = false;
    result.body.clear();
    result.failedStage = ctx.failedStage.empty() ? std::wstring(ctx.stage) : ctx.failedStage;
    return result;
  }

  std::map<std::wstring, PreviewLabel> ordered;
  for (const auto& [label, withheld] : state.piiMappings) {
    auto type = session.piiTextToType.find(withheld);
    ordered[label] = {label, L"pii-model",
                      type != session.piiTextToType.end() ? type->second : std::wstring()};
  }
  for (const auto& [label, withheld] : state.regexMappings) ordered[label] = {label, L"regex", {}};
  for (const auto& [label, withheld] : state.keywordMappings) {
    ordered[label] = {label, L"keywords", {}};
  }
  for (auto& [label, entry] : ordered) labels.push_back(std::move(entry));
  result.ok = true;
  return result;
}

}  // namespace Corvane
