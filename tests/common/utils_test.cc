#include "common/utils.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>

namespace Corvane {
namespace {

TEST(Utf8Conversion, RoundTripsAndRejectsMalformedInput) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring wide;  // expected UTF-16 code units; empty means rejected
  };
  const Case cases[] = {
      {"ascii", "hello", L"hello"},
      {"empty", "", L""},
      {"two-byte", "caf\xC3\xA9", L"caf\u00e9"},
      {"three-byte", "\xE2\x82\xAC", std::wstring(1, 0x20AC)},
      {"emoji is a surrogate pair", "\xF0\x9F\x98\x80", std::wstring{0xD83D, 0xDE00}},
      {"lone continuation byte", "a\x80z", L""},
      {"truncated sequence", "ab\xE2\x82", L""},
      {"overlong slash", "\xC0\xAF", L""},
      {"encoded surrogate", "\xED\xA0\x80", L""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", L""},
      {"invalid lead byte", "\xFF", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utils::Utf8ToWide(c.utf8), c.wide);
    if (!c.wide.empty()) {
      EXPECT_EQ(Utils::WideToUtf8(c.wide), c.utf8);
    }
  }
}

TEST(Utf8Conversion, WideToUtf8RejectsUnpairedSurrogates) {
  EXPECT_EQ(Utils::WideToUtf8(std::wstring{L'a', 0xD83D}), "");
  EXPECT_EQ(Utils::WideToUtf8(std::wstring{0xDE00, L'a'}), "");
  EXPECT_EQ(Utils::WideToUtf8(std::wstring{0xD83D, L'a'}), "");
  EXPECT_EQ(Utils::WideToUtf8(std::wstring{0xD83D, 0xDE00}).size(), 4u);
}

TEST(StringHelpers, SplitFollowsLineReadingRules) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(Utils::Split(L"a,,b,", L','), (V{L"a", L"", L"b"}));
  EXPECT_EQ(Utils::Split(L",a", L','), (V{L"", L"a"}));
  EXPECT_EQ(Utils::Split(L"", L','), V{});
  EXPECT_EQ(Utils::Split(L"abc", L','), V{L"abc"});
}

TEST(StringHelpers, ReplaceNeverRescansInsertedText) {
  EXPECT_EQ(Utils::ReplaceAll(L"aaa", L"a", L"aa"), L"aaaaaa");
  EXPECT_EQ(Utils::ReplaceAll(L"abc", L"", L"x"), L"abc");
  EXPECT_EQ(Utils::ReplaceAll(L"a-b-c", L"-", L""), L"abc");
  EXPECT_EQ(Utils::ReplaceAllCaseInsensitive(L"Secret and SECRET", L"secret", L"x"), L"x and x");
  EXPECT_EQ(Utils::ReplaceAllCaseInsensitive(L"aAa", L"a", L"AA"), L"AAAAAA");
}

TEST(StringHelpers, TrimCaseAndAffixes) {
  EXPECT_EQ(Utils::Trim(L" \t\r\n\f\vx y\v "), L"x y");
  EXPECT_EQ(Utils::Trim(L" \t "), L"");
  EXPECT_EQ(Utils::ToLower(L"ABC \u00c9"), L"abc \u00c9");  // only ASCII changes
  EXPECT_TRUE(Utils::StartsWith(L"abc", L""));
  EXPECT_TRUE(Utils::EndsWith(L"abc", L"bc"));
  EXPECT_FALSE(Utils::EndsWith(L"c", L"abc"));
  EXPECT_FALSE(Utils::StartsWith(L"Abc", L"ab"));
}

TEST(StringHelpers, NormalizeRegexBraces) {
  struct Case {
    std::wstring in, out;
  };
  const Case cases[] = {
      {L"a{,3}", L"a{0,3}"},    {L"a{,}", L"a{0,}"}, {L"x{,2}y{,4}", L"x{0,2}y{0,4}"},
      {L"a\\{,3}", L"a\\{,3}"},  // escaped brace
      {L"a{,3", L"a{,3"},        // no closing brace
      {L"a{,3x}", L"a{,3x}"},    // something other than digits
      {L"a{1,3}", L"a{1,3}"},    // lower bound present
      {L"{,", L"{,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.in));
    EXPECT_EQ(Utils::NormalizeRegexBraces(c.in), c.out);
  }
}

TEST(Formatting, FormatSizeUnits) {
  struct Case {
    uint64_t bytes;
    std::wstring text;
  };
  const Case cases[] = {
      {0, L"0.0 B"},
      {512, L"512.0 B"},
      {1023, L"1023.0 B"},
      {1024, L"1.0 KB"},
      {1536, L"1.5 KB"},
      {5ULL * 1024 * 1024, L"5.0 MB"},
      {5ULL * 1024 * 1024 * 1024 * 1024, L"5120.0 GB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Utils::FormatSize(c.bytes), c.text);
  }
}

TEST(Formatting, FormatStringGrowsAndReportsErrors) {
  EXPECT_EQ(Utils::FormatString(L"%d-%ls-%zu", 7, L"x", size_t{3}), L"7-x-3");
  std::wstring big(100000, L'q');
  EXPECT_EQ(Utils::FormatString(L"<%ls>", big.c_str()), L"<" + big + L">");
  // Surrogate code units pass through unchanged.
  std::wstring pair{0xD83D, 0xDE00};
  EXPECT_EQ(Utils::FormatString(L"%ls", pair.c_str()), pair);
  EXPECT_EQ(Utils::FormatString(L"%"), L"[format error]");
}

TEST(Identifiers, UuidHasVersion4Form) {
  std::wstring a = Utils::GenerateUUID();
  std::wstring b = Utils::GenerateUUID();
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  for (size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(a[i], L'-');
    } else {
      EXPECT_TRUE((a[i] >= L'0' && a[i] <= L'9') || (a[i] >= L'a' && a[i] <= L'f')) << i;
    }
  }
  EXPECT_EQ(a[14], L'4');
  EXPECT_NE(std::wstring(L"89ab").find(a[19]), std::wstring::npos);
}

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = getenv(name);
    if (v != nullptr) saved_ = std::string(v), had_ = true;
  }
  ~EnvGuard() {
    if (had_) {
      setenv(name_, saved_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  void Set(const char* value) {
    if (value == nullptr) {
      unsetenv(name_);
    } else {
      setenv(name_, value, 1);
    }
  }

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

TEST(Paths, AppDataDirectoryRules) {
  EnvGuard config("CORVANE_CONFIG_DIR"), xdg("XDG_DATA_HOME"), home("HOME");
  struct Case {
    const char* config;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/c", "/x", "/h", "/c"},
      {"", "/x", "/h", "/x/corvane"},
      {nullptr, "relative", "/h", "/h/.local/share/corvane"},
      {nullptr, nullptr, "/h", "/h/.local/share/corvane"},
      {"", "", "", "/tmp/corvane"},
      {nullptr, nullptr, nullptr, "/tmp/corvane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    config.Set(c.config);
    xdg.Set(c.xdg);
    home.Set(c.home);
    EXPECT_EQ(Utils::GetAppDataPath(), std::filesystem::path(c.expected));
  }
}

TEST(Paths, ExecutablePathIsADirectory) {
  std::filesystem::path dir = Utils::GetExecutablePath();
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
}

TEST(Paths, WgetenvConvertsValue) {
  EnvGuard guard("CORVANE_TEST_VALUE");
  guard.Set("caf\xC3\xA9");
  const wchar_t* value = Utils::_wgetenv(L"CORVANE_TEST_VALUE");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::wstring(value), L"caf\u00e9");
  guard.Set(nullptr);
  EXPECT_EQ(Utils::_wgetenv(L"CORVANE_TEST_VALUE"), nullptr);
}

TEST(SystemFigures, MemoryFiguresAreReported) {
  auto [total, available] = Utils::GetSystemMemory();
  EXPECT_GT(total, 0u);
  EXPECT_GT(available, 0u);
  EXPECT_LE(available, total);
  EXPECT_GT(Utils::GetProcessRssBytes(), 0u);
}

TEST(Hashing, CombineMatchesTheDefinedMix) {
  uint64_t seed = 12345;
  uint64_t value = 678;
  EXPECT_EQ(Utils::HashCombine(seed, value),
            seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2)));
  EXPECT_EQ(Utils::HashWString(L"abc"), Utils::HashWString(L"abc"));
  EXPECT_NE(Utils::HashWString(L"abc"), Utils::HashWString(L"abd"));
}

}  // namespace
}  // namespace Corvane
