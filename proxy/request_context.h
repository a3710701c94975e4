// Internal to the proxy engine: the state of one request's redaction, shared
// by the request pipeline's source files. Used by one connection thread.
#pragma once

#include <set>
#include <string>

#include "proxy/proxy_engine.h"

namespace Corvane {

struct ProxyEngine::RequestContext {
  RequestContext(const ApiKeyProfile& requestProfile, ProfileSession& profileSession,
                 RedactionState& requestState, bool sensitive, bool loggingOn, bool eventLogOn)
      : profile(requestProfile),
        session(profileSession),
        state(requestState),
        showSensitive(sensitive),
        logging(loggingOn),
        eventLog(eventLogOn) {}

  const ApiKeyProfile& profile;
  ProfileSession& session;  // its mutex is held for the whole request
  RedactionState& state;
  const bool showSensitive;  // sensitive view, read once per request
  const bool logging;        // diagnostic logging switch, read once per request
  // The event log records this request. Only its entry reads the state's
  // whole-body copies, so they are made only then.
  const bool eventLog;

  // The body asked for a streamed answer (read while it was parsed).
  bool streamRequested = false;

  // Labels of the text redacted last that stand for a value written with
  // JSON escapes: their withheld text is the decoded value.
  std::set<std::wstring> decodedLabels;

  // The stage running now; names the failure when an error escapes a stage.
  const wchar_t* stage = L"parse";
  // Set when a stage cannot complete: the request must not be forwarded.
  std::wstring failedStage;
  std::wstring failedPattern;  // the regex that exceeded the matcher's limits
  std::wstring failedText;     // the text being redacted, for the sensitive view
};

}  // namespace Corvane
