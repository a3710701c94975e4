// Withheld text written with JSON escapes. A JSON text carried in a string
// (tool-call arguments sent back as history) spells "Müller" as
// "M\u00fcller" and "C:\Users" as "C:\\Users"; the upstream's model reads
// them as the plain values, so they are withheld like the plain values.

#include <stdexcept>

#include "proxy/json_escapes.h"
#include "proxy/proxy_engine.h"

namespace Corvane {

namespace {

// A stretch of the source text that becomes a label.
struct Replacement {
  size_t begin;
  size_t end;
  std::wstring label;
};

const std::wstring* FindWithheld(const LabelMap& pii, const LabelMap& regex,
                                 const LabelMap& keyword, const std::wstring& label) {
  for (const LabelMap* map : {&pii, &regex, &keyword}) {
    auto found = map->find(label);
    if (found != map->end()) return &found->second;
  }
  return nullptr;
}

}  // namespace

std::wstring ProxyEngine::ApplyToEscapedSpellings(const std::wstring& text,
                                                  const KeywordEngine* keywords,
                                                  SessionState& session, LabelMap& piiMap,
                                                  LabelMap& regexMap, LabelMap& keywordMap,
                                                  std::set<std::wstring>& decodedLabels) {
  const std::optional<DecodedEscapes> decoded = DecodeJsonEscapes(text);
  if (!decoded) return text;
  const std::wstring& plain = decoded->text;

  // Only the keywords and the values already withheld: both replace a
  // stretch by a label whose withheld text is that stretch (keywords fold
  // ASCII case only, which keeps its length), so every label maps back to
  // the characters it stands for.
  LabelMap pii;
  LabelMap regex;
  LabelMap keyword;
  std::wstring redacted = plain;
  if (keywords != nullptr && !keywords->ActiveKeywords().empty()) {
    redacted =
        keywords->Redact(redacted, session.keywordTextToLabel, session.keywordCounter, keyword)
            .first;
  }
  redacted = ApplyForwardPropagation(redacted, session, pii, regex, keyword);
  if (redacted == plain) return text;

  // Walk the labels of the result: one that also stands at the same place of
  // the decoded text was there before; any other replaced its withheld text.
  std::vector<Replacement> replacements;
  size_t at = 0;    // in the decoded text
  size_t from = 0;  // in the result
  auto outOfStep = [] { return std::logic_error("escaped spelling out of step"); };
  for (const LabelSpan& span : FindLabelSpans(redacted)) {
    const size_t gap = span.begin - from;
    if (plain.compare(at, gap, redacted, from, gap) != 0) throw outOfStep();
    at += gap;
    const std::wstring label = redacted.substr(span.begin, span.end - span.begin);
    if (plain.compare(at, label.size(), label) == 0) {
      at += label.size();
    } else {
      const std::wstring* withheld = FindWithheld(pii, regex, keyword, label);
      if (withheld == nullptr || withheld->empty() || at + withheld->size() > plain.size()) {
        throw outOfStep();
      }
      replacements.push_back({decoded->origin[at], decoded->origin[at + withheld->size()], label});
      at += withheld->size();
    }
    from = span.end;
  }
  if (at + (redacted.size() - from) != plain.size() ||
      plain.compare(at, std::wstring::npos, redacted, from) != 0) {
    throw outOfStep();
  }

  std::wstring out;
  out.reserve(text.size());
  size_t copied = 0;
  for (const Replacement& replacement : replacements) {
    out.append(text, copied, replacement.begin - copied);
    out.append(replacement.label);
    copied = replacement.end;
    decodedLabels.insert(replacement.label);
  }
  out.append(text, copied, std::wstring::npos);
  for (const auto& [label, withheld] : pii) piiMap[label] = withheld;
  for (const auto& [label, withheld] : regex) regexMap[label] = withheld;
  for (const auto& [label, withheld] : keyword) keywordMap[label] = withheld;
  return out;
}

}  // namespace Corvane
