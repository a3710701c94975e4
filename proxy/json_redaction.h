// Walking a parsed JSON request body and redacting its eligible strings:
// identifiers, model names, roles, types, stop sequences, tool names in calls,
// tool definitions and large inline data stay as they are. Stateless; safe
// from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Corvane {

// Deepest JSON nesting we walk and serialise: both recurse per level, so a
// deeper document could exhaust a connection thread's stack.
inline constexpr size_t kMaxJsonDepth = 512;

// Flag bits for RedactJsonStrings.
inline constexpr unsigned kJsonRoot = 1;      // the value is the document root
inline constexpr unsigned kJsonInTools = 2;   // under the root "tools": nothing is redacted
inline constexpr unsigned kJsonToolCall = 4;  // tool-call context: "name" members stay

// Redacts one text: returns false to abort the walk, else sets `out`.
using TextRedactor = std::function<bool(const std::wstring& text, std::wstring& out)>;

// Why a walk stopped early.
enum class JsonWalkFailure { kNone, kRedactor, kEncoding };

// Walks `value` in place, replacing each eligible string by the redactor's
// result. Returns kNone when the walk completed; kRedactor when the redactor
// gave up; kEncoding when a redacted string could not be written as UTF-8.
JsonWalkFailure RedactJsonStrings(nlohmann::json& value, const std::string& key, unsigned flags,
                                  const TextRedactor& redactor);

// Returns the deepest nesting of arrays and objects in a JSON text.
size_t JsonNestingDepth(std::string_view json);

}  // namespace Corvane
