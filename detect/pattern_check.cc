#include "detect/pattern_check.h"

#include "common/utils.h"
#include "detect/regex_engine.h"

namespace Corvane {

std::optional<PatternProblem> FindUncompilablePattern(const std::vector<RegexEntry>& entries,
                                                      bool enabledOnly) {
  for (const RegexEntry& entry : entries) {
    if (enabledOnly && !entry.enabled) continue;
    const std::wstring trimmed = Utils::Trim(entry.pattern);
    if (trimmed.empty()) continue;  // the engine skips blank entries
    std::optional<std::string> error =
        RegexEngine::CompileError(Utils::NormalizeRegexBraces(trimmed));
    if (error) return PatternProblem{entry.pattern, *error};
  }
  return std::nullopt;
}

}  // namespace Corvane
