// The per-text redactor: fragment cache, then the PII model, the regexes, the
// keywords and forward propagation, with the stage logs and the timing line.

#include <chrono>
#include <functional>
#include <string_view>

#include "common/logging.h"
#include "common/utils.h"
#include "proxy/proxy_engine.h"
#include "proxy/request_context.h"

namespace Corvane {

namespace {

using Clock = std::chrono::steady_clock;

long long MicrosSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

void StageLog(bool logging, bool showSensitive, const wchar_t* stage, const std::wstring& text) {
  if (!logging) return;
  std::wstring line = L"[RedactionPipeline] ";
  line += stage;
  if (showSensitive) {
    line += L": ";
    line += text;
  }
  Utils::LogMessage(line);
}

void CopyInto(LabelMap& target, const LabelMap& source) {
  for (const auto& [label, text] : source) target[label] = text;
}

}  // namespace

bool ProxyEngine::RedactText(RequestContext& ctx, const std::string& utf8, bool wholeText,
                             std::string& out, std::wstring* outWide) {
  const ApiKeyProfile& profile = ctx.profile;
  SessionState& session = ctx.session.state;
  RedactionState& state = ctx.state;

  ctx.stage = L"cache";
  const Clock::time_point start = Clock::now();
  const uint64_t key = std::hash<std::string_view>{}(utf8);
  auto cached = session.fragmentCache.find(key);
  const long long lookupUs = MicrosSince(start);

  if (cached != session.fragmentCache.end()) {
    const CachedFragment& fragment = cached->second;
    CopyInto(state.piiMappings, fragment.piiMappings);
    CopyInto(state.regexMappings, fragment.regexMappings);
    CopyInto(state.keywordMappings, fragment.keywordMappings);
    if (ctx.logging && ctx.showSensitive && !wholeText) {
      Utils::LogMessage(L"[RedactionPipeline] CACHE_HIT original: " + Utils::Utf8ToWide(utf8));
      Utils::LogMessage(L"[RedactionPipeline] CACHE_HIT redacted: " + fragment.redactedText);
      if (!fragment.piiMappings.empty()) {
        std::wstring entities = L"[RedactionPipeline] CACHE_HIT cached entities:\n";
        for (const auto& [label, withheld] : fragment.piiMappings) {
          entities += L"  label=" + label + L" text=[" + withheld + L"]\n";
        }
        Utils::LogMessage(entities);
      }
    }
    StageLog(ctx.logging, ctx.showSensitive, L"CACHE_HIT (skipping redaction engines)",
             fragment.redactedText);
    if (ctx.logging) {
      Utils::LogMessage(
          Utils::FormatString(L"[RedactionPipeline] TIMING total=%lldus cache_lookup=%lldus",
                              MicrosSince(start), lookupUs));
    }
    out = fragment.redactedUtf8;
    if (outWide != nullptr) *outWide = fragment.redactedText;
    return true;
  }

  const std::wstring text = Utils::Utf8ToWide(utf8);
  if (ctx.showSensitive) {
    StageLog(ctx.logging, true, L"INPUT (text seen by AI/PII model)", text);
  }
  LabelMap piiLocal;
  LabelMap regexLocal;
  LabelMap keywordLocal;
  std::wstring working = text;
  long long modelUs = 0;
  long long regexUs = 0;
  long long keywordsUs = 0;

  if (profile.use_openai_model && !profile.enabled_pii_types.empty()) {
    ctx.stage = L"pii_model";
    const Clock::time_point stageStart = Clock::now();
    working = RedactWithPIIModel(working, profile.enabled_pii_types,
                                 profile.pii_confidence_threshold, session, piiLocal);
    CopyInto(state.piiMappings, piiLocal);
    modelUs = MicrosSince(stageStart);
    StageLog(ctx.logging, ctx.showSensitive, L"AFTER_PII_MODEL (text seen by regex engine)",
             working);
  }

  if (!profile.regex_patterns.empty()) {
    ctx.stage = L"regex";
    const Clock::time_point stageStart = Clock::now();
    RegexRedaction redaction = ctx.session.regexEngine.Redact(working, session.regexTextToLabel,
                                                              session.regexCounter, regexLocal);
    if (!redaction.ok) {
      ctx.failedStage = L"regex";
      ctx.failedPattern = std::move(redaction.failedPattern);
      ctx.failedText = text;
      return false;
    }
    working = std::move(redaction.text);
    CopyInto(state.regexMappings, regexLocal);
    regexUs = MicrosSince(stageStart);
    StageLog(ctx.logging, ctx.showSensitive, L"AFTER_REGEX (text seen by keyword engine)", working);
  }

  if (!profile.keywords.empty()) {
    ctx.stage = L"keywords";
    const Clock::time_point stageStart = Clock::now();
    working = ctx.session.keywordEngine
                  .Redact(working, session.keywordTextToLabel, session.keywordCounter, keywordLocal)
                  .first;
    CopyInto(state.keywordMappings, keywordLocal);
    keywordsUs = MicrosSince(stageStart);
    StageLog(ctx.logging, ctx.showSensitive, L"AFTER_KEYWORDS (before forward propagation)",
             working);
  }

  ctx.stage = L"forward_propagation";
  const Clock::time_point propagationStart = Clock::now();
  working = ApplyForwardPropagation(working, session, piiLocal, regexLocal, keywordLocal);
  CopyInto(state.piiMappings, piiLocal);
  CopyInto(state.regexMappings, regexLocal);
  CopyInto(state.keywordMappings, keywordLocal);
  const long long propagationUs = MicrosSince(propagationStart);
  StageLog(ctx.logging, ctx.showSensitive, L"AFTER_FORWARD_PROPAGATION (final redacted text)",
           working);
  if (profile.regex_patterns.empty() && profile.keywords.empty()) {
    StageLog(ctx.logging, ctx.showSensitive,
             L"FINAL (text after AI/PII model - no regex/keywords configured)", working);
  }

  ctx.stage = L"encode";
  std::string encoded = Utils::WideToUtf8(working);
  // A cut that split a surrogate pair cannot be written; sending the text
  // emptied instead would silently lose the user's words.
  if (encoded.empty() && !working.empty()) {
    ctx.failedStage = L"encode";
    ctx.failedText = text;
    return false;
  }

  ctx.stage = L"cache";
  CachedFragment& fragment = session.fragmentCache[key];
  fragment = CachedFragment{working, encoded, std::move(piiLocal), std::move(regexLocal),
                            std::move(keywordLocal)};

  if (ctx.logging) {
    Utils::LogMessage(Utils::FormatString(
        L"[RedactionPipeline] TIMING total=%lldus cache_lookup=%lldus pii_model=%lldus "
        L"regex=%lldus keywords=%lldus forward_prop=%lldus",
        MicrosSince(start), lookupUs, modelUs, regexUs, keywordsUs, propagationUs));
  }
  out = std::move(encoded);
  if (outWide != nullptr) *outWide = std::move(working);
  return true;
}

}  // namespace Corvane
