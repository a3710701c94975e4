// The request body walk with redaction (keywords and regexes, no model),
// followed by the answer path: the redacted body, sent back as an answer,
// must restore without failing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "proxy/proxy_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Corvane::ProxyEngine engine(nullptr, nullptr, [] {});
  static const Corvane::ApiKeyProfile profile = Corvane::Fuzz::SampleProfile();
  const std::string body(reinterpret_cast<const char*>(data), size);
  const Corvane::HeaderList headers = {{L"Content-Type", L"application/json"}};
  Corvane::RedactionState state;
  Corvane::RedactionResult result =
      engine.ProcessRequest(profile, "POST", L"/v1/chat/completions?q=Nightingale", headers, body,
                            state);
  if (result.ok) engine.ProcessResponse(profile, result.body, headers, state);
  return 0;
}
