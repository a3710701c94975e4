#include "detect/bpe_tokenizer.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "common/utils.h"

namespace Corvane {

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;  // stands in for unpaired surrogates
constexpr int32_t kNoNode = -1;                     // end of the symbol list
constexpr size_t kScratchKeptNodes = 1 << 16;       // merge scratch entries kept per thread

// The standard byte-level table: printable Latin-1 bytes stand for
// themselves, the 68 others map in ascending order to U+0100 onwards.
const std::array<std::string, 256>& ByteTable() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    uint32_t next = 0x100;
    for (uint32_t b = 0; b < 256; ++b) {
      bool printable = (b >= 0x21 && b <= 0x7E) || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE);
      Utils::AppendUtf8(printable ? b : next++, t[b]);
    }
    return t;
  }();
  return table;
}

std::wstring PathText(const std::filesystem::path& path) {
  return Utils::Utf8ToWide(path.string());
}

// One candidate merge of two neighbouring symbols. It is stale once either
// node has changed, which the encoder checks before applying it.
struct PairCandidate {
  int32_t rank;
  int32_t left;  // node index = byte position of the left symbol's start
  int32_t right;
  int32_t leftSymbol;
  int32_t rightSymbol;
  int32_t result;  // symbol of the joined pair
};

// Lowest rank first; among equal ranks the leftmost pair.
struct LaterCandidate {
  bool operator()(const PairCandidate& a, const PairCandidate& b) const {
    return a.rank != b.rank ? a.rank > b.rank : a.left > b.left;
  }
};

}  // namespace

// Working memory of the merge loop, kept per thread between words.
struct BPETokenizer::MergeScratch {
  std::vector<int32_t> symbol;       // symbol id per node; kNoNode once merged away
  std::vector<int32_t> next;         // following node, or kNoNode
  std::vector<int32_t> prev;         // preceding node, or kNoNode
  std::vector<PairCandidate> queue;  // a heap ordered by LaterCandidate

  // One huge word must not pin its memory to the thread for good.
  void ReleaseIfLarge() {
    if (symbol.capacity() > kScratchKeptNodes) {
      symbol = {};
      next = {};
      prev = {};
    }
    if (queue.capacity() > kScratchKeptNodes) queue = {};
  }
};

std::string EncodeUtf8WithOffsets(std::wstring_view text, std::vector<size_t>* unitByteStarts) {
  std::string out;
  out.reserve(text.size());
  if (unitByteStarts != nullptr) {
    unitByteStarts->clear();
    unitByteStarts->reserve(text.size() + 1);
  }
  const size_t n = text.size();
  for (size_t k = 0; k < n;) {
    size_t start = out.size();
    uint32_t unit = static_cast<uint32_t>(text[k]);
    size_t width = 1;
    uint32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < n) {
      uint32_t low = static_cast<uint32_t>(text[k + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        width = 2;
      }
    }
    if (width == 1 && ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF)) {
      cp = kReplacementCharacter;
    }
    Utils::AppendUtf8(cp, out);
    if (unitByteStarts != nullptr) {
      for (size_t w = 0; w < width; ++w) unitByteStarts->push_back(start);
    }
    k += width;
  }
  if (unitByteStarts != nullptr) unitByteStarts->push_back(out.size());
  return out;
}

BPETokenizer::BPETokenizer(std::filesystem::path modelDir) : modelDir_(std::move(modelDir)) {
  ResetSymbols();
}

void BPETokenizer::ResetSymbols() {
  symbols_.clear();
  symbolVocabIds_.clear();
  symbolIds_.clear();
  merges_.clear();
  mergeRuleCount_ = 0;
  // Byte symbols come first, so a byte's symbol id is its value.
  for (uint32_t b = 0; b < 256; ++b) InternSymbol(ByteToString(static_cast<uint8_t>(b)));
}

const std::string& BPETokenizer::ByteToString(uint8_t byte) { return ByteTable()[byte]; }

std::string BPETokenizer::MergeKey(std::string_view left, std::string_view right) {
  std::string key;
  key.reserve(left.size() + right.size() + 1);
  key.append(left);
  key.push_back('\x01');
  key.append(right);
  return key;
}

bool BPETokenizer::Initialize() {
  if (initialized_) return true;
  Utils::LogLifecycleMessage(L"[BPETokenizer] Initializing from: " + PathText(modelDir_));
  if (!LoadTokenizerJson()) {
    Utils::LogLifecycleMessage(L"[BPETokenizer] ERROR: Failed to load tokenizer.json");
    return false;
  }
  initialized_ = true;
  Utils::LogLifecycleMessage(
      Utils::FormatString(L"[BPETokenizer] Initialized. Vocab size: %zu", vocab_.size()));
  return true;
}

int32_t BPETokenizer::InternSymbol(const std::string& text) {
  auto [it, inserted] = symbolIds_.emplace(text, static_cast<int32_t>(symbols_.size()));
  if (inserted) {
    symbols_.push_back(text);
    auto v = vocab_.find(text);
    symbolVocabIds_.push_back(v == vocab_.end() ? 0 : v->second);
  }
  return it->second;
}

bool BPETokenizer::LoadTokenizerJson() {
  const std::filesystem::path file = modelDir_ / "tokenizer.json";
  if (!Utils::FileExists(file)) {
    Utils::LogLifecycleMessage(L"[BPETokenizer] tokenizer.json not found at: " + PathText(file));
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Utils::LogLifecycleMessage(L"[BPETokenizer] Failed to open tokenizer.json");
    return false;
  }
  vocab_.clear();
  reverseVocab_.clear();
  ResetSymbols();
  try {
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("read error");
    const nlohmann::json doc = nlohmann::json::parse(bytes);
    if (!doc.is_object() || !doc.contains("model")) {
      Utils::LogLifecycleMessage(L"[BPETokenizer] Invalid tokenizer.json: missing 'model'");
      return false;
    }
    const nlohmann::json& model = doc.at("model");
    Utils::LogLifecycleMessage(L"[BPETokenizer] Loading vocabulary...");
    if (!model.is_object() || !model.contains("vocab")) {
      Utils::LogLifecycleMessage(L"[BPETokenizer] Invalid tokenizer.json: missing 'vocab'");
      return false;
    }
    const nlohmann::json& vocab = model.at("vocab");
    if (!vocab.is_object()) throw std::runtime_error("'vocab' is not an object");
    for (const auto& [text, idValue] : vocab.items()) {
      if (!idValue.is_number_integer()) throw std::runtime_error("vocab id is not an integer");
      int64_t id = idValue.get<int64_t>();
      vocab_[text] = id;
      reverseVocab_[id] = text;  // a later duplicate id wins
    }
    Utils::LogLifecycleMessage(
        Utils::FormatString(L"[BPETokenizer] Loaded %zu vocab entries", vocab_.size()));

    Utils::LogLifecycleMessage(L"[BPETokenizer] Loading merges...");
    if (!model.contains("merges")) {
      Utils::LogLifecycleMessage(L"[BPETokenizer] Invalid tokenizer.json: missing 'merges'");
      return false;
    }
    const nlohmann::json& merges = model.at("merges");
    if (!merges.is_array()) throw std::runtime_error("'merges' is not an array");
    if (merges.size() > static_cast<size_t>(INT32_MAX)) throw std::runtime_error("too many merges");
    ResetSymbols();  // again, now that the byte symbols can get their vocabulary ids
    // Distinct rules by their text key, as a pair written twice counts once.
    std::unordered_map<std::string, int32_t> ruleKeys;
    for (size_t i = 0; i < merges.size(); ++i) {
      const nlohmann::json& rule = merges[i];
      // A rule written as one string ("a b") is not a pair and is skipped.
      if (!rule.is_array() || rule.size() < 2) continue;
      const std::string left = rule[0].get<std::string>();
      const std::string right = rule[1].get<std::string>();
      const int32_t rank = static_cast<int32_t>(i);
      ruleKeys[MergeKey(left, right)] = rank;
      const int32_t l = InternSymbol(left);
      const int32_t r = InternSymbol(right);
      const int32_t joined = InternSymbol(left + right);
      merges_[PairKey(l, r)] = Merge{rank, joined};  // the later index wins
    }
    mergeRuleCount_ = ruleKeys.size();
    symbolIds_.clear();
    Utils::LogLifecycleMessage(
        Utils::FormatString(L"[BPETokenizer] Loaded %zu merges", mergeRuleCount_));
    return true;
  } catch (const std::exception& e) {
    Utils::LogLifecycleMessage(Utils::FormatString(
        L"[BPETokenizer] Error parsing tokenizer.json: %ls", Utils::Utf8ToWide(e.what()).c_str()));
    vocab_.clear();
    reverseVocab_.clear();
    ResetSymbols();
    return false;
  }
}

// Merges the lowest-ranked neighbouring pair, the leftmost among equals, until
// no pair has a rule: the classic byte-pair encoding. Instead of rescanning
// all pairs for every merge, the candidate pairs wait in a priority queue over
// a linked list of symbols; a candidate whose nodes changed since it was
// queued is skipped when it comes up. Each merge queues at most two new
// candidates, so a word of n bytes costs O(n log n) even without any spaces.
void BPETokenizer::AppendWordPieces(std::string_view word, size_t offset,
                                    std::vector<TokenPiece>& out) const {
  if (word.empty()) return;
  if (word.size() > static_cast<size_t>(INT32_MAX)) throw std::length_error("word too long");
  const int32_t n = static_cast<int32_t>(word.size());
  // Scratch space per thread, so that short words cost no allocation.
  thread_local MergeScratch scratch;
  std::vector<int32_t>& symbol = scratch.symbol;
  std::vector<int32_t>& next = scratch.next;
  std::vector<int32_t>& prev = scratch.prev;
  std::vector<PairCandidate>& queue = scratch.queue;
  symbol.resize(static_cast<size_t>(n));
  next.resize(static_cast<size_t>(n));
  prev.resize(static_cast<size_t>(n));
  queue.clear();
  // Node i starts at byte i; a merged node keeps its left part's index.
  for (int32_t i = 0; i < n; ++i) {
    symbol[static_cast<size_t>(i)] = static_cast<uint8_t>(word[static_cast<size_t>(i)]);
    next[static_cast<size_t>(i)] = i + 1 < n ? i + 1 : kNoNode;
    prev[static_cast<size_t>(i)] = i - 1;
  }

  auto consider = [&](int32_t left, int32_t right) {
    const int32_t ls = symbol[static_cast<size_t>(left)];
    const int32_t rs = symbol[static_cast<size_t>(right)];
    auto it = merges_.find(PairKey(ls, rs));
    if (it == merges_.end()) return;
    queue.push_back(PairCandidate{it->second.rank, left, right, ls, rs, it->second.result});
    std::push_heap(queue.begin(), queue.end(), LaterCandidate());
  };
  if (!merges_.empty()) {
    for (int32_t i = 0; i + 1 < n; ++i) consider(i, i + 1);
  }
  while (!queue.empty()) {
    std::pop_heap(queue.begin(), queue.end(), LaterCandidate());
    const PairCandidate c = queue.back();
    queue.pop_back();
    const size_t left = static_cast<size_t>(c.left);
    const size_t right = static_cast<size_t>(c.right);
    if (symbol[left] != c.leftSymbol || next[left] != c.right || symbol[right] != c.rightSymbol) {
      continue;  // stale: one side has merged since
    }
    symbol[left] = c.result;
    symbol[right] = kNoNode;
    next[left] = next[right];
    if (next[left] != kNoNode) prev[static_cast<size_t>(next[left])] = c.left;
    if (prev[left] != kNoNode) consider(prev[left], c.left);
    if (next[left] != kNoNode) consider(c.left, next[left]);
  }

  for (int32_t i = 0; i != kNoNode; i = next[static_cast<size_t>(i)]) {
    const size_t s = static_cast<size_t>(symbol[static_cast<size_t>(i)]);
    const int32_t end = next[static_cast<size_t>(i)] == kNoNode ? n : next[static_cast<size_t>(i)];
    out.push_back(TokenPiece{symbolVocabIds_[s], symbols_[s], offset + static_cast<size_t>(i),
                             offset + static_cast<size_t>(end)});
  }
  scratch.ReleaseIfLarge();
}

std::vector<TokenPiece> BPETokenizer::BpeEncodeWord(std::string_view word, size_t offset) const {
  std::vector<TokenPiece> pieces;
  AppendWordPieces(word, offset, pieces);
  return pieces;
}

std::vector<TokenPiece> BPETokenizer::EncodeSpacesToPieces(size_t count) const {
  return BpeEncodeWord(std::string(count, ' '), 0);
}

std::vector<TokenPiece> BPETokenizer::Encode(std::wstring_view text) const {
  std::vector<TokenPiece> out;
  if (text.empty()) return out;
  std::vector<size_t> byteStart;  // per code unit, plus the total at text.size()
  const std::string utf8 = EncodeUtf8WithOffsets(text, &byteStart);
  out.reserve(utf8.size() / 3 + 1);

  const size_t n = text.size();
  for (size_t start = 0; start < n;) {
    const bool isSpace = text[start] == L' ';
    size_t end = start + 1;
    while (end < n && (text[end] == L' ') == isSpace) ++end;
    if (isSpace) {
      // A trailing run is encoded whole; otherwise all but the last space,
      // which travels with the next word. Every piece spans the whole part.
      const bool last = end == n;
      const size_t count = last ? end - start : end - start - 1;
      const size_t first = out.size();
      AppendWordPieces(std::string(count, ' '), 0, out);
      for (size_t i = first; i < out.size(); ++i) {
        out[i].byteStart = byteStart[start];
        out[i].byteEnd = byteStart[last ? end : end - 1];
      }
    } else {
      // A word after a space run begins with that run's last space (one byte).
      const size_t wordStart = start == 0 ? byteStart[start] : byteStart[start] - 1;
      AppendWordPieces(std::string_view(utf8).substr(wordStart, byteStart[end] - wordStart),
                       wordStart, out);
    }
    start = end;
  }
  return out;
}

std::wstring BPETokenizer::Decode(const std::vector<int64_t>& ids) const {
  std::string bytes;
  for (int64_t id : ids) {
    auto it = reverseVocab_.find(id);
    if (it != reverseVocab_.end()) bytes += it->second;
  }
  return Utils::Utf8ToWide(bytes);
}

}  // namespace Corvane
