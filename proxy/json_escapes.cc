#include "proxy/json_escapes.h"

namespace Corvane {

namespace {

// The value of four hex digits at `at`, or -1.
long HexQuad(std::wstring_view text, size_t at) {
  if (at + 4 > text.size()) return -1;
  long value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const wchar_t c = text[i];
    int digit = 0;
    if (c >= L'0' && c <= L'9') {
      digit = c - L'0';
    } else if (c >= L'a' && c <= L'f') {
      digit = c - L'a' + 10;
    } else if (c >= L'A' && c <= L'F') {
      digit = c - L'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

static_assert(sizeof(wchar_t) >= 4, "a wide character holds a whole code point");

bool IsHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The character the escape at `at` (a backslash) stands for and the escape's
// length, or a length of 0 when it is not a valid escape.
std::pair<wchar_t, size_t> EscapeAt(std::wstring_view text, size_t at) {
  if (at + 1 >= text.size()) return {0, 0};
  switch (text[at + 1]) {
    case L'"':
      return {L'"', 2};
    case L'\\':
      return {L'\\', 2};
    case L'/':
      return {L'/', 2};
    case L'b':
      return {L'\b', 2};
    case L'f':
      return {L'\f', 2};
    case L'n':
      return {L'\n', 2};
    case L'r':
      return {L'\r', 2};
    case L't':
      return {L'\t', 2};
    case L'u':
      break;
    default:
      return {0, 0};
  }
  const long unit = HexQuad(text, at + 2);
  if (unit < 0 || IsLowSurrogate(unit)) return {0, 0};
  if (!IsHighSurrogate(unit)) return {static_cast<wchar_t>(unit), 6};
  // Wide characters hold whole code points here: a pair becomes one.
  if (at + 12 > text.size() || text[at + 6] != L'\\' || text[at + 7] != L'u') return {0, 0};
  const long low = HexQuad(text, at + 8);
  if (!IsLowSurrogate(low)) return {0, 0};
  const long codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  return {static_cast<wchar_t>(codePoint), 12};
}

}  // namespace

std::optional<DecodedEscapes> DecodeJsonEscapes(std::wstring_view text) {
  size_t at = text.find(L'\\');
  if (at == std::wstring_view::npos) return std::nullopt;
  DecodedEscapes decoded;
  bool any = false;
  size_t copied = 0;
  auto copyUpTo = [&](size_t end) {
    for (size_t i = copied; i < end; ++i) {
      decoded.text.push_back(text[i]);
      decoded.origin.push_back(i);
    }
    copied = end;
  };
  while (at != std::wstring_view::npos) {
    const auto [character, length] = EscapeAt(text, at);
    if (length == 0) {
      // A backslash that escapes nothing is kept, and so is what follows it.
      copyUpTo(at + 1);
      at = text.find(L'\\', at + 1);
      continue;
    }
    copyUpTo(at);
    decoded.text.push_back(character);
    decoded.origin.push_back(at);
    any = true;
    copied = at + length;
    at = text.find(L'\\', copied);
  }
  if (!any) return std::nullopt;
  copyUpTo(text.size());
  decoded.origin.push_back(text.size());
  return decoded;
}

}  // namespace Corvane
