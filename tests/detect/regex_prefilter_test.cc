#include "detect/regex_prefilter.h"

#include <gtest/gtest.h>

#include <random>

#include "common/utils.h"
#include "detect/regex_engine.h"

namespace Corvane {
namespace {

std::string Narrow(std::wstring_view text) { return Utils::WideToUtf8(text); }

// Which patterns the reading understands, and what it concludes. A pattern
// it does not understand, or one that can match the empty string, gets no
// filter: the matcher is then tried everywhere, as before.
TEST(RegexPrefilter, ReadsWhatItUnderstandsAndNothingElse) {
  struct Case {
    const wchar_t* pattern;
    size_t minLength;                    // 0: no filter
    std::vector<const wchar_t*> starts;  // texts where a match may start at 0
    std::vector<const wchar_t*> never;   // texts where none can start at 0
  };
  const Case cases[] = {
      {L"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}",
       6,
       {L"a@b.cd", L"x.y@z.com"},
       {L"abcdef"}},
      {L"\\b(?:\\d{1,3}\\.){3}\\d{1,3}\\b",
       7,
       {L"10.0.0.1", L"9999999."},
       {L"10-0-0-1", L"a0.0.0.1"}},
      {L"AKIA[0-9A-Z]{16}", 20, {L"akiaABCDEFGHIJKLMNOP"}, {L"AKIB0000000000000000"}},
      {L"sk-[A-Za-z0-9]{20,}", 23, {L"SK-abcdefghij0123456789"}, {L"sk_abcdefghij0123456789"}},
      {L"\\b\\d{3}-\\d{2}-\\d{4}\\b", 11, {L"123-45-6789"}, {L"123 45 6789"}},
      {L"(?<=\\$)\\d+", 1, {L"42"}, {L"$42"}},
      {L"colou?r", 5, {L"COLOR", L"colour"}, {L"colr "}},
      {L"(ab|cd){2}", 4, {L"abcd", L"CDAB"}, {L"acbd"}},
      {L"\\x41\\x{42}\\.", 3, {L"ab."}, {L"abc"}},
      // Letters may also be matched by non-ASCII letters that fold onto them.
      {L"k", 1, {L"K", L"\u212a"}, {L"j"}},
      {L"a+?b|c", 1, {L"ab", L"c"}, {L"b"}},
      {L"(?:ab){3}x{2,}", 8, {L"ababABxx"}, {L"abababx"}},
      {L"a{999999999}", 999999999, {}, {L"aaa"}},
      // Matches may be empty: no filter.
      {L"a*", 0, {}, {}},
      {L"x?|y", 0, {}, {}},
      {L"(?:)", 0, {}, {}},
      {L"\\b", 0, {}, {}},
      // Not read: back-references, inline modifiers, POSIX classes, Perl
      // escapes, repetition of an assertion, unusual braces.
      {L"(\\d)\\1", 0, {}, {}},
      {L"(?i)abc", 0, {}, {}},
      {L"[[:alpha:]]+", 0, {}, {}},
      {L"\\p{L}", 0, {}, {}},
      {L"\\<word", 0, {}, {}},
      {L"\\Aabc", 0, {}, {}},
      {L"(?=a)+b", 0, {}, {}},
      {L"a{1, 2}", 0, {}, {}},
      {L"a{x}", 0, {}, {}},
      {L"\\Qa.b\\E", 0, {}, {}},
      {L".", 1, {L"a", L"\u00e9"}, {L"\n"}},
      // Any character at every position: nothing to filter.
      {L"[\\s\\S]", 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.pattern));
    std::optional<RegexPrefilter> filter = RegexPrefilter::Build(c.pattern);
    ASSERT_EQ(filter.has_value(), c.minLength != 0);
    if (!filter) continue;
    EXPECT_EQ(filter->MinLength(), c.minLength);
    for (std::wstring_view text : c.starts) {
      SCOPED_TRACE(Narrow(text));
      EXPECT_EQ(RegexPrefilter::Scanner(*filter, text).Next(0), 0u);
    }
    for (std::wstring_view text : c.never) {
      SCOPED_TRACE(Narrow(text));
      EXPECT_NE(RegexPrefilter::Scanner(*filter, text).Next(0), 0u);
    }
  }
}

// A pattern that starts with a repeated character class followed by a
// character outside it: a match starts only where the longest run of that
// class is of the right length and followed by that character.
TEST(RegexPrefilter, LeadingRunDecidesWhereMatchesStart) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* text;
    size_t first;  // first place a match may start; npos: none
  };
  const Case cases[] = {
      {L"[a-z.]+@\\w+", L"see a.b@c", 4},
      {L"[a-z.]+@\\w+", L"a.b c@", std::wstring_view::npos},
      {L"[0-9a-f]{8}-\\w", L"0123456789-x", 2},
      {L"[0-9a-f]{8}-\\w", L"01234-x", std::wstring_view::npos},
      {L"\\b[a-z]{2,4}@\\w", L"abcdef@x", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.pattern) + " on " + Narrow(c.text));
    std::optional<RegexPrefilter> filter = RegexPrefilter::Build(c.pattern);
    ASSERT_TRUE(filter.has_value());
    EXPECT_EQ(RegexPrefilter::Scanner(*filter, c.text).Next(0), c.first);
  }
}

// The prefilter only decides where the matcher is tried: the matches must be
// exactly those of the matcher tried at every position.
TEST(RegexPrefilter, MatchesAreThoseOfTheUnfilteredMatcher) {
  const wchar_t* patterns[] = {
      L"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}",
      L"\\b(?:\\d{1,3}\\.){3}\\d{1,3}\\b",
      L"\\+?\\d{1,3}[ -]?\\(?\\d{3}\\)?[ -]?\\d{3}[ -]?\\d{4}",
      L"\\b(?:\\d[ -]*?){13,16}\\b",
      L"AKIA[0-9A-Z]{16}",
      L"sk-[A-Za-z0-9]{20,}",
      L"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}",
      L"\\b[A-Z]{2}\\d{2}[A-Z0-9]{11,30}\\b",
      L"\\b\\d{3}-\\d{2}-\\d{4}\\b",
      L"eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+",
      L"abc",
      L"\\d+",
      L"^abc",
      L"abc$",
      L"^\\w+",
      L"\\w+$",
      L"\\bfoo\\b",
      L"\\Bo",
      L"foo\\B",
      L".+",
      L"a.c",
      L"colou?r",
      L"(?:ab)+",
      L"a(?=b)",
      L"a(?!b)",
      L"(?<=@)\\w+",
      L"(?<!x)\\d{2}",
      L"\\d+(?=px)",
      L"[^a-z]+",
      L"[^\\s]+",
      L"\\D{2,}",
      L"\\W",
      L"\\s\\S",
      L"(a|ab)(c|bcd)",
      L"(ab|cd){2}",
      L"x{3,}",
      L"(?>a+)b",
      L"a++b",
      L"a+?b",
      L"[A-Z]{2}\\d",
      L"[A-Z]{5,}",
      L"_\\d",
      L"sk-[a-z0-9]{8,}",
      L"k",
      L"K+",
      L"\\x4b",
      L"\\u212A",
      L"\u00e9+",
      L"[\u00c0-\u00ff]+",
      L"\\u00e9t",
      L"\\.\\-\\@",
      L"\\t|\\f",
      L"\\v",
      L"[\\]\\-]+",
      L"a{2,3}",
      L"(a|b)*c",
      L"(?:x|)y",
      L"\\$\\d+",
      L"a\\d*",
      L"[0-9a-f]{8}-",
      L"[a-z]{2,4}@",
      L"\\b\\w*?\\.com",
      L"a*",
      L"x?",
  };
  // Texts are made of pieces chosen to trip the patterns: case variants,
  // letters that fold onto ASCII ones, line terminators the matcher knows,
  // labels, digits and separators.
  const wchar_t* pieces[] = {
      L"a",           L"b",
      L"c",           L"A",
      L"B",           L"k",
      L"K",           L"\u212a",
      L"\u00e9",      L"\u00c9",
      L"\u2028",      L"\u0085",
      L"\n",          L"\r\n",
      L"\f",          L"\t",
      L"\v",          L" ",
      L"-",           L".",
      L"@",           L"_",
      L"$",           L"+",
      L"(",           L")",
      L"]",           L"0",
      L"1",           L"23",
      L"456",         L"7890",
      L"px",          L"x",
      L"z",           L"foo",
      L"Foo",         L"abc",
      L"sk-",         L"SK-",
      L"AKIA",        L"eyJ",
      L"colour",      L"COLOR",
      L"example.com", L"192.168.0.1",
      L"3f2a9c1e",    L"-4e6f-",
      L"123-45-6789", L"<<REDACTED_PII_3>>",
      L"\U0001F600",  L"DE89370400440532013000",
  };
  std::mt19937 random(20240501);
  std::vector<std::wstring> texts = {L"",
                                     L"a",
                                     L"abc",
                                     L"4111 1111 1111 1111",
                                     L"call +1 (555) 123-4567 now",
                                     L"AKIAABCDEFGHIJKLMNOP"};
  for (int i = 0; i < 400; ++i) {
    std::wstring text;
    const size_t count = random() % 40;
    for (size_t k = 0; k < count; ++k) text += pieces[random() % std::size(pieces)];
    texts.push_back(std::move(text));
  }
  size_t filtered = 0;
  for (const wchar_t* pattern : patterns) {
    RegexEngine engine;
    engine.SetPatterns({{pattern, true}});
    ASSERT_EQ(engine.Patterns().size(), 1u) << Narrow(pattern);
    if (RegexPrefilter::Build(pattern)) ++filtered;
    for (const std::wstring& text : texts) {
      RegexMatches fast = engine.FindMatches(text);
      RegexMatches every = engine.FindMatches(text, /*usePrefilter=*/false);
      ASSERT_TRUE(fast.ok && every.ok);
      ASSERT_EQ(fast.matches.size(), every.matches.size())
          << Narrow(pattern) << " on " << Narrow(text);
      for (size_t i = 0; i < fast.matches.size(); ++i) {
        ASSERT_EQ(fast.matches[i].position, every.matches[i].position)
            << Narrow(pattern) << " on " << Narrow(text);
        ASSERT_EQ(fast.matches[i].text, every.matches[i].text);
      }
    }
  }
  // Most of these patterns are read, so the comparison covers the filter.
  EXPECT_GT(filtered, std::size(patterns) / 2);
}

}  // namespace
}  // namespace Corvane
