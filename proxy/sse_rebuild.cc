// Rebuilding a complete server-sent-events body with its labels restored:
// the events are read, restored together (see sse_restoration.h) and written
// out again, each as one "data:" line.

#include <exception>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "proxy/proxy_engine.h"
#include "proxy/sse_restoration.h"

namespace Corvane {

namespace {

using nlohmann::json;

constexpr std::string_view kDataPrefix = "data:";
constexpr std::string_view kDoneMarker = "[DONE]";

// An empty pending text adds no event, so consecutive blank lines make no empty events; clear()
// resets the moved-from string before it is reused.
void AddEvent(std::vector<SseEvent>& events, std::string& pending) {
  if (pending.empty()) return;
  events.push_back(MakeSseEvent(std::move(pending)));
  pending.clear();
}

// Lines split on '\n' and lose a trailing '\r'; consecutive "data:" lines join with no separator
// until a blank line, e.g. "data: {\"a\":" then "data: 1}" give one event "{\"a\":1}"; other field
// lines are dropped.
std::vector<SseEvent> ParseEvents(const std::string& body) {
  std::vector<SseEvent> events;
  std::string pending;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string_view line(body.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      AddEvent(events, pending);
      continue;
    }
    if (line.substr(0, kDataPrefix.size()) != kDataPrefix) continue;
    line.remove_prefix(kDataPrefix.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Pending data is flushed first, so the [DONE] event keeps its place after the event before
    // it.
    if (line == kDoneMarker) {
      AddEvent(events, pending);
      SseEvent done;
      done.isDone = true;
      events.push_back(std::move(done));
      continue;
    }
    pending.append(line);
  }
  // Trailing data with no closing blank line still becomes an event.
  AddEvent(events, pending);
  return events;
}

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string WriteEvents(const std::vector<SseEvent>& events, size_t sizeHint) {
  std::string out;
  // Room for growth from restored text: an 800-byte body reserves 900 bytes.
  out.reserve(sizeHint + sizeHint / 8);
  for (const SseEvent& event : events) {
    if (event.isDone) {
      out += "data: [DONE]\n\n";
    } else if (event.isJson) {
      out += "data: ";
      // Compact output; the replace handler substitutes invalid UTF-8 instead of throwing.
      out += event.data.dump(-1, ' ', false, json::error_handler_t::replace);
      out += "\n\n";
    } else if (!IsBlank(event.raw)) {
      out += "data: ";
      out += event.raw;
      out += "\n\n";
    }
  }
  return out;
}

}  // namespace

void ProxyEngine::RestoreEvents(std::span<SseEvent* const> events,
                                const RedactionState& state) const {
  RestoreSseEvents(events, state, IsShowSensitive());
}

// The pointers are taken only after parsing ends, so no later growth of the vector can invalidate
// them; restoration edits the events in place.
std::string ProxyEngine::RebuildSSE(const std::string& body, const RedactionState& state) const {
  try {
    std::vector<SseEvent> events = ParseEvents(body);
    std::vector<SseEvent*> pointers;
    pointers.reserve(events.size());
    for (SseEvent& event : events) pointers.push_back(&event);
    RestoreEvents(pointers, state);
    return WriteEvents(events, body.size());
  } catch (const std::exception&) {
    // Memory exhaustion: the answer goes out with its labels instead of being lost.
    Utils::LogMessage(L"[RebuildSSE] rebuild failed; stream passed through unrestored");
    return body;
  }
}

}  // namespace Corvane
