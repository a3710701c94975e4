#include "detect/labels.h"

namespace Corvane {

std::wstring MakeLabel(LabelKind kind, int32_t number) {
  std::wstring label;
  switch (kind) {
    case LabelKind::kPii:
      label = kPiiLabelPrefix;
      break;
    case LabelKind::kRegex:
      label = kRegexLabelPrefix;
      break;
    case LabelKind::kKeyword:
      label = kKeywordLabelPrefix;
      break;
  }
  label += std::to_wstring(number);
  label += kLabelTerminator;
  return label;
}

std::wstring MintLabel(LabelKind kind, const std::wstring& text, TextToLabelMap& textToLabel,
                       int32_t& counter, LabelMap& requestMap, LabelMap* newLabels) {
  std::wstring label;
  auto found = textToLabel.find(text);
  if (found != textToLabel.end()) {
    label = found->second;
  } else {
    label = MakeLabel(kind, counter);
    ++counter;
    textToLabel.emplace(text, label);
    if (newLabels != nullptr) (*newLabels)[label] = text;
  }
  requestMap[label] = text;
  return label;
}

}  // namespace Corvane
