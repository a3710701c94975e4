#include "proxy/streaming_unredactor.h"

#include <algorithm>

#include "common/logging.h"
#include "common/utils.h"
#include "proxy/proxy_engine.h"

namespace Corvane {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool OnlyBlanks(const std::string& text) { return std::all_of(text.begin(), text.end(), IsBlank); }

void AppendIfString(std::string& out, const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it != object.end() && it->is_string()) out += it->get_ref<const std::string&>();
}

constexpr int kMaxExtractDepth = 512;  // deeper upstream JSON is not searched (stack safety)

void ExtractInto(const nlohmann::json& value, std::string& out, int depth) {
  if (depth > kMaxExtractDepth) return;
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if ((it.key() == "text" || it.key() == "partial_json") && it->is_string()) {
        out += it->get_ref<const std::string&>();
      } else {
        ExtractInto(*it, out, depth + 1);
      }
    }
  } else if (value.is_array()) {
    for (const auto& element : value) ExtractInto(element, out, depth + 1);
  }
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

std::string StreamingSSEUnredactor::EventData(const std::string& event) {
  std::string data;
  size_t start = 0;
  while (start <= event.size()) {
    size_t end = event.find('\n', start);
    if (end == std::string::npos) end = event.size();
    std::string_view line(event.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, 5) == "data:") {
      line.remove_prefix(5);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      data.append(line);
    }
    start = end + 1;
  }
  return data;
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
    Queue(EventData(buffer.substr(consumed, end - consumed)));
    consumed = next;
  }
  buffer.erase(0, consumed);
  Utils::LogMessage(Utils::FormatString(
      L"[StreamingSSEUnredactor] OnChunk: parsed %zu events, %zu leftover bytes",
      pendingEvents.size(), buffer.size()));
  if (pendingEvents.empty() || maxLabelLen == 0) return true;
  return MaybeProcess();
}

std::string StreamingSSEUnredactor::ExtractRedactableText(const nlohmann::json& value) {
  std::string out;
  ExtractInto(value, out, 0);
  return out;
}

std::string StreamingSSEUnredactor::EventText(const std::string& event) {
  std::string combined;
  nlohmann::json value = nlohmann::json::parse(event, nullptr, false);
  if (value.is_discarded()) return event;
  std::string toolArguments;
  {
    auto choices = value.is_object() ? value.find("choices") : value.end();
    if (value.is_object() && choices != value.end() && choices->is_array()) {
      for (const auto& choice : *choices) {
        if (!choice.is_object()) continue;
        auto delta = choice.find("delta");
        if (delta == choice.end() || !delta->is_object()) continue;
        AppendIfString(combined, *delta, "content");
        AppendIfString(combined, *delta, "reasoning");
        auto details = delta->find("reasoning_details");
        if (details != delta->end() && details->is_array()) {
          for (const auto& detail : *details) {
            if (detail.is_object()) AppendIfString(combined, detail, "text");
          }
        }
        // A label cut across tool-call argument deltas must be held back too,
        // or the agent receives raw label text in its tool input.
        auto calls = delta->find("tool_calls");
        if (calls != delta->end() && calls->is_array()) {
          for (const auto& call : *calls) {
            if (!call.is_object()) continue;
            auto function = call.find("function");
            if (function != call.end() && function->is_object()) {
              AppendIfString(toolArguments, *function, "arguments");
            }
          }
        }
      }
    }
    combined += ExtractRedactableText(value);
    combined += toolArguments;
  }
  return combined;
}

void StreamingSSEUnredactor::Queue(std::string eventData) {
  if (eventData.empty()) return;
  if (maxLabelLen > 0) {
    heldTail += EventText(eventData);
    if (heldTail.size() > maxLabelLen) heldTail.erase(0, heldTail.size() - maxLabelLen);
  }
  pendingEvents.push_back(std::move(eventData));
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
  std::string rebuilt = engine.RebuildSSE(SerializeEventsVec(pendingEvents), state);
  Utils::LogMessage(
      Utils::FormatString(L"[StreamingSSEUnredactor] MaybeProcess: emitting %zu events (%zu bytes)",
                          pendingEvents.size(), rebuilt.size()));
  pendingEvents.clear();
  heldTail.clear();
  return emit(rebuilt);
}

bool StreamingSSEUnredactor::Flush() {
  Utils::LogMessage(
      Utils::FormatString(L"[StreamingSSEUnredactor] Flush: %zu events, %zu leftover bytes",
                          pendingEvents.size(), buffer.size()));
  if (!OnlyBlanks(buffer)) Queue(EventData(buffer));
  buffer.clear();
  return ProcessAll();
}

bool StreamingSSEUnredactor::ProcessAll() {
  std::string serialized = SerializeEventsVec(pendingEvents);
  Utils::LogMessage(
      Utils::FormatString(L"[StreamingSSEUnredactor] ProcessAll: rebuilding %zu events (%zu bytes)",
                          pendingEvents.size(), serialized.size()));
  pendingEvents.clear();
  heldTail.clear();
  std::string rebuilt = engine.RebuildSSE(serialized, state);
  Utils::LogMessage(Utils::FormatString(L"[StreamingSSEUnredactor] ProcessAll: rebuilt %zu bytes",
                                        rebuilt.size()));
  return emit(rebuilt);
}

std::string StreamingSSEUnredactor::SerializeEventsVec(const std::deque<std::string>& events) {
  std::string out;
  for (const std::string& data : events) {
    if (data.empty() || OnlyBlanks(data)) continue;
    if (data == "[DONE]") {
      out += "data: [DONE]\n\n";
    } else {
      out += "data: " + data + "\n\n";
    }
  }
  return out;
}

}  // namespace Corvane
