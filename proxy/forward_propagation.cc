// Forward propagation: every text withheld earlier in the profile's session,
// by any detector, is replaced wherever it occurs again.

#include <algorithm>
#include <vector>

#include "proxy/proxy_engine.h"

namespace Corvane {

namespace {

struct MappingInfo {
  const std::wstring* text;   // withheld text
  const std::wstring* label;  // its label
  LabelMap* target;           // the request map of its kind
};

}  // namespace

std::wstring ProxyEngine::ApplyForwardPropagation(const std::wstring& text,
                                                  const SessionState& session, LabelMap& piiMap,
                                                  LabelMap& regexMap, LabelMap& keywordMap) {
  std::vector<MappingInfo> mappings;
  mappings.reserve(session.piiTextToLabel.size() + session.regexTextToLabel.size() +
                   session.keywordTextToLabel.size());
  for (const auto& [withheld, label] : session.piiTextToLabel) {
    mappings.push_back({&withheld, &label, &piiMap});
  }
  for (const auto& [withheld, label] : session.regexTextToLabel) {
    mappings.push_back({&withheld, &label, &regexMap});
  }
  for (const auto& [withheld, label] : session.keywordTextToLabel) {
    mappings.push_back({&withheld, &label, &keywordMap});
  }
  // Longest first, so a withheld text that contains a shorter one is
  // labelled as a whole.
  std::stable_sort(
      mappings.begin(), mappings.end(),
      [](const MappingInfo& a, const MappingInfo& b) { return a.text->size() > b.text->size(); });
  std::wstring working = text;
  for (const MappingInfo& mapping : mappings) {
    if (mapping.text->empty()) continue;
    // Resumes after each inserted label and never edits inside any label.
    if (ReplaceOutsideLabels(working, *mapping.text, *mapping.label, /*caseSensitive=*/true)) {
      (*mapping.target)[*mapping.label] = *mapping.text;
    }
  }
  return working;
}

}  // namespace Corvane
