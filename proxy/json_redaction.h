// Walking a parsed JSON request body and redacting the strings that can carry
// user text. The walk knows where the chat APIs put protocol values
// (identifiers, roles, types, model names, tool names, media types) and
// leaves them, and opaque values the APIs need back byte for byte (thinking
// signatures, encrypted reasoning, base64 media), alone only at those
// positions. Everywhere else, inside tool inputs and results, metadata,
// schemas and any object the protocol does not define, every string and
// every member name is examined. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "proxy/json_value.h"

namespace Corvane {

// Redacts one UTF-8 text into `out`: returns false to abort the walk.
using TextRedactor = std::function<bool(const std::string& text, std::string& out)>;

// Why a walk stopped early.
enum class JsonWalkFailure {
  kNone,
  kRedactor,      // the redactor gave up
  kTooDeep,       // nesting beyond kMaxJsonDepth
  kKeyCollision,  // two member names of one object became the same name
  kUndecodable,   // an encoded text (base64 or percent-encoded) is not readable text
};

// Walks the request document `root` in place, replacing each string and
// member name that can carry user text by the redactor's result. Returns
// kNone when the walk completed (the document is then no deeper than
// kMaxJsonDepth, so it can be serialised safely).
JsonWalkFailure RedactJsonRequest(JsonValue& root, const TextRedactor& redactor);

// Redacts one string found anywhere user text may be: an inline data URL
// whose payload is base64 media (an image, audio, a PDF) stays as it is; the
// payload of a textual data URL is decoded, redacted and encoded again; any
// other text goes to the redactor as it is.
JsonWalkFailure RedactTextValue(std::string& text, const TextRedactor& redactor);

// Returns the deepest nesting of arrays and objects in a JSON text.
size_t JsonNestingDepth(std::string_view json);

}  // namespace Corvane
