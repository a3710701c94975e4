// The PII-model stage of the per-text redactor: entities found by the
// on-device detector become PII labels.
//
// The model stage is wired in once the detector lands: until then no detector
// counts as ready and the stage returns the text unchanged. Wiring it means
// calling the detector here with the per-call threshold, then labelling the
// entities from the end of the text backwards with MintLabel(LabelKind::kPii)
// and recording their types in the session's piiTextToType.

#include "proxy/proxy_engine.h"

namespace Corvane {

bool ProxyEngine::IsPIIDetectorReady() const { return false; }

std::wstring ProxyEngine::RedactWithPIIModel(const std::wstring& text,
                                             const std::vector<std::wstring>& /*enabledTypes*/,
                                             float /*confidenceThreshold*/,
                                             SessionState& /*session*/, LabelMap& /*labelsOut*/) {
  return text;
}

}  // namespace Corvane
