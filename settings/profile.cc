/*
 * Converts profiles and their redaction counters to and from JSON objects, storing wide strings as
 * UTF-8. Reading starts from a default profile, with a fresh id and the default PII types, and
 * overwrites only the keys that are present. The URL and API key are trimmed on the way in. An API
 * key, keyword list or pattern list stored as an encrypted object is left empty and flagged as
 * sealed instead of being read. Writing emits every field, writes the protocol mode as "none", and
 * leaves out the sealed flags.
 */
#include "settings/profile.h"

#include "common/localization.h"
#include "common/utils.h"

namespace Corvane {

namespace {

// get<std::string> throws type_error for a non-string, and FromJson lets that error propagate.
std::wstring WideString(const nlohmann::json& value) {
  return Utils::Utf8ToWide(value.get<std::string>());
}

}  // namespace

bool IsEncryptedValue(const nlohmann::json& value) {
  // Only the presence of _enc is checked. _mode and the other members are not looked at.
  return value.is_object() && value.contains("_enc");
}

void RedactionStats::ToJson(nlohmann::json& out) const {
  nlohmann::json breakdown = nlohmann::json::object();
  for (const auto& [type, count] : pii_type_breakdown) breakdown[type] = count;
  out = nlohmann::json::object();
  out["total_requests"] = total_requests;
  out["total_pii_detected"] = total_pii_detected;
  out["total_regex_matches"] = total_regex_matches;
  out["total_keyword_matches"] = total_keyword_matches;
  out["pii_type_breakdown"] = std::move(breakdown);
}

void RedactionStats::FromJson(const nlohmann::json& in, RedactionStats& stats) {
  if (!in.is_object()) return;
  if (in.contains("total_requests")) stats.total_requests = in["total_requests"].get<uint64_t>();
  if (in.contains("total_pii_detected")) {
    stats.total_pii_detected = in["total_pii_detected"].get<uint64_t>();
  }
  if (in.contains("total_regex_matches")) {
    stats.total_regex_matches = in["total_regex_matches"].get<uint64_t>();
  }
  if (in.contains("total_keyword_matches")) {
    stats.total_keyword_matches = in["total_keyword_matches"].get<uint64_t>();
  }
  if (in.contains("pii_type_breakdown")) {
    // emplace leaves an existing entry untouched, so a type already present in `stats` keeps its
    // old count and is neither summed nor replaced.
    for (const auto& [type, count] : in["pii_type_breakdown"].items()) {
      stats.pii_type_breakdown.emplace(type, count.get<uint64_t>());
    }
  }
}

// Every profile gets a fresh UUID first, including one that FromJson fills. FromJson replaces it
// only when the object has an id.
ApiKeyProfile::ApiKeyProfile() : id(Utils::GenerateUUID()), enabled_pii_types(DEFAULT_PII_TYPES) {}

ApiKeyProfile::ApiKeyProfile(const std::wstring& newAlias) : ApiKeyProfile() { alias = newAlias; }

void ApiKeyProfile::ToJson(nlohmann::json& out) const {
  nlohmann::json keywordArray = nlohmann::json::array();
  for (const auto& k : keywords) {
    keywordArray.push_back({{"text", Utils::WideToUtf8(k.text)},
                            {"case_sensitive", k.case_sensitive},
                            {"enabled", k.enabled}});
  }
  nlohmann::json regexArray = nlohmann::json::array();
  for (const auto& r : regex_patterns) {
    regexArray.push_back({{"pattern", Utils::WideToUtf8(r.pattern)}, {"enabled", r.enabled}});
  }
  nlohmann::json types = nlohmann::json::array();
  for (const auto& t : enabled_pii_types) types.push_back(Utils::WideToUtf8(t));
  nlohmann::json statsJson;
  stats.ToJson(statsJson);

  out = nlohmann::json::object();
  out["id"] = Utils::WideToUtf8(id);
  out["alias"] = Utils::WideToUtf8(alias);
  out["upstream_url"] = Utils::WideToUtf8(upstream_url);
  out["api_key"] = Utils::WideToUtf8(api_key);
  out["port"] = port;
  out["use_openai_model"] = use_openai_model;
  // Always written as "none", whatever protocol_mode holds.
  out["protocol_mode"] = "none";
  out["enabled_pii_types"] = std::move(types);
  out["pii_confidence_threshold"] = static_cast<double>(pii_confidence_threshold);
  out["regex_patterns"] = std::move(regexArray);
  out["keywords"] = std::move(keywordArray);
  out["stats"] = std::move(statsJson);
  out["enabled"] = enabled;
}

ApiKeyProfile ApiKeyProfile::FromJson(const nlohmann::json& in) {
  ApiKeyProfile p;
  // A non-object yields a default profile with a new id rather than an error.
  if (!in.is_object()) return p;
  if (in.contains("id")) p.id = WideString(in["id"]);
  if (in.contains("alias")) p.alias = WideString(in["alias"]);
  if (in.contains("upstream_url")) p.upstream_url = Utils::Trim(WideString(in["upstream_url"]));
  if (in.contains("api_key")) {
    const auto& key = in["api_key"];
    // Only a string or an encrypted object is read. Any other type, such as a number, is ignored,
    // leaving the key empty and unsealed.
    if (key.is_string()) {
      p.api_key = Utils::Trim(WideString(key));
    } else if (IsEncryptedValue(key)) {
      p.api_key.clear();
      p.api_key_sealed = true;
    }
  }
  if (in.contains("port")) p.port = in["port"].get<int32_t>();
  if (in.contains("use_openai_model")) p.use_openai_model = in["use_openai_model"].get<bool>();
  if (in.contains("protocol_mode")) {
    // Only the type is checked. A non-string throws, while any string, not just "none", loads as
    // mode 0.
    in["protocol_mode"].get<std::string>();  // type check only
    p.protocol_mode = 0;
  }
  if (in.contains("pii_confidence_threshold")) {
    p.pii_confidence_threshold = in["pii_confidence_threshold"].get<float>();
  }
  if (in.contains("enabled_pii_types")) {
    // A present list replaces the defaults entirely, so an empty array leaves no PII types
    // enabled.
    p.enabled_pii_types.clear();
    for (const auto& type : in["enabled_pii_types"]) p.enabled_pii_types.push_back(WideString(type));
  }
  if (in.contains("regex_patterns")) {
    const auto& list = in["regex_patterns"];
    // A list that is neither encrypted nor an array is skipped, which leaves no patterns and does
    // not set the sealed flag.
    if (IsEncryptedValue(list)) {
      p.regex_patterns_sealed = true;
    } else if (list.is_array()) {
      for (const auto& element : list) {
        RegexEntry entry;
        // A non-object element still adds an entry, with an empty pattern and enabled true.
        if (element.is_object()) {
          if (element.contains("pattern")) entry.pattern = WideString(element["pattern"]);
          if (element.contains("enabled")) entry.enabled = element["enabled"].get<bool>();
        }
        p.regex_patterns.push_back(std::move(entry));
      }
    }
  }
  if (in.contains("keywords")) {
    const auto& list = in["keywords"];
    if (IsEncryptedValue(list)) {
      p.keywords_sealed = true;
    } else if (list.is_array()) {
      for (const auto& element : list) {
        KeywordEntry entry;
        // A non-object element still adds an entry, with empty text and both flags true.
        if (element.is_object()) {
          if (element.contains("text")) entry.text = WideString(element["text"]);
          if (element.contains("case_sensitive")) {
            entry.case_sensitive = element["case_sensitive"].get<bool>();
          }
          if (element.contains("enabled")) entry.enabled = element["enabled"].get<bool>();
        }
        p.keywords.push_back(std::move(entry));
      }
    }
  }
  if (in.contains("stats")) RedactionStats::FromJson(in["stats"], p.stats);
  if (in.contains("enabled")) p.enabled = in["enabled"].get<bool>();
  return p;
}

}  // namespace Corvane
