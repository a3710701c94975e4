// The redacting core of the proxy: turns a client's request body into the
// body that may leave the machine (replacing withheld text by labels), and
// puts the withheld text back into the upstream's answer. It also keeps the
// recent matches per profile and the persisted label counters.
// Owned by the engine application; thread-safe. Redactions of one profile run
// one after another under that profile's lock; redactions of different
// profiles run in parallel, each with its own keyword and regex engines.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "detect/keyword_engine.h"
#include "detect/labels.h"
#include "detect/recognizers.h"
#include "detect/redaction_state.h"
#include "detect/regex_engine.h"
#include "proxy/session_state.h"
#include "proxy/upstream_client.h"
#include "settings/profile.h"

namespace Corvane {

class LogManager;
class PIIDetector;
struct SseEvent;

// The outcome of redacting one request body. When `ok` is false nothing may
// be forwarded: the request could not be redacted completely.
struct RedactionResult {
  bool ok = false;
  std::string body;          // when ok: the body to send upstream (UTF-8)
  std::wstring target;       // when ok: the request target to send upstream
  HeaderList headers;        // when ok: the client's headers to send upstream
  std::wstring failedStage;  // when !ok: the stage that failed, e.g. L"regex"
  // When !ok: the body's type or encoding cannot be read (the client's
  // error, not a failure of the detectors).
  bool unsupportedBody = false;
  // When ok: the body is one JSON object whose "stream" member is true.
  bool streamRequested = false;
};

// One withheld value as shown to the user.
struct SessionMatch {
  std::wstring type;         // localised kind: PII, Regex or Keyword
  std::wstring matchedText;  // the withheld text
  std::wstring detail;       // PII entity type, else empty
  std::wstring timestamp;    // local "%H:%M" of the request
};

// The size of the engine's redaction memory, summed over its profiles.
struct RedactionMemory {
  size_t fragmentCacheEntries = 0;
  size_t fragmentCacheBytes = 0;  // approximate, within the caches' limit
  size_t withheldValues = 0;      // entries of the text-to-label maps
  size_t valueMapBytes = 0;       // approximate bytes of those maps and the type map
  size_t valueIndexBytes = 0;     // the forward-propagation index over them
};

// The next label number of each kind for one profile.
struct LabelCounters {
  int32_t pii = 0;
  int32_t regex = 0;
  int32_t keyword = 0;
};

class ProxyEngine {
 public:
  // Recent matches kept per profile; the oldest are dropped first.
  static constexpr size_t kMaxSessionMatches = 200;

  // `detector` (may be null) and `logManager` (may be null) are borrowed and
  // must outlive the engine. `statsChanged` is invoked by UpdateStats only.
  // `recognizers` run in the PII stage beside the model; the table must
  // outlive the engine (the built-in one is static).
  ProxyEngine(PIIDetector* detector, LogManager* logManager, std::function<void()> statsChanged,
              std::span<const Recognizer> recognizers = BuiltInRecognizers());
  ~ProxyEngine();
  ProxyEngine(const ProxyEngine&) = delete;
  ProxyEngine& operator=(const ProxyEngine&) = delete;

  // Replaces the detector; a redaction that started with the old one keeps
  // it alive until it ends. May be null.
  void SetDetector(std::shared_ptr<PIIDetector> detector);
  // Returns the detector redactions use now (may be null).
  std::shared_ptr<PIIDetector> CurrentDetector() const;

  // Request path.

  // Returns the body to send upstream for `body`, filling `state` with the
  // labels used. The body is read by its Content-Type (see
  // RedactRequestBody): a JSON body has its strings redacted one by one and
  // is re-serialised compactly with sorted keys; text is redacted as one
  // text. On failure (a regex exceeding the matcher's limits, a JSON body
  // nested too deeply, a body that opens like JSON but is not valid JSON, a
  // body of a type or encoding that cannot be read, memory exhaustion)
  // returns !ok with the failed stage: nothing may be forwarded, and the
  // state holds no labels and no redacted body. The query values of `path`
  // and the values of headers that are not protocol headers or credentials
  // are redacted like texts of the body (result.target, result.headers).
  // Method and path appear in the event log.
  // The state's whole-body copies are made only while the event log records.
  RedactionResult ProcessRequest(const ApiKeyProfile& profile, const std::string& method,
                                 const std::wstring& path, const HeaderList& headers,
                                 const std::string& body, RedactionState& state);

  // True when the profile asks for the PII model (model on, types enabled)
  // and the detector is not ready: its requests fail in stage
  // "pii_model_not_ready" and nothing is forwarded.
  bool IsPIIStageBlocked(const ApiKeyProfile& profile) const;

  // One label of a preview, with the stage that made it.
  struct PreviewLabel {
    std::wstring label;
    std::wstring detector;  // "pii-model", "regex" or "keywords"
    std::wstring type;      // the PII entity type; empty for the other detectors
  };
  // Redacts `body` as ProcessRequest would for the profile's next request,
  // on a copy of the profile's redaction memory. Nothing is kept or recorded:
  // the memory, the persisted counters, the recent matches and the event log
  // stay as they were, and the stages write no diagnostic lines (the model
  // stage's sensitive-view lines aside, as for any request). On failure
  // returns !ok with the failed stage. Fills `labels` in label order.
  RedactionResult PreviewRequest(const ApiKeyProfile& profile, const std::string& body,
                                 std::vector<PreviewLabel>& labels);

  // Returns the hash of the profile settings that influence redaction.
  static uint64_t ComputeConfigHash(const ApiKeyProfile& profile);

  // Returns a copy of the profile's redaction memory (empty when none yet),
  // taken under the profile's lock.
  SessionState GetSessionState(const std::wstring& profileId);

  // Returns `text` with every text withheld earlier in the session replaced
  // by its label, longest first, never inside a label already in the text.
  // Labels it applies are added to the map of their kind. Brings the
  // session's value index up to date first (the maps given hold the texts
  // the detectors just added). Throws when the index cannot be built.
  static std::wstring ApplyForwardPropagation(const std::wstring& text, SessionState& session,
                                              LabelMap& piiMap, LabelMap& regexMap,
                                              LabelMap& keywordMap);
  // Withheld values and keywords written with JSON escapes (a JSON text
  // carried in a string, such as tool-call arguments sent back as history,
  // spells "Müller" as "M\u00fcller"): decodes the text's escapes, runs the
  // keywords (when given) and forward propagation over the decoded text, and
  // replaces each value they find where its escaped spelling stands in
  // `text`. Labels applied go into the maps of their kind and into
  // `decodedLabels`. Throws when a result cannot be mapped back.
  static std::wstring ApplyToEscapedSpellings(const std::wstring& text,
                                              const KeywordEngine* keywords, SessionState& session,
                                              LabelMap& piiMap, LabelMap& regexMap,
                                              LabelMap& keywordMap,
                                              std::set<std::wstring>& decodedLabels);
  // Brings the session's value index up to date with its text-to-label maps:
  // cheaply when the texts added since the last call are in the hint maps
  // (label -> text, may be null), else by looking at every entry.
  static void SyncWithheldValues(SessionState& session, const LabelMap* piiHint = nullptr,
                                 const LabelMap* regexHint = nullptr,
                                 const LabelMap* keywordHint = nullptr);

  // Memory.

  // Sets the byte bound of each profile's fragment cache (applied at the
  // profile's next request).
  void SetFragmentCacheLimit(size_t bytes);
  size_t FragmentCacheLimit() const;
  // Returns the redaction memory of all profiles, taking each profile's lock
  // in turn.
  RedactionMemory GetRedactionMemory();

  // Upstream exchange (the only place proxied traffic leaves the machine).
  // Both block until the exchange is over; see UpstreamClient.
  UpstreamResponse ForwardToUpstreamStreaming(const UpstreamRequest& request,
                                              const HeadersConsumer& onHeaders,
                                              const ChunkConsumer& onChunk) const;
  UpstreamResponse ForwardToUpstream(const UpstreamRequest& request) const;
  // Upstream connections opened so far (for tests and benchmarks).
  uint64_t UpstreamConnectionsOpened() const { return upstream_.ConnectionsOpened(); }

  // Response path. These only read their arguments and are safe from any thread.

  // Returns the body for the client: an event stream rebuilt with the labels
  // restored, any other body with every label replaced (inside a JSON body by
  // the withheld text escaped as JSON string content). A body that is not
  // UTF-8 (audio, images) and an event stream without labels come back as
  // they were.
  std::string ProcessResponse(const ApiKeyProfile& profile, const std::string& body,
                              const HeaderList& headers, const RedactionState& state) const;
  // Returns true when the first Content-Type header names an event stream.
  static bool IsSSE(const HeaderList& headers);
  // Returns the text with every label of the state's maps replaced.
  static std::wstring UnredactAll(std::wstring_view text, const RedactionState& state);
  // Returns the event stream with its labels restored: every event as one
  // "data:" line, text pieces of one stream restored together and spread
  // back over the same events.
  std::string RebuildSSE(const std::string& body, const RedactionState& state) const;
  // Restores the labels in parsed events in place (see RestoreSseEvents).
  // On failure (memory exhaustion) throws std::exception.
  void RestoreEvents(std::span<SseEvent* const> events, const RedactionState& state) const;

  // Recent matches.

  // Returns the profile's recent matches, oldest first.
  std::vector<SessionMatch> GetSessionMatches(const std::wstring& profileId) const;
  void ClearSessionMatches(const std::wstring& profileId);

  // Persisted counters.

  // Sets where "redaction_state.json" lives (empty disables persistence); the
  // next request reads it.
  void SetStateFilePath(const std::filesystem::path& path);

  // Invokes the statistics notification; the arguments are not used.
  void UpdateStats(const ApiKeyProfile& profile, uint64_t piiCount, uint64_t regexCount,
                   uint64_t keywordCount);

 private:
  // One per profile id; created at the profile's first request and kept as
  // long as the engine.
  struct ProfileSession {
    std::mutex mutex;             // held for a whole redaction of this profile
    SessionState state;           // guarded by mutex
    RegexEngine regexEngine;      // guarded by mutex; compiled for enginesHash
    KeywordEngine keywordEngine;  // guarded by mutex; set for enginesHash
    bool enginesReady = false;    // guarded by mutex
    uint64_t enginesHash = 0;     // guarded by mutex
    // guarded by mutex; an enabled pattern of enginesHash that does not
    // compile (every request then fails), empty when all compile
    std::wstring uncompilablePattern;
  };
  struct RequestContext;  // one request's redaction, defined with the pipeline

  using MatchTracker = std::deque<SessionMatch>;

  ProfileSession& GetProfileSession(const std::wstring& profileId);

  // Redacts the body into `out` (UTF-8) and `ctx.state.redactedBody`.
  // Returns false, with the failure noted in `ctx`, when it cannot.
  bool RedactBody(RequestContext& ctx, const std::string& contentType, const std::string& body,
                  std::string& out);
  // The per-text redactor: fragment cache, PII model, regexes, keywords and
  // forward propagation, over one UTF-8 text. Sets `out` to the redacted text
  // (UTF-8) and, when given, `outWide` to the same text as wide text. Returns
  // false, with the failure noted in `ctx`, when a stage cannot complete.
  bool RedactText(RequestContext& ctx, const std::string& text, bool wholeText, std::string& out,
                  std::wstring* outWide = nullptr);
  // The query values and the non-protocol header values, each redacted
  // like a text of the body. Return false, with the failure noted in `ctx`,
  // when one cannot be examined.
  bool RedactRequestTarget(RequestContext& ctx, const std::wstring& target, std::wstring& out);
  bool RedactRequestHeaders(RequestContext& ctx, const HeaderList& headers, HeaderList& out);
  bool RedactQueryPart(RequestContext& ctx, std::string_view raw, std::string& out);
  void LogWithheldValues(const RequestContext& ctx) const;
  void AddRequestLogEntry(const RequestContext& ctx, const std::string& method,
                          const std::wstring& path) const;
  void LogFailure(const RequestContext& ctx) const;

  // The PII stage. Returns the text with the entities that the detector (when
  // ready) and the built-in recognizers find replaced by PII labels,
  // extending the session's PII memory and `labelsOut`. Throws when part of
  // the text could not be examined, so that the request fails closed.
  // The threshold is passed per call so that concurrent redactions of
  // different profiles never share it.
  std::wstring RedactWithPIIModel(const std::wstring& text,
                                  const std::vector<std::wstring>& enabledTypes,
                                  float confidenceThreshold, SessionState& session,
                                  LabelMap& labelsOut);
  // Returns true when the detector exists and is initialised.
  bool IsPIIDetectorReady() const;

  void RecordMatches(const std::wstring& profileId, const RedactionState& state,
                     const SessionState& session);

  // Both require countersMutex_.
  void LoadPersistedCountersLocked();
  void SavePersistedCountersLocked();

  bool IsShowSensitive() const;

  mutable std::mutex detectorMutex_;
  std::shared_ptr<PIIDetector> detector_;  // guarded by detectorMutex_; may be null
  LogManager* const logManager_;           // borrowed, may be null
  const UpstreamClient upstream_;  // safe from any thread; its connection pool guards itself
  const std::function<void()> statsChanged_;
  const std::span<const Recognizer> recognizers_;  // immutable; borrowed table

  std::mutex sessionsMutex_;  // guards sessions_ (the table, not the entries)
  // Profile id -> redaction memory; entries are never removed.
  std::unordered_map<std::wstring, std::unique_ptr<ProfileSession>> sessions_;

  std::mutex countersMutex_;  // guards the next three members and the state file
  std::filesystem::path stateFilePath_;
  std::map<std::wstring, LabelCounters> persistedCounters_;
  bool countersLoaded_ = false;

  // Bound of each profile's fragment cache; read at every request.
  std::atomic<size_t> fragmentCacheLimit_{FragmentCache::kDefaultLimitBytes};

  mutable std::mutex matchesMutex_;  // guards matchTrackers_
  std::unordered_map<std::wstring, MatchTracker> matchTrackers_;
};

}  // namespace Corvane
