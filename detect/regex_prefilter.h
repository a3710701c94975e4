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

  // Returns the filter for `pattern`, written in the matcher's own syntax
  // (case-insensitive ECMAScript). Returns nothing when the pattern uses a
  // construct the reading does not cover, can match the empty string, or
  // when the filter would let every position pass.
  static std::optional<RegexPrefilter> Build(std::wstring_view pattern);

  // The shortest possible match, in code units (at least 1).
  size_t MinLength() const { return minLength_; }

  // Returns one past the last position of `text` where a match can start:
  // positions from there on cannot start one (0 when no match is possible).
  size_t StartLimit(std::wstring_view text) const;

  // Returns the first position in [pos, limit) where a match may start, or
  // `limit` when there is none; `limit` is at most StartLimit(text).
  size_t NextStart(std::wstring_view text, size_t pos, size_t limit) const;

 private:
  RegexPrefilter() = default;

  std::vector<CharSet> positions_;  // what the first match positions may hold
  size_t minLength_ = 1;
  std::optional<CharSet> required_;  // every match holds one of these
};

}  // namespace Corvane
