// Small helpers every subsystem uses: where the application's data lives,
// conversion between UTF-8 and wide text, wide-string helpers, hashing for
// in-memory caches, memory figures, identifiers and formatting.
// Wide strings hold UTF-16 code units, one per element, although wchar_t is
// 32 bits here; lengths and offsets of wide text count UTF-16 code units.
// All functions are stateless and safe from any thread (`_wgetenv` keeps its
// result in a per-thread buffer).
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvane::Utils {

// Paths and environment.

// Returns the application-data directory; never creates it.
std::filesystem::path GetAppDataPath();
// Creates the directory with all missing parents. Returns true only when
// something was created; errors give false.
bool CreateDirectoryRecursive(const std::filesystem::path& path);
// Returns the directory holding the running executable, or the current
// working directory when the executable's path is unknown.
std::filesystem::path GetExecutablePath();
// Returns true when anything exists at the path.
bool FileExists(const std::filesystem::path& path);
// Returns the whole file converted from UTF-8. On failure returns nothing.
std::optional<std::wstring> ReadFileAsString(const std::filesystem::path& path);
// Returns a per-thread wide copy of the variable's value (valid until the
// next call on this thread), or null when it is not set.
const wchar_t* _wgetenv(const wchar_t* name);

// Text conversion. Malformed input gives an empty result, never a partial one.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// Writes the UTF-8 form of a code point (at most U+10FFFF) to `dst`, which
// has room for four bytes. Returns the number of bytes written.
inline size_t EncodeUtf8(uint32_t cp, char* dst) {
  if (cp < 0x80) {
    dst[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    dst[0] = static_cast<char>(0xC0 | (cp >> 6));
    dst[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    dst[0] = static_cast<char>(0xE0 | (cp >> 12));
    dst[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    dst[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  dst[0] = static_cast<char>(0xF0 | (cp >> 18));
  dst[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  dst[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  dst[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Appends the UTF-8 form of a code point to `out`.
inline void AppendUtf8(uint32_t cp, std::string& out) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(cp, bytes));
}

// Wide-string helpers.
std::wstring ToLower(std::wstring_view text);  // ASCII letters only
std::wstring Trim(std::wstring_view text);
bool StartsWith(std::wstring_view text, std::wstring_view prefix);
bool EndsWith(std::wstring_view text, std::wstring_view suffix);
// Splits like repeated std::getline: no trailing empty item, none for "".
std::vector<std::wstring> Split(std::wstring_view text, wchar_t delimiter);
// Replaces left to right; inserted text is never rescanned.
std::wstring ReplaceAll(std::wstring_view text, std::wstring_view from, std::wstring_view to);
std::wstring ReplaceAllCaseInsensitive(std::wstring_view text, std::wstring_view from,
                                       std::wstring_view to);
// Gives "{,n}" quantifiers an explicit lower bound: "{0,n}".
std::wstring NormalizeRegexBraces(std::wstring_view pattern);

// Hashing for in-memory caches only.
uint64_t HashCombine(uint64_t seed, uint64_t value);
uint64_t HashWString(std::wstring_view text);

// System figures: (total, available) bytes, 0 when unknown.
std::pair<uint64_t, uint64_t> GetSystemMemory();
uint64_t GetProcessRssBytes();

// Identifiers and formatting.
std::wstring GenerateUUID();
// printf-style formatting with wide conventions ("%ls", "%zu"). Returns
// "[format error]" when the format is invalid or the output exceeds 16 Mi characters.
std::wstring FormatString(const wchar_t* format, ...);
std::wstring FormatSize(uint64_t bytes);
std::wstring FormatLocalizedFloat(double value, int decimals);
std::wstring FormatLocalizedTime(std::time_t time);
std::wstring FormatLocalizedDateTime(std::time_t time);

}  // namespace Corvane::Utils
