// Replaces every text matched by one of the user's regular expressions by a
// REGEX label. Patterns use the ECMAScript grammar, case-insensitive (ASCII
// folding), with "^" and "$" anchoring only at the ends of the whole text and
// "." not matching line terminators. The matcher bounds its own memory and
// work, so a pathological pattern fails the call instead of the process. Not
// thread-safe: one redaction at a time per instance (the pipeline keeps one
// instance per profile under that profile's lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detect/labels.h"
#include "settings/profile.h"

namespace Corvane {

struct RegexMatch {
  size_t position = 0;  // offset of the match in the text, in wide characters
  std::wstring text;    // the whole match (may be empty)
};

// Matches of all patterns, in pattern order and, per pattern, text order.
struct RegexMatches {
  bool ok = true;
  std::vector<RegexMatch> matches;
  std::wstring failedPattern;  // when !ok: the pattern whose match exceeded the limits
};

struct RegexRedaction {
  bool ok = true;
  std::wstring text;           // the redacted text (when ok)
  LabelMap newLabels;          // labels made by this call: label -> matched text
  std::wstring failedPattern;  // when !ok: the pattern whose match exceeded the limits
};

class RegexEngine {
 public:
  RegexEngine();
  ~RegexEngine();
  RegexEngine(RegexEngine&&) noexcept;
  RegexEngine& operator=(RegexEngine&&) noexcept;

  // Replaces the compiled list with the enabled, non-blank entries that
  // compile (trimmed, "{,n}" normalised to "{0,n}"), in the given order.
  // Patterns that do not compile are left out silently; memory exhaustion
  // propagates (a pattern is never dropped for it).
  void SetPatterns(const std::vector<RegexEntry>& entries);

  // The normalised text of each compiled pattern, in order.
  const std::vector<std::wstring>& Patterns() const { return patterns_; }

  // Returns every match of every compiled pattern over `text`. On a match
  // that exceeds the matcher's limits returns !ok and the pattern. The
  // matcher is tried only where a pattern's prefilter lets a match start;
  // with `usePrefilter` false it is tried everywhere, with the same matches
  // (checks compare the two).
  RegexMatches FindMatches(const std::wstring& text, bool usePrefilter = true) const;

  // Returns the withheld text behind a label already in a text, or null when
  // the label is not known.
  using LabelResolver = std::function<const std::wstring*(const std::wstring& label)>;

  // Returns the text with every distinct match (longest first) replaced by
  // its label. Labels already in the text are opaque: no occurrence inside a
  // label is replaced, and a label is never cut apart. A match that overlaps
  // labels is withheld as a whole, together with the labels it touches and
  // any match overlapping it: one label stands for the stretch, and its
  // withheld text is the stretch with each label inside put back through
  // `resolve` (unknown labels stay as written), so nothing of the match goes
  // out and restoring the answer gives the original text. Reads and extends
  // `matchToLabel` and `counter` (the profile's memory) and `labelToMatch`
  // (the request's map). On a match that exceeds the matcher's limits returns
  // !ok and the pattern; nothing is changed.
  RegexRedaction Redact(const std::wstring& text, TextToLabelMap& matchToLabel, int32_t& counter,
                        LabelMap& labelToMatch, const LabelResolver& resolve = {}) const;

  // Returns the library's message when `pattern` (taken as given) does not
  // compile with the engine's grammar; nothing when it does.
  static std::optional<std::string> CompileError(const std::wstring& pattern);

 private:
  struct Compiled;
  std::vector<std::unique_ptr<Compiled>> compiled_;  // parallel to patterns_
  std::vector<std::wstring> patterns_;
};

}  // namespace Corvane
