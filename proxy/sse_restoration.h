// Restoring labels in the events of a server-sent-event stream. Both the
// buffered rebuild of a whole answer and the live relay hand their parsed
// events here: the pieces of one text stream are joined, restored once, and
// spread back over the same events in proportion to their sizes, since a
// label is often cut into pieces that arrive in different events.
// Stateless; calls for different streams may run in parallel.
#pragma once

#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "detect/redaction_state.h"

namespace Corvane {

// The data of one event, parsed once.
struct SseEvent {
  std::string raw;      // the data when it is not JSON
  nlohmann::json data;  // the data when it is JSON
  bool isJson = false;
  bool isDone = false;   // the end marker "[DONE]"
  bool changed = false;  // set by RestoreSseEvents when it rewrote the data
};

// Returns the event made of `data` (the joined "data:" lines): the end
// marker, parsed JSON, or raw text when it is not JSON or nests too deeply
// to be written out again safely.
SseEvent MakeSseEvent(std::string data);

// Restores, in place and in event order, every text piece of the known
// stream shapes (chat-completion content, reasoning and tool-call
// arguments per choice; Anthropic text and tool input per content block;
// Responses deltas per type, item, output and part; whole texts of Responses
// events). Events whose data changed get `changed`. Writes the joined and
// restored texts to the diagnostic log only when `showSensitive`.
// On failure (memory exhaustion) throws std::exception; events may then be
// partly restored.
void RestoreSseEvents(std::span<SseEvent* const> events, const RedactionState& state,
                      bool showSensitive);

// Returns the text of one event that may hold part of a label cut across
// events: the chat-completion content, reasoning, reasoning-detail text and
// tool-call arguments, the "delta" of a Responses event, and every "text" or
// "partial_json" string at any depth; the raw data when it is not JSON.
std::string SseEventText(const SseEvent& event);

}  // namespace Corvane
