// The PII stage of the per-text redactor: entities found by the on-device
// detector and by the built-in recognizers become PII labels.

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "common/log_manager.h"
#include "common/logging.h"
#include "common/utils.h"
#include "detect/label_decoding.h"
#include "detect/pii_detector.h"
#include "detect/recognizers.h"
#include "detect/repeated_findings.h"
#include "proxy/proxy_engine.h"

namespace Corvane {

void ProxyEngine::SetDetector(std::shared_ptr<PIIDetector> detector) {
  std::lock_guard<std::mutex> lock(detectorMutex_);
  detector_ = std::move(detector);
}

std::shared_ptr<PIIDetector> ProxyEngine::CurrentDetector() const {
  std::lock_guard<std::mutex> lock(detectorMutex_);
  return detector_;
}

bool ProxyEngine::IsPIIDetectorReady() const {
  const std::shared_ptr<PIIDetector> detector = CurrentDetector();
  return detector != nullptr && detector->IsInitialized();
}

bool ProxyEngine::IsPIIStageBlocked(const ApiKeyProfile& profile) const {
  return profile.use_openai_model && !profile.enabled_pii_types.empty() && !IsPIIDetectorReady();
}

std::wstring ProxyEngine::RedactWithPIIModel(const std::wstring& text,
                                             const std::vector<std::wstring>& enabledTypes,
                                             float confidenceThreshold, SessionState& session,
                                             LabelMap& labelsOut) {
  if (enabledTypes.empty()) return text;
  // Skipping the stage would send the text on unexamined.
  // One detector for the whole text, even if another is swapped in meanwhile.
  const std::shared_ptr<PIIDetector> detector = CurrentDetector();
  if (detector == nullptr || !detector->IsInitialized()) {
    throw std::runtime_error("the PII model is not ready");
  }
  PIIDetectionResult detection = detector->DetectPII(text, enabledTypes, confidenceThreshold);
  // Part of the text was never examined: sending it on would leak whatever
  // the model would have found there.
  if (!detection.complete) throw std::runtime_error("the PII model could not examine the text");
  std::vector<PIIEntity> entities = std::move(detection.entities);
  RecognizerResult recognized = RunRecognizers(text, enabledTypes, recognizers_);
  // Same rule for the recognizers: an unfinished scan leaves values unseen.
  if (!recognized.ok) {
    throw std::runtime_error("the recognizer " + recognized.failedRecognizer + " failed");
  }
  if (!recognized.entities.empty()) {
    entities.insert(entities.end(), std::make_move_iterator(recognized.entities.begin()),
                    std::make_move_iterator(recognized.entities.end()));
    // One finding per place: of overlapping ones the longer span wins, as
    // between the model's own windows.
    entities = ResolveOverlaps(std::move(entities));
  }
  // The same value and a person's name by one of its parts, wherever else
  // the text has them.
  entities = WithRepeats(text, std::move(entities));
  if (entities.empty()) return text;

  if (IsShowSensitive()) {
    std::wstring line =
        Utils::FormatString(L"[RedactWithPIIModel] Detected %zu entities:\n", entities.size());
    for (const PIIEntity& e : entities) {
      line += L"  type=" + e.type + L" start=" + std::to_wstring(e.start) + L" end=" +
              std::to_wstring(e.end) + L" text=[" + e.text + L"]" +
              Utils::FormatString(L" confidence=%.6f\n", static_cast<double>(e.confidence));
    }
    Utils::LogMessage(line);
  }

  // From the end backwards, so earlier offsets stay valid after each replacement.
  std::stable_sort(entities.begin(), entities.end(),
                   [](const PIIEntity& a, const PIIEntity& b) { return a.start > b.start; });
  std::wstring working = text;
  for (const PIIEntity& e : entities) {
    bool isNew = session.piiTextToLabel.find(e.text) == session.piiTextToLabel.end();
    std::wstring label =
        MintLabel(LabelKind::kPii, e.text, session.piiTextToLabel, session.piiCounter, labelsOut);
    if (isNew) session.piiTextToType[e.text] = e.type;
    if (e.start < working.size() && e.end <= working.size() && e.start <= e.end) {
      working.replace(e.start, e.end - e.start, label);
    }
  }
  return working;
}

}  // namespace Corvane
