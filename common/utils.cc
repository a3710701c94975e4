/*
 * Supplies the shared helpers: data-directory and file access, UTF-8 and wide-string conversion,
 * ASCII string tools, hashing, UUID generation and formatting. The conversions work in pairs:
 * Utf8ToWide stores code points above 0xFFFF as surrogate pairs, and WideToUtf8 joins them back
 * together. Either one returns an empty string for the whole input as soon as it meets an invalid
 * sequence. Case handling and trimming deal with ASCII only, so lower-casing never changes string
 * length. Time formatting goes through localtime_r and wcsftime, and an empty result marks
 * failure.
 */
#include "common/utils.h"

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale>
#include <sstream>
#include <system_error>

#include "platform/process_info.h"
#include "platform/system_random.h"

namespace Corvane::Utils {

namespace {

constexpr size_t kFormatInitialBuffer = 256;     // first vswprintf attempt
constexpr size_t kFormatMaxBuffer = 16'777'216;  // last attempt (17 in all)
constexpr size_t kTimePartMax = 64;              // "%H:%M" buffer
constexpr size_t kDatePartMax = 128;             // "%Y-%m-%d" buffer

std::filesystem::path EnvPath(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, so callers can test the result with empty().
  if (value == nullptr || *value == '\0') return {};
  return std::filesystem::path(value);
}

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c + (L'a' - L'A') : c; }

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v';
}

std::wstring LocalTimePart(std::time_t time, const wchar_t* format, size_t maxChars) {
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return {};
  std::wstring buffer(maxChars, L'\0');
  size_t n = std::wcsftime(buffer.data(), buffer.size(), format, &local);
  buffer.resize(n);
  return buffer;
}

}  // namespace

std::filesystem::path GetAppDataPath() {
  // Precedence: CORVANE_CONFIG_DIR, taken even if relative; then XDG_DATA_HOME, but only when
  // absolute; then HOME; then a fixed path under /tmp.
  if (auto dir = EnvPath("CORVANE_CONFIG_DIR"); !dir.empty()) return dir;
  if (auto xdg = EnvPath("XDG_DATA_HOME"); !xdg.empty() && xdg.is_absolute()) {
    return xdg / "corvane";
  }
  if (auto home = EnvPath("HOME"); !home.empty()) return home / ".local" / "share" / "corvane";
  return std::filesystem::path("/tmp/corvane");
}

bool CreateDirectoryRecursive(const std::filesystem::path& path) {
  std::error_code ec;
  bool created = std::filesystem::create_directories(path, ec);
  // Returns false when the directory already existed, not only on error; callers that just need it
  // present ignore the result.
  return !ec && created;
}

std::filesystem::path GetExecutablePath() {
  // Returns the executable's directory, not the file itself; the fallback is the working
  // directory, or an empty path if that fails too.
  if (auto exe = Platform::ExecutableFile()) return exe->parent_path();
  std::error_code ec;
  return std::filesystem::current_path(ec);
}

bool FileExists(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling symlink counts as existing; on error the
  // status is not-found, which gives false.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::optional<std::wstring> ReadFileAsString(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  // Invalid UTF-8 gives an empty string, not nullopt; nullopt means only that the file could not
  // be opened or read.
  return Utf8ToWide(bytes);
}

const wchar_t* _wgetenv(const wchar_t* name) {
  // The returned pointer refers to this per-thread buffer and stays valid only until the same
  // thread calls again.
  thread_local std::wstring value;
  if (name == nullptr) return nullptr;
  std::string narrow = WideToUtf8(name);
  if (narrow.empty()) return nullptr;
  const char* raw = std::getenv(narrow.c_str());
  if (raw == nullptr) return nullptr;
  value = Utf8ToWide(raw);
  return value.c_str();
}

std::wstring Utf8ToWide(std::string_view utf8) {
  // Never more code units than bytes. Written through a pointer: appending
  // character by character dominated the cost on large bodies.
  std::wstring out(utf8.size(), L'\0');
  wchar_t* dst = out.data();
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      *dst++ = static_cast<wchar_t>(c);
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    uint32_t minimum;
    if ((c & 0xE0) == 0xC0) {
      // Lead-byte masks pick the length. Example: C3 A9 is a 2-byte lead with cp = 0x03, then
      // (0x03 << 6) | 0x29 = 0xE9. The minimum rejects overlong forms such as C0 80 for 0x00.
      extra = 1, cp = c & 0x1F, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, minimum = 0x10000;
    } else {
      // Continuation bytes and F8 to FF can't start a sequence, so the whole conversion fails.
      return {};
    }
    // The last continuation byte sits at index i + extra, which must be inside the input.
    if (i + static_cast<size_t>(extra) >= n) return {};
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return {};
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Code points that are overlong, beyond U+10FFFF or in the surrogate range are all rejected.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    if (cp >= 0x10000) {
      // Split into a surrogate pair even where wchar_t is 32 bits. Example: 0x1F600 - 0x10000 =
      // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      cp -= 0x10000;
      *dst++ = static_cast<wchar_t>(0xD800 + (cp >> 10));
      *dst++ = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *dst++ = static_cast<wchar_t>(cp);
    }
    i += static_cast<size_t>(extra) + 1;
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  // At most four bytes per element (a 32-bit element may hold any code point).
  std::string out(wide.size() * 4, '\0');
  char* dst = out.data();
  const size_t n = wide.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = static_cast<uint32_t>(wide[i]);
    // A high surrogate must be followed by a low one; the two combine into one code point and both
    // elements are used up.
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= n) return {};
      uint32_t low = static_cast<uint32_t>(wide[i + 1]);
      if (low < 0xDC00 || low > 0xDFFF) return {};
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if ((cp >= 0xDC00 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return {};
    }
    // Advances by the byte count that EncodeUtf8 returns.
    dst += EncodeUtf8(cp, dst);
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

std::wstring ToLower(std::wstring_view text) {
  std::wstring out(text);
  for (auto& c : out) c = AsciiLower(c);
  return out;
}

std::wstring Trim(std::wstring_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::wstring(text.substr(begin, end - begin));
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  // substr clamps to the text length, so a prefix longer than the text compares unequal with no
  // extra check.
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::wstring_view text, std::wstring_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::vector<std::wstring> Split(std::wstring_view text, wchar_t delimiter) {
  std::vector<std::wstring> items;
  size_t start = 0;
  // Empty input gives no items. A trailing delimiter adds no empty item, while a leading one does:
  // "a,b," gives {"a","b"} and ",a" gives {"","a"}.
  while (start < text.size()) {
    size_t pos = text.find(delimiter, start);
    if (pos == std::wstring_view::npos) {
      items.emplace_back(text.substr(start));
      break;
    }
    items.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  return items;
}

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view from, std::wstring_view to) {
  // An empty pattern would match at every position, so the text is returned unchanged.
  if (from.empty()) return std::wstring(text);
  std::wstring out;
  out.reserve(text.size());
  size_t start = 0;
  while (true) {
    // Matches are found left to right and never overlap; replaced text is not searched again.
    size_t pos = text.find(from, start);
    if (pos == std::wstring_view::npos) break;
    out.append(text.substr(start, pos - start));
    out.append(to);
    start = pos + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::wstring ReplaceAllCaseInsensitive(std::wstring_view text, std::wstring_view from,
                                       std::wstring_view to) {
  if (from.empty()) return std::wstring(text);
  std::wstring lowerText = ToLower(text);
  std::wstring lowerFrom = ToLower(from);
  std::wstring out;
  out.reserve(text.size());
  size_t start = 0;
  while (true) {
    // Indices found in lowerText are valid in text only because ASCII lower-casing keeps every
    // character in place.
    size_t pos = lowerText.find(lowerFrom, start);
    if (pos == std::wstring::npos) break;
    out.append(text.substr(start, pos - start));
    out.append(to);
    start = pos + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::wstring NormalizeRegexBraces(std::wstring_view pattern) {
  std::wstring out(pattern);
  for (size_t i = 0; i < out.size(); ++i) {
    // Rewrites a brace quantifier with no lower bound into one that starts at 0: "{,5}" becomes
    // "{0,5}" and "{,}" becomes "{0,}". "\{,5}" is skipped as an escaped brace.
    if (out[i] != L'{' || i + 1 >= out.size() || out[i + 1] != L',') continue;
    if (i > 0 && out[i - 1] == L'\\') continue;
    size_t j = i + 2;
    while (j < out.size() && out[j] >= L'0' && out[j] <= L'9') ++j;
    if (j < out.size() && out[j] == L'}') {
      out.insert(i + 1, 1, L'0');
      ++i;  // continue after the inserted character
    }
  }
  return out;
}

uint64_t HashCombine(uint64_t seed, uint64_t value) {
  // Not symmetric: the result depends on the order in which values are combined.
  return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

// std::hash is required to be consistent only within one execution, so these values must not be
// stored or sent elsewhere.
uint64_t HashWString(std::wstring_view text) { return std::hash<std::wstring_view>{}(text); }

std::pair<uint64_t, uint64_t> GetSystemMemory() {
  Platform::MemoryFigures figures = Platform::SystemMemory();
  return {figures.totalBytes, figures.availableBytes};
}

uint64_t GetProcessRssBytes() { return Platform::ProcessResidentBytes(); }

std::wstring GenerateUUID() {
  uint8_t bytes[16];
  if (!Platform::ReadSystemRandom(bytes, sizeof(bytes))) {
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // When no system randomness is available, a tick-count string is returned; it is not in UUID
    // form.
    return L"uuid_" + std::to_wstring(ticks);
  }
  // Sets the version nibble to 4 and the variant bits to 10, following the random UUID layout of
  // RFC 4122.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  static const wchar_t kHex[] = L"0123456789abcdef";
  std::wstring out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
    // Dashes after bytes 3, 5, 7 and 9 give the 8-4-4-4-12 grouping, 36 characters in all.
    if (i == 3 || i == 5 || i == 7 || i == 9) out.push_back(L'-');
  }
  return out;
}

std::wstring FormatString(const wchar_t* format, ...) {
  if (format == nullptr) return L"[format error]";
  // Buffers double from 256 up to 16,777,216 wide characters, 17 attempts in all. vswprintf
  // returns a negative value on truncation, which leads to the next size.
  for (size_t size = kFormatInitialBuffer; size <= kFormatMaxBuffer; size *= 2) {
    std::wstring buffer(size, L'\0');
    va_list args;
    // The va_list is started again on each attempt, because a va_list that vswprintf has consumed
    // cannot be reused.
    va_start(args, format);
    int n = std::vswprintf(buffer.data(), size, format, args);
    va_end(args);
    if (n >= 0 && static_cast<size_t>(n) < size) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
  }
  return L"[format error]";
}

std::wstring FormatSize(uint64_t bytes) {
  static const wchar_t* const kUnits[] = {L"B", L"KB", L"MB", L"GB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // Scaling stops at GB. Example: 1536 bytes is divided once to 1.5, which prints as "1.5 KB" with
  // the locale's decimal separator.
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  return FormatLocalizedFloat(value, 1) + L" " + kUnits[unit];
}

std::wstring FormatLocalizedFloat(double value, int decimals) {
  std::wostringstream out;
  try {
    // std::locale("") throws if the environment names an unknown locale; the classic "C" locale is
    // then used instead.
    out.imbue(std::locale(""));
  } catch (...) {
    out.imbue(std::locale::classic());
  }
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(decimals);
  out << value;
  return out.str();
}

std::wstring FormatLocalizedTime(std::time_t time) {
  return LocalTimePart(time, L"%H:%M", kTimePartMax);
}

std::wstring FormatLocalizedDateTime(std::time_t time) {
  // Fixed ISO-style order "%Y-%m-%d %H:%M"; only the underlying local time zone varies.
  return LocalTimePart(time, L"%Y-%m-%d", kDatePartMax) + L" " + FormatLocalizedTime(time);
}

}  // namespace Corvane::Utils
