// Restoring labels in the parsed events of a server-sent-event stream.

#include "proxy/sse_restoration.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/logging.h"
#include "common/utils.h"
#include "detect/labels.h"
#include "proxy/json_redaction.h"
#include "proxy/json_text_restoration.h"

namespace Corvane {

namespace {

using nlohmann::json;

constexpr std::string_view kDoneMarker = "[DONE]";
constexpr std::string_view kResponsesTypePrefix = "response.";

// One text piece: the JSON string value it was read from, written back in place.
struct Piece {
  json* slot;
  SseEvent* owner;
};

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

// The withheld texts for the two kinds of field: plain text, and text that
// carries JSON (see json_text_restoration.h); the latter made on first use.
class Restorer {
 public:
  explicit Restorer(const RedactionState& state) : state_(state) {}
  const RedactionState& For(bool jsonText) {
    if (!jsonText) return state_;
    if (!jsonTextState_) jsonTextState_ = JsonTextFieldState(state_);
    return *jsonTextState_;
  }

 private:
  const RedactionState& state_;
  std::optional<RedactionState> jsonTextState_;
};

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
StreamText RestoreStream(const std::vector<Piece>& pieces, Restorer& restorer, bool jsonText) {
  StreamText text;
  std::string joinedUtf8;
  for (const Piece& piece : pieces) joinedUtf8 += piece.slot->get_ref<const std::string&>();
  text.joined = Utils::Utf8ToWide(joinedUtf8);
  // No label stem in the stream: every piece would get back what it had.
  if (joinedUtf8.find(kLabelStemUtf8) == std::string::npos) {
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
  text.restored = UnredactText(text.joined, restorer.For(jsonText));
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
    if (lengths[j] == 0 || *pieces[j].slot == newPieces[j]) continue;
    *pieces[j].slot = std::move(newPieces[j]);
    pieces[j].owner->changed = true;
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
std::map<size_t, ChoiceStreams> CollectChoiceStreams(std::span<SseEvent* const> events) {
  std::map<size_t, ChoiceStreams> streams;
  for (SseEvent* eventPointer : events) {
    SseEvent& event = *eventPointer;
    if (!event.isJson || !event.data.is_object()) continue;
    auto choices = event.data.find("choices");
    if (choices == event.data.end() || !choices->is_array()) continue;
    for (size_t choice = 0; choice < choices->size(); ++choice) {
      json* delta = ObjectMember((*choices)[choice], "delta");
      if (delta == nullptr) continue;
      ChoiceStreams& out = streams[choice];
      if (json* piece = StringMember(*delta, "content")) out.content.push_back({piece, &event});
      if (json* piece = StringMember(*delta, "reasoning")) out.reasoning.push_back({piece, &event});
      auto toolCalls = delta->find("tool_calls");
      if (toolCalls == delta->end() || !toolCalls->is_array()) continue;
      for (json& call : *toolCalls) {
        if (!call.is_object()) continue;
        std::optional<int64_t> index = IntegerMember(call, "index");
        json* function = ObjectMember(call, "function");
        if (!index || function == nullptr) continue;
        if (json* arguments = StringMember(*function, "arguments")) {
          out.toolCalls[*index].push_back({arguments, &event});
        }
      }
    }
  }
  return streams;
}

// The Anthropic text piece of an event, when it has one; `jsonText` tells
// whether it is a piece of a tool's JSON input.
json* AnthropicPiece(json& data, bool& jsonText) {
  jsonText = false;
  if (StringMemberEquals(data, "type", "content_block_delta")) {
    json* delta = ObjectMember(data, "delta");
    if (delta == nullptr) return nullptr;
    if (StringMemberEquals(*delta, "type", "text_delta")) return StringMember(*delta, "text");
    if (StringMemberEquals(*delta, "type", "input_json_delta")) {
      jsonText = true;
      return StringMember(*delta, "partial_json");
    }
    return nullptr;
  }
  if (StringMemberEquals(data, "type", "content_block_start")) {
    json* block = ObjectMember(data, "content_block");
    if (block == nullptr) return nullptr;
    if (StringMemberEquals(*block, "type", "text")) return StringMember(*block, "text");
    if (StringMemberEquals(*block, "type", "tool_use")) {
      jsonText = true;
      return StringMember(*block, "partial_json");
    }
  }
  return nullptr;
}

bool IsResponsesEvent(const json& data) {
  if (!data.is_object()) return false;
  auto type = data.find("type");
  return type != data.end() && type->is_string() &&
         type->get_ref<const std::string&>().compare(0, kResponsesTypePrefix.size(),
                                                     kResponsesTypePrefix) == 0;
}

// Members of Responses events that repeat a whole text (a finished message,
// tool-call arguments, a custom tool's input, a refusal): each holds complete
// labels, restored on its own. Returns true when something changed.
bool IsWholeTextKey(const std::string& key) {
  static const char* const kWholeTextKeys[] = {"text",  "output_text", "arguments",
                                               "input", "refusal",     "code"};
  for (const char* candidate : kWholeTextKeys) {
    if (key == candidate) return true;
  }
  return false;
}

bool RestoreWholeTexts(json& value, Restorer& restorer) {
  bool changed = false;
  if (value.is_array()) {
    for (json& element : value) changed = RestoreWholeTexts(element, restorer) || changed;
    return changed;
  }
  if (!value.is_object()) return false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (IsWholeTextKey(it.key()) && it->is_string()) {
      const std::string& utf8 = it->get_ref<const std::string&>();
      if (utf8.find(kLabelStemUtf8) == std::string::npos) continue;
      const RedactionState& state = restorer.For(IsJsonTextMember(it.key()));
      std::string restored = Utils::WideToUtf8(UnredactText(Utils::Utf8ToWide(utf8), state));
      if (!restored.empty() && restored != utf8) {
        *it = std::move(restored);
        changed = true;
      }
    } else {
      changed = RestoreWholeTexts(it.value(), restorer) || changed;
    }
  }
  return changed;
}

void AppendIfString(std::string& out, const json& object, const char* key) {
  auto it = object.find(key);
  if (it != object.end() && it->is_string()) out += it->get_ref<const std::string&>();
}

// Every string under a "text" or "partial_json" member, at any depth, in
// document order (the depth is bounded when the event is parsed).
void AppendNamedTexts(const json& value, std::string& out) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if ((it.key() == "text" || it.key() == "partial_json") && it->is_string()) {
        out += it->get_ref<const std::string&>();
      } else {
        AppendNamedTexts(*it, out);
      }
    }
  } else if (value.is_array()) {
    for (const auto& element : value) AppendNamedTexts(element, out);
  }
}

}  // namespace

SseEvent MakeSseEvent(std::string data) {
  SseEvent event;
  if (data == kDoneMarker) {
    event.isDone = true;
    return event;
  }
  event.data = json::parse(data, nullptr, /*allow_exceptions=*/false);
  // Too deep to serialise safely: passed through as text.
  if (!event.data.is_discarded() && JsonNestingDepth(data) <= kMaxJsonDepth) {
    event.isJson = true;
  } else {
    event.data = json();
    event.raw = std::move(data);
  }
  return event;
}

void RestoreSseEvents(std::span<SseEvent* const> events, const RedactionState& state,
                      bool showSensitive) {
  Restorer restorer(state);
  // Chat completions: per choice position, content, reasoning and each tool call.
  for (auto& [choice, streams] : CollectChoiceStreams(events)) {
    std::vector<Piece>& content = streams.content;
    if (!content.empty()) RestoreStream(content, restorer, /*jsonText=*/false);

    std::vector<Piece>& reasoning = streams.reasoning;
    if (!reasoning.empty()) {
      Utils::LogMessage(
          Utils::FormatString(L"[RebuildSSE] reasoning events=%zu", reasoning.size()));
      StreamText text = RestoreStream(reasoning, restorer, /*jsonText=*/false);
      if (showSensitive) {
        Utils::LogMessage(
            Utils::FormatString(L"[RebuildSSE] fullReasoning=[%ls]", text.joined.c_str()));
        Utils::LogMessage(
            Utils::FormatString(L"[RebuildSSE] unredacted reasoning=[%ls]", text.restored.c_str()));
      }
    }

    for (auto& [index, pieces] : streams.toolCalls) {
      RestoreStream(pieces, restorer, /*jsonText=*/true);
    }
  }

  // Anthropic: one stream per content block, so restored text never moves
  // between a text block and a tool's JSON input.
  struct Block {
    std::vector<Piece> pieces;
    bool jsonText = false;  // a tool's JSON input
  };
  std::map<std::optional<int64_t>, Block> blocks;
  size_t anthropicFields = 0;
  for (SseEvent* event : events) {
    if (!event->isJson || !event->data.is_object()) continue;
    bool jsonText = false;
    if (json* piece = AnthropicPiece(event->data, jsonText)) {
      Block& block = blocks[IntegerMember(event->data, "index")];
      block.pieces.push_back({piece, event});
      block.jsonText = block.jsonText || jsonText;
      ++anthropicFields;
    }
  }
  if (anthropicFields > 0) {
    Utils::LogMessage(Utils::FormatString(L"[RebuildSSE] anthropic fields=%zu", anthropicFields));
    for (auto& [index, block] : blocks) {
      StreamText text = RestoreStream(block.pieces, restorer, block.jsonText);
      if (showSensitive) {
        Utils::LogMessage(Utils::FormatString(L"[RebuildSSE] fullText=[%ls]", text.joined.c_str()));
        Utils::LogMessage(Utils::FormatString(L"[RebuildSSE] unredacted anthropic text=[%ls]",
                                              text.restored.c_str()));
      }
    }
  }

  // Responses: the deltas of every kind (text, tool-call arguments, reasoning
  // summaries, ...) per type, item, output position and part; then whole texts.
  struct DeltaGroup {
    std::vector<Piece> pieces;
    bool jsonText = false;  // tool-call arguments ("response.*_arguments.delta")
  };
  std::map<std::string, DeltaGroup> deltaGroups;
  for (SseEvent* event : events) {
    if (!event->isJson || !IsResponsesEvent(event->data)) continue;
    json* delta = StringMember(event->data, "delta");
    if (delta == nullptr) continue;
    const std::string& type = event->data["type"].get_ref<const std::string&>();
    std::string key = type;
    if (json* item = StringMember(event->data, "item_id")) {
      key += "|" + item->get<std::string>();
    }
    for (const char* position : {"output_index", "content_index", "summary_index"}) {
      if (std::optional<int64_t> value = IntegerMember(event->data, position)) {
        key += "|" + std::to_string(*value);
      }
    }
    DeltaGroup& group = deltaGroups[key];
    group.pieces.push_back({delta, event});
    constexpr std::string_view kArgumentsDelta = "_arguments.delta";
    group.jsonText = type.size() >= kArgumentsDelta.size() &&
                     type.compare(type.size() - kArgumentsDelta.size(), kArgumentsDelta.size(),
                                  kArgumentsDelta) == 0;
  }
  for (auto& [key, group] : deltaGroups) RestoreStream(group.pieces, restorer, group.jsonText);
  for (SseEvent* event : events) {
    // "delta" is no whole-text member: it was restored with its stream above.
    if (event->isJson && IsResponsesEvent(event->data) &&
        RestoreWholeTexts(event->data, restorer)) {
      event->changed = true;
    }
  }
}

std::string SseEventText(const SseEvent& event) {
  if (event.isDone) return std::string();
  if (!event.isJson) return event.raw;
  const json& value = event.data;
  std::string combined;
  if (!value.is_object()) return combined;
  std::string toolArguments;
  auto choices = value.find("choices");
  if (choices != value.end() && choices->is_array()) {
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
  AppendNamedTexts(value, combined);
  combined += toolArguments;
  if (IsResponsesEvent(value)) AppendIfString(combined, value, "delta");
  return combined;
}

}  // namespace Corvane
