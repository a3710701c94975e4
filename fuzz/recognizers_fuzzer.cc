// The built-in recognizers on arbitrary text (every request text reaches
// them), and the repeats of their findings: each finding must lie inside the
// text and carry exactly its span.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/localization.h"
#include "detect/recognizers.h"
#include "detect/repeated_findings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Wide text holds UTF-16 code units, lone surrogates included.
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  }
  const Corvane::RecognizerResult result =
      Corvane::RunRecognizers(text, Corvane::DEFAULT_PII_TYPES);
  if (!result.ok) std::abort();
  for (const Corvane::PIIEntity& e : result.entities) {
    if (e.start >= e.end || e.end > text.size() ||
        text.compare(e.start, e.end - e.start, e.text) != 0) {
      std::abort();
    }
  }
  // The stage then withholds the repeats of what was found.
  for (const Corvane::PIIEntity& e :
       Corvane::WithRepeats(text, Corvane::ResolveOverlaps(result.entities))) {
    if (e.start >= e.end || e.end > text.size() ||
        text.compare(e.start, e.end - e.start, e.text) != 0) {
      std::abort();
    }
  }
  return 0;
}
