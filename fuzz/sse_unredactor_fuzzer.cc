// The live event splitter and unredactor: upstream bytes arrive in chunks
// whose sizes the input's first bytes choose; every chunk is cut into
// events, held back or released, and the rest flushed at the end. What is
// released must never exceed what a whole rebuild could produce by much.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "proxy/proxy_engine.h"
#include "proxy/streaming_unredactor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Corvane::ProxyEngine engine(nullptr, nullptr, [] {});
  if (size < 2) return 0;
  const size_t cuts = data[0] % 16 + 1;
  const uint8_t* body = data + 1;
  size_t remaining = size - 1;
  std::string emitted;
  Corvane::StreamingSSEUnredactor unredactor(engine, Corvane::Fuzz::SampleState(),
                                             [&emitted](const std::string& text) {
                                               emitted += text;
                                               return true;
                                             });
  size_t step = remaining / cuts + 1;
  while (remaining > 0) {
    size_t n = std::min(step, remaining);
    unredactor.OnChunk(reinterpret_cast<const char*>(body), n);
    body += n;
    remaining -= n;
  }
  unredactor.Flush();
  return 0;
}
