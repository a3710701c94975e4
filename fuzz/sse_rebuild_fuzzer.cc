// The buffered event-stream rebuild with a state holding labels of every kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "proxy/proxy_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Corvane::ProxyEngine engine(nullptr, nullptr, [] {});
  static const Corvane::RedactionState state = Corvane::Fuzz::SampleState();
  engine.RebuildSSE(std::string(reinterpret_cast<const char*>(data), size), state);
  return 0;
}
