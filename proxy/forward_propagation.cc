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

// Replaces every occurrence left to right, resuming after each inserted label
// so the search never looks inside it. Returns false when nothing was found.
bool ReplaceOccurrences(std::wstring& working, const std::wstring& from, const std::wstring& to) {
  size_t pos = working.find(from);
  if (pos == std::wstring::npos) return false;
  std::wstring out;
  out.reserve(working.size());
  size_t copied = 0;
  while (pos != std::wstring::npos) {
    out.append(working, copied, pos - copied);
    out.append(to);
    copied = pos + from.size();
    pos = working.find(from, copied);
  }
  out.append(working, copied, std::wstring::npos);
  working = std::move(out);
  return true;
}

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
    if (ReplaceOccurrences(working, *mapping.text, *mapping.label)) {
      (*mapping.target)[*mapping.label] = *mapping.text;
    }
  }
  return working;
}

}  // namespace Corvane
