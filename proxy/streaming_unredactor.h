// Restores labels in a live server-sent-event stream. Each event is cut out
// of the stream and parsed once; complete events are held back only while
// their text ends in the beginning of a label this request issued, and are
// then released together: restored in their data and written once, every
// line the upstream sent kept, an event whose data did not change byte for
// byte as it came.
// Used by the one worker thread that relays a streamed exchange.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "detect/redaction_state.h"
#include "proxy/sse_restoration.h"

namespace Corvane {

class ProxyEngine;

class StreamingSSEUnredactor {
 public:
  // Writes event-stream text to the client; false when the client is gone.
  using Emit = std::function<bool(const std::string& text)>;

  // The fields of one event as the upstream wrote them: the last "event:"
  // and "id:" values and the "data:" lines joined without a separator (the
  // leading spaces and tabs of each value removed). Other lines are kept
  // only in the event's text.
  struct Fields {
    std::string event;
    std::string id;
    std::string data;
    bool hasData = false;
  };

  // `engine` must outlive the unredactor.
  StreamingSSEUnredactor(const ProxyEngine& engine, RedactionState state, Emit emit);

  // Takes bytes from upstream; returns false when emitting failed.
  bool OnChunk(const char* data, size_t size);
  // Releases the pending events unless their text may end inside a label.
  bool MaybeProcess();
  // Releases everything still held, the unterminated tail included.
  bool Flush();
  bool ProcessAll();

  // Returns the fields of one event (its lines, without the blank line).
  static Fields ParseFields(std::string_view event);
  // Returns the joined "data:" lines of one event.
  static std::string EventData(const std::string& event) { return ParseFields(event).data; }
  // Returns where the first event at or after `from` ends, at the line break
  // before its blank line ("\n\n", or "\n\r\n" when lines end in "\r\n"),
  // and sets `next` to the first byte after that blank line. Returns npos when
  // no complete event follows.
  static size_t FindEventEnd(const std::string& text, size_t from, size_t& next);

  size_t MaxLabelLen() const { return maxLabelLen; }
  size_t PrefixCount() const { return labelPrefixes.size(); }
  const RedactionState& State() const { return state; }

 private:
  // One event held back, as received and as parsed.
  struct HeldEvent {
    std::string text;    // its lines, without the line break before the blank line
    std::string ending;  // that line break and the blank line, as received
    SseEvent event;      // its data, parsed once
  };

  // Returns true when the text of the pending events ends in the beginning
  // of one of this request's labels.
  bool MayEndInsideLabel() const;
  void Queue(std::string text, std::string ending);
  // Restores the pending events, writes them as one piece and empties the
  // queue. Returns the result of emit.
  bool Release();
  // Returns the event as it goes to the client.
  static std::string Write(const HeldEvent& held);

  const ProxyEngine& engine;
  RedactionState state;
  Emit emit;
  std::vector<std::string> labelPrefixes;  // every proper prefix of every label, longest first
  std::unordered_set<std::string> prefixSet;
  size_t maxLabelLen = 0;
  std::string buffer;                   // bytes not yet forming a complete event
  std::deque<HeldEvent> pendingEvents;  // the events held back
  // The last MaxLabelLen() bytes of the pending events' text: all the
  // hold-back rule needs, kept as events arrive instead of rebuilt per chunk.
  std::string heldTail;
};

}  // namespace Corvane
