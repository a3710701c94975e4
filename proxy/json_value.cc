#include "proxy/json_value.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "common/utils.h"

namespace Corvane {

namespace {

// Integers with at most this many digits fit every integer type the JSON
// library uses, so their serialisation is their own text.
constexpr size_t kMaxPlainIntegerDigits = 18;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns the first index at or after `from` whose byte a JSON string cannot
// hold as it is: a control character, the quote or the backslash, and, when
// `highPlain` is false, any byte from 0x80. Eight bytes at a time: string
// values are most of a request body.
size_t SkipPlain(std::string_view text, size_t from, bool highPlain) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    while (text.size() - i >= 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      // Per byte, the top bit of each term: set when the low seven bits are
      // at least 0x20, differ from the quote, differ from the backslash.
      // Sums stay below 0x100 per byte, so no carry crosses bytes.
      const uint64_t low = word & kLow7;
      const uint64_t printable = (low + kOnes * 0x60) & kHigh;
      const uint64_t quote = low ^ (kOnes * 0x22);
      const uint64_t backslash = low ^ (kOnes * 0x5C);
      const uint64_t notQuote = (quote + kLow7) & kHigh;
      const uint64_t notBackslash = (backslash + kLow7) & kHigh;
      const uint64_t high = word & kHigh;
      const uint64_t asciiPlain = printable & notQuote & notBackslash & ~high;
      const uint64_t plain = highPlain ? (asciiPlain | high) : asciiPlain;
      if (plain != kHigh) return i + static_cast<size_t>(std::countr_zero(~plain & kHigh)) / 8;
      i += 8;
    }
  }
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\' || (c >= 0x80 && !highPlain)) return i;
  }
  return i;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the documents chat clients send. Returns false ("not sure") on
// anything it does not handle itself, valid or not; the caller then asks the
// JSON library, so this reader never has to reject input on its own.
class FastReader {
 public:
  explicit FastReader(std::string_view in) : in_(in) {}

  bool Read(JsonValue& root) {
    // An empty body or a byte-order mark: the library decides.
    if (in_.empty() || static_cast<unsigned char>(in_[0]) == 0xEF) return false;
    if (!Value(root, 0)) return false;
    SkipSpace();
    return pos_ == in_.size();
  }

 private:
  void SkipSpace() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++pos_;
    }
  }

  bool Literal(std::string_view word) {
    if (in_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // `depth` is the nesting of the value's container.
  bool Value(JsonValue& out, size_t depth) {
    SkipSpace();
    if (pos_ >= in_.size()) return false;
    switch (in_[pos_]) {
      case '{':
        return Object(out, depth + 1);
      case '[':
        return Array(out, depth + 1);
      case '"':
        out.kind = JsonValue::Kind::kString;
        return String(out.text);
      case 't':
        out.kind = JsonValue::Kind::kTrue;
        return Literal("true");
      case 'f':
        out.kind = JsonValue::Kind::kFalse;
        return Literal("false");
      case 'n':
        out.kind = JsonValue::Kind::kNull;
        return Literal("null");
      default:
        out.kind = JsonValue::Kind::kNumber;
        return Number(out.text);
    }
  }

  bool Object(JsonValue& out, size_t depth) {
    if (depth > kMaxJsonDepth) return false;
    out.kind = JsonValue::Kind::kObject;
    ++pos_;
    SkipSpace();
    if (pos_ < in_.size() && in_[pos_] == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      if (pos_ >= in_.size() || in_[pos_] != '"') return false;
      std::string key;
      if (!String(key)) return false;
      SkipSpace();
      if (pos_ >= in_.size() || in_[pos_] != ':') return false;
      ++pos_;
      out.members.emplace_back(std::move(key), JsonValue());
      if (!Value(out.members.back().second, depth)) return false;
      SkipSpace();
      if (pos_ >= in_.size()) return false;
      if (in_[pos_] == '}') {
        ++pos_;
        break;
      }
      if (in_[pos_] != ',') return false;
      ++pos_;
      SkipSpace();
    }
    auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(out.members.begin(), out.members.end(), byKey);
    // A repeated key: the library keeps the last value; let it.
    for (size_t i = 1; i < out.members.size(); ++i) {
      if (out.members[i - 1].first == out.members[i].first) return false;
    }
    return true;
  }

  bool Array(JsonValue& out, size_t depth) {
    if (depth > kMaxJsonDepth) return false;
    out.kind = JsonValue::Kind::kArray;
    ++pos_;
    SkipSpace();
    if (pos_ < in_.size() && in_[pos_] == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      out.elements.emplace_back();
      if (!Value(out.elements.back(), depth)) return false;
      SkipSpace();
      if (pos_ >= in_.size()) return false;
      if (in_[pos_] == ']') {
        ++pos_;
        return true;
      }
      if (in_[pos_] != ',') return false;
      ++pos_;
    }
  }

  // A string at pos_ (its opening quote); UTF-8 checked as the library does.
  bool String(std::string& out) {
    ++pos_;
    size_t run = pos_;  // start of the bytes not yet copied
    while (true) {
      pos_ = SkipPlain(in_, pos_, /*highPlain=*/false);
      if (pos_ >= in_.size()) return false;
      const unsigned char c = static_cast<unsigned char>(in_[pos_]);
      if (c >= 0x80) {
        const size_t length = Utf8SequenceLength();
        if (length == 0) return false;
        pos_ += length;
        continue;
      }
      out.append(in_.data() + run, pos_ - run);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\' || !Escape(out)) return false;  // control characters too
      run = pos_;
    }
  }

  // Returns the length of the well-formed UTF-8 sequence at pos_, or 0.
  size_t Utf8SequenceLength() const {
    auto at = [this](size_t i) -> unsigned {
      return pos_ + i < in_.size() ? static_cast<unsigned char>(in_[pos_ + i]) : 0u;
    };
    auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    const unsigned c = at(0);
    if (in(c, 0xC2, 0xDF)) return in(at(1), 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
      const unsigned hi = c == 0xED ? 0x9F : 0xBF;
      return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
      const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
      return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
  }

  bool Escape(std::string& out) {
    if (pos_ + 1 >= in_.size()) return false;
    const char e = in_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out.push_back(e);
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    int first = CodeUnit();
    if (first < 0) return false;
    uint32_t cp = static_cast<uint32_t>(first);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (in_.substr(pos_, 2) != "\\u") return false;
      pos_ += 2;
      const int second = CodeUnit();
      if (second < 0xDC00 || second > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(second) - 0xDC00);
    }
    Utils::AppendUtf8(cp, out);
    return true;
  }

  // Four hex digits at pos_; -1 when malformed.
  int CodeUnit() {
    if (pos_ + 4 > in_.size()) return -1;
    int value = 0;
    for (size_t i = 0; i < 4; ++i) {
      const int digit = HexDigit(in_[pos_ + i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    pos_ += 4;
    return value;
  }

  bool Number(std::string& out) {
    const size_t start = pos_;
    if (pos_ < in_.size() && in_[pos_] == '-') ++pos_;
    const size_t digitsStart = pos_;
    if (pos_ >= in_.size() || !IsDigit(in_[pos_])) return false;
    if (in_[pos_] == '0') {
      ++pos_;
    } else {
      while (pos_ < in_.size() && IsDigit(in_[pos_])) ++pos_;
    }
    const size_t digits = pos_ - digitsStart;
    bool integer = true;
    if (pos_ < in_.size() && in_[pos_] == '.') {
      integer = false;
      ++pos_;
      if (!Digits()) return false;
    }
    if (pos_ < in_.size() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
      integer = false;
      ++pos_;
      if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
      if (!Digits()) return false;
    }
    const std::string_view token = in_.substr(start, pos_ - start);
    if (integer && digits <= kMaxPlainIntegerDigits) {
      out = token == "-0" ? std::string("0") : std::string(token);
      return true;
    }
    // Floating-point and long numbers: the library's own reading and writing.
    nlohmann::json number = nlohmann::json::parse(token, nullptr, /*allow_exceptions=*/false);
    if (number.is_discarded() || !number.is_number()) return false;
    out = number.dump();
    return true;
  }

  bool Digits() {
    const size_t start = pos_;
    while (pos_ < in_.size() && IsDigit(in_[pos_])) ++pos_;
    return pos_ > start;
  }

  std::string_view in_;
  size_t pos_ = 0;
};

// The library's document as ours; containers deeper than kMaxJsonDepth
// levels are left empty.
JsonValue Convert(const nlohmann::json& in, size_t depth) {
  JsonValue out;
  switch (in.type()) {
    case nlohmann::json::value_t::boolean:
      out.kind = in.get<bool>() ? JsonValue::Kind::kTrue : JsonValue::Kind::kFalse;
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      out.kind = JsonValue::Kind::kNumber;
      out.text = in.dump();
      break;
    case nlohmann::json::value_t::string:
      out.kind = JsonValue::Kind::kString;
      out.text = in.get_ref<const std::string&>();
      break;
    case nlohmann::json::value_t::array:
      out.kind = JsonValue::Kind::kArray;
      if (depth + 1 > kMaxJsonDepth) break;  // refused by the walk anyway
      out.elements.reserve(in.size());
      for (const nlohmann::json& element : in) out.elements.push_back(Convert(element, depth + 1));
      break;
    case nlohmann::json::value_t::object:
      out.kind = JsonValue::Kind::kObject;
      if (depth + 1 > kMaxJsonDepth) break;  // refused by the walk anyway
      out.members.reserve(in.size());
      for (auto it = in.begin(); it != in.end(); ++it) {
        out.members.emplace_back(it.key(), Convert(it.value(), depth + 1));
      }
      break;
    default:
      break;  // null; a parse yields nothing else
  }
  return out;
}

// The library's escaping: quote, backslash and control characters; every
// other byte as it is.
void WriteString(const std::string& text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  for (size_t i = SkipPlain(text, 0, true); i < text.size(); i = SkipPlain(text, i + 1, true)) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out.append(text, run, i - run);
    run = i + 1;
    out.push_back('\\');
    switch (c) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '\b':
        out.push_back('b');
        break;
      case '\f':
        out.push_back('f');
        break;
      case '\n':
        out.push_back('n');
        break;
      case '\r':
        out.push_back('r');
        break;
      case '\t':
        out.push_back('t');
        break;
      default:
        out += "u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0F]);
        break;
    }
  }
  out.append(text, run, std::string::npos);
  out.push_back('"');
}

void Write(const JsonValue& value, std::string& out) {
  switch (value.kind) {
    case JsonValue::Kind::kNull:
      out += "null";
      return;
    case JsonValue::Kind::kFalse:
      out += "false";
      return;
    case JsonValue::Kind::kTrue:
      out += "true";
      return;
    case JsonValue::Kind::kNumber:
      out += value.text;
      return;
    case JsonValue::Kind::kString:
      WriteString(value.text, out);
      return;
    case JsonValue::Kind::kArray:
      out.push_back('[');
      for (size_t i = 0; i < value.elements.size(); ++i) {
        if (i > 0) out.push_back(',');
        Write(value.elements[i], out);
      }
      out.push_back(']');
      return;
    case JsonValue::Kind::kObject:
      out.push_back('{');
      for (size_t i = 0; i < value.members.size(); ++i) {
        if (i > 0) out.push_back(',');
        WriteString(value.members[i].first, out);
        out.push_back(':');
        Write(value.members[i].second, out);
      }
      out.push_back('}');
      return;
  }
}

size_t EstimatedSize(const JsonValue& value) {
  size_t size = value.text.size() + 8;
  for (const JsonValue& element : value.elements) size += EstimatedSize(element);
  for (const auto& [key, member] : value.members) size += key.size() + EstimatedSize(member);
  return size;
}

}  // namespace

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

const JsonValue* JsonValue::Find(std::string_view key) const {
  auto it =
      std::lower_bound(members.begin(), members.end(), key,
                       [](const auto& member, std::string_view k) { return member.first < k; });
  return it != members.end() && it->first == key ? &it->second : nullptr;
}

std::optional<JsonValue> ParseJson(std::string_view body) {
  JsonValue root;
  if (FastReader(body).Read(root)) return root;
  const nlohmann::json document =
      nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (document.is_discarded()) return std::nullopt;
  return Convert(document, 0);
}

std::string SerializeJson(const JsonValue& value) {
  std::string out;
  out.reserve(EstimatedSize(value));
  Write(value, out);
  return out;
}

}  // namespace Corvane
