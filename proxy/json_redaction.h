// Walking a parsed JSON request body and redacting its eligible strings:
// identifiers, model names, roles, types, stop sequences, tool names in calls,
// tool definitions and large inline data stay as they are. Stateless; safe
// from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "proxy/json_value.h"

namespace Corvane {

// Flag bits for RedactJsonStrings.
inline constexpr unsigned kJsonRoot = 1;      // the value is the document root
inline constexpr unsigned kJsonInTools = 2;   // under the root "tools": nothing is redacted
inline constexpr unsigned kJsonToolCall = 4;  // tool-call context: "name" members stay

// Redacts one UTF-8 text into `out`: returns false to abort the walk.
using TextRedactor = std::function<bool(const std::string& text, std::string& out)>;

// Why a walk stopped early.
enum class JsonWalkFailure { kNone, kRedactor, kTooDeep };

// Walks `value` in place, replacing each eligible string by the redactor's
// result. Returns kNone when the walk completed (the document is then no
// deeper than kMaxJsonDepth, so it can be serialised safely); kRedactor when
// the redactor gave up; kTooDeep when the nesting exceeds kMaxJsonDepth.
// `depth` is the nesting of `value` itself; callers pass 0 for the root.
JsonWalkFailure RedactJsonStrings(JsonValue& value, std::string_view key, unsigned flags,
                                  const TextRedactor& redactor, size_t depth = 0);

// Returns the deepest nesting of arrays and objects in a JSON text.
size_t JsonNestingDepth(std::string_view json);

}  // namespace Corvane
