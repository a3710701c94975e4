// Recent matches per profile, for the front end's list of withheld values.

#include <ctime>

#include "common/localization.h"
#include "common/utils.h"
#include "proxy/proxy_engine.h"

namespace Corvane {

// Every mapping of the request's state becomes one entry, PII first, then REGEX, then KEYWORD, all
// stamped with one time; the profile's tracker is created on first use by operator[].
void ProxyEngine::RecordMatches(const std::wstring& profileId, const RedactionState& state,
                                const SessionState& session) {
  std::lock_guard<std::mutex> lock(matchesMutex_);
  MatchTracker& tracker = matchTrackers_[profileId];
  const std::wstring timestamp = Utils::FormatLocalizedTime(std::time(nullptr));
  const std::wstring piiType = LocString(L"MatchType_PII");
  for (const auto& [label, withheld] : state.piiMappings) {
    // The entity type comes from the session's text-to-type map; a withheld text missing from that
    // map gets an empty type.
    auto type = session.piiTextToType.find(withheld);
    tracker.push_back({piiType, withheld,
                       type != session.piiTextToType.end() ? type->second : std::wstring(),
                       timestamp});
  }
  const std::wstring regexType = LocString(L"MatchType_Regex");
  for (const auto& [label, withheld] : state.regexMappings) {
    tracker.push_back({regexType, withheld, std::wstring(), timestamp});
  }
  const std::wstring keywordType = LocString(L"MatchType_Keyword");
  // After the loops, the oldest entries are dropped from the front until the tracker holds at most
  // kMaxSessionMatches.
  for (const auto& [label, withheld] : state.keywordMappings) {
    tracker.push_back({keywordType, withheld, std::wstring(), timestamp});
  }
  while (tracker.size() > kMaxSessionMatches) tracker.pop_front();
}

// Returns a copy made under the lock, so the caller reads it without holding matchesMutex_; an
// unknown profile yields an empty list.
std::vector<SessionMatch> ProxyEngine::GetSessionMatches(const std::wstring& profileId) const {
  std::lock_guard<std::mutex> lock(matchesMutex_);
  auto it = matchTrackers_.find(profileId);
  if (it == matchTrackers_.end()) return {};
  return std::vector<SessionMatch>(it->second.begin(), it->second.end());
}

// Empties the tracker but keeps its map entry; an unknown profile is left untouched.
void ProxyEngine::ClearSessionMatches(const std::wstring& profileId) {
  std::lock_guard<std::mutex> lock(matchesMutex_);
  auto it = matchTrackers_.find(profileId);
  if (it != matchTrackers_.end()) it->second.clear();
}

}  // namespace Corvane
