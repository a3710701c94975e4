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
  if (utf8.size() > kMaxRedactedDataUrlBytes && utf8.compare(0, 5, "data:") == 0) {
    return JsonWalkFailure::kNone;
  }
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
