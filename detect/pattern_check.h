// Finds the user's regular expressions that the regex engine cannot compile.
// A pattern the engine leaves out would silently stop withholding what it
// was written for, so such a pattern is refused when it is entered and fails
// the profile's requests if one is stored anyway. Stateless; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/profile.h"

namespace Corvane {

struct PatternProblem {
  std::wstring pattern;  // as entered
  std::string message;   // the compiler's message
};

// Returns the first non-blank entry (only enabled ones when `enabledOnly`)
// that does not compile the way the regex engine compiles it.
std::optional<PatternProblem> FindUncompilablePattern(const std::vector<RegexEntry>& entries,
                                                      bool enabledOnly);

}  // namespace Corvane
