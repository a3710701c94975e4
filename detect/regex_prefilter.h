// A necessary condition for a match of one regular expression, read from its
// pattern: which characters the first positions of any match can hold, how
// short a match can be, and a set of characters one of which every match
// holds. A position that fails the condition cannot start a match, so the
// matcher is not tried there; the matcher itself still decides every match.
// The reading is conservative: a pattern using a construct it does not fully
// understand gets no filter at all. Immutable once built; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Corvane {

// A set of UTF-16 code units: the ASCII ones one by one, all others together.
class CharSet {
 public:
  static CharSet All();
  static CharSet Of(wchar_t c);

  void Add(wchar_t c);
  void AddAll(const CharSet& other);
  void SetNonAscii(bool on) { nonAscii_ = on; }

  bool Contains(wchar_t c) const {
    const uint32_t unit = static_cast<uint32_t>(c);
    return unit < 128 ? ((ascii_[unit >> 6] >> (unit & 63)) & 1) != 0 : nonAscii_;
  }
  bool IsAll() const;
  bool Intersects(const CharSet& other) const;
  // How many characters pass, counting all non-ASCII ones as many.
  size_t Weight() const;

 private:
  std::array<uint64_t, 2> ascii_{};
  bool nonAscii_ = false;
};

class RegexPrefilter {
 public:
  // Longest prefix of a match that the filter describes.
  static constexpr size_t kMaxPositions = 16;

  // How every match begins: a run of `min` to `max` characters of `run`,
  // the longest such run at that place, then a character of `next`.
  struct LeadingRun {
    CharSet run;
    size_t min = 0;
    size_t max = 0;  // SIZE_MAX: unbounded
    CharSet next;
  };

  // Walks the places of one text where a match may start, left to right.
  // Borrows the filter and the text, which must outlive it. Used by one
  // thread.
  class Scanner {
   public:
    Scanner(const RegexPrefilter& filter, std::wstring_view text);
    // Returns the first place at or after `pos` where a match may start, or
    // npos when there is none. Calls must not go backwards.
    size_t Next(size_t pos);

   private:
    size_t PassesChecks(size_t pos) const;

    const RegexPrefilter& filter_;
    std::wstring_view text_;
    size_t limit_;  // no match starts at or after this place
    // The last run of leading characters measured: [runBegin_, runEnd_).
    size_t runBegin_ = 1;
    size_t runEnd_ = 0;
  };

  // Returns the filter for `pattern`, written in the matcher's own syntax
  // (case-insensitive ECMAScript). Returns nothing when the pattern uses a
  // construct the reading does not cover, can match the empty string, or
  // when the filter would let every place pass.
  static std::optional<RegexPrefilter> Build(std::wstring_view pattern);

  // The shortest possible match, in code units (at least 1).
  size_t MinLength() const { return minLength_; }

 private:
  RegexPrefilter() = default;

  // Returns one past the last place of `text` where a match can start (0
  // when no match is possible).
  size_t StartLimit(std::wstring_view text) const;

  // What one position of a match, counted from its start, may hold.
  struct Check {
    size_t offset = 0;
    CharSet set;
  };

  // Positions below min(minLength_, kMaxPositions), the most selective first.
  std::vector<Check> checks_;
  size_t minLength_ = 1;
  std::optional<CharSet> required_;  // every match holds one of these
  std::optional<LeadingRun> lead_;   // how every match begins, when known
};

}  // namespace Corvane
