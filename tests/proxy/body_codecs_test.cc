/*
 * Round trips and fixed examples pin down the body codecs: Base64 with optional padding, percent
 * coding with and without '+' for space, a strict and a readable UTF-8 check, and conversion
 * between UTF-8 and the UTF-16 and UTF-32 encodings with JSON encoding detection.
 */
#include "proxy/body_codecs.h"

#include <gtest/gtest.h>

#include <string>

namespace Corvane {
namespace {

using std::string_literals::operator""s;

TEST(BodyCodecs, Base64) {
  // Lengths zero to three cover every remainder modulo three, and the last value carries NUL and
  // 0xff bytes.
  for (const std::string& bytes : {""s, "a"s, "ab"s, "abc"s, "\x00\xff\x10 secret"s}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
  }
  // Eight bytes are two full groups plus two bytes, hence one '='.
  EXPECT_EQ(EncodeBase64("a secret"), "YSBzZWNyZXQ=");
  EXPECT_EQ(DecodeBase64("YSBzZWNyZXQ"), "a secret");  // padding is optional
  // Rejected: an inner space, a lone character too short for a byte, and excess padding.
  for (const char* bad : {"YSB zZWNy", "Y", "YSBzZWNyZXQ==="}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(DecodeBase64(bad));
  }
}

TEST(BodyCodecs, Percent) {
  // With true, '+' decodes to a space and %2B to a literal plus.
  EXPECT_EQ(DecodePercent("a%20b+c%2B", true), "a b c+");
  EXPECT_EQ(DecodePercent("a+b", false), "a+b");
  EXPECT_FALSE(DecodePercent("a%2", true));
  EXPECT_FALSE(DecodePercent("a%zz", true));
  // With true, a space is written as '+', so a literal '+' must become %2B; '~' stays as is.
  EXPECT_EQ(EncodePercent("a b+<c>~", true), "a+b%2B%3Cc%3E~");
  EXPECT_EQ(EncodePercent("a b", false), "a%20b");
}

TEST(BodyCodecs, Utf8Checks) {
  EXPECT_TRUE(IsReadableUtf8("Zo\xc3\xab\tline\r\n"));
  // Tab, CR and LF count as readable, NUL does not, though NUL is valid UTF-8.
  EXPECT_FALSE(IsReadableUtf8("nul\x00"s));
  EXPECT_TRUE(IsValidUtf8("nul\x00"s));
  for (const std::string& bad :
       {"\xff"s, "\xc3"s, "\xe0\x80\x80"s, "\xed\xa0\x80"s, "\xf4\x90\x80\x80"s}) {
    EXPECT_FALSE(IsValidUtf8(bad));
  }
}

TEST(BodyCodecs, JsonEncodings) {
  const std::string text =
      "{\"a\":\"Zo\xc3\xab \xf0\x9f\x98\x80\"}";  // with a surrogate pair in UTF-16
  for (UnicodeEncoding encoding :
       {UnicodeEncoding::kUtf8, UnicodeEncoding::kUtf16Le, UnicodeEncoding::kUtf16Be,
        UnicodeEncoding::kUtf32Le, UnicodeEncoding::kUtf32Be}) {
    SCOPED_TRACE(static_cast<int>(encoding));
    const std::optional<std::string> encoded = FromUtf8(text, encoding);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(ToUtf8(*encoded, encoding), text);
    // Found by the byte-order mark and, without it, by the zero bytes.
    std::optional<DetectedEncoding> withMark =
        DetectJsonEncoding(ByteOrderMark(encoding) + *encoded, "");
    ASSERT_TRUE(withMark);
    EXPECT_EQ(withMark->encoding, encoding);
    EXPECT_EQ(withMark->bomBytes, ByteOrderMark(encoding).size());
    std::optional<DetectedEncoding> bare = DetectJsonEncoding(*encoded, "");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->encoding, encoding);
  }
  EXPECT_FALSE(DetectJsonEncoding("{}", "iso-8859-1"));
  EXPECT_EQ(DetectJsonEncoding("1", "utf-16le")->encoding, UnicodeEncoding::kUtf16Le);
  // A lone surrogate or a cut unit is not text.
  EXPECT_FALSE(ToUtf8("\x00\xd8\x41\x00"s, UnicodeEncoding::kUtf16Le));
  EXPECT_FALSE(ToUtf8("{\x00}"s, UnicodeEncoding::kUtf16Le));
  // This UTF-32 unit is 0x110000, above the Unicode range.
  EXPECT_FALSE(ToUtf8("\x00\x00\x11\x00"s, UnicodeEncoding::kUtf32Le));
}

}  // namespace
}  // namespace Corvane
