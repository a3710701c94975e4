#include "detect/label_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "detect/common_words.h"

namespace Corvane {
namespace {

// O, then B/I/E/S for two types; id 9 has no name, id 10 is outside the scheme.
LabelTable TwoTypeLabels() {
  return {{0, L"O"},       {1, L"B-person"}, {2, L"I-person"}, {3, L"E-person"}, {4, L"S-person"},
          {5, L"B-email"}, {6, L"I-email"},  {7, L"E-email"},  {8, L"S-email"},  {10, L"X-person"}};
}
constexpr int32_t kLabelCount = 11;

// Whether the sequence respects the start and transition rules.
bool Valid(const std::vector<int32_t>& path, const LabelTable& labels) {
  auto name = [&](int32_t id) -> std::wstring {
    auto it = labels.find(id);
    return it == labels.end() ? L"" : it->second;
  };
  auto prefix = [&](int32_t id) -> wchar_t {
    std::wstring n = name(id);
    if (n == L"O") return L'O';
    return n.size() >= 3 && n[1] == L'-' ? n[0] : L'?';
  };
  auto opens = [](wchar_t p) { return p == L'O' || p == L'B' || p == L'S'; };
  if (!opens(prefix(path[0]))) return false;
  for (size_t t = 1; t < path.size(); ++t) {
    wchar_t from = prefix(path[t - 1]), to = prefix(path[t]);
    if (from == L'O' || from == L'E' || from == L'S') {
      if (!opens(to)) return false;
    } else if (from == L'B' || from == L'I') {
      if ((to != L'I' && to != L'E') || name(path[t - 1]).substr(2) != name(path[t]).substr(2)) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

double PathScore(const std::vector<float>& scores, const std::vector<int32_t>& path, int32_t L) {
  double sum = 0;
  for (size_t t = 0; t < path.size(); ++t) sum += scores[t * static_cast<size_t>(L) + path[t]];
  return sum;
}

// The decode is the best-scoring valid sequence: compare with every sequence.
TEST(ViterbiDecode, FindsTheBestValidSequence) {
  const LabelTable labels = TwoTypeLabels();
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> score(-5.0f, 5.0f);
  for (int round = 0; round < 60; ++round) {
    const int32_t T = 1 + round % 4;
    std::vector<float> scores(static_cast<size_t>(T * kLabelCount));
    for (float& s : scores) s = score(rng);
    std::vector<int32_t> path = ViterbiDecode(scores, T, kLabelCount, labels);
    ASSERT_EQ(path.size(), static_cast<size_t>(T));
    ASSERT_TRUE(Valid(path, labels)) << round;

    double best = -std::numeric_limits<double>::infinity();
    std::vector<int32_t> candidate(static_cast<size_t>(T), 0);
    size_t total = 1;
    for (int32_t t = 0; t < T; ++t) total *= kLabelCount;
    for (size_t code = 0; code < total; ++code) {
      size_t c = code;
      for (int32_t t = 0; t < T; ++t)
        candidate[static_cast<size_t>(t)] = c % kLabelCount, c /= kLabelCount;
      if (Valid(candidate, labels))
        best = std::max(best, PathScore(scores, candidate, kLabelCount));
    }
    EXPECT_NEAR(PathScore(scores, path, kLabelCount), best, 1e-4) << round;
  }
}

TEST(ViterbiDecode, StartAndTransitionConstraints) {
  const LabelTable labels = TwoTypeLabels();
  auto row = [](int32_t favoured, float value) {
    std::vector<float> r(kLabelCount, 0.0f);
    r[static_cast<size_t>(favoured)] = value;
    return r;
  };
  auto decode = [&](const std::vector<std::vector<float>>& rows) {
    std::vector<float> scores;
    for (const auto& r : rows) scores.insert(scores.end(), r.begin(), r.end());
    return ViterbiDecode(scores, static_cast<int32_t>(rows.size()), kLabelCount, labels);
  };
  // A first token favouring I (or E, or a label without a name) cannot start.
  for (int32_t favoured : {2, 3, 7, 9, 10}) {
    SCOPED_TRACE(favoured);
    std::vector<int32_t> path = decode({row(favoured, 50.0f)});
    ASSERT_EQ(path.size(), 1u);
    EXPECT_TRUE(path[0] == 0 || path[0] == 1 || path[0] == 4 || path[0] == 5 || path[0] == 8);
  }
  // B-person followed by a token favouring I-email: no type change inside.
  std::vector<int32_t> path = decode({row(1, 10.0f), row(6, 10.0f)});
  EXPECT_TRUE(Valid(path, labels));
  // A sequence may end in B.
  EXPECT_EQ(decode({row(0, 1.0f), row(1, 10.0f)}), (std::vector<int32_t>{0, 1}));
}

TEST(ViterbiDecode, FallsBackToLabelZeroWhenNothingIsReachable) {
  const LabelTable unnamed = {{0, L"junk"}, {1, L"I-person"}};
  std::vector<float> scores = {1.0f, 2.0f, 3.0f, 4.0f};
  EXPECT_EQ(ViterbiDecode(scores, 2, 2, unnamed), (std::vector<int32_t>{0, 0}));
  EXPECT_TRUE(ViterbiDecode(scores, 3, 2, unnamed).empty());  // matrix too small
  EXPECT_TRUE(ViterbiDecode(scores, 0, 2, unnamed).empty());
}

struct Expected {
  std::wstring type;
  size_t start;
  size_t end;
};

std::vector<Expected> Simplify(const std::vector<PIIEntity>& entities) {
  std::vector<Expected> out;
  for (const PIIEntity& e : entities) out.push_back({e.type, e.start, e.end});
  return out;
}

bool operator==(const Expected& a, const Expected& b) {
  return a.type == b.type && a.start == b.start && a.end == b.end;
}

std::ostream& operator<<(std::ostream& os, const Expected& e) {
  return os << std::string(e.type.begin(), e.type.end()) << "[" << e.start << "," << e.end << ")";
}

TEST(LabelsToEntities, BuildsEntitiesFromLabels) {
  const LabelTable labels = TwoTypeLabels();
  // Token i covers characters [2i, 2i + 2) of a 20-character text.
  const std::wstring text(20, L'x');
  std::vector<size_t> starts, ends;
  for (size_t i = 0; i < 10; ++i) starts.push_back(2 * i), ends.push_back(2 * i + 2);
  const std::vector<std::wstring> both = {L"person", L"email"};
  struct Case {
    const char* name;
    std::vector<int32_t> labels;
    std::vector<std::wstring> enabled;
    size_t tokenLimit;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      {"B I E", {0, 1, 2, 3, 0}, both, 100, {{L"person", 2, 8}}},
      {"B-x then I-y gives two entities",
       {1, 6, 0},
       both,
       100,
       {{L"person", 0, 2}, {L"email", 2, 4}}},
      {"a final B is emitted", {0, 0, 1}, both, 100, {{L"person", 4, 6}}},
      {"a lone E is a single-token entity", {0, 3, 0}, both, 100, {{L"person", 2, 4}}},
      {"an unnamed label does not break an entity", {1, 9, 3}, both, 100, {{L"person", 0, 6}}},
      {"a label outside the scheme is ignored", {1, 10, 3}, both, 100, {{L"person", 0, 6}}},
      {"S then S", {4, 8}, both, 100, {{L"person", 0, 2}, {L"email", 2, 4}}},
      {"disabled types are skipped", {4, 8, 1, 3}, {L"email"}, 100, {{L"email", 2, 4}}},
      // Absolute token indices 13 and 14 (offset 10): the one at the limit is left.
      {"S at the limit", {0, 0, 0, 4, 4}, both, 14, {{L"person", 6, 8}}},
      {"B before the limit runs past it", {0, 0, 0, 1, 2, 3}, both, 14, {{L"person", 6, 12}}},
      {"B at the limit", {0, 0, 0, 0, 1, 3}, both, 14, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> confidences(c.labels.size(), 0.5f);
    EXPECT_EQ(Simplify(LabelsToEntities(c.labels, labels, text, starts, ends, c.enabled,
                                        confidences, 10, c.tokenLimit)),
              c.expected);
  }
}

TEST(LabelsToEntities, ConfidenceTextAndInvalidSpans) {
  const LabelTable labels = TwoTypeLabels();
  const std::wstring text = L"ab cd ef";
  const std::vector<std::wstring> enabled = {L"person"};
  std::vector<size_t> starts = {0, 3, 6}, ends = {2, 5, 8};
  std::vector<float> confidences = {0.9f, 0.6f, 0.3f};
  std::vector<PIIEntity> found = LabelsToEntities(std::vector<int32_t>{1, 2, 3}, labels, text,
                                                  starts, ends, enabled, confidences, 0, 3);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, L"ab cd ef");
  EXPECT_FLOAT_EQ(found[0].confidence, 0.6f);

  // A span that is empty or runs past the text gives no entity.
  starts = {0, 3, 6}, ends = {0, 5, 9};
  EXPECT_TRUE(LabelsToEntities(std::vector<int32_t>{4, 0, 4}, labels, text, starts, ends, enabled,
                               confidences, 0, 3)
                  .empty());
}

TEST(ResolveOverlaps, KeepsTheLongerOrTheFirst) {
  auto e = [](size_t start, size_t end, const wchar_t* type) {
    return PIIEntity{type, L"", start, end, 1.0f};
  };
  struct Case {
    const char* name;
    std::vector<PIIEntity> input;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      {"disjoint, sorted by start", {e(5, 7, L"b"), e(0, 2, L"a")}, {{L"a", 0, 2}, {L"b", 5, 7}}},
      {"equal length: the earlier start wins", {e(3, 6, L"b"), e(2, 5, L"a")}, {{L"a", 2, 5}}},
      {"equal span: the first given wins", {e(2, 5, L"a"), e(2, 5, L"b")}, {{L"a", 2, 5}}},
      {"a longer later entity replaces", {e(0, 2, L"a"), e(1, 6, L"b")}, {{L"b", 1, 6}}},
      {"same start: longer first", {e(0, 2, L"a"), e(0, 4, L"b")}, {{L"b", 0, 4}}},
      {"touching spans do not overlap",
       {e(0, 2, L"a"), e(2, 4, L"b")},
       {{L"a", 0, 2}, {L"b", 2, 4}}},
      {"replacement, then a neighbour",
       {e(0, 3, L"a"), e(2, 8, L"b"), e(7, 9, L"c"), e(9, 10, L"d")},
       {{L"b", 2, 8}, {L"d", 9, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Simplify(ResolveOverlaps(c.input)), c.expected);
  }
}

TEST(IsCodeLiteral, OnlyWholeLiteralsInAnyCase) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"true", true},  {L"False", true},       {L" \"null\" ", true}, {L"None", true},
      {L"Nan", false},  {L"undefined", true},   {L"Nil", false},       {L"truest", false},
      {L"Nils", false}, {L"true story", false}, {L"Nina", false},      {L"", false},
      {L"\"\"", false},
  };
  for (const auto& [text, literal] : rows) {
    EXPECT_EQ(IsCodeLiteral(text), literal) << testing::PrintToString(std::wstring(text));
  }
}

TEST(IsUrlWithoutSecret, CredentialsAndTokensMakeASecret) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"redis://localhost:6379/0", true},
      {L"postgres://postgres:postgres@localhost:5432/app_dev", true},
      {L"mysql://app:password@db/app", true},
      {L"postgres://app:Xk9#pw2Lq@db.internal:5432/app", false},
      {L"amqp://app:p/w2Lq@mq:5672/vhost", false},
      {L"https://hooks.slack.com/services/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", false},
      {L"https://files.example.net/doc.pdf?X-Amz-Signature=3f9a1c0d5e7b2a4c6e8f0a1b", false},
      {L"ghp_1234abcd5678efgh9012ijkl", false},  // no URL at all
  };
  for (const auto& [text, none] : rows) {
    EXPECT_EQ(IsUrlWithoutSecret(text), none) << testing::PrintToString(std::wstring(text));
  }
}

TEST(IsPublicOrContentBlob, DigestsPayloadsHeadersAndPublicKeys) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"\"integrity\": \"sha512-v2kDEe57lecTulaDIuNTPy3Ry4gLGJ6Z1O3vE1krgXZN==\"", true},
      {L"<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB\">", true},
      {L"header eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9 alone", true},
      {L"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGq8p2Yk9mB3x7Zs5vW1 deploy@ci", true},
      {L"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.SflKxwRJSMeKKF2QT4fwpM", false},
      {L"OPENAI_API_KEY=sk-proj-Qw7Zr2LmT9vXk4PbN8sYd3HcJf6GuE1a", false},
      {L"stripe.js key pk_live_51NxQe2LkT8vWmZr4aB7cD2eF9", true},
  };
  for (const auto& [text, kept] : rows) {
    const std::wstring_view t(text);
    // The model's span: the longest run of letters and digits in the text.
    size_t best = 0, bestStart = 0, runStart = 0;
    for (size_t i = 0; i <= t.size(); ++i) {
      if (i < t.size() && (std::iswalnum(t[i]) || t[i] == L'_' || t[i] == L'-')) continue;
      if (i - runStart > best) best = i - runStart, bestStart = runStart;
      runStart = i + 1;
    }
    EXPECT_EQ(IsPublicOrContentBlob(t, bestStart, bestStart + best), kept)
        << testing::PrintToString(std::wstring(t));
  }
}

TEST(IsUuidOutsideACredential, IdentifiersButNotKeysInAUuidsForm) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"INFO checkout session=4e1f0c2a-9b7d-4c3e-a1f8-5d2e6b0c9a14 user=n", true},
      {L"\"request_id\": \"4e1f0c2a-9d24-4a83-a6f0-3e8c12d4b957\"", true},
      {L"POSTNL_API_KEY: \"4e1f0c2a-4b9d-4e3f-8a6c-2d5b0e9f7a14\"", false},
      {L"Authorization: Bearer 4e1f0c2a-9b7d-4c3e-a1f8-5d2e6b0c9a14", false},
      {L"ref 4e1f0c2a-9b7d-4c3e-a1f8 only", false},
  };
  for (const auto& [text, kept] : rows) {
    const std::wstring_view t(text);
    // The model took part of the identifier.
    const size_t start = t.find(L"4e1f0c2a");
    EXPECT_EQ(IsUuidOutsideACredential(t, start, start + 23), kept)
        << testing::PrintToString(std::wstring(t));
  }
}

TEST(IsProviderObjectId, ObjectIdsButNotKeys) {
  EXPECT_TRUE(IsProviderObjectId(L"price_1PqR2sLkdIwHu7ix"));
  EXPECT_TRUE(IsProviderObjectId(L"evt_1NG8Du2eZvKYlo2C"));
  EXPECT_FALSE(IsProviderObjectId(L"sk_live_51H8xYzAbCdEf"));
  EXPECT_FALSE(IsProviderObjectId(L"whsec_9aB8cD7eF6gH5iJ4"));
  EXPECT_FALSE(IsProviderObjectId(L"pi_"));
}

TEST(IsStructuredLine, LogLinesButNotPassphrasesOrKeys) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"sudo: deploy : TTY=pts/0 ; PWD=/srv/app ; USER=root", true},
      {L"correct horse battery staple orange river", false},
      {L"abandon ability able about above absent absorb abstract absurd abuse access accident",
       false},
      {L"-----BEGIN PRIVATE KEY-----\nMIIEv: Qw/Er=\n a b c d e\n-----END PRIVATE KEY-----", false},
      {L"Tr0ub4dor&3:x/y", false},
  };
  for (const auto& [text, line] : rows) {
    EXPECT_EQ(IsStructuredLine(text), line) << testing::PrintToString(std::wstring(text));
  }
}

TEST(IsLowerCaseOnly, LowerCaseLatinWordsOnly) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"prompt", true},
      {L"wrong guess", true},
      {L"\u0142ukasz", true},
      {L"jean-luc", true},
      {L"Read", false},
      {L"anna Weber", false},
      {L"\u0141ukasz", false},
      {L"\u00c9lodie", false},
      {L"user42", false},
      {L"\u738b\u5c0f\u660e", false},
      {L"", false},
      {L" - ", false},
  };
  for (const auto& [text, lower] : rows) {
    EXPECT_EQ(IsLowerCaseOnly(text), lower) << testing::PrintToString(std::wstring(text));
  }
}

bool LiteralLess(const wchar_t* a, const wchar_t* b) {
  return std::wstring_view(a) < std::wstring_view(b);
}

TEST(AllCommonWords, ListIsSortedForItsBinarySearch) {
  const std::span<const wchar_t* const> list = CommonWordList();
  ASSERT_GT(list.size(), 1000u);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), LiteralLess));
  EXPECT_TRUE(AllCommonWords(list.front()));
  EXPECT_TRUE(AllCommonWords(list.back()));
}

TEST(AllCommonWords, OrdinaryWordsButNoNames) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"Read", true},
      {L"Short display", true},
      {L"SEVERAL", true},
      {L"wrong-guess", true},
      {L"Will", false},
      {L"Grace", false},
      {L"Read Anna", false},
      {L"Sarah", false},
      {L"\u00c9t\u00e9", true},
      {L"Read2", false},
      {L"", false},
      {L" - ", false},
      {L"\u5c71\u7530", false},
      {L"Thursday", true},
      {L"Elternzeit", true},
      {L"Domingo", false},  // a day, and a given name
      {L"Korean", true},
  };
  for (const auto& [text, common] : rows) {
    EXPECT_EQ(AllCommonWords(text), common) << testing::PrintToString(std::wstring(text));
  }
}

TEST(NotShapedLikeAName, IdentifiersAndAcronymsButNoNames) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"X", true},
      {L"\u738b", false},
      {L"ShellCheck", true},
      {L"WasmPlugin", true},
      {L"Jinja2", true},
      {L"VMDK", true},
      {L"Anna2 Weber", true},
      {L"270s", true},
      {L"/root", true},
      {L"user_name", true},
      {L"Coleman, Ruth", false},
      {L"Kolleginnen", true},
      {L"Einstellungen", true},
      {L"Hartung", false},
      {L"Conveyancing Team", true},
      {L"Departamento de Compras", true},
      {L"Bahnhofstra\u00dfe", true},
      {L"Teamson", false},
      {L"Anna Platzer", false},
      {L"Anna Freiheit", false},
      {L"J. R. R. Tolkien", false},
      {L"iPhone", true},
      {L"Anna Weber", false},
      {L"McDonald", false},
      {L"Sean MacArthur", false},
      {L"DeShawn", false},
      {L"LaToya Jones", false},
      {L"O'Neil", false},
      {L"YUKI TANAKA", false},
      {L"Jean DUPONT", false},
      {L"Jean-Luc", false},
      {L"\u0141ukasz", false},
      {L"\u5c71\u7530", false},
      {L"ANNABELLE", false},
      {L"\u4e2d\u56fd\u73b0\u4ee3\u6587\u5b66\u4e2d", true},
      {L"\u7535\u8bdd", true},
      {L"\u6b27\u9633\u6587\u5fe0", false},
      {L"\u9879\u76ee", true},              // 项目, "project"
      {L"\u6700\u4f73\u9009\u9879", true},  // 最佳选项, "best option"
      {L"\u4f55\u4f1f", false},             // 何伟, also a phrase
      {L"\u5468\u6653\u96ef", false},       // 周晓雯
      {L"\u7530\u4e2d", false},             // 田中, a surname faker knows
      {L"Autonomously", true},
      {L"Additionally", true},
      {L"Emily", false},
      {L"Kimberly", false},
      {L"Ultracode", true},
      {L"Copilot", true},
      {L"Talbot", false},
      {L"Bennet", false},
      {L"Brevity", true},
      {L"Happiness", true},
      {L"Deployment", true},
      {L"Felicity", false},
      {L"Clement", false},
  };
  for (const auto& [text, shaped] : rows) {
    EXPECT_EQ(NotShapedLikeAName(text), shaped) << testing::PrintToString(std::wstring(text));
  }
}

TEST(CommonWordsPrefix, LeadingWordsBeforeTheName) {
  const std::pair<const wchar_t*, size_t> rows[] = {
      {L"Display Sander Bakker", 8},
      {L"\u00e9tait Victor Hugo", 6},
      {L"Anna Weber", 0},
      {L"Read Short", 5},
      {L"Display", 0},
      {L"", 0},
      {L"the  Anna", 5},
      {L"Nachbarin Ingrid Sommer", 10},
      {L"Ch\u00e8re Adib", 6},
      {L"roommate Tyler", 9},
      {L"hey Marco", 4},
      {L"Dr. Okafor", 4},
      {L"Kom\u015fum Zeynep Arslan", 7},
      {L"van Gogh", 0},
      {L"de la Cruz", 0},
      {L"Mrs. Dalloway", 5},
      {L"Medewerker Sander Bakker", 11},
      {L"\u623f\u4e1c\u5218\u5efa\u56fd", 2},
      {L"\u623f\u4e1c", 0},
      {L"\u5a18 \u5343\u8449 \u771f\u7531\u7f8e", 2},  // 娘 千葉 真由美
      {L"\u7531\u5510\u96e8\u6b23", 1},                // 由唐雨欣
      {L"\u5411\u4e1c", 0},                            // 向东: 向 is a surname
  };
  for (const auto& [text, prefix] : rows) {
    EXPECT_EQ(CommonWordsPrefix(text), prefix) << testing::PrintToString(std::wstring(text));
  }
}

TEST(NonNameSuffix, FormsOfAddressAndTheSentenceAfterAName) {
  const std::pair<const wchar_t*, size_t> rows[] = {
      {L"Aral Bey", 4},
      {L"Ay\u015fe Han\u0131m", 6},
      {L"Bey", 0},
      {L"\u80e4\u7965\u5bf9", 1},
      {L"\u674e\u60f3", 0},
      {L"Anna Weber", 0},
      {L"Nadia just", 5},
      {L"Nadia said that", 10},
      {L"Ludwig van Beethoven", 0},
      {L"just now", 0},
      {L"Anna Weber ", 1},
      {L"\u5343\u8449 \u5e78\u5b50 \u69d8", 2},      // 千葉 幸子 様
      {L"\u4f55\u4e3d\u5a1f\u3000\u6027\u522b", 3},  // 何丽娟　性别
      {L"\u848b\u5fd7\u660e\u3000\u8eab", 2},        // 蒋志明　身(份证号)
      {L"\u5c71\u7530\u3000\u592a\u90ce", 0},        // 山田　太郎
      {L"\u5510\u96e8\u6b23\u8d1f\u8d23", 2},        // 唐雨欣负责
      {L"\u94b1\u603b\u76d1", 2},                    // 钱总监
      {L"\u5c0f\u6797\u90e8\u9577", 2},              // 小林部長
      {L"\u90e8\u9577", 0},
  };
  for (const auto& [text, suffix] : rows) {
    EXPECT_EQ(NonNameSuffix(text), suffix) << testing::PrintToString(std::wstring(text));
  }
}

TEST(IsPublicFigure, WordNetsFiguresWithAccentsTakenOff) {
  EXPECT_TRUE(IsPublicFigure(L"Santiago Ram\u00f3n y Cajal"));
  EXPECT_TRUE(IsPublicFigure(L"Pierre Curie"));
  EXPECT_FALSE(IsPublicFigure(L"William Thompson"));  // a common surname
  EXPECT_FALSE(IsPublicFigure(L"Curie"));             // one word alone
  EXPECT_FALSE(IsPublicFigure(L"\u5c0f\u91ce\u5bfa"));
  EXPECT_TRUE(IsPlace(L"Saragossa"));
  for (std::span<const wchar_t* const> list : {WordNetFigureList(), WordNetPlaceList()}) {
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), LiteralLess));
  }
}

TEST(IsPublicFigure, NamedWithARank) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"Pope Francis", true},
      {L"Raif Efendi", true},
      {L"Fatih Sultan Mehmet", true},
      {L"Sir Alex Ferguson", true},
      {L"Anna King", false},
      {L"Sultan Y\u0131lmaz", false},
      {L"Queen", false},
      {L"Efendi Aksoy", false},
  };
  for (const auto& [text, figure] : rows) {
    EXPECT_EQ(IsPublicFigure(text), figure) << testing::PrintToString(std::wstring(text));
  }
}

TEST(IsPlace, InAPolishCase) {
  EXPECT_TRUE(IsPlace(L"Barcelonie"));      // w Barcelonie
  EXPECT_TRUE(IsPlace(L"Wieliczk\u0119"));  // na Wieliczkę
  EXPECT_FALSE(IsPlace(L"Javi"));           // no Java in it
  EXPECT_FALSE(IsPlace(L"Kasi\u0119"));
}

TEST(IsPublicFigure, WholeNamesOnly) {
  EXPECT_TRUE(IsPublicFigure(L"Victor Hugo"));
  EXPECT_TRUE(IsPublicFigure(L"Albrecht D\u00fcrer"));
  EXPECT_FALSE(IsPublicFigure(L"Victor Hugo Martins"));
  EXPECT_FALSE(IsPublicFigure(L"Anna Weber"));
  EXPECT_TRUE(IsPublicFigure(L"Oscar Wilde"));
  const std::span<const std::wstring_view> cited = CitedAuthorList();
  ASSERT_GT(cited.size(), 1000u);
  EXPECT_TRUE(std::is_sorted(cited.begin(), cited.end()));
}

TEST(IsPlaceholderName, SampleNamesInAnyCase) {
  EXPECT_TRUE(IsPlaceholderName(L"Max Mustermann"));
  EXPECT_TRUE(IsPlaceholderName(L"JANE DOE"));
  EXPECT_TRUE(IsPlaceholderName(L"\u5c71\u7530\u592a\u90ce"));
  EXPECT_FALSE(IsPlaceholderName(L"John Smith"));
  EXPECT_TRUE(IsPlaceholderName(L"John Smith", true));
  EXPECT_FALSE(IsPlaceholderName(L"Max Weber", true));
  EXPECT_TRUE(IsPlaceholderName(L"Leanne Graham"));
}

TEST(IsOrganization, ListedNamesAndLegalForms) {
  EXPECT_TRUE(IsOrganization(L"Siemens"));
  EXPECT_TRUE(IsOrganization(L"Google Drive"));
  EXPECT_TRUE(IsOrganization(L"Neto SA"));
  EXPECT_TRUE(IsOrganization(L"M\u00fcller & Weber GmbH"));
  EXPECT_FALSE(IsOrganization(L"Anna Weber"));
  EXPECT_FALSE(IsOrganization(L"Sam"));
  const std::span<const std::wstring_view> list = OrganizationList();
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
}

TEST(IsPlace, ListedPlacesAndLandmarksButNotNames) {
  EXPECT_TRUE(IsPlace(L"Lisbon"));
  EXPECT_TRUE(IsPlace(L"Golden Gate Bridge"));
  EXPECT_FALSE(IsPlace(L"Florence"));  // also a first name
  EXPECT_FALSE(IsPlace(L"Anna Weber"));
  EXPECT_FALSE(IsPlace(L"Bridge"));
  EXPECT_TRUE(IsPlace(L"Jardin du Luxembourg"));
  EXPECT_TRUE(IsPlace(L"Ihlara Vadisi"));
  EXPECT_TRUE(IsPlace(L"\u5927\u96c1\u5854"));   // 大雁塔
  EXPECT_FALSE(IsPlace(L"\u738b\u5efa\u56fd"));  // 王建国
  EXPECT_FALSE(IsPlace(L"\u5854"));
  EXPECT_FALSE(IsPlace(L"Park Ji-sung"));
  EXPECT_TRUE(IsPlace(L"Bornholmer Stra\u00dfe"));
  EXPECT_TRUE(IsPlace(L"Victoria Street"));
  EXPECT_TRUE(IsPlace(L"Via Saragozza"));
  EXPECT_TRUE(IsPlace(L"Weimarer Republik"));
  EXPECT_TRUE(IsPlace(L"Brandenburger Tor"));
  EXPECT_FALSE(IsPlace(L"Tor Hansen"));
  EXPECT_FALSE(IsPlace(L"Damon Hill"));  // a surname as often as a hill
  const std::span<const wchar_t* const> list = PlaceList();
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), LiteralLess));
}

TEST(IsBareProperNoun, FamousSurnamesAloneButNotAfterATitle) {
  EXPECT_TRUE(IsBareProperNoun(L"Lovelace", L"Explain what "));
  EXPECT_TRUE(IsBareProperNoun(L"Garibaldi", L""));
  EXPECT_FALSE(IsBareProperNoun(L"Lovelace", L"Tell Dr. "));  // a title makes it a name
  EXPECT_FALSE(IsBareProperNoun(L"Lovelace", L"Dear "));
  EXPECT_FALSE(IsBareProperNoun(L"Gareth", L""));  // a first name only English lists carry
  EXPECT_FALSE(IsBareProperNoun(L"Hannah", L""));  // faker knows it as a name
  EXPECT_FALSE(IsBareProperNoun(L"Ada Lovelace", L""));
  const std::span<const wchar_t* const> list = ProperNounList();
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), LiteralLess));
}

TEST(HistoricalNames, RegnalNumbersAndParticles) {
  const std::wstring text = L"Louis XIV and Vittorio Emanuele II met Anna Iversen and Tom IVF.";
  EXPECT_TRUE(FollowedByRegnalNumber(text, text.find(L" XIV")));
  EXPECT_TRUE(FollowedByRegnalNumber(text, text.find(L" II ")));
  EXPECT_FALSE(FollowedByRegnalNumber(text, text.find(L" Iversen")));
  EXPECT_FALSE(FollowedByRegnalNumber(text, text.find(L" IVF")));
  const std::wstring pronoun = L"I told Daryl I would";
  EXPECT_FALSE(FollowedByRegnalNumber(pronoun, pronoun.find(L" I ")));
  EXPECT_TRUE(ParticleBeforeNoName(L"La"));
  EXPECT_TRUE(ParticleBeforeNoName(L"van Utrecht"));
  EXPECT_TRUE(ParticleBeforeNoName(L"la Convention"));
  EXPECT_FALSE(ParticleBeforeNoName(L"van Dijk"));
  EXPECT_FALSE(ParticleBeforeNoName(L"van Wijk"));  // "wijk" is also a Dutch word
  EXPECT_FALSE(ParticleBeforeNoName(L"de la Cruz"));
  EXPECT_FALSE(ParticleBeforeNoName(L"Anna de Vries"));
}

TEST(IsEponym, DiseasesLawsAndTestsAfterTheirDiscoverers) {
  const auto eponym = [](std::wstring_view text, std::wstring_view name) {
    const size_t at = text.find(name);
    return IsEponym(text, at, at + name.size());
  };
  EXPECT_TRUE(eponym(L"Crohn's disease or colitis?", L"Crohn"));
  EXPECT_TRUE(eponym(L"Hodgkin lymphoma vs", L"Hodgkin"));
  EXPECT_TRUE(eponym(L"la maladie d'Alzheimer se", L"Alzheimer"));
  EXPECT_TRUE(eponym(L"d\u00e9mence \u00e0 corps de Lewy", L"de Lewy"));
  EXPECT_TRUE(eponym(L"Verdacht auf Morbus Crohn", L"Crohn"));
  EXPECT_FALSE(eponym(L"Crohn's daughter called", L"Crohn"));
  EXPECT_FALSE(eponym(L"Anna Weber tested positive", L"Anna Weber"));
}

TEST(NamesAnAssistant, ModelFamiliesNotTheGivenName) {
  EXPECT_TRUE(NamesAnAssistant(L"Claude Opus"));
  EXPECT_TRUE(NamesAnAssistant(L"GitHub Copilot"));
  EXPECT_FALSE(NamesAnAssistant(L"Claude Dubois"));
  EXPECT_FALSE(NamesAnAssistant(L"Gemma"));
}

}  // namespace
}  // namespace Corvane
