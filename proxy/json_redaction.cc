#include "proxy/json_redaction.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "proxy/body_codecs.h"

namespace Corvane {

namespace {

// Where a value stands in a request, which decides what of it is examined.
enum class Position {
  kRoot,        // the request document
  kItem,        // a message, content block, input item or a part of one
  kCall,        // the "function" of a tool call: its name stays
  kToolDef,     // a tool definition: its type and name stay
  kToolChoice,  // the tool choice: every string in it names a mode or a tool
  kConfig,      // protocol settings (thinking, reasoning, output formats)
  kSource,      // the source of an image, document or file
  kUser,        // anything the protocol does not define: all examined
  kOpaque,      // a protocol value passed on as it is, unexamined
};

bool IsOneOf(std::string_view key, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

std::string_view StringMember(const JsonValue& object, std::string_view member) {
  const JsonValue* value = object.Find(member);
  if (value == nullptr || value->kind != JsonValue::Kind::kString) return {};
  return value->text;
}

// Protocol field names are lower-case ASCII words joined by "_". A member
// name of any other shape at a protocol position (an address, a name with
// blanks) is someone's text and is examined like text.
bool LooksLikeFieldName(std::string_view name) {
  if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// A tool call whose "name" member names the tool, not a person.
bool IsToolCall(const JsonValue& item) {
  const std::string_view role = StringMember(item, "role");
  if (role == "tool" || role == "function") return true;
  const std::string_view type = StringMember(item, "type");
  return type == "tool_use" || type == "server_tool_use" || type == "mcp_tool_use" ||
         type == "function_call" || type == "custom_tool_call" || type == "mcp_call";
}

Position RootChild(std::string_view key) {
  if (IsOneOf(key, {"model", "previous_response_id", "service_tier", "reasoning_effort",
                    "verbosity", "truncation", "include", "modalities", "encoding_format",
                    "conversation", "logit_bias"})) {
    return Position::kOpaque;
  }
  if (IsOneOf(key, {"messages", "input", "system", "instructions", "prediction"})) {
    return Position::kItem;
  }
  if (IsOneOf(key, {"tools", "functions"})) return Position::kToolDef;
  if (IsOneOf(key, {"tool_choice", "function_call"})) return Position::kToolChoice;
  if (IsOneOf(key,
              {"thinking", "reasoning", "response_format", "text", "audio", "stream_options"})) {
    return Position::kConfig;
  }
  return Position::kUser;
}

Position ItemChild(const JsonValue& item, std::string_view key) {
  if (IsOneOf(key,
              {"type", "role", "id", "call_id", "tool_call_id", "tool_use_id", "status", "file_id",
               "detail", "media_type", "encrypted_content", "encrypted_index", "input_audio"})) {
    return Position::kOpaque;
  }
  const std::string_view type = StringMember(item, "type");
  if (key == "signature" && type == "thinking") return Position::kOpaque;
  if (key == "data" && type == "redacted_thinking") return Position::kOpaque;
  if (key == "name" && IsToolCall(item)) return Position::kOpaque;
  if (IsOneOf(key, {"source", "image_url", "file"})) return Position::kSource;
  if (key == "cache_control") return Position::kConfig;
  if (IsOneOf(key, {"function", "function_call"})) return Position::kCall;
  if (IsOneOf(key, {"content", "output", "tool_calls", "summary", "citations", "annotations",
                    "audio"})) {
    return Position::kItem;
  }
  return Position::kUser;
}

Position ToolDefChild(std::string_view key) {
  if (IsOneOf(key, {"type", "name"})) return Position::kOpaque;
  if (key == "function") return Position::kToolDef;
  if (key == "cache_control") return Position::kConfig;
  return Position::kUser;
}

Position ConfigChild(std::string_view key, const JsonValue& child) {
  if (child.kind == JsonValue::Kind::kString &&
      IsOneOf(key, {"type", "effort", "summary", "voice", "format", "verbosity", "name", "ttl",
                    "generate_summary", "mode"})) {
    return Position::kOpaque;
  }
  if (key == "schema") return Position::kUser;
  return child.kind == JsonValue::Kind::kObject ? Position::kConfig : Position::kUser;
}

Position SourceChild(std::string_view key) {
  if (IsOneOf(key, {"type", "media_type", "file_id", "detail"})) return Position::kOpaque;
  if (key == "content") return Position::kItem;
  return Position::kUser;
}

Position ChildPosition(Position parent, const JsonValue& object, std::string_view key,
                       const JsonValue& child) {
  switch (parent) {
    case Position::kRoot:
      return RootChild(key);
    case Position::kItem:
      return ItemChild(object, key);
    case Position::kCall:
      return key == "name" ? Position::kOpaque : Position::kUser;
    case Position::kToolDef:
      return ToolDefChild(key);
    case Position::kToolChoice:
      if (IsOneOf(key, {"type", "name", "mode"})) return Position::kOpaque;
      return IsOneOf(key, {"function", "tools"}) ? Position::kToolChoice : Position::kUser;
    case Position::kConfig:
      return ConfigChild(key, child);
    case Position::kSource:
      return SourceChild(key);
    case Position::kUser:
    case Position::kOpaque:
      break;
  }
  return parent;
}

// Media whose base64 bytes are not text: passed on unexamined.
bool IsBinaryMediaType(std::string_view type) {
  auto startsWith = [type](std::string_view prefix) {
    return type.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), type.begin(), [](char a, char b) {
             return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
  };
  if (type.find("+xml") != std::string_view::npos) return false;  // SVG is text
  return startsWith("image/") || startsWith("audio/") || startsWith("video/") ||
         startsWith("font/") || startsWith("application/pdf");
}

// Media declared as text: its base64 payload must decode to readable text.
bool IsTextMediaType(std::string_view type) {
  std::string lower(type);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (lower.empty() || lower.rfind("text/", 0) == 0) return true;
  for (std::string_view marker : {"json", "xml", "javascript", "csv", "yaml", "markdown",
                                  "x-www-form-urlencoded", "x-sh", "sql"}) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  return false;
}

// Redacts a base64 payload of the declared media type in place. Binary
// media stays; text (declared, or undeclared bytes that read as text) is
// decoded, redacted and encoded again. A payload that is no base64 at all
// is examined as it stands.
JsonWalkFailure RedactBase64Payload(std::string& payload, std::string_view mediaType,
                                    const TextRedactor& redactor) {
  std::optional<std::string> bytes = DecodeBase64(payload);
  if (bytes && IsBinaryMediaType(mediaType)) return JsonWalkFailure::kNone;
  if (!bytes) {
    std::string redacted;
    if (!redactor(payload, redacted)) return JsonWalkFailure::kRedactor;
    payload = std::move(redacted);
    return JsonWalkFailure::kNone;
  }
  if (!IsReadableUtf8(*bytes)) {
    // Declared text that does not read as UTF-8 text cannot be examined.
    return IsTextMediaType(mediaType) ? JsonWalkFailure::kUndecodable : JsonWalkFailure::kNone;
  }
  std::string redacted;
  if (!redactor(*bytes, redacted)) return JsonWalkFailure::kRedactor;
  if (redacted != *bytes) payload = EncodeBase64(redacted);
  return JsonWalkFailure::kNone;
}

// A character of a data URL's media type and parameters ("image/png;base64").
bool IsMediaTypeChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$&^_.+-/;=").find(static_cast<char>(c)) != std::string_view::npos;
}

struct DataUrl {
  std::string_view header;     // media type and parameters, between "data:" and ","
  std::string_view mediaType;  // the header up to its first ";"
  bool base64 = false;
};

// Returns the parts of an inline data URL ("data:" + media type + "," +
// payload). Text that merely starts with "data:" (a pasted event stream, a
// log) is no data URL: its media type part holds blanks or braces.
std::optional<DataUrl> ParseDataUrl(std::string_view text) {
  if (text.size() < 5 || text.substr(0, 5) != "data:") return std::nullopt;
  const size_t comma = text.find(',', 5);
  if (comma == std::string_view::npos) return std::nullopt;
  DataUrl url;
  url.header = text.substr(5, comma - 5);
  for (char c : url.header) {
    if (!IsMediaTypeChar(static_cast<unsigned char>(c))) return std::nullopt;
  }
  url.mediaType = url.header.substr(0, url.header.find(';'));
  constexpr std::string_view kBase64Marker = ";base64";
  url.base64 = url.header.size() >= kBase64Marker.size() &&
               url.header.substr(url.header.size() - kBase64Marker.size()) == kBase64Marker;
  return url;
}

struct Walker {
  const TextRedactor& redactor;

  JsonWalkFailure Walk(JsonValue& value, Position position, size_t depth);
  JsonWalkFailure WalkObject(JsonValue& value, Position position, size_t depth);
};

// Opaque containers are not examined, but still bounded: serialising recurses.
bool WithinDepth(const JsonValue& value, size_t depth) {
  if (value.kind != JsonValue::Kind::kArray && value.kind != JsonValue::Kind::kObject) return true;
  if (++depth > kMaxJsonDepth) return false;
  for (const JsonValue& element : value.elements) {
    if (!WithinDepth(element, depth)) return false;
  }
  for (const auto& member : value.members) {
    if (!WithinDepth(member.second, depth)) return false;
  }
  return true;
}

JsonWalkFailure Walker::Walk(JsonValue& value, Position position, size_t depth) {
  if (position == Position::kOpaque) {
    return WithinDepth(value, depth) ? JsonWalkFailure::kNone : JsonWalkFailure::kTooDeep;
  }
  if (value.kind == JsonValue::Kind::kString) {
    // The tool choice names a mode ("auto") or a tool.
    if (position == Position::kToolChoice) return JsonWalkFailure::kNone;
    return RedactTextValue(value.text, redactor);
  }
  if (value.kind != JsonValue::Kind::kArray && value.kind != JsonValue::Kind::kObject) {
    return JsonWalkFailure::kNone;
  }
  if (++depth > kMaxJsonDepth) return JsonWalkFailure::kTooDeep;
  if (value.kind == JsonValue::Kind::kObject) return WalkObject(value, position, depth);
  for (JsonValue& element : value.elements) {
    JsonWalkFailure failure = Walk(element, position, depth);
    if (failure != JsonWalkFailure::kNone) return failure;
  }
  return JsonWalkFailure::kNone;
}

JsonWalkFailure Walker::WalkObject(JsonValue& value, Position position, size_t depth) {
  // Read before any member changes: the rules look at "type" and "role".
  const bool base64Source =
      position == Position::kSource && StringMember(value, "type") == "base64";
  const std::string mediaType(StringMember(value, "media_type"));
  bool renamed = false;
  for (auto& [member, child] : value.members) {
    const Position childPosition = ChildPosition(position, value, member, child);
    if (position == Position::kUser || !LooksLikeFieldName(member)) {
      std::string name = member;
      JsonWalkFailure failure = RedactTextValue(name, redactor);
      if (failure != JsonWalkFailure::kNone) return failure;
      if (name != member) {
        member = std::move(name);
        renamed = true;
      }
    }
    JsonWalkFailure failure;
    if (base64Source && member == "data" && child.kind == JsonValue::Kind::kString) {
      failure = RedactBase64Payload(child.text, mediaType, redactor);
    } else {
      failure = Walk(child, childPosition, depth);
    }
    if (failure != JsonWalkFailure::kNone) return failure;
  }
  if (renamed) {
    // Members stay sorted by name; two names that became one would lose a value.
    std::stable_sort(value.members.begin(), value.members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < value.members.size(); ++i) {
      if (value.members[i - 1].first == value.members[i].first) {
        return JsonWalkFailure::kKeyCollision;
      }
    }
  }
  return JsonWalkFailure::kNone;
}

}  // namespace

JsonWalkFailure RedactTextValue(std::string& text, const TextRedactor& redactor) {
  // JSON held in a string (tool-call arguments, a pasted document) can hide
  // words behind "\u" escapes that its reader decodes: it is walked as JSON.
  if (text.find("\\u") != std::string::npos) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && (text[first] == '{' || text[first] == '[')) {
      if (std::optional<JsonValue> inner = ParseJson(text)) {
        const std::string before = SerializeJson(*inner);
        Walker walker{redactor};
        JsonWalkFailure failure = walker.Walk(*inner, Position::kUser, 0);
        if (failure != JsonWalkFailure::kNone) return failure;
        std::string after = SerializeJson(*inner);
        if (after != before) text = std::move(after);
        return JsonWalkFailure::kNone;
      }
    }
  }
  std::optional<DataUrl> url = ParseDataUrl(text);
  if (url) {
    const size_t payloadStart = 5 + url->header.size() + 1;
    std::string payload = text.substr(payloadStart);
    if (url->base64) {
      JsonWalkFailure failure = RedactBase64Payload(payload, url->mediaType, redactor);
      if (failure != JsonWalkFailure::kNone) return failure;
      text.replace(payloadStart, std::string::npos, payload);
      return JsonWalkFailure::kNone;
    }
    // Percent-encoding would hide the payload's words from every detector.
    if (payload.find('%') != std::string::npos) {
      std::optional<std::string> decoded = DecodePercent(payload, /*plusIsBlank=*/false);
      if (!decoded || !IsReadableUtf8(*decoded)) return JsonWalkFailure::kUndecodable;
      std::string redacted;
      if (!redactor(*decoded, redacted)) return JsonWalkFailure::kRedactor;
      if (redacted != *decoded) {
        text.replace(payloadStart, std::string::npos, EncodePercent(redacted, false));
      }
      return JsonWalkFailure::kNone;
    }
  }
  std::string redacted;
  if (!redactor(text, redacted)) return JsonWalkFailure::kRedactor;
  if (redacted != text) text = std::move(redacted);
  return JsonWalkFailure::kNone;
}

JsonWalkFailure RedactJsonRequest(JsonValue& root, const TextRedactor& redactor) {
  Walker walker{redactor};
  return walker.Walk(root, Position::kRoot, 0);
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
