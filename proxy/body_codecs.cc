/*
 * Converts text between byte encodings: Base64 and percent-encoding both ways, UTF-8 validation,
 * and transcoding between UTF-8 and UTF-16 or UTF-32 in either byte order. DecodeUtf8 is the
 * single validator behind IsReadableUtf8, IsValidUtf8 and FromUtf8, while ReadUnit, WriteUnit and
 * AppendUtf8 move code points between the forms. DetectJsonEncoding chooses an encoding from a
 * byte order mark, a zero-byte pattern or a charset label. Every decoder returns nullopt on
 * malformed input instead of repairing it.
 */
#include "proxy/body_codecs.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Corvane {

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotBase64 = -1;

// All 256 entries start as kNotBase64, then each alphabet character gets its index, so 'A' maps to
// 0 and '/' to 63; '=' stays invalid.
constexpr std::array<int, 256> MakeBase64Table() {
  std::array<int, 256> table{};
  for (int& entry : table) entry = kNotBase64;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
  return table;
}
constexpr std::array<int, 256> kBase64Table = MakeBase64Table();

// Accepts both letter cases; -1 makes DecodePercent reject the input.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  size_t end = text.size();
  size_t padding = 0;
  // At most two '=' are stripped; a third stays before end and then fails the table lookup.
  while (end > 0 && text[end - 1] == '=' && padding < 2) {
    --end;
    ++padding;
  }
  // One leftover character cannot encode a byte; padding only completes a group.
  if (end % 4 == 1 || (padding > 0 && (end + padding) % 4 != 0)) return std::nullopt;
  std::string out;
  out.reserve(end / 4 * 3 + 2);
  uint32_t group = 0;
  // bits counts the undecoded bits held in group, and a byte is emitted each time eight are there.
  // For "TWE=": T gives 6 bits, W brings 12 and emits 'M', E brings 10 and emits 'a', and the last
  // 2 bits are dropped.
  int bits = 0;
  for (size_t i = 0; i < end; ++i) {
    const int value = kBase64Table[static_cast<unsigned char>(text[i])];
    if (value == kNotBase64) return std::nullopt;
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((group >> bits) & 0xFF));
    }
  }
  return out;
}

// Emits four characters per three bytes and pads a short last group: "M" becomes "TQ==", "Ma"
// becomes "TWE=".
std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kBase64Alphabet[(group >> 18) & 63]);
    out.push_back(kBase64Alphabet[(group >> 12) & 63]);
    out.push_back(kBase64Alphabet[(group >> 6) & 63]);
    out.push_back(kBase64Alphabet[group & 63]);
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out.push_back(kBase64Alphabet[(group >> 18) & 63]);
    out.push_back(kBase64Alphabet[(group >> 12) & 63]);
    out.push_back(rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Each %XY becomes the byte 16*X+Y, so "%2F" yields '/'; a '%' without two following hex digits
// fails the whole input. With plusIsBlank, '+' becomes a space; every other byte, including a
// literal space, passes through.
std::optional<std::string> DecodePercent(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (c == '+' && plusIsBlank) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Letters, digits and - . _ ~ pass unchanged; any other byte, including each byte of a multibyte
// UTF-8 character, becomes %XY in uppercase hex, except a space when blankAsPlus is set.
std::string EncodePercent(std::string_view bytes, bool blankAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else if (c == ' ' && blankAsPlus) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

namespace {

// Decodes UTF-8 into code points; false on anything that is not UTF-8.
// With `readableOnly`, control characters other than blanks also fail.
bool DecodeUtf8(std::string_view bytes, bool readableOnly, std::vector<uint32_t>* out) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // With readableOnly, the only C0 controls allowed are tab, line feed, form feed and carriage
    // return.
    if (lead < 0x80) {
      if (readableOnly && (lead == 0x7F || (lead < 0x20 && lead != '\t' && lead != '\n' &&
                                            lead != '\f' && lead != '\r'))) {
        return false;
      }
      if (out != nullptr) out->push_back(lead);
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    // Continuation bytes and 0xC0 or 0xC1, which could only start overlong forms, fail as leads.
    // The lead's low bits start the code point: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the input fails here.
    if (bytes.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    if (out != nullptr) out->push_back(code);
    i += length;
  }
  return true;
}

// Writes the shortest form; ToUtf8 passes only code points up to U+10FFFF outside the surrogate
// range.
void AppendUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

size_t UnitBytes(UnicodeEncoding encoding) {
  return encoding == UnicodeEncoding::kUtf32Le || encoding == UnicodeEncoding::kUtf32Be ? 4 : 2;
}

bool IsLittleEndian(UnicodeEncoding encoding) {
  return encoding == UnicodeEncoding::kUtf16Le || encoding == UnicodeEncoding::kUtf32Le;
}

// Builds the unit high byte first, reading little-endian bytes backwards: 41 00 read as UTF-16LE
// gives 0x0041.
uint32_t ReadUnit(std::string_view bytes, size_t at, size_t width, bool little) {
  uint32_t unit = 0;
  for (size_t k = 0; k < width; ++k) {
    const auto byte = static_cast<unsigned char>(bytes[at + (little ? width - 1 - k : k)]);
    unit = (unit << 8) | byte;
  }
  return unit;
}

void WriteUnit(uint32_t unit, size_t width, bool little, std::string& out) {
  for (size_t k = 0; k < width; ++k) {
    const size_t shift = 8 * (little ? k : width - 1 - k);
    out.push_back(static_cast<char>((unit >> shift) & 0xFF));
  }
}

}  // namespace

bool IsReadableUtf8(std::string_view bytes) { return DecodeUtf8(bytes, true, nullptr); }

bool IsValidUtf8(std::string_view bytes) { return DecodeUtf8(bytes, false, nullptr); }

// A UTF-32LE mark begins with the UTF-16LE mark, so the four-byte marks are tested first. The
// second field is the mark length to skip, zero when the encoding was inferred.
std::optional<DetectedEncoding> DetectJsonEncoding(std::string_view bytes,
                                                   std::string_view charset) {
  auto starts = [bytes](std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
  };
  using std::string_view_literals::operator""sv;
  if (starts("\xEF\xBB\xBF"sv)) return DetectedEncoding{UnicodeEncoding::kUtf8, 3};
  if (starts("\xFF\xFE\x00\x00"sv)) return DetectedEncoding{UnicodeEncoding::kUtf32Le, 4};
  if (starts("\x00\x00\xFE\xFF"sv)) return DetectedEncoding{UnicodeEncoding::kUtf32Be, 4};
  if (starts("\xFF\xFE"sv)) return DetectedEncoding{UnicodeEncoding::kUtf16Le, 2};
  if (starts("\xFE\xFF"sv)) return DetectedEncoding{UnicodeEncoding::kUtf16Be, 2};
  // Without a mark, the zero pattern of the first four bytes decides: "{}" in UTF-16BE is 00 7B 00
  // 7D, which is zero, non-zero, zero, non-zero.
  if (bytes.size() >= 4) {
    const bool z0 = bytes[0] == 0, z1 = bytes[1] == 0, z2 = bytes[2] == 0, z3 = bytes[3] == 0;
    if (z0 && z1 && z2 && !z3) return DetectedEncoding{UnicodeEncoding::kUtf32Be, 0};
    if (!z0 && z1 && z2 && z3) return DetectedEncoding{UnicodeEncoding::kUtf32Le, 0};
    if (z0 && !z1 && z2 && !z3) return DetectedEncoding{UnicodeEncoding::kUtf16Be, 0};
    if (!z0 && z1 && !z2 && z3) return DetectedEncoding{UnicodeEncoding::kUtf16Le, 0};
  }
  // The charset label is compared ignoring ASCII case; empty, UTF-8 and US-ASCII labels give a
  // default-constructed DetectedEncoding.
  std::string lower(charset);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.empty() || lower == "utf-8" || lower == "utf8" || lower == "us-ascii") {
    return DetectedEncoding{};
  }
  if (lower == "utf-16le") return DetectedEncoding{UnicodeEncoding::kUtf16Le, 0};
  // Unmarked utf-16 and utf-32 are taken as big-endian; unknown labels give nullopt.
  if (lower == "utf-16be" || lower == "utf-16")
    return DetectedEncoding{UnicodeEncoding::kUtf16Be, 0};
  if (lower == "utf-32le") return DetectedEncoding{UnicodeEncoding::kUtf32Le, 0};
  if (lower == "utf-32be" || lower == "utf-32")
    return DetectedEncoding{UnicodeEncoding::kUtf32Be, 0};
  return std::nullopt;
}

// UTF-8 is only validated and copied. Other input must be whole units; a UTF-16 high surrogate
// needs a low one after it, so D83D DE00 combines to 0x1F600, while a lone low surrogate or a
// value past U+10FFFF fails.
std::optional<std::string> ToUtf8(std::string_view bytes, UnicodeEncoding encoding) {
  if (encoding == UnicodeEncoding::kUtf8) {
    if (!IsValidUtf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  const size_t width = UnitBytes(encoding);
  const bool little = IsLittleEndian(encoding);
  if (bytes.size() % width != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); i += width) {
    uint32_t code = ReadUnit(bytes, i, width, little);
    if (width == 2 && code >= 0xD800 && code <= 0xDBFF) {
      if (i + 2 * width > bytes.size()) return std::nullopt;
      const uint32_t low = ReadUnit(bytes, i + width, width, little);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      // Skips the low surrogate; the loop's own step then moves past the pair.
      i += width;
    } else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      return std::nullopt;
    }
    AppendUtf8(code, out);
  }
  return out;
}

// Validates first, so invalid UTF-8 fails for every target. For UTF-16, code points from U+10000
// up split into a pair: 0x1F600 becomes D83D DE00.
std::optional<std::string> FromUtf8(std::string_view utf8, UnicodeEncoding encoding) {
  std::vector<uint32_t> codes;
  if (!DecodeUtf8(utf8, false, &codes)) return std::nullopt;
  if (encoding == UnicodeEncoding::kUtf8) return std::string(utf8);
  const size_t width = UnitBytes(encoding);
  const bool little = IsLittleEndian(encoding);
  std::string out;
  out.reserve(codes.size() * width);
  for (uint32_t code : codes) {
    if (width == 2 && code >= 0x10000) {
      WriteUnit(0xD800 + ((code - 0x10000) >> 10), width, little, out);
      WriteUnit(0xDC00 + ((code - 0x10000) & 0x3FF), width, little, out);
    } else {
      WriteUnit(code, width, little, out);
    }
  }
  return out;
}

// The UTF-32 marks are built with an explicit length because their NUL bytes would end a C string
// literal early.
std::string ByteOrderMark(UnicodeEncoding encoding) {
  switch (encoding) {
    case UnicodeEncoding::kUtf8:
      return "\xEF\xBB\xBF";
    case UnicodeEncoding::kUtf16Le:
      return "\xFF\xFE";
    case UnicodeEncoding::kUtf16Be:
      return "\xFE\xFF";
    case UnicodeEncoding::kUtf32Le:
      return std::string("\xFF\xFE\x00\x00", 4);
    case UnicodeEncoding::kUtf32Be:
      return std::string("\x00\x00\xFE\xFF", 4);
  }
  return std::string();
}

}  // namespace Corvane
