// Small codecs the request walk needs to read text that travels encoded:
// base64, percent-encoding, and the Unicode encodings a JSON text may use.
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

// Returns true when `bytes` are valid UTF-8 (control characters allowed).
bool IsValidUtf8(std::string_view bytes);

// The Unicode encodings a JSON text may arrive in.
enum class UnicodeEncoding { kUtf8, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

struct DetectedEncoding {
  UnicodeEncoding encoding = UnicodeEncoding::kUtf8;
  size_t bomBytes = 0;  // length of the byte-order mark the text opens with
};

// Returns the encoding of a JSON text: its byte-order mark, else the pattern
// of zero bytes its first characters (all ASCII in JSON) leave, else the
// declared charset ("utf-16le", ...; empty for none). Nothing when the
// charset names an encoding other than these.
std::optional<DetectedEncoding> DetectJsonEncoding(std::string_view bytes,
                                                   std::string_view charset);

// Returns `bytes` (without their byte-order mark) converted to UTF-8, or
// nothing when they are not valid text of the encoding (a cut code unit, a
// lone surrogate, a value past U+10FFFF).
std::optional<std::string> ToUtf8(std::string_view bytes, UnicodeEncoding encoding);
// Returns the UTF-8 text in the encoding, or nothing when it is not UTF-8.
std::optional<std::string> FromUtf8(std::string_view utf8, UnicodeEncoding encoding);
// Returns the byte-order mark of the encoding.
std::string ByteOrderMark(UnicodeEncoding encoding);

}  // namespace Corvane
