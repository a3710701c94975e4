// The evaluation set of the PII stage: hand-written texts with the gold spans
// of the eight PII types, read from a JSON Lines file (one example per line,
// offsets in Unicode code points). Plain values; safe from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Corvane {

// A sensitive value of an example: code points [start, end) of its text.
struct EvalSpan {
  size_t start = 0;
  size_t end = 0;
  std::string type;  // one of the eight type names, for example "private_email"
};

struct EvalExample {
  std::string id;
  std::string lang;       // "en", "de", ...
  std::string kind;       // "chat", "log", "agent", ...
  bool negative = false;  // holds no personal data (then `spans` is empty)
  std::u32string text;    // code points, so that span offsets index it directly
  std::vector<EvalSpan> spans;
};

// Returns the examples of the file. On failure (unreadable file, a line that
// is not a valid example, a span outside its text, a negative example with
// spans) returns nothing and sets `error` to the reason with the line number.
std::optional<std::vector<EvalExample>> LoadEvalSet(const std::filesystem::path& path,
                                                    std::string& error);

// Returns the code points of UTF-8 text, or nothing when it is malformed.
std::optional<std::u32string> DecodeUtf8(const std::string& utf8);

}  // namespace Corvane
