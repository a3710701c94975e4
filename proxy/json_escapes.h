// JSON string escapes inside a text that is itself JSON (tool-call arguments
// sent back as history): what the escapes stand for, and where each decoded
// character came from, so that a value found in the decoded text can be
// withheld in the text as it was sent. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane {

struct DecodedEscapes {
  std::wstring text;  // the escapes replaced by what they stand for
  // origin[i] is where decoded character i starts in the source text;
  // origin[text.size()] is the source's size. An escape is never split.
  std::vector<size_t> origin;
};

// Decodes the valid JSON escapes of `text` (\" \\ \/ \b \f \n \r \t and
// \uXXXX, a surrogate pair as one character); anything else, a lone
// surrogate among them, stays as written. Returns nothing when the text
// holds no valid escape.
std::optional<DecodedEscapes> DecodeJsonEscapes(std::wstring_view text);

}  // namespace Corvane
