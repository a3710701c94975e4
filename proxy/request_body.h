// Reading a client's request body the way the upstream will read it, so that
// every text in it reaches the detectors: JSON (in any Unicode encoding) and
// JSON lines are walked string by string, text is examined as text, form
// fields are decoded first, and the parts of a multipart upload each by their
// own type. A body that cannot be read this way is refused, never forwarded
// unexamined. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "proxy/json_redaction.h"

namespace Corvane {

// Largest body we inflate a compressed request body to (the same cap as a
// request read from the socket).
inline constexpr size_t kMaxDecodedBodyBytes = 52'428'800;

// Why a body could not be redacted.
enum class BodyFailure {
  kNone,
  kUnsupported,  // a type or encoding we cannot read, or malformed framing
  kJsonParse,    // declared or shaped as JSON but not valid JSON
  kWalk,         // the walk stopped (see walkFailure)
};

struct BodyRedaction {
  BodyFailure failure = BodyFailure::kNone;
  JsonWalkFailure walkFailure = JsonWalkFailure::kNone;  // when failure is kWalk
  std::string body;  // when failure is kNone: the body to forward, in its original encoding
  // The body is one JSON document, an object whose "stream" member is true.
  bool streamRequested = false;
};

// Returns the body with every text it carries redacted, read according to
// `contentType` (the Content-Type header's value, empty when absent: then
// JSON, JSON lines and UTF-8 text are recognised by their shape).
BodyRedaction RedactRequestBody(std::string_view contentType, const std::string& body,
                                const TextRedactor& redactor);

enum class ContentDecoding {
  kUnchanged,    // no coding, or only "identity"
  kDecoded,      // `body` now holds the decoded bytes
  kUnsupported,  // a coding we do not decode
  kCorrupt,      // the bytes are not valid data of the coding
  kTooLarge,     // decoding would exceed kMaxDecodedBodyBytes
};

// Undoes the Content-Encoding `codings` (the header's value: "gzip",
// "deflate", "identity", or a comma-separated list applied in order) on
// `body`. On any result but kDecoded, `body` is unchanged.
ContentDecoding DecodeContentEncoding(std::string_view codings, std::string& body);

}  // namespace Corvane
