// Rebuilding a complete server-sent-events body with its labels restored. A
// label is often cut into pieces that arrive in different events, so the
// pieces of one text stream are joined, restored once, and spread back over
// the same events in proportion to their sizes.

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "common/utils.h"
#include "proxy/json_redaction.h"
#include "proxy/proxy_engine.h"

namespace Corvane {

namespace {

using nlohmann::json;

struct SseEvent {
  std::string raw;  // the data when it is not JSON
  json data;        // the data when it is JSON
  bool isJson = false;
  bool isDone = false;
};

// One text piece: the JSON string value it was read from, written back in place.
struct Piece {
  json* slot;
};

constexpr std::string_view kDataPrefix = "data:";
constexpr std::string_view kDoneMarker = "[DONE]";
constexpr std::string_view kResponsesTypePrefix = "response.";

void AddEvent(std::vector<SseEvent>& events, std::string& pending) {
  if (pending.empty()) return;
  SseEvent event;
  if (pending == kDoneMarker) {
    event.isDone = true;
  } else {
    event.data = json::parse(pending, nullptr, /*allow_exceptions=*/false);
    // Too deep to serialise safely: pass it through as text.
    if (!event.data.is_discarded() && JsonNestingDepth(pending) <= kMaxJsonDepth) {
      event.isJson = true;
    } else {
      event.data = json();
      event.raw = std::move(pending);
    }
  }
  events.push_back(std::move(event));
  pending.clear();
}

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
    if (line == kDoneMarker) {
      AddEvent(events, pending);
      SseEvent done;
      done.isDone = true;
      events.push_back(std::move(done));
      continue;
    }
    pending.append(line);
  }
  AddEvent(events, pending);
  return events;
}

// Returns the member when `object` is an object holding a string there.
json* StringMember(json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

json* ObjectMember(json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

bool StringMemberEquals(json& object, const char* name, std::string_view expected) {
  json* member = StringMember(object, name);
  return member != nullptr && member->get_ref<const std::string&>() == expected;
}

std::optional<int64_t> IntegerMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The joined text of a stream before and after restoration, for the logs.
struct StreamText {
  std::wstring joined;
  std::wstring restored;
};

// Restores one stream: joins the pieces, restores the labels once, and hands
// the result out again in proportion to the pieces' sizes as received. A
// piece that arrived empty stays empty; a non-empty piece whose share rounds
// to 0 gets one character while text remains; the last non-empty piece takes
// the rest. A cut never separates the two halves of a surrogate pair.
StreamText RestoreStream(const std::vector<Piece>& pieces, const RedactionState& state) {
  StreamText text;
  std::string joinedUtf8;
  for (const Piece& piece : pieces) joinedUtf8 += piece.slot->get_ref<const std::string&>();
  text.joined = Utils::Utf8ToWide(joinedUtf8);
  // No label stem in the stream: every piece would get back what it had.
  if (joinedUtf8.find("<<REDACTED_") == std::string::npos) {
    text.restored = text.joined;
    return text;
  }
  std::vector<uint64_t> lengths;
  lengths.reserve(pieces.size());
  uint64_t total = 0;
  size_t lastNonEmpty = pieces.size();
  for (size_t j = 0; j < pieces.size(); ++j) {
    uint64_t length = Utils::Utf8ToWide(pieces[j].slot->get_ref<const std::string&>()).size();
    lengths.push_back(length);
    total += length;
    if (length > 0) lastNonEmpty = j;
  }
  text.restored = UnredactText(text.joined, state);
  if (total == 0) return text;

  const std::wstring& restored = text.restored;
  const uint64_t restoredLength = restored.size();
  std::vector<std::string> newPieces(pieces.size());
  uint64_t position = 0;
  for (size_t j = 0; j < pieces.size(); ++j) {
    if (lengths[j] == 0) continue;
    const uint64_t left = restoredLength - position;
    uint64_t share;
    if (j == lastNonEmpty) {
      share = left;
    } else {
      share = restoredLength * lengths[j] / total;
      if (share == 0 && left > 0) share = 1;
      if (share > left) share = left;
      if (share > 0 && share < left && IsHighSurrogate(restored[position + share - 1]) &&
          IsLowSurrogate(restored[position + share])) {
        ++share;
      }
    }
    std::wstring_view wide(restored.data() + position, share);
    newPieces[j] = Utils::WideToUtf8(wide);
    // A restored text that cannot be written as UTF-8: keep the stream as received.
    if (newPieces[j].empty() && !wide.empty()) return text;
    position += share;
  }
  for (size_t j = 0; j < pieces.size(); ++j) {
    if (lengths[j] == 0) continue;
    *pieces[j].slot = std::move(newPieces[j]);
  }
  return text;
}

// The chat-completion streams of one choice position.
struct ChoiceStreams {
  std::vector<Piece> content;
  std::vector<Piece> reasoning;
  std::map<int64_t, std::vector<Piece>> toolCalls;  // by tool-call index
};

// Collects every choice's streams in one pass over the events, each stream in
// event order, so the cost follows the size of the answer.
std::map<size_t, ChoiceStreams> CollectChoiceStreams(std::vector<SseEvent>& events) {
  std::map<size_t, ChoiceStreams> streams;
  for (SseEvent& event : events) {
    if (!event.isJson || !event.data.is_object()) continue;
    auto choices = event.data.find("choices");
    if (choices == event.data.end() || !choices->is_array()) continue;
    for (size_t choice = 0; choice < choices->size(); ++choice) {
      json* delta = ObjectMember((*choices)[choice], "delta");
      if (delta == nullptr) continue;
      ChoiceStreams& out = streams[choice];
      if (json* piece = StringMember(*delta, "content")) out.content.push_back({piece});
      if (json* piece = StringMember(*delta, "reasoning")) out.reasoning.push_back({piece});
      auto toolCalls = delta->find("tool_calls");
      if (toolCalls == delta->end() || !toolCalls->is_array()) continue;
      for (json& call : *toolCalls) {
        if (!call.is_object()) continue;
        std::optional<int64_t> index = IntegerMember(call, "index");
        json* function = ObjectMember(call, "function");
        if (!index || function == nullptr) continue;
        if (json* arguments = StringMember(*function, "arguments")) {
          out.toolCalls[*index].push_back({arguments});
        }
      }
    }
  }
  return streams;
}

// The Anthropic text piece of an event, when it has one.
json* AnthropicPiece(json& data) {
  if (StringMemberEquals(data, "type", "content_block_delta")) {
    json* delta = ObjectMember(data, "delta");
    if (delta == nullptr) return nullptr;
    if (StringMemberEquals(*delta, "type", "text_delta")) return StringMember(*delta, "text");
    if (StringMemberEquals(*delta, "type", "input_json_delta")) {
      return StringMember(*delta, "partial_json");
    }
    return nullptr;
  }
  if (StringMemberEquals(data, "type", "content_block_start")) {
    json* block = ObjectMember(data, "content_block");
    if (block == nullptr) return nullptr;
    if (StringMemberEquals(*block, "type", "text")) return StringMember(*block, "text");
    if (StringMemberEquals(*block, "type", "tool_use")) return StringMember(*block, "partial_json");
  }
  return nullptr;
}

bool IsResponsesEvent(json& data) {
  json* type = StringMember(data, "type");
  return type != nullptr && type->get_ref<const std::string&>().compare(
                                0, kResponsesTypePrefix.size(), kResponsesTypePrefix) == 0;
}

void RestoreWholeTexts(json& value, const RedactionState& state) {
  if (value.is_array()) {
    for (json& element : value) RestoreWholeTexts(element, state);
    return;
  }
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if ((it.key() == "text" || it.key() == "output_text") && it->is_string()) {
      const std::string& utf8 = it->get_ref<const std::string&>();
      if (utf8.find("<<REDACTED_") == std::string::npos) continue;
      std::string restored = Utils::WideToUtf8(UnredactText(Utils::Utf8ToWide(utf8), state));
      if (!restored.empty()) *it = std::move(restored);
    } else {
      RestoreWholeTexts(it.value(), state);
    }
  }
}

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string WriteEvents(const std::vector<SseEvent>& events, size_t sizeHint) {
  std::string out;
  out.reserve(sizeHint + sizeHint / 8);
  for (const SseEvent& event : events) {
    if (event.isDone) {
      out += "data: [DONE]\n\n";
    } else if (event.isJson) {
      out += "data: ";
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

std::string ProxyEngine::RebuildSSE(const std::string& body, const RedactionState& state) const {
  try {
    const bool showSensitive = IsShowSensitive();
    std::vector<SseEvent> events = ParseEvents(body);

    // Chat completions: per choice position, content, reasoning and each tool call.
    for (auto& [choice, streams] : CollectChoiceStreams(events)) {
      std::vector<Piece>& content = streams.content;
      if (!content.empty()) RestoreStream(content, state);

      std::vector<Piece>& reasoning = streams.reasoning;
      if (!reasoning.empty()) {
        Utils::LogMessage(
            Utils::FormatString(L"[RebuildSSE] reasoning events=%zu", reasoning.size()));
        StreamText text = RestoreStream(reasoning, state);
        if (showSensitive) {
          Utils::LogMessage(
              Utils::FormatString(L"[RebuildSSE] fullReasoning=[%ls]", text.joined.c_str()));
          Utils::LogMessage(Utils::FormatString(L"[RebuildSSE] unredacted reasoning=[%ls]",
                                                text.restored.c_str()));
        }
      }

      for (auto& [index, pieces] : streams.toolCalls) RestoreStream(pieces, state);
    }

    // Anthropic: one stream per content block, so restored text never moves
    // between a text block and a tool's JSON input.
    std::map<std::optional<int64_t>, std::vector<Piece>> blocks;
    size_t anthropicFields = 0;
    for (SseEvent& event : events) {
      if (!event.isJson || !event.data.is_object()) continue;
      if (json* piece = AnthropicPiece(event.data)) {
        blocks[IntegerMember(event.data, "index")].push_back({piece});
        ++anthropicFields;
      }
    }
    if (anthropicFields > 0) {
      Utils::LogMessage(Utils::FormatString(L"[RebuildSSE] anthropic fields=%zu", anthropicFields));
      for (auto& [index, pieces] : blocks) {
        StreamText text = RestoreStream(pieces, state);
        if (showSensitive) {
          Utils::LogMessage(
              Utils::FormatString(L"[RebuildSSE] fullText=[%ls]", text.joined.c_str()));
          Utils::LogMessage(Utils::FormatString(L"[RebuildSSE] unredacted anthropic text=[%ls]",
                                                text.restored.c_str()));
        }
      }
    }

    // Responses: deltas per type, item and output position; then whole texts.
    std::map<std::string, std::vector<Piece>> deltaGroups;
    for (SseEvent& event : events) {
      if (!event.isJson || !IsResponsesEvent(event.data)) continue;
      json* delta = StringMember(event.data, "delta");
      if (delta == nullptr) continue;
      std::string key = event.data["type"].get<std::string>();
      if (json* item = StringMember(event.data, "item_id")) {
        key += "|" + item->get<std::string>();
      }
      if (std::optional<int64_t> output = IntegerMember(event.data, "output_index")) {
        key += "|" + std::to_string(*output);
      }
      deltaGroups[key].push_back({delta});
    }
    for (auto& [key, pieces] : deltaGroups) RestoreStream(pieces, state);
    for (SseEvent& event : events) {
      if (event.isJson && IsResponsesEvent(event.data)) RestoreWholeTexts(event.data, state);
    }

    return WriteEvents(events, body.size());
  } catch (const std::exception&) {
    // Memory exhaustion: the answer goes out with its labels instead of being lost.
    Utils::LogMessage(L"[RebuildSSE] rebuild failed; stream passed through unrestored");
    return body;
  }
}

}  // namespace Corvane
