// The records that describe one proxy profile and its conversion to and from
// the profile objects of "settings.json". Plain value types; not thread-safe
// by themselves (the settings store hands out copies).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace Corvane {

struct RegexEntry {
  std::wstring pattern;
  bool enabled = true;
};

struct KeywordEntry {
  std::wstring text;
  bool case_sensitive = true;
  bool enabled = true;
};

struct RedactionStats {
  uint64_t total_requests = 0;
  uint64_t total_pii_detected = 0;
  uint64_t total_regex_matches = 0;
  uint64_t total_keyword_matches = 0;
  std::unordered_map<std::string, uint64_t> pii_type_breakdown;  // UTF-8 type name -> count

  void ToJson(nlohmann::json& out) const;
  // Fills `stats` from an object; counters of the wrong type throw the JSON
  // library's type error. Breakdown entries already present stay unchanged.
  static void FromJson(const nlohmann::json& in, RedactionStats& stats);
};

struct ApiKeyProfile {
  std::wstring id;
  std::wstring alias;
  std::wstring upstream_url;
  std::wstring api_key;
  int32_t port = 8080;
  bool use_openai_model = true;
  int32_t protocol_mode = 0;  // the only mode; written as "none"
  std::vector<std::wstring> enabled_pii_types;
  float pii_confidence_threshold = 0.9f;
  std::vector<RegexEntry> regex_patterns;
  std::vector<KeywordEntry> keywords;
  RedactionStats stats;
  bool enabled = true;
  // Set when the stored value is still encrypted (settings locked); the
  // in-memory value is then empty and the store keeps the stored one.
  bool api_key_sealed = false;
  bool keywords_sealed = false;
  bool regex_patterns_sealed = false;

  // A fresh id and the default PII types.
  ApiKeyProfile();
  explicit ApiKeyProfile(const std::wstring& newAlias);

  // Replaces `out` with the profile object (sealed flags are not written).
  void ToJson(nlohmann::json& out) const;
  // Builds a profile from a profile object; absent keys keep their defaults.
  // A present key of the wrong type throws nlohmann::json::type_error.
  static ApiKeyProfile FromJson(const nlohmann::json& in);
};

// Returns true when the value is an encrypted-value object (an object with "_enc").
bool IsEncryptedValue(const nlohmann::json& value);

}  // namespace Corvane
