// The byte-level byte-pair-encoding tokenizer of the PII model. It reads the
// vocabulary and merge list from the model directory's "tokenizer.json" and
// turns text into token ids, remembering for every token which bytes of the
// text's UTF-8 encoding it covers. Words are split at runs of the space
// character only; a single space before a word goes into its first token.
// Owned by the PII detector. Initialize once; afterwards the tokenizer is
// read-only and Encode/Decode may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Corvane {

// One token of the output.
struct TokenPiece {
  int64_t id = 0;        // vocabulary id of `text`; 0 when the text is not in the vocabulary
  std::string text;      // the token in the byte-level alphabet, UTF-8 encoded
  size_t byteStart = 0;  // first byte in the UTF-8 encoding of the whole input
  size_t byteEnd = 0;    // one past the last byte
};

// Encodes UTF-16 text (one code unit per element) as UTF-8, one character at
// a time: a surrogate pair becomes one four-byte sequence, a lone surrogate
// or an element that is no code unit becomes U+FFFD. When `unitByteStarts` is
// given it receives, for every code-unit index k, the byte offset at which the
// character holding unit k starts (both units of a pair share it), followed by
// the total byte length at index text.size().
std::string EncodeUtf8WithOffsets(std::wstring_view text, std::vector<size_t>* unitByteStarts);

class BPETokenizer {
 public:
  explicit BPETokenizer(std::filesystem::path modelDir);
  BPETokenizer(const BPETokenizer&) = delete;
  BPETokenizer& operator=(const BPETokenizer&) = delete;

  // Loads "tokenizer.json". Returns true at once when already initialised.
  // On failure logs the reason and returns false; the tokenizer stays unusable.
  bool Initialize();
  bool IsInitialized() const { return initialized_; }

  // Returns the tokens of `text` in text order, without special tokens.
  std::vector<TokenPiece> Encode(std::wstring_view text) const;
  // Returns the concatenated token texts of the ids (unknown ids skipped),
  // still in the byte-level alphabet. For debug output only.
  std::wstring Decode(const std::vector<int64_t>& ids) const;

  // Returns the byte-pair encoding of one word whose first byte sits at
  // `offset` in the whole input.
  std::vector<TokenPiece> BpeEncodeWord(std::string_view word, size_t offset) const;
  // Returns the encoding of `count` space bytes with offsets from 0.
  std::vector<TokenPiece> EncodeSpacesToPieces(size_t count) const;

  // Returns the UTF-8 encoding of the byte's character in the byte-level alphabet.
  static const std::string& ByteToString(uint8_t byte);
  // Returns left, 0x01, right: the key of a merge rule.
  static std::string MergeKey(std::string_view left, std::string_view right);

  size_t VocabSize() const { return vocab_.size(); }
  // Number of distinct merge rules loaded.
  size_t MergeCount() const { return mergeRuleCount_; }

 private:
  // A merge rule over interned symbols.
  struct Merge {
    int32_t rank = 0;    // lower ranks merge first
    int32_t result = 0;  // symbol id of the joined text
  };

  struct MergeScratch;

  bool LoadTokenizerJson();
  // Appends the byte-pair encoding of one word to `out`.
  void AppendWordPieces(std::string_view word, size_t offset, std::vector<TokenPiece>& out) const;
  // Empties the merge tables and interns the 256 byte symbols.
  void ResetSymbols();
  int32_t InternSymbol(const std::string& text);
  static uint64_t PairKey(int32_t left, int32_t right) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(left)) << 32) |
           static_cast<uint32_t>(right);
  }

  std::filesystem::path modelDir_;
  bool initialized_ = false;
  std::unordered_map<std::string, int64_t> vocab_;
  std::unordered_map<int64_t, std::string> reverseVocab_;
  // Every token text a word can be made of, interned so that the encoder
  // compares integers: ids 0..255 are the byte symbols, the rest come from
  // the merge rules. `symbolVocabIds_[s]` is the vocabulary id of symbol s (0
  // when absent).
  std::vector<std::string> symbols_;
  std::vector<int64_t> symbolVocabIds_;
  std::unordered_map<std::string, int32_t> symbolIds_;  // emptied after loading
  std::unordered_map<uint64_t, Merge> merges_;          // keyed by PairKey
  size_t mergeRuleCount_ = 0;
};

}  // namespace Corvane
