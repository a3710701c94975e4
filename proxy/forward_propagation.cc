// Forward propagation: every text withheld earlier in the profile's session,
// by any detector, is replaced wherever it occurs again.
//
// The result is that of replacing the withheld texts one after another,
// longest first (then PII before regex before keyword, then in text order),
// each left to right and never where it would overlap a label: a label
// already in the text or one inserted for an earlier text. Rather than one
// search per withheld text, every occurrence of every text is found at once
// and the occurrences are then accepted in that order.

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "proxy/proxy_engine.h"

namespace Corvane {

namespace {

struct Occurrence {
  uint32_t value;  // id in the session's index
  size_t begin;    // position in the text
  size_t length;
  LabelKind kind;
};

TextToLabelMap& TextMapOf(SessionState& session, LabelKind kind) {
  switch (kind) {
    case LabelKind::kPii:
      return session.piiTextToLabel;
    case LabelKind::kRegex:
      return session.regexTextToLabel;
    case LabelKind::kKeyword:
      break;
  }
  return session.keywordTextToLabel;
}

constexpr LabelKind kKinds[] = {LabelKind::kPii, LabelKind::kRegex, LabelKind::kKeyword};

}  // namespace

void ProxyEngine::SyncWithheldValues(SessionState& session, const LabelMap* piiHint,
                                     const LabelMap* regexHint, const LabelMap* keywordHint) {
  WithheldValueIndex& index = session.withheldValues;
  const size_t total = session.piiTextToLabel.size() + session.regexTextToLabel.size() +
                       session.keywordTextToLabel.size();
  if (index.PairCount() == total) {
    index.Commit();
    return;
  }
  // The maps only grow; fewer entries than indexed means they were emptied.
  if (index.PairCount() > total) index.Clear();
  // Texts added by this text's detectors are among the labels it used.
  const LabelMap* hints[] = {piiHint, regexHint, keywordHint};
  for (size_t k = 0; k < std::size(kKinds) && index.PairCount() < total; ++k) {
    if (hints[k] == nullptr) continue;
    const TextToLabelMap& known = TextMapOf(session, kKinds[k]);
    for (const auto& [label, text] : *hints[k]) {
      if (known.count(text) != 0) index.Add(text, kKinds[k]);
    }
  }
  if (index.PairCount() != total) {
    // Added some other way (a redaction that failed half-way, a state made
    // by hand): look at every entry.
    for (LabelKind kind : kKinds) {
      for (const auto& [text, label] : TextMapOf(session, kind)) index.Add(text, kind);
    }
  }
  index.Commit();
}

std::wstring ProxyEngine::ApplyForwardPropagation(const std::wstring& text, SessionState& session,
                                                  LabelMap& piiMap, LabelMap& regexMap,
                                                  LabelMap& keywordMap) {
  SyncWithheldValues(session, &piiMap, &regexMap, &keywordMap);
  const WithheldValueIndex& index = session.withheldValues;
  std::vector<Occurrence> found;
  index.Find(text, 0, [&](uint32_t id, size_t begin) {
    found.push_back({id, begin, index.Text(id).size(), index.Kind(id)});
    return true;
  });
  if (found.empty()) return text;

  // The order in which one search per withheld text would have replaced them.
  std::sort(found.begin(), found.end(), [&index](const Occurrence& a, const Occurrence& b) {
    if (a.length != b.length) return a.length > b.length;
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.value != b.value) return index.Text(a.value) < index.Text(b.value);
    return a.begin < b.begin;
  });
  const std::vector<LabelSpan> labels = FindLabelSpans(text);
  // Positions covered by an accepted occurrence. Every occurrence accepted
  // before one is at least as long, so it overlaps that one exactly when it
  // covers its first or its last position.
  std::vector<bool> taken(text.size(), false);
  std::vector<const Occurrence*> accepted;
  for (const Occurrence& occurrence : found) {
    if (taken[occurrence.begin] || taken[occurrence.begin + occurrence.length - 1]) continue;
    if (OverlapsLabel(labels, occurrence.begin, occurrence.length)) continue;
    std::fill_n(taken.begin() + occurrence.begin, occurrence.length, true);
    accepted.push_back(&occurrence);
  }
  if (accepted.empty()) return text;

  std::sort(accepted.begin(), accepted.end(),
            [](const Occurrence* a, const Occurrence* b) { return a->begin < b->begin; });
  std::wstring out;
  out.reserve(text.size() + accepted.size() * 24);
  size_t copied = 0;
  uint32_t lastValue = ValueAutomaton::kNone;
  const std::wstring* label = nullptr;
  for (const Occurrence* occurrence : accepted) {
    if (occurrence->value != lastValue) {
      const std::wstring withheld(index.Text(occurrence->value));
      const TextToLabelMap& known = TextMapOf(session, occurrence->kind);
      auto entry = known.find(withheld);
      // The index is built from these maps; a text missing here means they
      // changed behind its back, and nothing may go out unlabelled.
      if (entry == known.end()) throw std::logic_error("withheld value index out of step");
      label = &entry->second;
      LabelMap& target = occurrence->kind == LabelKind::kPii     ? piiMap
                         : occurrence->kind == LabelKind::kRegex ? regexMap
                                                                 : keywordMap;
      target[*label] = withheld;
      lastValue = occurrence->value;
    }
    out.append(text, copied, occurrence->begin - copied);
    out.append(*label);
    copied = occurrence->begin + occurrence->length;
  }
  out.append(text, copied, std::wstring::npos);
  return out;
}

}  // namespace Corvane
