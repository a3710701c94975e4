#include "detect/bpe_tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "common/utils.h"
#include "tests/support/reference_bpe.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

const std::string kSpace = "\xC4\xA0";  // the byte-level space, U+0120

// Returns the byte-level form of UTF-8 text.
std::string ByteLevel(std::string_view utf8) {
  std::string out;
  for (char c : utf8) out += BPETokenizer::ByteToString(static_cast<uint8_t>(c));
  return out;
}

std::string TokenizerJson(const nlohmann::json& vocab, const nlohmann::json& merges) {
  return nlohmann::json{{"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", merges}}}}.dump();
}

// A tokenizer loaded from a "tokenizer.json" in its own temporary directory,
// with the diagnostic log there too.
class LoadedTokenizer {
 public:
  explicit LoadedTokenizer(const std::string& json) : tokenizer_(dir_.path()) {
    Utils::InitializeLogging(dir_.path());
    dir_.Write("tokenizer.json", json);
    ok_ = tokenizer_.Initialize();
  }
  bool ok() const { return ok_; }
  BPETokenizer& operator*() { return tokenizer_; }
  BPETokenizer* operator->() { return &tokenizer_; }
  const Testing::TempDir& dir() const { return dir_; }

 private:
  Testing::TempDir dir_;
  BPETokenizer tokenizer_;
  bool ok_ = false;
};

// "hello" and " world" become single tokens; space runs merge pairwise.
std::string GreetingTokenizer() {
  nlohmann::json merges = nlohmann::json::array({{"h", "e"},
                                                 {"l", "l"},
                                                 {"he", "ll"},
                                                 {"hell", "o"},
                                                 {kSpace, "w"},
                                                 {"o", "r"},
                                                 {kSpace + "w", "or"},
                                                 {kSpace + "wor", "l"},
                                                 {kSpace + "worl", "d"},
                                                 {kSpace, kSpace},
                                                 {kSpace + kSpace, kSpace}});
  nlohmann::json vocab = {{"hello", 10},
                          {kSpace + "world", 11},
                          {kSpace, 1},
                          {kSpace + kSpace, 2},
                          {kSpace + kSpace + kSpace, 3},
                          {"a", 20},
                          {"b", 21},
                          {"c", 22}};
  return TokenizerJson(vocab, merges);
}

struct Piece {
  std::string text;
  size_t byteStart;
  size_t byteEnd;
};

std::vector<Piece> Simplify(const std::vector<TokenPiece>& pieces) {
  std::vector<Piece> out;
  for (const TokenPiece& p : pieces) out.push_back(Piece{p.text, p.byteStart, p.byteEnd});
  return out;
}

bool operator==(const Piece& a, const Piece& b) {
  return a.text == b.text && a.byteStart == b.byteStart && a.byteEnd == b.byteEnd;
}

std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << "[" << p.text << " " << p.byteStart << "-" << p.byteEnd << "]";
}

TEST(BpeTokenizer, ByteLevelAlphabet) {
  struct Case {
    uint8_t byte;
    char32_t expected;
  };
  const Case cases[] = {{0x00, 0x100}, {0x20, 0x120}, {0x21, U'!'}, {0x7E, U'~'},
                        {0x7F, 0x121}, {0xA0, 0x142}, {0xA1, 0xA1}, {0xAC, 0xAC},
                        {0xAD, 0x143}, {0xAE, 0xAE},  {0xFF, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    std::wstring wide = Utils::Utf8ToWide(BPETokenizer::ByteToString(c.byte));
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(static_cast<char32_t>(wide[0]), c.expected);
  }
  std::set<std::string> distinct;
  for (int b = 0; b < 256; ++b)
    distinct.insert(BPETokenizer::ByteToString(static_cast<uint8_t>(b)));
  EXPECT_EQ(distinct.size(), 256u);
}

TEST(BpeTokenizer, RejectsBrokenFiles) {
  struct Case {
    const char* name;
    const char* json;  // null: no file at all
  };
  const Case cases[] = {
      {"missing file", nullptr},
      {"not JSON", "{\"model\": "},
      {"no model", "{\"vocab\": {}}"},
      {"no vocab", "{\"model\": {\"merges\": []}}"},
      {"no merges", "{\"model\": {\"vocab\": {\"a\": 1}}}"},
      {"id not a number", "{\"model\": {\"vocab\": {\"a\": \"1\"}, \"merges\": []}}"},
      {"merge element not a string", "{\"model\": {\"vocab\": {}, \"merges\": [[\"a\", 2]]}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::TempDir dir;
    Utils::InitializeLogging(dir.path());
    if (c.json != nullptr) dir.Write("tokenizer.json", c.json);
    BPETokenizer tokenizer(dir.path());
    EXPECT_FALSE(tokenizer.Initialize());
    EXPECT_FALSE(tokenizer.IsInitialized());
    EXPECT_NE(dir.Read("corvane.log").find("[BPETokenizer] ERROR: Failed to load tokenizer.json"),
              std::string::npos);
  }
}

TEST(BpeTokenizer, MergesWrittenAsStringsAreSkipped) {
  LoadedTokenizer t(R"({"model": {"vocab": {"h": 1, "he": 2}, "merges": ["h e", ["h"]]}})");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->MergeCount(), 0u);
  std::vector<TokenPiece> pieces = t->Encode(L"he");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].id, 1);
  EXPECT_EQ(pieces[1].id, 0);  // "e" is not in the vocabulary
}

TEST(BpeTokenizer, InitializeLoadsOnce) {
  LoadedTokenizer t(GreetingTokenizer());
  ASSERT_TRUE(t.ok());
  std::filesystem::remove(t.dir().path() / "tokenizer.json");
  EXPECT_TRUE(t->Initialize());
  EXPECT_EQ(t->Encode(L"hello").at(0).id, 10);
  EXPECT_EQ(t->MergeCount(), 11u);
}

TEST(BpeTokenizer, SplitsAtSpaceRunsAndCarriesOneSpace) {
  LoadedTokenizer t(GreetingTokenizer());
  ASSERT_TRUE(t.ok());
  const std::string g = kSpace;
  struct Case {
    const wchar_t* text;
    std::vector<Piece> expected;
  };
  const Case cases[] = {
      {L"hello world", {{"hello", 0, 5}, {g + "world", 5, 11}}},
      // The first of two spaces is a token of its own; the second goes with the word.
      {L"hello  world", {{"hello", 0, 5}, {g, 5, 6}, {g + "world", 6, 12}}},
      // A trailing run is encoded whole; every piece spans the whole run.
      {L"hello   ", {{"hello", 0, 5}, {g + g + g, 5, 8}}},
      {L"    ", {{g + g, 0, 4}, {g + g, 0, 4}}},
      {L" hello", {{g, 0, 1}, {"hello", 1, 6}}},
      // Only spaces separate words; tabs and line breaks stay inside.
      {L"a\tb\nc",
       {{"a", 0, 1}, {ByteLevel("\t"), 1, 2}, {"b", 2, 3}, {ByteLevel("\n"), 3, 4}, {"c", 4, 5}}},
      // Offsets count UTF-8 bytes: e-acute is two symbols.
      {L"caf\u00e9 a",
       {{"c", 0, 1},
        {"a", 1, 2},
        {"f", 2, 3},
        {ByteLevel("\xC3"), 3, 4},
        {ByteLevel("\xA9"), 4, 5},
        {g, 5, 6},
        {"a", 6, 7}}},
      // A surrogate pair is one four-byte character.
      {L"\xD83D\xDE00 hello",
       {{ByteLevel("\xF0"), 0, 1},
        {ByteLevel("\x9F"), 1, 2},
        {ByteLevel("\x98"), 2, 3},
        {ByteLevel("\x80"), 3, 4},
        {g, 4, 5},
        {"hello", 5, 10}}},
      // A lone surrogate stands for U+FFFD instead of swallowing the word.
      {L"a\xD800"
       L"b",
       {{"a", 0, 1},
        {ByteLevel("\xEF"), 1, 2},
        {ByteLevel("\xBF"), 2, 3},
        {ByteLevel("\xBD"), 3, 4},
        {"b", 4, 5}}},
      {L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.text));
    EXPECT_EQ(Simplify(t->Encode(c.text)), c.expected);
  }
}

TEST(BpeTokenizer, IdsComeFromTheVocabularyAndDecodeJoinsThem) {
  LoadedTokenizer t(GreetingTokenizer());
  ASSERT_TRUE(t.ok());
  std::vector<TokenPiece> pieces = t->Encode(L"hello worldz");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].id, 10);
  EXPECT_EQ(pieces[1].id, 11);
  EXPECT_EQ(pieces[2].id, 0);  // "z" is unknown but keeps its offsets
  EXPECT_EQ(pieces[2].byteStart, 11u);
  EXPECT_EQ(pieces[2].byteEnd, 12u);
  EXPECT_EQ(t->Decode({10, 11, 999, 1}), L"hello\u0120world\u0120");
}

// The fast encoder must merge in exactly the textbook order.
class BpeDifferential : public ::testing::Test {
 protected:
  void ExpectSameAsReference(const std::string& json, const std::vector<std::string>& words) {
    LoadedTokenizer t(json);
    ASSERT_TRUE(t.ok());
    Testing::ReferenceBpe reference(json);
    for (const std::string& word : words) {
      SCOPED_TRACE(word.size() < 80 ? word : word.substr(0, 80) + "...");
      std::vector<TokenPiece> fast = t->BpeEncodeWord(word, 7);
      std::vector<TokenPiece> slow = reference.EncodeWord(word, 7);
      ASSERT_EQ(fast.size(), slow.size());
      for (size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i].text, slow[i].text) << i;
        ASSERT_EQ(fast[i].byteStart, slow[i].byteStart) << i;
        ASSERT_EQ(fast[i].byteEnd, slow[i].byteEnd) << i;
        ASSERT_EQ(fast[i].id, slow[i].id) << i;
      }
    }
  }
};

// Random merge tables over a small alphabet, so that many pairs compete and
// symbols are built in many orders; a few pairs are listed twice (the later
// rank counts) and some rules join symbols that never occur.
TEST_F(BpeDifferential, RandomMergeTablesAndWords) {
  const std::string alphabet = "abc ";
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> symbols;
    for (char c : alphabet) symbols.push_back(ByteLevel(std::string(1, c)));
    nlohmann::json merges = nlohmann::json::array();
    nlohmann::json vocab = nlohmann::json::object();
    const int ruleCount = 20 + static_cast<int>(rng() % 200);
    for (int r = 0; r < ruleCount; ++r) {
      const std::string& left = symbols[rng() % symbols.size()];
      const std::string& right = symbols[rng() % symbols.size()];
      merges.push_back({left, right});
      if (rng() % 8 == 0) {
        const nlohmann::json again = merges[rng() % merges.size()];
        merges.push_back(again);
      }
      if (rng() % 2 == 0) vocab[left + right] = static_cast<int64_t>(vocab.size() + 1);
      symbols.push_back(left + right);
    }
    std::vector<std::string> words;
    for (int w = 0; w < 300; ++w) {
      std::string word;
      const size_t length = rng() % 70;
      for (size_t i = 0; i < length; ++i) word.push_back(alphabet[rng() % alphabet.size()]);
      words.push_back(word);
    }
    SCOPED_TRACE(seed);
    ExpectSameAsReference(TokenizerJson(vocab, merges), words);
  }
}

// Long runs of one or two symbols, where equal ranks tie everywhere and the
// leftmost rule decides; rules ranked before the symbols they need exist; and
// every byte value.
TEST_F(BpeDifferential, AdversarialWords) {
  const std::string a = "a", b = "b";
  nlohmann::json merges = nlohmann::json::array({{"aaaa", "aaaa"},
                                                 {"aa", "aa"},
                                                 {a, a},
                                                 {"aa", a},
                                                 {a, b},
                                                 {"ab", "ab"},
                                                 {b, a},
                                                 {"ba", "ba"},
                                                 {"abab", "abab"},
                                                 {"aaa", "aaa"},
                                                 {kSpace, kSpace},
                                                 {kSpace, a},
                                                 {ByteLevel("\xC3"), ByteLevel("\xA9")},
                                                 {"aaaaaaaa", "aa"}});
  nlohmann::json vocab = {{"a", 1}, {"aa", 2}, {"aaaa", 3}, {"ab", 4}, {"abab", 5}};
  std::vector<std::string> words;
  for (size_t n : {1, 2, 3, 5, 8, 15, 16, 17, 31, 64, 100, 257, 1000}) {
    words.push_back(std::string(n, 'a'));
    words.push_back(std::string(n, ' '));
    std::string ab, aab;
    for (size_t i = 0; i < n; ++i) ab += (i % 2 ? 'b' : 'a'), aab += (i % 3 == 2 ? 'b' : 'a');
    words.push_back(ab);
    words.push_back(aab);
    words.push_back(" " + std::string(n, 'a') + "\xC3\xA9");
  }
  std::string allBytes;
  for (int c = 0; c < 256; ++c) allBytes.push_back(static_cast<char>(c));
  words.push_back(allBytes + allBytes);
  ExpectSameAsReference(TokenizerJson(vocab, merges), words);
}

}  // namespace
}  // namespace Corvane
