#include "detect/regex_prefilter.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <map>
#include <string>

#include "detect/regex_syntax.h"

namespace Corvane {

namespace {

constexpr size_t kPositions = RegexPrefilter::kMaxPositions;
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

// A one-character atom repeated min to max times.
struct Run {
  CharSet set;
  size_t min = 0;
  size_t max = 0;  // SIZE_MAX: unbounded
};

// What the reading knows about a piece of the pattern.
struct Summary {
  std::vector<Prefix> prefixes;                    // every match of the piece fits one of them
  std::optional<CharSet> needed;                   // every match holds one of these
  size_t minLength = 0;                            // the shortest match
  bool zeroWidth = false;                          // an assertion: matches no character
  std::optional<CharSet> single;                   // the piece is one one-character atom
  std::optional<Run> run;                          // the piece is one one-character atom, repeated
  std::optional<RegexPrefilter::LeadingRun> lead;  // how every match of the piece begins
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
  s.single = set;
  return s;
}

// Prefixes of equal length and openness are kept as one whose position sets
// are the unions. That loses nothing the filter uses: it takes the union per
// position of all prefixes in the end, and whatever follows two prefixes of
// equal length lands on the same positions. So a list never holds more than
// kPositions + 2 prefixes.
class PrefixTable {
 public:
  // Adds `head`, or, when `tail` is given, `head` (which ends there)
  // followed by `tail`, cut after kPositions characters.
  void Add(const Prefix& head, const Prefix* tail) {
    size_t length = head.sets.size();
    bool open = head.open;
    if (tail != nullptr) {
      open = tail->open || length + tail->sets.size() > kPositions;
      length = std::min(length + tail->sets.size(), kPositions);
    }
    const size_t index = open ? kPositions + 1 : length;
    Prefix& slot = slots_[index];
    if (!used_[index]) {
      used_[index] = true;
      slot.sets.assign(length, CharSet());
      slot.open = open;
    }
    size_t i = 0;
    for (; i < head.sets.size() && i < length; ++i) slot.sets[i].AddAll(head.sets[i]);
    for (size_t j = 0; tail != nullptr && i < length; ++i, ++j) {
      slot.sets[i].AddAll(tail->sets[j]);
    }
  }

  std::vector<Prefix> Take() {
    std::vector<Prefix> out;
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (used_[i]) out.push_back(std::move(slots_[i]));
    }
    return out;
  }

 private:
  std::array<Prefix, kPositions + 2> slots_;  // by length; the last one for open prefixes
  std::array<bool, kPositions + 2> used_{};
};

const std::optional<CharSet>& Narrower(const std::optional<CharSet>& a,
                                       const std::optional<CharSet>& b) {
  if (!a) return b;
  if (!b) return a;
  return b->Weight() < a->Weight() ? b : a;
}

bool AllOpen(const Summary& s) {
  for (const Prefix& prefix : s.prefixes) {
    if (!prefix.open) return false;
  }
  return true;
}

Summary Concat(Summary a, const Summary& b) {
  a.single.reset();
  a.run.reset();
  a.lead.reset();
  a.needed = Narrower(a.needed, b.needed);
  a.minLength = AddLengths(a.minLength, b.minLength);
  a.zeroWidth = a.zeroWidth && b.zeroWidth;
  // Prefixes that already describe kPositions characters stay as they are.
  if (AllOpen(a)) return a;
  PrefixTable table;
  for (const Prefix& first : a.prefixes) {
    if (first.open) {
      table.Add(first, nullptr);
      continue;
    }
    for (const Prefix& second : b.prefixes) table.Add(first, &second);
  }
  a.prefixes = table.Take();
  return a;
}

Summary Union(const Summary& a, const Summary& b) {
  Summary s;
  PrefixTable table;
  for (const Prefix& prefix : a.prefixes) table.Add(prefix, nullptr);
  for (const Prefix& prefix : b.prefixes) table.Add(prefix, nullptr);
  s.prefixes = table.Take();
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
  // Once every prefix describes kPositions characters, more copies change
  // nothing.
  Summary s;
  s.prefixes.push_back(Prefix{});
  for (size_t i = 0; i < mandatory && !AllOpen(s); ++i) s = Concat(std::move(s), piece);
  const Summary maybe = Union(piece, Empty());
  for (size_t i = 0; i < optional && !AllOpen(s); ++i) s = Concat(std::move(s), maybe);
  s.needed = min > 0 ? piece.needed : std::nullopt;
  s.minLength = (piece.minLength != 0 && min > kLengthCap / piece.minLength)
                    ? kLengthCap
                    : std::min(min * piece.minLength, kLengthCap);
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
      s.lead.reset();
      ++pos_;
      s = Union(s, Sequence(depth));
    }
    return s;
  }

  Summary Sequence(size_t depth) {
    Summary s = Empty();
    std::optional<RegexPrefilter::LeadingRun> lead;
    size_t consuming = 0;      // pieces read that match characters
    std::optional<Run> first;  // the first of them, when it is a repeated atom
    while (ok_ && pos_ < p_.size() && !At(L'|') && !At(L')')) {
      Summary piece = Quantified(depth);
      if (!piece.zeroWidth) {
        ++consuming;
        if (consuming == 1) {
          lead = piece.lead;
          first = piece.run;
        } else if (consuming == 2 && first && !lead) {
          // "X{n,m}" then a character of R: with R and X disjoint, the run of
          // X characters at the start of a match is the longest one there.
          std::optional<CharSet> next = piece.single;
          if (!next && piece.run && piece.run->min > 0) next = piece.run->set;
          if (next && !next->Intersects(first->set)) {
            lead = RegexPrefilter::LeadingRun{first->set, first->min, first->max, *next};
          }
        }
      }
      s = Concat(std::move(s), piece);
    }
    s.lead = lead;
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
    Summary repeated = Repeat(atom, min, max);
    if (atom.single) repeated.run = Run{*atom.single, min, max};
    return repeated;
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
        std::optional<CharSet> any = Probe(L".");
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
    std::optional<CharSet> set = Probe(p_.substr(start, pos_ - start));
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
        std::optional<CharSet> set = Probe(p_.substr(start, 2));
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
    std::optional<CharSet> set = Probe(p_.substr(start, 2));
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

  // Asks the matcher once per distinct atom of the pattern.
  std::optional<CharSet> Probe(std::wstring_view atom) {
    auto [it, inserted] = probes_.try_emplace(std::wstring(atom));
    if (inserted) it->second = ProbeAtom(atom);
    return it->second;
  }

  std::wstring_view p_;
  size_t pos_ = 0;
  bool ok_ = true;
  std::map<std::wstring, std::optional<CharSet>> probes_;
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

bool CharSet::Intersects(const CharSet& other) const {
  return (ascii_[0] & other.ascii_[0]) != 0 || (ascii_[1] & other.ascii_[1]) != 0 ||
         (nonAscii_ && other.nonAscii_);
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
  std::vector<CharSet> positions(described);
  for (const Prefix& prefix : summary->prefixes) {
    if (prefix.sets.size() < described) return std::nullopt;  // cannot happen; stay safe
    for (size_t i = 0; i < described; ++i) positions[i].AddAll(prefix.sets[i]);
  }
  for (size_t i = 0; i < described; ++i) {
    if (!positions[i].IsAll()) filter.checks_.push_back({i, positions[i]});
  }
  // The most selective position first: most places fail right there.
  std::stable_sort(filter.checks_.begin(), filter.checks_.end(),
                   [](const Check& a, const Check& b) { return a.set.Weight() < b.set.Weight(); });
  filter.required_ = summary->needed;
  filter.lead_ = summary->lead;
  // Skipping only texts shorter than one character saves nothing.
  if (filter.checks_.empty() && !filter.required_ && !filter.lead_ && filter.minLength_ == 1) {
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

RegexPrefilter::Scanner::Scanner(const RegexPrefilter& filter, std::wstring_view text)
    : filter_(filter), text_(text), limit_(filter.StartLimit(text)) {}

size_t RegexPrefilter::Scanner::PassesChecks(size_t pos) const {
  const std::vector<Check>& checks = filter_.checks_;
  if (checks.empty()) return pos;
  const wchar_t* data = text_.data();
  const CharSet first = checks[0].set;
  const wchar_t* firstData = data + checks[0].offset;
  const Check* rest = checks.data() + 1;
  const size_t more = checks.size() - 1;
  for (; pos < limit_; ++pos) {
    if (!first.Contains(firstData[pos])) continue;
    size_t i = 0;
    while (i < more && rest[i].set.Contains(data[pos + rest[i].offset])) ++i;
    if (i == more) return pos;
  }
  return limit_;
}

size_t RegexPrefilter::Scanner::Next(size_t pos) {
  while (true) {
    pos = PassesChecks(pos);
    if (pos >= limit_) return std::wstring_view::npos;
    if (!filter_.lead_) return pos;
    const LeadingRun& lead = *filter_.lead_;
    // Every place of one run shares its end: measure it once.
    if (pos < runBegin_ || pos > runEnd_) {
      size_t end = pos;
      while (end < text_.size() && lead.run.Contains(text_[end])) ++end;
      runBegin_ = pos;
      runEnd_ = end;
    }
    const size_t end = runEnd_;
    const size_t length = end - pos;
    const bool followed = end < text_.size() && lead.next.Contains(text_[end]);
    if (followed && length >= lead.min && length <= lead.max) return pos;
    // Later places of this run have shorter runs: only a run that is too
    // long can still become right.
    pos = (followed && length > lead.max) ? end - lead.max : end + 1;
  }
}

}  // namespace Corvane
