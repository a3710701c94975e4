// The byte-level BPE tokenizer of the bundled model on arbitrary text: token
// offsets must stay inside the input and in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/utils.h"
#include "detect/bpe_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Corvane::BPETokenizer* tokenizer = [] {
    auto* t = new Corvane::BPETokenizer(CORVANE_MODEL_DIR);
    if (!t->Initialize()) std::abort();
    return t;
  }();
  // Wide text holds UTF-16 code units, lone surrogates included.
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  }
  const std::vector<Corvane::TokenPiece> pieces = tokenizer->Encode(text);
  const size_t bytes = Corvane::EncodeUtf8WithOffsets(text, nullptr).size();
  size_t last = 0;
  for (const Corvane::TokenPiece& piece : pieces) {
    if (piece.byteStart > piece.byteEnd || piece.byteEnd > bytes || piece.byteStart < last) {
      std::abort();
    }
    last = piece.byteStart;
  }
  return 0;
}
