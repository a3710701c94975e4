/*
 * Reads a JSON Lines evaluation set line by line and parses each non-empty line into an example.
 * Loading stops at the first line that fails, with the file path and line number in the error.
 * Texts are decoded from UTF-8 to code points by a strict decoder, so span offsets can be checked
 * against the text and later index it directly.
 */
#include "eval/pii_eval_set.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace Corvane {

namespace {

constexpr size_t kMaxLineBytes = 4 * 1024 * 1024;  // one example; the set's texts are far smaller

std::optional<EvalExample> ParseExample(const std::string& line, std::string& why) {
  // Parsing without exceptions yields a discarded value on bad JSON, which fails the object check
  // below.
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) {
    why = "not a JSON object";
    return std::nullopt;
  }
  for (const char* key : {"id", "lang", "kind", "text"}) {
    if (!j.contains(key) || !j[key].is_string()) {
      why = std::string("missing string field \"") + key + "\"";
      return std::nullopt;
    }
  }
  if (!j.contains("negative") || !j["negative"].is_boolean() || !j.contains("spans") ||
      !j["spans"].is_array()) {
    why = "missing \"negative\" or \"spans\"";
    return std::nullopt;
  }
  EvalExample ex;
  ex.id = j["id"].get<std::string>();
  ex.lang = j["lang"].get<std::string>();
  ex.kind = j["kind"].get<std::string>();
  ex.negative = j["negative"].get<bool>();
  std::optional<std::u32string> text = DecodeUtf8(j["text"].get<std::string>());
  if (!text) {
    why = "text is not UTF-8";
    return std::nullopt;
  }
  ex.text = std::move(*text);
  for (const nlohmann::json& s : j["spans"]) {
    // is_number_unsigned rejects negative and fractional offsets, so the size_t conversion below
    // cannot wrap.
    if (!s.is_object() || !s.contains("start") || !s.contains("end") || !s.contains("type") ||
        !s["start"].is_number_unsigned() || !s["end"].is_number_unsigned() ||
        !s["type"].is_string()) {
      why = "malformed span";
      return std::nullopt;
    }
    EvalSpan span{s["start"].get<size_t>(), s["end"].get<size_t>(), s["type"].get<std::string>()};
    // Spans are checked against the decoded length in code points, not against the UTF-8 byte
    // length.
    if (span.start >= span.end || span.end > ex.text.size()) {
      why = "span outside the text";
      return std::nullopt;
    }
    ex.spans.push_back(std::move(span));
  }
  // A negative example must have no spans and a positive one at least one; either mismatch fails
  // the line.
  if (ex.negative != ex.spans.empty()) {
    why = "\"negative\" disagrees with the spans";
    return std::nullopt;
  }
  return ex;
}

}  // namespace

std::optional<std::u32string> DecodeUtf8(const std::string& utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  // The lead byte gives the sequence length and its payload bits. For example, 0xC3 0xA9 gives len
  // 2 and cp 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  for (size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    size_t len = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      len = 1;
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07;
    } else {
      return std::nullopt;
    }
    // A truncated sequence at the end of the string fails instead of reading past it.
    if (i + len > n) return std::nullopt;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    // The entry of 0 at index 1 means single bytes need no check. The pair 0xC0 0x80 decodes to 0,
    // which is below 0x80, so it is rejected as overlong.
    if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return std::nullopt;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::optional<std::vector<EvalExample>> LoadEvalSet(const std::filesystem::path& path,
                                                    std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path.string();
    return std::nullopt;
  }
  std::vector<EvalExample> examples;
  std::string line;
  size_t lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Blank lines are skipped but still counted, so reported line numbers match the file.
    if (line.empty()) continue;
    std::string why;
    std::optional<EvalExample> ex;
    if (line.size() > kMaxLineBytes) {
      why = "line too long";
    } else {
      ex = ParseExample(line, why);
    }
    if (!ex) {
      error = path.string() + ":" + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    }
    examples.push_back(std::move(*ex));
  }
  // A file with no examples, including one of only blank lines, is an error.
  if (examples.empty()) {
    error = path.string() + ": no examples";
    return std::nullopt;
  }
  return examples;
}

}  // namespace Corvane
