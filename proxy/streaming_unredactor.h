// Restores labels in a live server-sent-event stream. Complete events are
// held back only while their text ends in the beginning of a label this
// request issued, and released in batches, each rebuilt with the same
// restoration as a buffered answer.
// Used by the one worker thread that relays a streamed exchange.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "detect/redaction_state.h"

namespace Corvane {

class ProxyEngine;

class StreamingSSEUnredactor {
 public:
  // Writes rebuilt SSE text to the client; false when the client is gone.
  using Emit = std::function<bool(const std::string& text)>;

  // `engine` must outlive the unredactor.
  StreamingSSEUnredactor(const ProxyEngine& engine, RedactionState state, Emit emit);

  // Takes bytes from upstream; returns false when emitting failed.
  bool OnChunk(const char* data, size_t size);
  // Releases the pending events unless their text may end inside a label.
  bool MaybeProcess();
  // Releases everything still held, the unterminated tail included.
  bool Flush();
  bool ProcessAll();

  // Returns the events as "data: ...\n\n" blocks, skipping blank ones.
  static std::string SerializeEventsVec(const std::deque<std::string>& events);
  // Returns every string under a "text" or "partial_json" member, at any
  // depth, in document order.
  static std::string ExtractRedactableText(const nlohmann::json& value);
  // Returns the joined "data:" lines of one event (other lines dropped).
  static std::string EventData(const std::string& event);
  // Returns where the first event at or after `from` ends, at the line break
  // before its blank line ("\n\n", or "\n\r\n" when lines end in "\r\n"),
  // and sets `next` to the first byte after that blank line. Returns npos when
  // no complete event follows.
  static size_t FindEventEnd(const std::string& text, size_t from, size_t& next);

  size_t MaxLabelLen() const { return maxLabelLen; }
  size_t PrefixCount() const { return labelPrefixes.size(); }
  const RedactionState& State() const { return state; }

 private:
  // Returns true when the text of the pending events ends in the beginning
  // of one of this request's labels.
  bool MayEndInsideLabel() const;
  // Returns the text of one event that the hold-back rule examines.
  static std::string EventText(const std::string& eventData);
  void Queue(std::string eventData);

  const ProxyEngine& engine;
  RedactionState state;
  Emit emit;
  std::vector<std::string> labelPrefixes;  // every proper prefix of every label, longest first
  std::unordered_set<std::string> prefixSet;
  size_t maxLabelLen = 0;
  std::string buffer;                     // bytes not yet forming a complete event
  std::deque<std::string> pendingEvents;  // data of the events held back
  // The last MaxLabelLen() bytes of the pending events' text: all the
  // hold-back rule needs, kept as events arrive instead of rebuilt per chunk.
  std::string heldTail;
};

}  // namespace Corvane
