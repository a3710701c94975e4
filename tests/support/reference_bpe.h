// The textbook byte-pair encoder, kept as the oracle for the tokenizer's
// fast one: every pass rescans all neighbouring pairs and merges the
// lowest-ranked, leftmost pair. Quadratic, so only for tests and as the
// benchmark's baseline. Reads the same "tokenizer.json" text. Immutable after
// construction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "detect/bpe_tokenizer.h"

namespace Corvane::Testing {

class ReferenceBpe {
 public:
  explicit ReferenceBpe(const std::string& tokenizerJson) {
    const nlohmann::json doc = nlohmann::json::parse(tokenizerJson);
    for (const auto& [text, id] : doc.at("model").at("vocab").items()) vocab_[text] = id;
    const nlohmann::json& merges = doc.at("model").at("merges");
    for (size_t i = 0; i < merges.size(); ++i) {
      if (!merges[i].is_array() || merges[i].size() < 2) continue;
      ranks_[Key(merges[i][0].get<std::string>(), merges[i][1].get<std::string>())] =
          static_cast<int32_t>(i);
    }
  }

  std::vector<TokenPiece> EncodeWord(std::string_view word, size_t offset) const {
    std::vector<TokenPiece> pieces;
    for (size_t i = 0; i < word.size(); ++i) {
      pieces.push_back(TokenPiece{0, BPETokenizer::ByteToString(static_cast<uint8_t>(word[i])),
                                  offset + i, offset + i + 1});
    }
    while (pieces.size() >= 2) {
      size_t best = 0;
      int32_t bestRank = -1;
      for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        auto it = ranks_.find(Key(pieces[i].text, pieces[i + 1].text));
        if (it != ranks_.end() && (bestRank < 0 || it->second < bestRank)) {
          bestRank = it->second;
          best = i;
        }
      }
      if (bestRank < 0) break;
      pieces[best].text += pieces[best + 1].text;
      pieces[best].byteEnd = pieces[best + 1].byteEnd;
      pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    for (TokenPiece& p : pieces) {
      auto it = vocab_.find(p.text);
      p.id = it == vocab_.end() ? 0 : it->second;
    }
    return pieces;
  }

 private:
  static std::string Key(const std::string& left, const std::string& right) {
    return left + '\x01' + right;
  }

  std::unordered_map<std::string, int64_t> vocab_;
  std::unordered_map<std::string, int32_t> ranks_;
};

}  // namespace Corvane::Testing
