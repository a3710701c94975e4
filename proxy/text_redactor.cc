// The per-text redactor: fragment cache, then the PII model, the regexes, the
// keywords and forward propagation, with the stage logs and the timing line.

#include <chrono>
#include <string_view>

#include "common/logging.h"
#include "common/utils.h"
#include "proxy/proxy_engine.h"
#include "proxy/request_context.h"

namespace Corvane {

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed microseconds on the steady clock, used for the TIMING lines.
long long MicrosSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// Does nothing unless `logging`. The text is appended only when `showSensitive`; otherwise only
// the stage name is logged.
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

// Inserts every label of `source`, overwriting the text of a label already in `target`; labels
// found only in `target` stay.
void CopyInto(LabelMap& target, const LabelMap& source) {
  for (const auto& [label, text] : source) target[label] = text;
}

}  // namespace

// Redacts one text for the request. A cached result is replayed while it is still valid; otherwise
// the PII model, the regexes, the keywords, forward propagation and escaped spellings run in turn,
// and each stage's labels are merged into `ctx.state`. Returns false with `ctx.failedStage` set
// when the regex stage or encoding fails; `ctx.stage` names the stage in progress.
bool ProxyEngine::RedactText(RequestContext& ctx, const std::string& utf8, bool wholeText,
                             std::string& out, std::wstring* outWide) {
  const ApiKeyProfile& profile = ctx.profile;
  SessionState& session = ctx.session.state;
  RedactionState& state = ctx.state;

  ctx.stage = L"cache";
  // Cleared so labels from the previous text do not carry over; the cache branch and the full run
  // each refill it.
  ctx.decodedLabels.clear();
  const Clock::time_point start = Clock::now();
  // Values withheld after a result was cached may occur in its text: such a
  // result is made again rather than replayed.
  SyncWithheldValues(session);
  const WithheldValueIndex& values = session.withheldValues;
  std::wstring text;
  bool converted = false;
  CachedFragment* cached = session.fragmentCache.Find(utf8);
  // A fragment is replayed as it is when the value count and kind changes both match. When only
  // values were added, it stays valid if none of those added since `valuesSeen` occurs in the
  // text, and `valuesSeen` is then moved forward. Example: cached at 5 values, now 7 with equal
  // kind changes: if neither new value occurs, the count becomes 7 and the fragment is replayed.
  // Any change of kinds drops it.
  if (cached != nullptr && (cached->valuesSeen != values.ValueCount() ||
                            cached->kindChangesSeen != values.KindChanges())) {
    bool current = cached->kindChangesSeen == values.KindChanges();
    if (current) {
      text = Utils::Utf8ToWide(utf8);
      // Marks the text as converted so the full run below does not convert it again.
      converted = true;
      current = !values.AnyOccursSince(text, cached->valuesSeen);
    }
    if (current) {
      cached->valuesSeen = values.ValueCount();
    } else {
      cached = nullptr;
    }
  }
  const long long lookupUs = MicrosSince(start);

  if (cached != nullptr) {
    const CachedFragment& fragment = *cached;
    // The fragment's labels are merged into the request's state so the answer can still restore
    // them on replay.
    CopyInto(state.piiMappings, fragment.piiMappings);
    CopyInto(state.regexMappings, fragment.regexMappings);
    CopyInto(state.keywordMappings, fragment.keywordMappings);
    ctx.decodedLabels = fragment.decodedLabels;
    // The original, redacted and entity lines are written only for fragments, not when `wholeText`
    // is set.
    if (ctx.logging && ctx.showSensitive && !wholeText) {
      Utils::LogMessage(L"[RedactionPipeline] CACHE_HIT original: " + Utils::Utf8ToWide(utf8));
      Utils::LogMessage(L"[RedactionPipeline] CACHE_HIT redacted: " +
                        Utils::Utf8ToWide(fragment.redactedUtf8));
      if (!fragment.piiMappings.empty()) {
        std::wstring entities = L"[RedactionPipeline] CACHE_HIT cached entities:\n";
        for (const auto& [label, withheld] : fragment.piiMappings) {
          entities += L"  label=" + label + L" text=[" + withheld + L"]\n";
        }
        Utils::LogMessage(entities);
      }
    }
    if (ctx.logging) {
      StageLog(true, ctx.showSensitive, L"CACHE_HIT (skipping redaction engines)",
               ctx.showSensitive ? Utils::Utf8ToWide(fragment.redactedUtf8) : std::wstring());
      Utils::LogMessage(
          Utils::FormatString(L"[RedactionPipeline] TIMING total=%lldus cache_lookup=%lldus",
                              MicrosSince(start), lookupUs));
    }
    out = fragment.redactedUtf8;
    if (outWide != nullptr) *outWide = Utils::Utf8ToWide(fragment.redactedUtf8);
    return true;
  }

  if (!converted) text = Utils::Utf8ToWide(utf8);
  if (ctx.showSensitive) {
    StageLog(ctx.logging, true, L"INPUT (text seen by AI/PII model)", text);
  }
  // Each stage puts its new labels in its own local map, which is merged into the state and later
  // stored in the cache entry.
  LabelMap piiLocal;
  LabelMap regexLocal;
  LabelMap keywordLocal;
  std::wstring working = text;
  long long modelUs = 0;
  long long regexUs = 0;
  long long keywordsUs = 0;

  // The model runs only when it is enabled and at least one PII type is chosen.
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
    // A match around labels is withheld whole; its withheld text holds the
    // labels' own originals, so the answer restores to what the user wrote.
    auto resolve = [&state](const std::wstring& label) -> const std::wstring* {
      // The maps are searched in the order PII, regex, keyword, and the first one holding the
      // label supplies its text; null means the label is unknown to this request.
      for (const LabelMap* map :
           {&state.piiMappings, &state.regexMappings, &state.keywordMappings}) {
        auto found = map->find(label);
        if (found != map->end()) return &found->second;
      }
      return nullptr;
    };
    RegexRedaction redaction = ctx.session.regexEngine.Redact(
        working, session.regexTextToLabel, session.regexCounter, regexLocal, resolve);
    // A failing pattern ends the whole text: the pattern and the original text are recorded,
    // nothing is cached and `out` is left untouched.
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
  // The keyword engine is passed only when keywords are configured; the labels found are added to
  // `ctx.decodedLabels`.
  working = ApplyToEscapedSpellings(working,
                                    profile.keywords.empty() ? nullptr : &ctx.session.keywordEngine,
                                    session, piiLocal, regexLocal, keywordLocal, ctx.decodedLabels);
  // The locals were handed to both propagation steps, so they are merged into the state again
  // afterwards.
  CopyInto(state.piiMappings, piiLocal);
  CopyInto(state.regexMappings, regexLocal);
  CopyInto(state.keywordMappings, keywordLocal);
  const long long propagationUs = MicrosSince(propagationStart);
  StageLog(ctx.logging, ctx.showSensitive, L"AFTER_FORWARD_PROPAGATION (final redacted text)",
           working);
  // Logged only when neither regex nor keywords are configured.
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
  // Keyed by the original UTF-8 text. The entry stores the current value count and kind changes,
  // which the next lookup compares against.
  session.fragmentCache.Put(
      utf8,
      CachedFragment{encoded, std::move(piiLocal), std::move(regexLocal), std::move(keywordLocal),
                     ctx.decodedLabels, values.ValueCount(), values.KindChanges()});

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
