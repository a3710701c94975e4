#include "proxy/streaming_unredactor.h"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "common/utils.h"
#include "proxy/proxy_engine.h"

namespace Corvane {

namespace {

// A released event ends with this when it came without its blank line.
constexpr std::string_view kEventEnding = "\n\n";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool OnlyBlanks(const std::string& text) { return std::all_of(text.begin(), text.end(), IsBlank); }

// Calls `line` for every line of an event, each without its "\n" (a "\r"
// before it is kept).
template <typename LineFn>
void ForEachLine(std::string_view event, LineFn&& line) {
  size_t start = 0;
  while (start <= event.size()) {
    size_t end = event.find('\n', start);
    if (end == std::string_view::npos) end = event.size();
    line(event.substr(start, end - start));
    start = end + 1;
  }
}

// Returns the value of a "name:" line, leading spaces and tabs and a final
// "\r" removed, when the line is that field.
bool FieldValue(std::string_view line, std::string_view name, std::string_view& value) {
  if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
      line[name.size()] != ':') {
    return false;
  }
  line.remove_prefix(name.size() + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  value = line;
  return true;
}

}  // namespace

StreamingSSEUnredactor::StreamingSSEUnredactor(const ProxyEngine& newEngine,
                                               RedactionState newState, Emit newEmit)
    : engine(newEngine), state(std::move(newState)), emit(std::move(newEmit)) {
  for (const LabelMap* map : {&state.piiMappings, &state.regexMappings, &state.keywordMappings}) {
    for (const auto& entry : *map) {
      std::string label = Utils::WideToUtf8(entry.first);
      maxLabelLen = std::max(maxLabelLen, label.size());
      // A whole label is no reason to wait: it can be restored as it is.
      for (size_t n = 1; n < label.size(); ++n) {
        labelPrefixes.push_back(label.substr(0, n));
        prefixSet.insert(labelPrefixes.back());
      }
    }
  }
  std::stable_sort(labelPrefixes.begin(), labelPrefixes.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

StreamingSSEUnredactor::Fields StreamingSSEUnredactor::ParseFields(std::string_view event) {
  Fields fields;
  ForEachLine(event, [&](std::string_view line) {
    std::string_view value;
    if (FieldValue(line, "data", value)) {
      fields.data.append(value);
      fields.hasData = true;
    } else if (FieldValue(line, "event", value)) {
      fields.event = value;
    } else if (FieldValue(line, "id", value)) {
      fields.id = value;
    }
  });
  return fields;
}

size_t StreamingSSEUnredactor::FindEventEnd(const std::string& text, size_t from, size_t& next) {
  for (size_t i = text.find('\n', from); i != std::string::npos; i = text.find('\n', i + 1)) {
    if (i + 1 < text.size() && text[i + 1] == '\n') {
      next = i + 2;
      return i;
    }
    if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
      next = i + 3;
      return i;
    }
  }
  return std::string::npos;
}

bool StreamingSSEUnredactor::OnChunk(const char* data, size_t size) {
  buffer.append(data, size);
  size_t consumed = 0;
  while (true) {
    size_t next = 0;
    size_t end = FindEventEnd(buffer, consumed, next);
    if (end == std::string::npos) break;
    Queue(buffer.substr(consumed, end - consumed), buffer.substr(end, next - end));
    consumed = next;
  }
  buffer.erase(0, consumed);
  Utils::LogMessage(Utils::FormatString(
      L"[StreamingSSEUnredactor] OnChunk: parsed %zu events, %zu leftover bytes",
      pendingEvents.size(), buffer.size()));
  if (pendingEvents.empty() || maxLabelLen == 0) return true;
  return MaybeProcess();
}

void StreamingSSEUnredactor::Queue(std::string text, std::string ending) {
  HeldEvent held;
  Fields fields = ParseFields(text);
  if (fields.hasData && !fields.data.empty()) held.event = MakeSseEvent(std::move(fields.data));
  held.text = std::move(text);
  held.ending = std::move(ending);
  if (maxLabelLen > 0) {
    heldTail += SseEventText(held.event);
    if (heldTail.size() > maxLabelLen) heldTail.erase(0, heldTail.size() - maxLabelLen);
  }
  pendingEvents.push_back(std::move(held));
}

bool StreamingSSEUnredactor::MayEndInsideLabel() const {
  // Only labels this request issued can be restored, so text that cannot
  // grow into one of them (an unclosed "<<REDACTED_" the model wrote, say)
  // is released at once instead of holding the rest of the stream.
  for (size_t n = std::min(maxLabelLen, heldTail.size()); n >= 1; --n) {
    if (prefixSet.count(heldTail.substr(heldTail.size() - n))) return true;
  }
  return false;
}

bool StreamingSSEUnredactor::MaybeProcess() {
  if (MayEndInsideLabel()) {
    Utils::LogMessage(Utils::FormatString(
        L"[StreamingSSEUnredactor] MaybeProcess: buffering %zu events, incomplete label present",
        pendingEvents.size()));
    return true;
  }
  return Release();
}

bool StreamingSSEUnredactor::Flush() {
  Utils::LogMessage(
      Utils::FormatString(L"[StreamingSSEUnredactor] Flush: %zu events, %zu leftover bytes",
                          pendingEvents.size(), buffer.size()));
  if (!OnlyBlanks(buffer)) {
    // The last event came without its blank line: it is given one, so that
    // the client dispatches it.
    while (!buffer.empty() && (buffer.back() == '\n' || buffer.back() == '\r')) buffer.pop_back();
    Queue(std::move(buffer), std::string(kEventEnding));
  }
  buffer.clear();
  return ProcessAll();
}

bool StreamingSSEUnredactor::ProcessAll() { return Release(); }

std::string StreamingSSEUnredactor::Write(const HeldEvent& held) {
  if (!held.event.changed) return held.text + held.ending;
  // The restored data takes the place of the first "data:" line; every other
  // line goes out as it came.
  std::string out;
  bool dataWritten = false;
  ForEachLine(held.text, [&](std::string_view line) {
    std::string_view value;
    if (FieldValue(line, "data", value)) {
      if (dataWritten) return;
      dataWritten = true;
      out += "data: ";
      out += held.event.data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      if (!line.empty() && line.back() == '\r') out += '\r';
    } else {
      out.append(line);
    }
    out += '\n';
  });
  out.pop_back();  // the line break before the blank line is part of `ending`
  return out + held.ending;
}

bool StreamingSSEUnredactor::Release() {
  std::string out;
  try {
    std::vector<SseEvent*> events;
    events.reserve(pendingEvents.size());
    for (HeldEvent& held : pendingEvents) events.push_back(&held.event);
    engine.RestoreEvents(events, state);
    for (const HeldEvent& held : pendingEvents) out += Write(held);
  } catch (const std::exception&) {
    // Memory exhaustion: the events go out with their labels instead of being lost.
    Utils::LogMessage(L"[StreamingSSEUnredactor] restoration failed; events passed through");
    out.clear();
    for (const HeldEvent& held : pendingEvents) out += held.text + held.ending;
  }
  Utils::LogMessage(
      Utils::FormatString(L"[StreamingSSEUnredactor] releasing %zu events (%zu bytes)",
                          pendingEvents.size(), out.size()));
  pendingEvents.clear();
  heldTail.clear();
  return emit(out);
}

}  // namespace Corvane
