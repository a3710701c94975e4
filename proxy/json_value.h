// A parsed JSON request body and its compact serialisation. Parsing and
// serialising give exactly what the JSON library gives with a strict parse
// and a compact dump (object members in ascending byte order of their keys,
// a repeated key keeping its last value, non-ASCII text written as UTF-8),
// only faster: the usual shapes of chat requests are read here, and anything
// unusual (a floating-point number, a repeated key, malformed input, ...) is
// handed to the library. Plain values; used by one thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvane {

// Deepest JSON nesting we walk and serialise: both recurse per level, so a
// deeper document could exhaust a connection thread's stack.
inline constexpr size_t kMaxJsonDepth = 512;

struct JsonValue {
  enum class Kind { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  std::string text;  // kNumber: its serialisation; kString: the value (UTF-8)
  std::vector<JsonValue> elements;
  // kObject: members in ascending byte order of their keys, keys unique.
  std::vector<std::pair<std::string, JsonValue>> members;

  // Declared here and defined where JsonValue is complete: a member of
  // pairs holding the type itself cannot be destroyed inside its own
  // definition with every standard library.
  JsonValue();
  JsonValue(const JsonValue&);
  JsonValue(JsonValue&&) noexcept;
  JsonValue& operator=(const JsonValue&);
  JsonValue& operator=(JsonValue&&) noexcept;
  ~JsonValue();

  // Returns the member named `key`, or null.
  const JsonValue* Find(std::string_view key) const;
};

// Returns the document held in `body`, or nothing when `body` is not exactly
// one JSON value (comments not allowed). Containers nested deeper than
// kMaxJsonDepth levels come back empty: such a document must be refused
// before it is serialised.
std::optional<JsonValue> ParseJson(std::string_view body);

// Returns the compact serialisation of `value`, byte for byte what the JSON
// library writes for the same document.
std::string SerializeJson(const JsonValue& value);

}  // namespace Corvane
