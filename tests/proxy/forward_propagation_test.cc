// Forward propagation in one pass against the rule it implements, written the
// direct way (one search per withheld text, longest first), on random texts
// and value sets built to collide: values inside one another, overlapping
// one another, inside labels, and the same text withheld as several kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/utils.h"
#include "proxy/proxy_engine.h"

namespace Corvane {
namespace {

// The rule as first written: one search per withheld text, longest first
// (PII, then regex, then keyword entries, each in map order, at equal
// length), each replacing left to right outside every label.
std::wstring ReferencePropagation(const std::wstring& text, const SessionState& session,
                                  LabelMap& piiMap, LabelMap& regexMap, LabelMap& keywordMap) {
  struct Mapping {
    const std::wstring* text;
    const std::wstring* label;
    LabelMap* target;
  };
  std::vector<Mapping> mappings;
  for (const auto& [withheld, label] : session.piiTextToLabel)
    mappings.push_back({&withheld, &label, &piiMap});
  for (const auto& [withheld, label] : session.regexTextToLabel)
    mappings.push_back({&withheld, &label, &regexMap});
  for (const auto& [withheld, label] : session.keywordTextToLabel)
    mappings.push_back({&withheld, &label, &keywordMap});
  std::stable_sort(mappings.begin(), mappings.end(), [](const Mapping& a, const Mapping& b) {
    return a.text->size() > b.text->size();
  });
  std::wstring working = text;
  for (const Mapping& mapping : mappings) {
    if (mapping.text->empty()) continue;
    if (ReplaceOutsideLabels(working, *mapping.text, *mapping.label, /*caseSensitive=*/true)) {
      (*mapping.target)[*mapping.label] = *mapping.text;
    }
  }
  return working;
}

// Pieces texts and values are made of: a tiny alphabet so that values meet
// one another, digits and label fragments so that values occur inside labels.
const wchar_t* const kPieces[] = {L"a",  L"b",   L"ab", L"ba",      L"1",         L"2",
                                  L"0",  L"_",   L" ",  L"<<",      L">>",        L"REDACTED",
                                  L"é",  L"PII", L"A",  L"KEYWORD", L"<<REDACTED_"};

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  std::wstring Piece() { return kPieces[Below(std::size(kPieces))]; }

  std::wstring Label() {
    static const LabelKind kinds[] = {LabelKind::kPii, LabelKind::kRegex, LabelKind::kKeyword};
    return MakeLabel(kinds[Below(3)], static_cast<int32_t>(Below(13)));
  }

  std::wstring Text(size_t pieces) {
    std::wstring text;
    for (size_t i = 0; i < pieces; ++i) text += Below(6) == 0 ? Label() : Piece();
    return text;
  }

  // A value: a few pieces, a cut of a label, or a whole label.
  std::wstring Value() {
    switch (Below(8)) {
      case 0: {
        const std::wstring label = Label();
        const size_t begin = Below(label.size());
        return label.substr(begin, 1 + Below(label.size() - begin));
      }
      case 1:
        return Label();
      default:
        return Text(1 + Below(3));
    }
  }

 private:
  std::mt19937 random_;
};

TEST(ForwardPropagationDifferential, MatchesTheDirectRuleOnRandomSessions) {
  constexpr int kSessions = 60;
  constexpr int kRounds = 12;
  constexpr int kTextsPerRound = 25;
  size_t replaced = 0;
  for (int seed = 1; seed <= kSessions; ++seed) {
    Generator gen(static_cast<uint32_t>(seed));
    SessionState session;
    int32_t counters[3] = {0, 0, 0};
    TextToLabelMap* maps[3] = {&session.piiTextToLabel, &session.regexTextToLabel,
                               &session.keywordTextToLabel};
    const LabelKind kinds[3] = {LabelKind::kPii, LabelKind::kRegex, LabelKind::kKeyword};
    for (int round = 0; round < kRounds; ++round) {
      // Values arrive over time, as they do in a session; the larger sessions
      // grow past several regroupings of the index.
      const size_t added = 1 + gen.Below(seed % 3 == 0 ? 40 : 6);
      for (size_t i = 0; i < added; ++i) {
        const size_t kind = gen.Below(3);
        const std::wstring value = gen.Value();
        LabelMap unused;
        MintLabel(kinds[kind], value, *maps[kind], counters[kind], unused);
        // Sometimes the same text under a second kind too.
        if (gen.Below(8) == 0) {
          const size_t other = (kind + 1 + gen.Below(2)) % 3;
          MintLabel(kinds[other], value, *maps[other], counters[other], unused);
        }
      }
      for (int t = 0; t < kTextsPerRound; ++t) {
        const std::wstring text = gen.Text(gen.Below(30));
        LabelMap wantPii, wantRegex, wantKeyword;
        const std::wstring want =
            ReferencePropagation(text, session, wantPii, wantRegex, wantKeyword);
        LabelMap pii, regex, keyword;
        const std::wstring got =
            ProxyEngine::ApplyForwardPropagation(text, session, pii, regex, keyword);
        SCOPED_TRACE("seed " + std::to_string(seed) + " text [" + Utils::WideToUtf8(text) + "]");
        ASSERT_EQ(Utils::WideToUtf8(got), Utils::WideToUtf8(want));
        ASSERT_EQ(pii, wantPii);
        ASSERT_EQ(regex, wantRegex);
        ASSERT_EQ(keyword, wantKeyword);
        if (got != text) ++replaced;
      }
    }
  }
  // The cases must exercise replacement, not only texts left alone.
  EXPECT_GT(replaced, 1000u);
}

TEST(ForwardPropagationDifferential, ContainedAndOverlappingValuesTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<LabelKind, std::wstring>> values;  // minted in this order
    std::wstring text;
  };
  const Case cases[] = {
      {"contained: the longer wins", {{LabelKind::kKeyword, L"Acme"},
                                      {LabelKind::kKeyword, L"Acme Corp"}}, L"Acme Corp, Acme"},
      {"overlap of equal length: map order decides", {{LabelKind::kRegex, L"bcd"},
                                                      {LabelKind::kRegex, L"abc"}}, L"abcd bcd"},
      {"overlap across kinds: PII first", {{LabelKind::kKeyword, L"abc"},
                                           {LabelKind::kPii, L"bcd"}}, L"abcd"},
      {"same text as two kinds: the PII label", {{LabelKind::kKeyword, L"Bob"},
                                                 {LabelKind::kPii, L"Bob"}}, L"Bob and Bob"},
      {"repeated: left to right without overlap", {{LabelKind::kPii, L"aa"}}, L"aaaaa"},
      {"inside a label: untouched", {{LabelKind::kRegex, L"REDACTED"},
                                     {LabelKind::kPii, L"1"}}, L"<<REDACTED_PII_1>> 1 REDACTED"},
      {"across a label's edge: untouched", {{LabelKind::kKeyword, L">>x"}},
       L"<<REDACTED_PII_3>>x >>x"},
      {"a whole label as a value", {{LabelKind::kKeyword, L"<<REDACTED_PII_3>>"}},
       L"<<REDACTED_PII_3>>"},
      {"an empty value", {{LabelKind::kRegex, L""}, {LabelKind::kRegex, L"z"}}, L"zz"},
      {"not case-folded", {{LabelKind::kKeyword, L"acme"}}, L"ACME acme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionState session;
    int32_t counter = 0;
    for (const auto& [kind, value] : c.values) {
      LabelMap unused;
      TextToLabelMap& map = kind == LabelKind::kPii     ? session.piiTextToLabel
                            : kind == LabelKind::kRegex ? session.regexTextToLabel
                                                        : session.keywordTextToLabel;
      MintLabel(kind, value, map, counter, unused);
    }
    LabelMap wantPii, wantRegex, wantKeyword, pii, regex, keyword;
    const std::wstring want = ReferencePropagation(c.text, session, wantPii, wantRegex, wantKeyword);
    EXPECT_EQ(Utils::WideToUtf8(ProxyEngine::ApplyForwardPropagation(c.text, session, pii, regex,
                                                                     keyword)),
              Utils::WideToUtf8(want));
    EXPECT_EQ(pii, wantPii);
    EXPECT_EQ(regex, wantRegex);
    EXPECT_EQ(keyword, wantKeyword);
  }
}

// The index follows the maps however they were filled: values added between
// calls, a state copied, the maps emptied and filled again.
TEST(ForwardPropagation, IndexFollowsTheMaps) {
  SessionState session;
  LabelMap pii, regex, keyword;
  session.keywordTextToLabel[L"Acme"] = L"<<REDACTED_KEYWORD_0>>";
  EXPECT_EQ(ProxyEngine::ApplyForwardPropagation(L"Acme Zeta", session, pii, regex, keyword),
            L"<<REDACTED_KEYWORD_0>> Zeta");
  session.keywordTextToLabel[L"Zeta"] = L"<<REDACTED_KEYWORD_1>>";
  EXPECT_EQ(ProxyEngine::ApplyForwardPropagation(L"Acme Zeta", session, pii, regex, keyword),
            L"<<REDACTED_KEYWORD_0>> <<REDACTED_KEYWORD_1>>");

  SessionState copy = session;
  copy.regexTextToLabel[L"Ze"] = L"<<REDACTED_REGEX_0>>";
  EXPECT_EQ(ProxyEngine::ApplyForwardPropagation(L"Zed", copy, pii, regex, keyword),
            L"<<REDACTED_REGEX_0>>d");
  EXPECT_EQ(ProxyEngine::ApplyForwardPropagation(L"Zed", session, pii, regex, keyword), L"Zed");

  session.ClearMemory();
  session.piiTextToLabel[L"Zed"] = L"<<REDACTED_PII_4>>";
  EXPECT_EQ(ProxyEngine::ApplyForwardPropagation(L"Acme Zed", session, pii, regex, keyword),
            L"Acme <<REDACTED_PII_4>>");
}

}  // namespace
}  // namespace Corvane
