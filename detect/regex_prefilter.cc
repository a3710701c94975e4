#include "detect/regex_prefilter.h"

#include <bit>
#include <exception>
#include <string>

#include "detect/regex_syntax.h"

namespace Corvane {

namespace {

constexpr size_t kPositions = RegexPrefilter::kMaxPositions;
// Alternative prefixes kept apart before they are merged by length.
constexpr size_t kMaxAlternatives = 48;
// Deepest group nesting read; deeper patterns get no filter.
constexpr size_t kMaxDepth = 64;
// Longest repetition count read ({n,m}); longer ones give no filter.
constexpr size_t kMaxCountDigits = 9;
// Shortest-match lengths saturate here.
constexpr size_t kLengthCap = size_t{1} << 30;

size_t AddLengths(size_t a, size_t b) { return std::min(a + b, kLengthCap); }

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool IsHexDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

uint32_t HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return static_cast<uint32_t>(c - L'0');
  if (c >= L'a' && c <= L'f') return static_cast<uint32_t>(c - L'a' + 10);
  return static_cast<uint32_t>(c - L'A' + 10);
}

// Escaped characters that the matcher reads as themselves. Others (letters,
// digits, "<", ">", "`", "'") are classes, assertions or back-references.
bool IsIdentityEscape(wchar_t c) {
  return std::wstring_view(L".-+()[]{}/\\^$|*?@#:,;=!~%&\"_ ").find(c) != std::wstring_view::npos;
}

// What one code unit of the pattern matches, folded as the matcher folds:
// an ASCII letter matches both cases and, in locales that fold them, a few
// other letters (such as the Kelvin sign); a non-ASCII character may fold
// onto any letter.
CharSet LiteralSet(uint32_t c) {
  if (c >= 128) return CharSet::All();
  CharSet set = CharSet::Of(static_cast<wchar_t>(c));
  if (IsAsciiLetter(static_cast<wchar_t>(c))) {
    set.Add(static_cast<wchar_t>(c ^ 0x20));
    set.SetNonAscii(true);
  }
  return set;
}

// Returns the ASCII characters that `atom` (one character class, class
// escape or "." in the matcher's syntax) matches, asking the matcher itself;
// any non-ASCII character is assumed to match. Nothing when the atom does not
// compile or is not a one-character atom.
std::optional<CharSet> ProbeAtom(std::wstring_view atom) {
  static const std::wstring kAscii = [] {
    std::wstring all(128, L'\0');
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<wchar_t>(i);
    return all;
  }();
  try {
    const boost::wregex regex(atom.begin(), atom.end(), kRegexSyntax);
    CharSet set;
    set.SetNonAscii(true);
    for (boost::wsregex_iterator it(kAscii.begin(), kAscii.end(), regex), end; it != end; ++it) {
      const auto& whole = (*it)[0];
      if (whole.second - whole.first != 1) return std::nullopt;
      set.Add(*whole.first);
    }
    return set;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A superset of the first kPositions characters of some matches: the
// characters each position may hold, and whether the matches may go on
// beyond them (only when all kPositions are described).
struct Prefix {
  std::vector<CharSet> sets;
  bool open = false;
};

// What the reading knows about a piece of the pattern.
struct Summary {
  std::vector<Prefix> prefixes;   // every match of the piece fits one of them
  std::optional<CharSet> needed;  // every match holds one of these
  size_t minLength = 0;           // the shortest match
  bool zeroWidth = false;         // an assertion: matches no character
};

Summary Empty() {
  Summary s;
  s.prefixes.push_back(Prefix{});
  s.zeroWidth = true;
  return s;
}

Summary Single(const CharSet& set) {
  Summary s;
  s.prefixes.push_back(Prefix{{set}, false});
  if (!set.IsAll()) s.needed = set;
  s.minLength = 1;
  return s;
}

// Keeps the list short: prefixes of equal length and openness become one
// whose position sets are the unions (a superset of both).
void Merge(std::vector<Prefix>& prefixes) {
  if (prefixes.size() <= kMaxAlternatives) return;
  std::vector<Prefix> merged;
  for (Prefix& p : prefixes) {
    Prefix* into = nullptr;
    for (Prefix& m : merged) {
      if (m.sets.size() == p.sets.size() && m.open == p.open) into = &m;
    }
    if (into == nullptr) {
      merged.push_back(std::move(p));
      continue;
    }
    for (size_t i = 0; i < p.sets.size(); ++i) into->sets[i].AddAll(p.sets[i]);
  }
  prefixes = std::move(merged);
}

const std::optional<CharSet>& Narrower(const std::optional<CharSet>& a,
                                       const std::optional<CharSet>& b) {
  if (!a) return b;
  if (!b) return a;
  return b->Weight() < a->Weight() ? b : a;
}

Summary Concat(const Summary& a, const Summary& b) {
  Summary s;
  for (const Prefix& first : a.prefixes) {
    if (first.open) {
      s.prefixes.push_back(first);
      continue;
    }
    for (const Prefix& second : b.prefixes) {
      Prefix joined = first;
      for (const CharSet& set : second.sets) {
        if (joined.sets.size() == kPositions) {
          joined.open = true;
          break;
        }
        joined.sets.push_back(set);
      }
      if (!joined.open) joined.open = second.open;
      s.prefixes.push_back(std::move(joined));
    }
  }
  Merge(s.prefixes);
  s.needed = Narrower(a.needed, b.needed);
  s.minLength = AddLengths(a.minLength, b.minLength);
  s.zeroWidth = a.zeroWidth && b.zeroWidth;
  return s;
}

Summary Union(const Summary& a, const Summary& b) {
  Summary s;
  s.prefixes = a.prefixes;
  s.prefixes.insert(s.prefixes.end(), b.prefixes.begin(), b.prefixes.end());
  Merge(s.prefixes);
  if (a.needed && b.needed) {
    CharSet either = *a.needed;
    either.AddAll(*b.needed);
    if (!either.IsAll()) s.needed = either;
  }
  s.minLength = std::min(a.minLength, b.minLength);
  s.zeroWidth = a.zeroWidth && b.zeroWidth;
  return s;
}

// `max` of SIZE_MAX means unbounded. Only the first kPositions characters
// matter: a repetition is read as at most kPositions mandatory copies and
// kPositions optional ones, which covers every prefix of every match.
Summary Repeat(const Summary& piece, size_t min, size_t max) {
  const size_t mandatory = std::min(min, kPositions);
  const size_t optional =
      (max == SIZE_MAX || min > kPositions || max - min > kPositions) ? kPositions : max - min;
  Summary s;
  s.prefixes.push_back(Prefix{});
  for (size_t i = 0; i < mandatory; ++i) s = Concat(s, piece);
  const Summary maybe = Union(piece, Empty());
  for (size_t i = 0; i < optional; ++i) s = Concat(s, maybe);
  s.needed = min > 0 ? piece.needed : std::nullopt;
  s.minLength = 0;
  for (size_t i = 0; i < min && s.minLength < kLengthCap; ++i) {
    s.minLength = AddLengths(s.minLength, piece.minLength);
    if (piece.minLength == 0) break;
  }
  s.zeroWidth = false;
  return s;
}

// Reads a pattern in the matcher's syntax. Any construct not listed here
// (back-references, inline modifiers, Perl escapes, POSIX classes, ...)
// stops the reading and the pattern gets no filter.
class Reader {
 public:
  explicit Reader(std::wstring_view pattern) : p_(pattern) {}

  std::optional<Summary> Read() {
    Summary s = Alternation(0);
    if (!ok_ || pos_ != p_.size()) return std::nullopt;
    return s;
  }

 private:
  bool At(wchar_t c) const { return pos_ < p_.size() && p_[pos_] == c; }

  Summary Fail() {
    ok_ = false;
    return Empty();
  }

  Summary Alternation(size_t depth) {
    if (depth > kMaxDepth) return Fail();
    Summary s = Sequence(depth);
    while (ok_ && At(L'|')) {
      ++pos_;
      s = Union(s, Sequence(depth));
    }
    return s;
  }

  Summary Sequence(size_t depth) {
    Summary s = Empty();
    while (ok_ && pos_ < p_.size() && !At(L'|') && !At(L')')) s = Concat(s, Quantified(depth));
    return s;
  }

  Summary Quantified(size_t depth) {
    Summary atom = Atom(depth);
    if (!ok_ || pos_ >= p_.size()) return atom;
    size_t min = 0;
    size_t max = 0;
    if (!Quantifier(min, max)) return ok_ ? atom : Empty();
    if (atom.zeroWidth) return Fail();
    if (At(L'?') || At(L'+')) ++pos_;  // lazy or possessive: the same characters
    if (pos_ < p_.size() && std::wstring_view(L"*+?{").find(p_[pos_]) != std::wstring_view::npos) {
      return Fail();
    }
    return Repeat(atom, min, max);
  }

  // Reads a quantifier at pos_. Returns false when there is none (or, with
  // ok_ cleared, when "{" starts something other than a plain count).
  bool Quantifier(size_t& min, size_t& max) {
    switch (p_[pos_]) {
      case L'*':
        ++pos_;
        min = 0, max = SIZE_MAX;
        return true;
      case L'+':
        ++pos_;
        min = 1, max = SIZE_MAX;
        return true;
      case L'?':
        ++pos_;
        min = 0, max = 1;
        return true;
      case L'{':
        break;
      default:
        return false;
    }
    ++pos_;
    if (!Count(min)) return ok_ = false;
    max = min;
    if (At(L',')) {
      ++pos_;
      max = SIZE_MAX;
      if (!At(L'}') && !Count(max)) return ok_ = false;
    }
    if (!At(L'}') || max < min) return ok_ = false;
    ++pos_;
    return true;
  }

  bool Count(size_t& value) {
    const size_t start = pos_;
    value = 0;
    while (pos_ < p_.size() && p_[pos_] >= L'0' && p_[pos_] <= L'9') {
      value = value * 10 + static_cast<size_t>(p_[pos_] - L'0');
      ++pos_;
    }
    return pos_ > start && pos_ - start <= kMaxCountDigits;
  }

  Summary Atom(size_t depth) {
    const wchar_t c = p_[pos_];
    switch (c) {
      case L'(':
        return Group(depth);
      case L'[':
        return Class();
      case L'\\':
        return Escape();
      case L'.': {
        ++pos_;
        std::optional<CharSet> any = ProbeAtom(L".");
        return any ? Single(*any) : Fail();
      }
      case L'^':
      case L'$':
        ++pos_;
        return Empty();
      case L'*':
      case L'+':
      case L'?':
      case L'{':
      case L')':
      case L'|':
        return Fail();
      default:
        ++pos_;
        return Single(LiteralSet(static_cast<uint32_t>(c)));
    }
  }

  Summary Group(size_t depth) {
    ++pos_;  // "("
    bool assertion = false;
    if (At(L'?')) {
      const std::wstring_view rest = p_.substr(pos_);
      if (rest.substr(0, 2) == L"?:" || rest.substr(0, 2) == L"?>") {
        pos_ += 2;
      } else if (rest.substr(0, 2) == L"?=" || rest.substr(0, 2) == L"?!") {
        pos_ += 2;
        assertion = true;
      } else if (rest.substr(0, 3) == L"?<=" || rest.substr(0, 3) == L"?<!") {
        pos_ += 3;
        assertion = true;
      } else {
        return Fail();
      }
    } else if (At(L'*')) {
      return Fail();
    }
    Summary inner = Alternation(depth + 1);
    if (!ok_ || !At(L')')) return Fail();
    ++pos_;
    // A lookaround consumes nothing; what it tests is not needed here.
    return assertion ? Empty() : inner;
  }

  Summary Class() {
    const size_t start = pos_;
    ++pos_;
    if (At(L'^')) ++pos_;
    if (pos_ >= p_.size() || At(L']')) return Fail();
    while (pos_ < p_.size() && !At(L']')) {
      if (At(L'[')) return Fail();  // POSIX classes and the like
      if (At(L'\\')) {
        if (pos_ + 1 >= p_.size()) return Fail();
        const wchar_t e = p_[pos_ + 1];
        if (std::wstring_view(L"dDwWsStnrfx").find(e) == std::wstring_view::npos &&
            !IsIdentityEscape(e)) {
          return Fail();
        }
        pos_ += 2;
        continue;
      }
      ++pos_;
    }
    if (!At(L']')) return Fail();
    ++pos_;
    std::optional<CharSet> set = ProbeAtom(p_.substr(start, pos_ - start));
    return set ? Single(*set) : Fail();
  }

  Summary Escape() {
    if (pos_ + 1 >= p_.size()) return Fail();
    const size_t start = pos_;
    const wchar_t e = p_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case L'd':
      case L'D':
      case L'w':
      case L'W':
      case L's':
      case L'S': {
        std::optional<CharSet> set = ProbeAtom(p_.substr(start, 2));
        return set ? Single(*set) : Fail();
      }
      case L'b':
      case L'B':
        return Empty();
      case L't':
        return Single(LiteralSet(L'\t'));
      case L'n':
        return Single(LiteralSet(L'\n'));
      case L'r':
        return Single(LiteralSet(L'\r'));
      case L'f':
        return Single(LiteralSet(L'\f'));
      case L'x':
        return HexEscape();
      default:
        break;
    }
    if (!IsIdentityEscape(e)) return Fail();
    // The matcher must agree that the escape stands for the character alone.
    std::optional<CharSet> set = ProbeAtom(p_.substr(start, 2));
    CharSet expected = LiteralSet(static_cast<uint32_t>(e));
    expected.SetNonAscii(true);
    if (!set || set->Weight() != expected.Weight() || !set->Contains(e)) return Fail();
    return Single(LiteralSet(static_cast<uint32_t>(e)));
  }

  // "\xHH" or "\x{H...}", after the "\x".
  Summary HexEscape() {
    uint32_t value = 0;
    if (At(L'{')) {
      ++pos_;
      size_t digits = 0;
      while (pos_ < p_.size() && IsHexDigit(p_[pos_]) && digits < 6) {
        value = value * 16 + HexValue(p_[pos_]);
        ++pos_;
        ++digits;
      }
      if (digits == 0 || !At(L'}')) return Fail();
      ++pos_;
    } else {
      if (pos_ + 1 >= p_.size() || !IsHexDigit(p_[pos_]) || !IsHexDigit(p_[pos_ + 1])) {
        return Fail();
      }
      value = HexValue(p_[pos_]) * 16 + HexValue(p_[pos_ + 1]);
      pos_ += 2;
    }
    return Single(LiteralSet(value));
  }

  std::wstring_view p_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

CharSet CharSet::All() {
  CharSet set;
  set.ascii_ = {~uint64_t{0}, ~uint64_t{0}};
  set.nonAscii_ = true;
  return set;
}

CharSet CharSet::Of(wchar_t c) {
  CharSet set;
  set.Add(c);
  return set;
}

void CharSet::Add(wchar_t c) {
  const uint32_t unit = static_cast<uint32_t>(c);
  if (unit < 128) {
    ascii_[unit >> 6] |= uint64_t{1} << (unit & 63);
  } else {
    nonAscii_ = true;
  }
}

void CharSet::AddAll(const CharSet& other) {
  ascii_[0] |= other.ascii_[0];
  ascii_[1] |= other.ascii_[1];
  nonAscii_ = nonAscii_ || other.nonAscii_;
}

bool CharSet::IsAll() const {
  return nonAscii_ && ascii_[0] == ~uint64_t{0} && ascii_[1] == ~uint64_t{0};
}

size_t CharSet::Weight() const {
  // Non-ASCII characters count as many: a set that holds them is weak.
  constexpr size_t kNonAsciiWeight = 1024;
  return static_cast<size_t>(std::popcount(ascii_[0]) + std::popcount(ascii_[1])) +
         (nonAscii_ ? kNonAsciiWeight : 0);
}

std::optional<RegexPrefilter> RegexPrefilter::Build(std::wstring_view pattern) {
  std::optional<Summary> summary = Reader(pattern).Read();
  if (!summary || summary->prefixes.empty()) return std::nullopt;
  // A pattern that can match the empty string may match anywhere.
  if (summary->minLength == 0) return std::nullopt;
  RegexPrefilter filter;
  filter.minLength_ = summary->minLength;
  // Every match is at least minLength long, so each of its first positions
  // (up to kPositions) holds what one of the prefixes allows there.
  const size_t described = std::min(summary->minLength, kPositions);
  filter.positions_.assign(described, CharSet());
  for (const Prefix& prefix : summary->prefixes) {
    if (prefix.sets.size() < described) return std::nullopt;  // cannot happen; stay safe
    for (size_t i = 0; i < described; ++i) filter.positions_[i].AddAll(prefix.sets[i]);
  }
  while (!filter.positions_.empty() && filter.positions_.back().IsAll()) {
    filter.positions_.pop_back();
  }
  filter.required_ = summary->needed;
  // Skipping only texts shorter than one character saves nothing.
  if (filter.positions_.empty() && !filter.required_ && filter.minLength_ == 1) {
    return std::nullopt;
  }
  return filter;
}

size_t RegexPrefilter::StartLimit(std::wstring_view text) const {
  if (text.size() < minLength_) return 0;
  size_t limit = text.size() - minLength_ + 1;
  if (required_) {
    // A match starting at p holds a required character at p or later.
    size_t last = text.size();
    while (last > 0 && !required_->Contains(text[last - 1])) --last;
    if (last == 0) return 0;
    limit = std::min(limit, last);
  }
  return limit;
}

size_t RegexPrefilter::NextStart(std::wstring_view text, size_t pos, size_t limit) const {
  if (positions_.empty()) return pos < limit ? pos : limit;
  const wchar_t* data = text.data();
  const CharSet& first = positions_[0];
  const size_t count = positions_.size();
  for (; pos < limit; ++pos) {
    if (!first.Contains(data[pos])) continue;
    size_t i = 1;
    while (i < count && positions_[i].Contains(data[pos + i])) ++i;
    if (i == count) return pos;
  }
  return limit;
}

}  // namespace Corvane
