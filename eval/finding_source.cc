#include "eval/finding_source.h"

#include "common/localization.h"
#include "common/utils.h"
#include "detect/pii_detector.h"

namespace Corvane {

namespace {

// The detector drops findings below the threshold only after the overlap
// resolution, so a run at threshold 0 followed by filtering equals a run at
// any higher threshold.
constexpr float kKeepEverything = 0.0f;

// Appends the UTF-16 form of the code points and records, for every UTF-16
// offset, the code point it belongs to (one entry past the end as well).
std::wstring ToUtf16(const std::u32string& text, std::vector<size_t>& unitToCodePoint) {
  std::wstring wide;
  wide.reserve(text.size());
  unitToCodePoint.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t cp = text[i];
    if (cp >= 0x10000) {
      wide.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      unitToCodePoint.push_back(i);
      unitToCodePoint.push_back(i);
    } else {
      wide.push_back(static_cast<wchar_t>(cp));
      unitToCodePoint.push_back(i);
    }
  }
  unitToCodePoint.push_back(text.size());
  return wide;
}

class ModelSource : public FindingSource {
 public:
  explicit ModelSource(const std::filesystem::path& modelDir) : detector_(modelDir, nullptr) {}

  bool Initialize() { return detector_.Initialize(); }

  std::optional<std::vector<Finding>> Find(const std::u32string& text) override {
    std::vector<size_t> unitToCodePoint;
    const std::wstring wide = ToUtf16(text, unitToCodePoint);
    const PIIDetectionResult result = detector_.DetectPII(wide, DEFAULT_PII_TYPES, kKeepEverything);
    if (!result.complete) return std::nullopt;
    std::vector<Finding> findings;
    for (const PIIEntity& e : result.entities) {
      if (e.start >= e.end || e.end > wide.size()) continue;
      // An end inside a surrogate pair still covers the whole code point.
      const size_t start = unitToCodePoint[e.start];
      const size_t end = unitToCodePoint[e.end - 1] + 1;
      findings.push_back({start, end, Utils::WideToUtf8(e.type), e.confidence});
    }
    return findings;
  }

 private:
  PIIDetector detector_;
};

}  // namespace

std::vector<std::string> FindingSourceNames() { return {"model"}; }

std::unique_ptr<FindingSource> MakeFindingSource(const std::string& name,
                                                 const std::filesystem::path& modelDir,
                                                 std::string& error) {
  if (name == "model") {
    if (!HasModelGraph(modelDir)) {
      error = "no model graph in " + (modelDir / "onnx").string();
      return nullptr;
    }
    auto source = std::make_unique<ModelSource>(modelDir);
    if (!source->Initialize()) {
      error = "the model in " + modelDir.string() + " does not load";
      return nullptr;
    }
    return source;
  }
  error = "unknown source \"" + name + "\"";
  return nullptr;
}

bool HasModelGraph(const std::filesystem::path& modelDir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(modelDir / "onnx" / "model_quantized.onnx", ec) ||
         std::filesystem::is_regular_file(modelDir / "onnx" / "model.onnx", ec);
}

}  // namespace Corvane
