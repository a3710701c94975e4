/*
 * Adapts the PII detector and the built-in recognizers to the FindingSource interface. Each source
 * widens the evaluation's code-point text for its detector and maps the returned offsets back to
 * code points. MakeFindingSource picks a source by name, and the combined source runs the model
 * and all recognizers on the same text and concatenates their findings. A model source is returned
 * only after its graph file is found and its detector initialises.
 */
#include "eval/finding_source.h"

#include <span>
#include <utility>

#include "common/localization.h"
#include "common/utils.h"
#include "detect/pii_detector.h"
#include "detect/recognizers.h"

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
    // Code points from U+10000 take two units, a high and a low surrogate, and both map back to
    // the same index i. For example, U+1F600 at index 3 yields 0xD83D and 0xDE00 and two entries
    // of 3.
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
    // An incomplete detection discards every finding of the text, so the scorer counts the text as
    // incomplete instead of scoring partial results.
    if (!result.complete) return std::nullopt;
    std::vector<Finding> findings;
    for (const PIIEntity& e : result.entities) {
      // Empty or out-of-range entities are dropped, which also keeps both lookups into
      // unitToCodePoint in bounds.
      if (e.start >= e.end || e.end > wide.size()) continue;
      // An end inside a surrogate pair still covers the whole code point.
      const size_t start = unitToCodePoint[e.start];
      // For text "a" followed by U+1F600, the wide form is a, D83D, DE00. An entity [1, 2) maps to
      // start 1 and end unitToCodePoint[1] + 1 = 2.
      const size_t end = unitToCodePoint[e.end - 1] + 1;
      findings.push_back({start, end, Utils::WideToUtf8(e.type), e.confidence});
    }
    return findings;
  }

 private:
  PIIDetector detector_;
};

// The built-in recognizers (all, or one of them), at confidence 1.
class RecognizerSource : public FindingSource {
 public:
  explicit RecognizerSource(std::span<const Recognizer> recognizers) : recognizers_(recognizers) {}

  std::optional<std::vector<Finding>> Find(const std::u32string& text) override {
    std::vector<size_t> unitToCodePoint;
    const std::wstring wide = ToUtf16(text, unitToCodePoint);
    // Recognizers report no confidence, so every finding gets 1.0 and survives any threshold up to
    // 1.
    RecognizerResult result = RunRecognizers(wide, DEFAULT_PII_TYPES, recognizers_);
    if (!result.ok) return std::nullopt;
    std::vector<Finding> findings;
    for (const PIIEntity& e : result.entities) {
      if (e.start >= e.end || e.end > wide.size()) continue;
      findings.push_back({unitToCodePoint[e.start], unitToCodePoint[e.end - 1] + 1,
                          Utils::WideToUtf8(e.type), 1.0f});
    }
    return findings;
  }

 private:
  std::span<const Recognizer> recognizers_;
};

// The model and the recognizers together, as the PII stage runs them.
class CombinedSource : public FindingSource {
 public:
  CombinedSource(std::unique_ptr<FindingSource> model, std::unique_ptr<FindingSource> rules)
      : model_(std::move(model)), rules_(std::move(rules)) {}

  // Both parts run on every text before either result is checked, and a failure in either leaves
  // the whole text unexamined. Overlaps between the two sets stay in place for FindingsAtThreshold
  // to resolve.
  std::optional<std::vector<Finding>> Find(const std::u32string& text) override {
    auto found = model_->Find(text);
    auto more = rules_->Find(text);
    if (!found || !more) return std::nullopt;
    found->insert(found->end(), more->begin(), more->end());
    return found;
  }
  bool WithholdsRepeats() const override { return true; }

 private:
  std::unique_ptr<FindingSource> model_;
  std::unique_ptr<FindingSource> rules_;
};

std::unique_ptr<FindingSource> MakeModelSource(const std::filesystem::path& modelDir,
                                               std::string& error) {
  // The graph file is checked first, so a build without a model gets a different error from a
  // model that fails to load.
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

}  // namespace

// Lists the three fixed names and then one "recognizer:" name per built-in recognizer in their
// built-in order. These are the same names MakeFindingSource accepts.
std::vector<std::string> FindingSourceNames() {
  std::vector<std::string> names = {"model", "recognizers", "both"};
  for (const Recognizer& r : BuiltInRecognizers())
    names.push_back("recognizer:" + std::string(r.name));
  return names;
}

std::unique_ptr<FindingSource> MakeFindingSource(const std::string& name,
                                                 const std::filesystem::path& modelDir,
                                                 std::string& error) {
  if (name == "model") return MakeModelSource(modelDir, error);
  if (name == "recognizers") return std::make_unique<RecognizerSource>(BuiltInRecognizers());
  if (name == "both") {
    auto model = MakeModelSource(modelDir, error);
    if (!model) return nullptr;
    return std::make_unique<CombinedSource>(
        std::move(model), std::make_unique<RecognizerSource>(BuiltInRecognizers()));
  }
  const std::string prefix = "recognizer:";
  // Matches the text after the prefix against each recognizer's name, and the first match gets a
  // source over just that recognizer.
  if (name.starts_with(prefix)) {
    for (const Recognizer& r : BuiltInRecognizers()) {
      if (r.name == name.substr(prefix.size())) {
        return std::make_unique<RecognizerSource>(std::span<const Recognizer>(&r, 1));
      }
    }
  }
  // Also reached for a "recognizer:" name that matches no recognizer.
  error = "unknown source \"" + name + "\"";
  return nullptr;
}

bool HasModelGraph(const std::filesystem::path& modelDir) {
  std::error_code ec;
  // Either file name counts as a graph, and a filesystem error counts as absent instead of
  // throwing.
  return std::filesystem::is_regular_file(modelDir / "onnx" / "model_quantized.onnx", ec) ||
         std::filesystem::is_regular_file(modelDir / "onnx" / "model.onnx", ec);
}

}  // namespace Corvane
