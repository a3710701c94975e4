// Our JSON reading and writing must be indistinguishable from the JSON
// library's strict parse and compact dump: the same documents accepted, the
// same bytes written.
#include "proxy/json_value.h"

#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

namespace Corvane {
namespace {

void ExpectSameAsLibrary(const std::string& text) {
  const nlohmann::json library = nlohmann::json::parse(text, nullptr, false, false);
  const std::optional<JsonValue> ours = ParseJson(text);
  ASSERT_EQ(ours.has_value(), !library.is_discarded()) << text;
  if (ours) {
    ASSERT_EQ(SerializeJson(*ours), library.dump()) << text;
  }
}

TEST(JsonValue, AgreesWithTheLibraryOnHandPickedDocuments) {
  const std::string cases[] = {
      "",
      " ",
      "null",
      "true",
      "false",
      "0",
      "-0",
      "-0.0",
      "1.0",
      "1.5e3",
      "2.5E+2",
      "1e21",
      "123.456e-7",
      "0.1",
      "1E400",
      "-1e-400",
      "123456789012345678",
      "1234567890123456789",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "01",
      "1.",
      ".5",
      "-",
      "1e",
      "+1",
      "0x10",
      "tru",
      "nul",
      R"("")",
      R"("a\nb\t\"\\\/\b\f\r")",
      R"("\u00e9\u00E9\ud83d\ude00")",
      R"("\u0000")",
      R"("\ud800")",
      R"("\udc00x")",
      R"("\ud800\u0041")",
      R"("\x41")",
      R"("\u12")",
      "\"\xc3\xa9\xf0\x9f\x98\x80\"",
      "\"\x7f\"",
      "\"\x01\"",
      "\"\xff\"",
      "\"\xc0\x80\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xe0\x9f\xbf\"",
      "\"\xc3\"",
      R"({"b":1,"a":[true,false,null],"":{}})",
      R"({"a":1,"a":2})",
      R"({"a":1,"b":2,"a":3})",
      R"({"é":1,"e":2,"E":3,"~":4})",
      R"([1,2,])",
      R"({"a":1,})",
      R"([1 2])",
      R"({"a" 1})",
      R"({a:1})",
      "[1]x",
      "[1] ",
      " \t\n\r[1]\r\n",
      "[1]\f",
      "\xef\xbb\xbf[1]",
      "\xef\xbb[1]",
      "[\"\x1f\"]",
      "{\"k\":\"v\"}/*c*/",
      "//c\n1",
      "[1,\"data:xyz\",{\"x\":-12.50}]",
      std::string("[\"a\0b\"]", 7),
      std::string("[1]\0", 4),
  };
  for (const std::string& text : cases) ExpectSameAsLibrary(text);
}

// Strings are scanned eight bytes at a time: every byte value, at every
// place of such a block, must be read and written as the library does.
TEST(JsonValue, EveryByteAtEveryPlaceOfAString) {
  for (int byte = 0; byte < 256; ++byte) {
    // A byte from 0x80 on goes in as the second byte of a valid pair, and
    // once alone (which is malformed).
    std::vector<std::string> pieces = {std::string(1, static_cast<char>(byte))};
    if (byte >= 0x80 && byte <= 0xBF) pieces.push_back("\xc2" + pieces[0]);
    for (const std::string& piece : pieces) {
      for (size_t offset = 0; offset < 18; ++offset) {
        const std::string content = std::string(offset, 'a') + piece + std::string(9, 'b');
        SCOPED_TRACE(testing::Message() << "byte " << byte << " at " << offset);
        ExpectSameAsLibrary("\"" + content + "\"");
        const nlohmann::json library = content;
        std::string expected;
        try {
          expected = library.dump();
        } catch (const nlohmann::json::exception&) {
          continue;  // not UTF-8: never written
        }
        JsonValue value;
        value.kind = JsonValue::Kind::kString;
        value.text = content;
        EXPECT_EQ(SerializeJson(value), expected);
      }
    }
  }
}

// Random documents in the shapes clients send and the shapes they should
// not, then the same documents damaged.
class DocumentMaker {
 public:
  explicit DocumentMaker(uint32_t seed) : random_(seed) {}

  std::string Document() {
    std::string text;
    if (Chance(20)) text += "\xef\xbb\xbf";
    Value(text, 0);
    if (Chance(10)) text += Pick({" ", "\n", "x", ",", "]", "\f"});
    if (Chance(3)) Damage(text);
    return text;
  }

 private:
  bool Chance(uint32_t oneIn) { return random_() % oneIn == 0; }

  const char* Pick(std::initializer_list<const char*> items) {
    return items.begin()[random_() % items.size()];
  }

  void Space(std::string& text) {
    if (Chance(4)) text += Pick({" ", "\t", "\n", "\r", "  ", "\v"});
  }

  void Value(std::string& text, int depth) {
    Space(text);
    const uint32_t kind = depth > 4 ? random_() % 4 : random_() % 7;
    switch (kind) {
      case 0:
        text += Pick({"null", "true", "false", "nul", "True"});
        break;
      case 1:
        text += Pick({"0", "-0", "7", "-42", "1.0", "0.5", "-0.0", "1e3", "1E-7", "2.5e+2", "1e400",
                      "123456789012345678", "99999999999999999999", "-9223372036854775809", "01",
                      "1.", "-", "3.14159265358979323846"});
        break;
      case 2:
      case 3:
        String(text);
        break;
      case 4:
      case 5: {
        text += '{';
        const uint32_t count = random_() % 4;
        for (uint32_t i = 0; i < count; ++i) {
          if (i > 0) text += ',';
          Space(text);
          text += Pick({"\"role\"", "\"content\"", "\"a\"", "\"A\"", "\"\"", "\"\\u00e9\"",
                        "\"\xc3\xa9\"", "\"b\\u0000\"", "\"name\""});
          Space(text);
          text += ':';
          Value(text, depth + 1);
        }
        if (Chance(15)) text += ',';
        Space(text);
        text += '}';
        break;
      }
      default: {
        text += '[';
        const uint32_t count = random_() % 4;
        for (uint32_t i = 0; i < count; ++i) {
          if (i > 0) text += ',';
          Value(text, depth + 1);
        }
        Space(text);
        text += ']';
        break;
      }
    }
    Space(text);
  }

  void String(std::string& text) {
    text += '"';
    const uint32_t pieces = random_() % 6;
    for (uint32_t i = 0; i < pieces; ++i) {
      text += Pick({"hello ",
                    "Acme",
                    "\\n",
                    "\\t",
                    "\\\"",
                    "\\\\",
                    "\\/",
                    "\\b",
                    "\\f",
                    "\\r",
                    "\\u0041",
                    "\\u00e9",
                    "\\u001f",
                    "\\u007f",
                    "\\ud83d\\ude00",
                    "\\ud800",
                    "\\udc00",
                    "\\uD83D\\uDE00",
                    "\\x",
                    "\\u12",
                    "\xc3\xa9",
                    "\xe2\x82\xac",
                    "\xf0\x9f\x98\x80",
                    "\x7f",
                    "\x01",
                    "\xff",
                    "\xc0\xaf",
                    "\xed\xa0\x80",
                    "\t",
                    "<<REDACTED_PII_0>>",
                    "data:image/png;base64,AAAA"});
    }
    text += '"';
  }

  void Damage(std::string& text) {
    if (text.empty()) return;
    const size_t at = random_() % text.size();
    switch (random_() % 3) {
      case 0:
        text.erase(at, 1);
        break;
      case 1:
        text.insert(at, Pick({"\"", ",", "{", "]", "\\", "\x80", " ", ":"}));
        break;
      default:
        text.resize(at);
        break;
    }
  }

  std::mt19937 random_;
};

TEST(JsonValue, AgreesWithTheLibraryOnRandomDocuments) {
  DocumentMaker maker(20240501);
  size_t accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string text = maker.Document();
    ExpectSameAsLibrary(text);
    if (HasFatalFailure()) return;
    if (!nlohmann::json::parse(text, nullptr, false).is_discarded()) ++accepted;
  }
  // Both kinds of input were exercised.
  EXPECT_GT(accepted, 2000u);
  EXPECT_LT(accepted, 18000u);
}

TEST(JsonValue, DeepDocumentsComeBackCutBelowTheLimit) {
  for (size_t depth : {kMaxJsonDepth, kMaxJsonDepth + 1, size_t{100000}}) {
    SCOPED_TRACE(depth);
    const std::string text = std::string(depth, '[') + "1" + std::string(depth, ']');
    std::optional<JsonValue> value = ParseJson(text);
    ASSERT_TRUE(value.has_value());
    size_t levels = 0;
    const JsonValue* node = &*value;
    while (node->kind == JsonValue::Kind::kArray) {
      ++levels;
      if (node->elements.empty()) break;
      node = &node->elements[0];
    }
    EXPECT_EQ(levels, std::min(depth, kMaxJsonDepth + 1));
    if (depth <= kMaxJsonDepth) {
      EXPECT_EQ(SerializeJson(*value), text);
    }
  }
}

}  // namespace
}  // namespace Corvane
