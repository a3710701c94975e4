#include "proxy/json_redaction.h"

#include <array>

namespace Corvane {

namespace {

// Keys whose string values are never redacted (exact, case-sensitive).
constexpr std::array<std::string_view, 10> kSkipKeys = {
    "id",    "tool_call_id", "tool_use_id", "call_id", "previous_response_id",
    "model", "role",         "type",        "stop",    "stop_sequences"};

// Inline data URLs longer than this (in bytes) are left alone.
constexpr size_t kMaxRedactedDataUrlBytes = 256;

bool IsSkipKey(std::string_view key) {
  for (std::string_view skip : kSkipKeys) {
    if (key == skip) return true;
  }
  return false;
}

// A character of a data URL's media type and parameters ("image/png;base64").
bool IsMediaTypeChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$&^_.+-/;=").find(static_cast<char>(c)) != std::string_view::npos;
}

// True for a long inline data URL ("data:" + media type + "," + payload).
// Text that merely starts with "data:" (a pasted event stream, a log) is
// content: its media type part is not one, or it holds blanks.
bool IsLongInlineDataUrl(const std::string& text) {
  if (text.size() <= kMaxRedactedDataUrlBytes || text.compare(0, 5, "data:") != 0) return false;
  const size_t comma = text.find(',', 5);
  if (comma == std::string::npos) return false;
  for (size_t i = 5; i < comma; ++i) {
    if (!IsMediaTypeChar(static_cast<unsigned char>(text[i]))) return false;
  }
  // Base64 and percent-encoded payloads hold no blanks or control characters.
  for (size_t i = comma + 1; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) <= ' ') return false;
  }
  return true;
}

bool IsStringEqual(const JsonValue& object, std::string_view member, std::string_view expected) {
  const JsonValue* value = object.Find(member);
  return value != nullptr && value->kind == JsonValue::Kind::kString && value->text == expected;
}

bool IsToolCallObject(const JsonValue& object, unsigned flags) {
  if (IsStringEqual(object, "role", "tool")) return true;
  if (IsStringEqual(object, "type", "tool_use") || IsStringEqual(object, "type", "function_call")) {
    return true;
  }
  if (IsStringEqual(object, "type", "function") && object.Find("function") != nullptr) return true;
  return (flags & kJsonToolCall) != 0;
}

JsonWalkFailure RedactString(JsonValue& value, std::string_view key, unsigned flags,
                             const TextRedactor& redactor) {
  if ((flags & kJsonInTools) != 0) return JsonWalkFailure::kNone;
  if (!key.empty() && IsSkipKey(key)) return JsonWalkFailure::kNone;
  if ((flags & kJsonToolCall) != 0 && key == "name") return JsonWalkFailure::kNone;
  const std::string& utf8 = value.text;
  if (IsLongInlineDataUrl(utf8)) return JsonWalkFailure::kNone;
  std::string redacted;
  if (!redactor(utf8, redacted)) return JsonWalkFailure::kRedactor;
  if (redacted != utf8) value.text = std::move(redacted);
  return JsonWalkFailure::kNone;
}

}  // namespace

JsonWalkFailure RedactJsonStrings(JsonValue& value, std::string_view key, unsigned flags,
                                  const TextRedactor& redactor, size_t depth) {
  if (value.kind == JsonValue::Kind::kString) return RedactString(value, key, flags, redactor);
  if (value.kind != JsonValue::Kind::kArray && value.kind != JsonValue::Kind::kObject) {
    return JsonWalkFailure::kNone;
  }
  // Serialising recurses per level: a deeper document must not reach it.
  if (++depth > kMaxJsonDepth) return JsonWalkFailure::kTooDeep;
  if (value.kind == JsonValue::Kind::kArray) {
    for (JsonValue& element : value.elements) {
      JsonWalkFailure failure =
          RedactJsonStrings(element, key, flags & kJsonInTools, redactor, depth);
      if (failure != JsonWalkFailure::kNone) return failure;
    }
    return JsonWalkFailure::kNone;
  }

  if ((flags & kJsonInTools) != 0) {
    for (auto& [member, child] : value.members) {
      JsonWalkFailure failure = RedactJsonStrings(child, member, kJsonInTools, redactor, depth);
      if (failure != JsonWalkFailure::kNone) return failure;
    }
    return JsonWalkFailure::kNone;
  }
  const bool toolCall = IsToolCallObject(value, flags);
  const bool root = (flags & kJsonRoot) != 0;
  for (auto& [member, child] : value.members) {
    if (toolCall && member == "name") continue;
    unsigned memberFlags = 0;
    if (root && member == "tools") {
      memberFlags = kJsonInTools;
    } else if (root && (member == "tool_choice" || member == "function_call")) {
      memberFlags = kJsonToolCall;
    } else if (toolCall && member == "function") {
      memberFlags = kJsonToolCall;
    }
    JsonWalkFailure failure = RedactJsonStrings(child, member, memberFlags, redactor, depth);
    if (failure != JsonWalkFailure::kNone) return failure;
  }
  return JsonWalkFailure::kNone;
}

size_t JsonNestingDepth(std::string_view json) {
  size_t depth = 0;
  size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : json) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace Corvane
