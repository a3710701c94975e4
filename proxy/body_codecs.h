// Small codecs the request walk needs to read text that travels encoded:
// base64 and percent-encoding.
// Stateless functions; safe from any thread. None of them throws except on
// memory exhaustion.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Corvane {

// Returns the bytes of a standard base64 text ("A-Za-z0-9+/", "=" padding
// optional), or nothing when it holds any other character or is cut.
std::optional<std::string> DecodeBase64(std::string_view text);
// Returns the standard base64 text of `bytes`, padded.
std::string EncodeBase64(std::string_view bytes);

// Returns the bytes of a percent-encoded text ("+" read as a blank when
// `plusIsBlank`), or nothing when a "%" is not followed by two hex digits.
std::optional<std::string> DecodePercent(std::string_view text, bool plusIsBlank);
// Returns `bytes` percent-encoded: letters, digits and "-._~" stay, a blank
// becomes "+" when `blankAsPlus`, every other byte "%XX".
std::string EncodePercent(std::string_view bytes, bool blankAsPlus);

// Returns true when `bytes` are valid UTF-8 holding no control characters
// other than tab, line feed, form feed and carriage return: text a person
// could have written, as opposed to the bytes of an image or an archive.
bool IsReadableUtf8(std::string_view bytes);

}  // namespace Corvane
