// The built-in recognizers on arbitrary text (every request text reaches
// them), and the repeats of their findings: each finding must lie inside the
// text and carry exactly its span. The detector's reading of record keys
// and the shape tests run on the findings and on every quoted string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/localization.h"
#include "detect/common_words.h"
#include "detect/field_keys.h"
#include "detect/label_decoding.h"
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
  auto judge = [&text](size_t start, size_t end, const std::wstring& type) {
    const std::wstring key = Corvane::FieldKeyOfValue(text, start, end);
    if (start < end && end <= text.size()) {
      const std::wstring_view value = std::wstring_view(text).substr(start, end - start);
      (void)Corvane::KeyRulesOutType(key, type, value);
      (void)Corvane::IsKeyFingerprint(text, start, end);
      (void)Corvane::IsStructuredLine(value);
      (void)Corvane::NotShapedLikeAName(value);
    }
  };
  for (const Corvane::PIIEntity& e : result.entities) judge(e.start, e.end, e.type);
  for (size_t open = text.find(L'"'); open != std::wstring::npos;) {
    const size_t close = text.find(L'"', open + 1);
    if (close == std::wstring::npos) break;
    judge(open + 1, close, L"private_person");
    judge(open + 1, close, L"secret");
    open = text.find(L'"', close + 1);
  }
  return 0;
}
