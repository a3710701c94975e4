// Tokenizer throughput: English-like prose (MB/s) and runs without spaces
// (one long word), against the textbook encoder that rescans every pair for
// each merge. The tokenizer's merges are learned from the prose itself, so
// common words end as single tokens as with a real vocabulary.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/ratio_reporter.h"
#include "common/utils.h"
#include "detect/bpe_tokenizer.h"
#include "tests/support/reference_bpe.h"

namespace Corvane {
namespace {

constexpr size_t kProseBytes = 1 << 20;     // 1 MiB of prose
constexpr size_t kLongRunBytes = 1 << 20;   // 1 MiB without a space
// The textbook encoder rescans every pair for each merge, so its cost grows with length times
// merges; the 1 MiB run is timed only with the fast tokenizer.
constexpr size_t kShortRunBytes = 8 << 10;  // small enough for the textbook encoder
// LearnTokenizer stops sooner once every distinct word has become a single symbol.
constexpr size_t kMaxLearnedMerges = 8000;  // upper bound for merge learning

// MakeProse capitalises only entries that start with a lowercase ASCII letter, so "2024" and
// "Monday" stay as written.
const char* const kWords[] = {
    "the",
    "of",
    "and",
    "to",
    "in",
    "is",
    "you",
    "that",
    "it",
    "he",
    "was",
    "for",
    "on",
    "are",
    "as",
    "with",
    "his",
    "they",
    "at",
    "be",
    "this",
    "have",
    "from",
    "or",
    "one",
    "had",
    "by",
    "word",
    "but",
    "not",
    "what",
    "all",
    "were",
    "we",
    "when",
    "your",
    "can",
    "said",
    "there",
    "use",
    "an",
    "each",
    "which",
    "she",
    "do",
    "how",
    "their",
    "if",
    "will",
    "up",
    "other",
    "about",
    "out",
    "many",
    "then",
    "them",
    "these",
    "so",
    "some",
    "her",
    "would",
    "make",
    "like",
    "him",
    "into",
    "time",
    "has",
    "look",
    "two",
    "more",
    "write",
    "go",
    "see",
    "number",
    "no",
    "way",
    "could",
    "people",
    "my",
    "than",
    "first",
    "water",
    "been",
    "call",
    "who",
    "oil",
    "its",
    "now",
    "find",
    "long",
    "down",
    "day",
    "did",
    "get",
    "come",
    "made",
    "may",
    "part",
    "request",
    "server",
    "response",
    "function",
    "customer",
    "account",
    "meeting",
    "tomorrow",
    "invoice",
    "deployment",
    "configuration",
    "repository",
    "question",
    "answer",
    "because",
    "through",
    "between",
    "important",
    "different",
    "following",
    "without",
    "something",
    "everything",
    "information",
    "available",
    "development",
    "environment",
    "Monday",
    "London",
    "Alice",
    "Bob",
    "2024",
    "42",
    "3.14",
    "e-mail",
    "don't",
    "it's",
};

// The fixed seed gives the same prose, and so the same learned merges, on every run. After more
// than five words a sentence ends with a 1 in 8 chance per word, otherwise a comma follows with a
// 1 in 12 chance; every sixth sentence is followed by a newline.
std::string MakeProse(size_t bytes) {
  std::mt19937 rng(7);
  const size_t wordCount = sizeof(kWords) / sizeof(kWords[0]);
  std::string prose;
  bool sentenceStart = true;
  int sentenceWords = 0, sentences = 0;
  while (prose.size() < bytes) {
    std::string word = kWords[rng() % wordCount];
    // Subtracting 32 turns an ASCII lowercase letter into its capital: 't' (116) becomes 'T' (84).
    if (sentenceStart && word[0] >= 'a' && word[0] <= 'z')
      word[0] = static_cast<char>(word[0] - 32);
    // No space at the very start or after a newline, so each line begins with a word.
    if (!prose.empty() && prose.back() != '\n') prose += ' ';
    prose += word;
    sentenceStart = false;
    ++sentenceWords;
    if (sentenceWords > 5 && rng() % 8 == 0) {
      prose += '.';
      sentenceStart = true;
      sentenceWords = 0;
      if (++sentences % 6 == 0) prose += '\n';
    } else if (rng() % 12 == 0) {
      prose += ',';
    }
  }
  // The loop overshoots by at most one word and its punctuation; truncating gives exactly the
  // requested size, possibly cutting the last word.
  prose.resize(bytes);
  return prose;
}

// The alphabet holds no space, so the whole run is one word; 64 divides 2^32, so rng() % 64 picks
// each symbol equally often.
std::string MakeBase64Run(size_t bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 rng(11);
  std::string run(bytes, 'A');
  for (char& c : run) c = kAlphabet[rng() % 64];
  return run;
}

// Splits like the tokenizer does for single-spaced text: words at spaces,
// every word but the first with its leading space.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  // Using <= takes the text after the last space too: "a b" gives "a" and " b", and empty text
  // gives one empty word. Newlines are not split on, so they stay inside words.
  while (start <= text.size()) {
    size_t space = text.find(' ', start);
    if (space == std::string::npos) space = text.size();
    words.push_back((start == 0 ? "" : " ") + text.substr(start, space - start));
    start = space + 1;
  }
  return words;
}

// Learns merges from the words' frequencies, the most frequent pair first.
std::string LearnTokenizer(const std::string& prose) {
  std::unordered_map<std::string, int64_t> frequency;
  // Distinct words with their counts, so learning works over distinct words rather than the whole
  // megabyte.
  for (const std::string& w : Words(prose)) ++frequency[w];
  struct Entry {
    std::vector<std::string> symbols;
    int64_t count;
  };
  std::vector<Entry> entries;
  for (const auto& [word, count] : frequency) {
    Entry e{{}, count};
    // One symbol per byte, spelled with ByteToString like the byte entries of the vocabulary.
    for (char c : word) e.symbols.push_back(BPETokenizer::ByteToString(static_cast<uint8_t>(c)));
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.symbols < b.symbols; });
  nlohmann::json merges = nlohmann::json::array();
  nlohmann::json vocab = nlohmann::json::object();
  // Ids 0 to 255 go to the single bytes, so any byte can be encoded without a merge.
  for (int b = 0; b < 256; ++b) vocab[BPETokenizer::ByteToString(static_cast<uint8_t>(b))] = b;
  for (size_t m = 0; m < kMaxLearnedMerges; ++m) {
    // Pair counts are weighted by word frequency. The std::map keeps pairs in key order and
    // max_element returns the first of equal maxima, so ties go to the smallest pair and learning
    // repeats exactly.
    std::map<std::pair<std::string, std::string>, int64_t> pairs;
    for (const Entry& e : entries) {
      for (size_t i = 0; i + 1 < e.symbols.size(); ++i)
        pairs[{e.symbols[i], e.symbols[i + 1]}] += e.count;
    }
    if (pairs.empty()) break;
    auto best = std::max_element(pairs.begin(), pairs.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto [left, right] = best->first;
    merges.push_back({left, right});
    // C++17 evaluates the right side first, so vocab.size() is read before the insert and the
    // merged token gets the next id: the first merge gets 256.
    vocab[left + right] = static_cast<int64_t>(vocab.size());
    // Applies the merge in every word left to right without overlap: with (a, a), the symbols a a
    // a become aa a.
    for (Entry& e : entries) {
      std::vector<std::string> merged;
      for (size_t i = 0; i < e.symbols.size(); ++i) {
        if (i + 1 < e.symbols.size() && e.symbols[i] == left && e.symbols[i + 1] == right) {
          merged.push_back(left + right);
          ++i;
        } else {
          merged.push_back(e.symbols[i]);
        }
      }
      e.symbols = std::move(merged);
    }
  }
  // The vocab and merges under model, each merge a two-element array in learning order.
  return nlohmann::json{{"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", merges}}}}.dump();
}

// Members are initialised in declaration order, so prose exists before its wide copy and before
// merges are learned from it.
struct Setup {
  std::string prose = MakeProse(kProseBytes);
  // The prose is ASCII, so the wide form has as many characters as prose has bytes.
  std::wstring wideProse = Utils::Utf8ToWide(prose);
  std::wstring longRun = Utils::Utf8ToWide(MakeBase64Run(kLongRunBytes));
  std::string shortRun = MakeBase64Run(kShortRunBytes);
  std::string json = LearnTokenizer(prose);
  std::filesystem::path dir;
  std::unique_ptr<BPETokenizer> tokenizer;
  std::unique_ptr<Testing::ReferenceBpe> reference;

  Setup() {
    dir =
        std::filesystem::temp_directory_path() / ("corvane-bpe-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of this statement, before the tokenizer reads the
    // file.
    std::ofstream(dir / "tokenizer.json") << json;
    tokenizer = std::make_unique<BPETokenizer>(dir);
    if (!tokenizer->Initialize()) std::fprintf(stderr, "tokenizer did not load\n");
    reference = std::make_unique<Testing::ReferenceBpe>(json);
    std::fprintf(stderr, "learned %zu merges, vocabulary %zu\n", tokenizer->MergeCount(),
                 tokenizer->VocabSize());
  }
  ~Setup() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on the first call, which each benchmark makes before its timing loop, so generating text
// and learning merges are never timed; destroyed at exit, which removes the directory.
Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_Prose_Fast(benchmark::State& state) {
  Setup& s = Shared();
  size_t tokens = 0;
  for (auto _ : state) {
    std::vector<TokenPiece> pieces = s.tokenizer->Encode(s.wideProse);
    // Only the last iteration's count survives, reported as the tokens counter.
    tokens = pieces.size();
    benchmark::DoNotOptimize(pieces.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.prose.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}

void BM_Prose_Textbook(benchmark::State& state) {
  Setup& s = Shared();
  // Split once outside the timed loop, so only word encoding is timed.
  const std::vector<std::string> words = Words(s.prose);
  for (auto _ : state) {
    size_t offset = 0, tokens = 0;
    for (const std::string& w : words) {
      // Each word holds its leading space, so adding its size moves offset to the next word's
      // first byte: for "a b" the offsets are 0 and 1.
      tokens += s.reference->EncodeWord(w, offset).size();
      offset += w.size();
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.prose.size()));
}

void BM_NoSpaces1MB_Fast(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    std::vector<TokenPiece> pieces = s.tokenizer->Encode(s.longRun);
    benchmark::DoNotOptimize(pieces.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLongRunBytes));
}

void BM_NoSpaces8KB_Fast(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    // The word-level encoder called directly on the same 8 KiB that the textbook benchmark
    // encodes.
    std::vector<TokenPiece> pieces = s.tokenizer->BpeEncodeWord(s.shortRun, 0);
    benchmark::DoNotOptimize(pieces.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kShortRunBytes));
}

void BM_NoSpaces8KB_Textbook(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    std::vector<TokenPiece> pieces = s.reference->EncodeWord(s.shortRun, 0);
    benchmark::DoNotOptimize(pieces.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kShortRunBytes));
}

BENCHMARK(BM_Prose_Fast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prose_Textbook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoSpaces1MB_Fast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoSpaces8KB_Fast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoSpaces8KB_Textbook)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Corvane

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Corvane::Bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each ratio divides the textbook time by the fast time of the named runs, after all have
  // finished.
  reporter.PrintRatio("prose, textbook / fast (time)", "BM_Prose_Textbook", "BM_Prose_Fast");
  reporter.PrintRatio("8 KB without spaces, textbook / fast (time)", "BM_NoSpaces8KB_Textbook",
                      "BM_NoSpaces8KB_Fast");
  benchmark::Shutdown();
  return 0;
}
