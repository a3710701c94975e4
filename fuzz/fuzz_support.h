// Shared pieces of the fuzz targets: a label state like one a request
// leaves behind, and a profile with keywords and regexes (no model).
#pragma once

#include "detect/redaction_state.h"
#include "settings/profile.h"

namespace Corvane::Fuzz {

inline RedactionState SampleState() {
  RedactionState state;
  state.piiMappings[L"<<REDACTED_PII_0>>"] = L"Ada Lovelace";
  state.piiMappings[L"<<REDACTED_PII_12>>"] = L"\u00e9t\u00e9 \"quoted\"";
  state.regexMappings[L"<<REDACTED_REGEX_3>>"] = L"sk-abcdefghijklmnop";
  state.keywordMappings[L"<<REDACTED_KEYWORD_0>>"] = L"Nightingale";
  state.keywordMappings[L"<<REDACTED_KEYWORD_7>>"] = L"<<REDACTED_KEYWORD_0>>";
  return state;
}

inline ApiKeyProfile SampleProfile() {
  ApiKeyProfile profile(L"fuzz");
  profile.id = L"fuzz-profile";
  profile.use_openai_model = false;
  profile.keywords = {{L"Nightingale", true, true}, {L"acme corp", false, true}};
  profile.regex_patterns = {{L"sk-[A-Za-z0-9]{8,}", true}, {L"\\b\\d{3}-\\d{2}-\\d{4}\\b", true}};
  return profile;
}

}  // namespace Corvane::Fuzz
