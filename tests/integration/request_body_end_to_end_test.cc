// Request bodies of every type, coding and framing end to end: read and
// examined, or refused with nothing sent.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include <nlohmann/json.hpp>

#include "proxy/body_codecs.h"
#include "tests/integration/request_coverage_fixture.h"
#include "tests/support/http_client.h"

namespace Corvane {
namespace {

using nlohmann::json;
using Testing::Contains;
using Testing::kApiKey;
using Testing::kEmail;
using Testing::kProject;
using Testing::ParseResponse;
using Testing::Request;
using Testing::RequestCoverageEndToEnd;

std::string Gzip(const std::string& data) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A chat body whose words hide behind "\u" escapes: only a JSON reader sees them.
const char kEscapedChat[] =
    R"({"model":"m","messages":[{"role":"user","content":"Status of Project \u004eightingale? Mail jane.doe\u0040example.com"}]})";

// JSON in UTF-16 and UTF-32 is read as JSON and sent on in its own encoding.
TEST_F(RequestCoverageEndToEnd, JsonInEveryUnicodeEncodingIsRead) {
  struct Case {
    const char* name;
    UnicodeEncoding encoding;
    bool bom;
    const char* contentType;
  };
  const Case cases[] = {
      {"UTF-16LE with a byte-order mark", UnicodeEncoding::kUtf16Le, true, "application/json"},
      {"UTF-16BE by its zero bytes", UnicodeEncoding::kUtf16Be, false, "application/json"},
      {"UTF-32LE declared", UnicodeEncoding::kUtf32Le, false, "application/json; charset=utf-32le"},
      {"UTF-32BE undeclared type", UnicodeEncoding::kUtf32Be, true, ""},
      {"UTF-8 with a byte-order mark", UnicodeEncoding::kUtf8, true, "application/json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = *FromUtf8(kEscapedChat, c.encoding);
    if (c.bom) body = ByteOrderMark(c.encoding) + body;
    const size_t before = upstream.Requests().size();
    auto r = Send(Request("/v1/chat/completions", body, c.contentType));
    ASSERT_EQ(r.status, 200) << r.raw;
    ASSERT_EQ(upstream.Requests().size(), before + 1);
    std::string seen = SeenBody();
    if (c.bom && c.encoding != UnicodeEncoding::kUtf8) {
      ASSERT_EQ(seen.rfind(ByteOrderMark(c.encoding), 0), 0u);
      seen.erase(0, ByteOrderMark(c.encoding).size());
    }
    std::optional<std::string> text = ToUtf8(seen, c.encoding);
    ASSERT_TRUE(text);
    ExpectNothingSensitive(*text);
    const std::string content = json::parse(*text)["messages"][0]["content"];
    EXPECT_TRUE(Contains(content, "<<REDACTED_KEYWORD_")) << content;
    EXPECT_TRUE(Contains(content, "<<REDACTED_REGEX_")) << content;
  }

  // Text that claims to be UTF-16 but is cut mid-character is refused.
  const size_t before = upstream.Requests().size();
  std::string cut =
      ByteOrderMark(UnicodeEncoding::kUtf16Le) + *FromUtf8("{}", UnicodeEncoding::kUtf16Le) + "x";
  auto r = Send(Request("/v1/chat/completions", cut));
  EXPECT_EQ(r.status, 415) << r.raw;
  EXPECT_EQ(upstream.Requests().size(), before);
}

// Form fields, plain text and the parts of an upload are each read by their
// own type; media parts pass as they are.
TEST_F(RequestCoverageEndToEnd, TextFormAndMultipartBodiesAreExamined) {
  auto r = Send(Request("/v1/notes", std::string("Send ") + kProject + " to " + kEmail,
                        "text/plain; charset=utf-8"));
  ASSERT_EQ(r.status, 200) << r.raw;
  ExpectNothingSensitive(SeenBody());
  EXPECT_TRUE(Contains(SeenBody(), "Send Project <<REDACTED_KEYWORD_"));

  r = Send(
      Request("/v1/form",
              "user=jane.doe%40example.com&note=Project+Nightingale&n=1&jane.doe%40example.com=x",
              "application/x-www-form-urlencoded"));
  ASSERT_EQ(r.status, 200) << r.raw;
  std::string seen = SeenBody();
  ExpectNothingSensitive(*DecodePercent(seen, true));
  EXPECT_TRUE(Contains(seen, "user=%3C%3CREDACTED_REGEX_")) << seen;
  EXPECT_TRUE(Contains(seen, "&n=1&")) << seen;

  const std::string audio("RIFF\x00\x01\xff\xfeNightingale\x80", 20);
  const std::string boundary = "----corvane-test-7d1";
  const std::string upload =
      "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"purpose\"\r\n\r\n" +
      "batch for " + kEmail + "\r\n--" + boundary + "\r\n" +
      "Content-Disposition: form-data; name=\"file\"; filename=\"jane.doe@example.com.jsonl\"\r\n" +
      "Content-Type: application/jsonl\r\n\r\n" + kEscapedChat + "\n" + kEscapedChat + "\n" +
      "\r\n--" + boundary + "\r\n" +
      "Content-Disposition: form-data; name=\"notes\"; filename=\"notes.txt\"\r\n" +
      "Content-Type: application/octet-stream\r\n\r\n" + kEscapedChat + "\r\n--" + boundary +
      "\r\n" + "Content-Disposition: form-data; name=\"audio\"; filename=\"a.wav\"\r\n" +
      "Content-Type: audio/wav\r\n\r\n" + audio + "\r\n--" + boundary + "--\r\n";
  r = Send(Request("/v1/files", upload, "multipart/form-data; boundary=" + boundary));
  ASSERT_EQ(r.status, 200) << r.raw;
  seen = SeenBody();
  EXPECT_FALSE(Contains(seen, kEmail)) << seen;
  EXPECT_FALSE(Contains(seen, "\\u004eightingale")) << "escapes were read";
  EXPECT_FALSE(Contains(seen, "\\u0040")) << "escapes were read";
  EXPECT_TRUE(Contains(seen, "\r\n\r\n" + audio + "\r\n--" + boundary + "--"))
      << "media part unchanged";
  EXPECT_TRUE(Contains(seen, "Content-Type: application/jsonl\r\n\r\n{\"messages\""));
  EXPECT_TRUE(Contains(seen, "filename=\"<<REDACTED_REGEX_"));

  // What cannot be read is refused, and nothing is sent.
  struct Refused {
    const char* name;
    std::string body;
    std::string contentType;
    int status;
  };
  const Refused refused[] = {
      {"binary of unknown type", std::string("\x89PNG\r\n\x1a\n\x00\x01", 10),
       "application/octet-stream", 415},
      {"undeclared bytes that are not text", std::string("Nightingale \xff\xfe\x00", 15), "", 415},
      {"text in a charset we do not read", "Nightingale", "text/plain; charset=iso-8859-1", 415},
      {"multipart without its closing boundary", "--b\r\n\r\nNightingale",
       "multipart/form-data; boundary=b", 415},
      {"multipart part in a transfer encoding",
       "--b\r\nContent-Transfer-Encoding: base64\r\n\r\nTmlnaHRpbmdhbGU=\r\n--b--\r\n",
       "multipart/form-data; boundary=b", 415},
      {"multipart part of binary bytes",
       "--b\r\nContent-Type: application/zip\r\n\r\nPK\x03\x04\r\n--b--\r\n",
       "multipart/form-data; boundary=b", 415},
      {"declared JSON that is not JSON", "{\"a\": \"Nightingale\"", "application/json", 502},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    const size_t before = upstream.Requests().size();
    r = Send(Request("/v1/x", c.body, c.contentType));
    EXPECT_EQ(r.status, c.status) << r.raw;
    EXPECT_EQ(upstream.Requests().size(), before);
  }
}

// Compressed and chunked bodies are decoded before they are examined, and
// sent on decoded; what cannot be decoded, or is too large, is refused.
TEST_F(RequestCoverageEndToEnd, EncodedAndChunkedBodiesAreDecodedOrRefused) {
  auto r = Send(Request("/v1/chat/completions", Gzip(kEscapedChat), "application/json",
                        "Content-Encoding: gzip\r\n"));
  ASSERT_EQ(r.status, 200) << r.raw;
  auto requests = upstream.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests.back().HeaderCount("Content-Encoding"), 0);
  ExpectNothingSensitive(requests.back().body);
  EXPECT_TRUE(
      Contains(json::parse(requests.back().body)["messages"][0]["content"].get<std::string>(),
               "Status of Project <<REDACTED_KEYWORD_"));

  // Chunked, in pieces, with a chunk extension and a trailer.
  const std::string chat = kEscapedChat;
  const std::string chunked =
      "POST /v1/chat/completions HTTP/1.1\r\n"
      "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
      [&] {
        std::string out;
        for (size_t at = 0; at < chat.size(); at += 17) {
          const std::string piece = chat.substr(at, 17);
          char size[16];
          snprintf(size, sizeof(size), "%zx", piece.size());
          out += std::string(size) + (at == 0 ? ";ext=1" : "") + "\r\n" + piece + "\r\n";
        }
        return out + "0\r\nX-Trailer: 1\r\n\r\n";
      }();
  r = ParseResponse(Testing::SendRaw(port, {chunked.substr(0, 90), chunked.substr(90)}, 20));
  ASSERT_EQ(r.status, 200) << r.raw;
  requests = upstream.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests.back().HeaderCount("Transfer-Encoding"), 0);
  ExpectNothingSensitive(requests.back().body);
  EXPECT_EQ(json::parse(requests.back().body)["messages"][0]["content"],
            json::parse(requests[0].body)["messages"][0]["content"]);

  const std::string head =
      "POST /v1/chat/completions HTTP/1.1\r\n"
      "Content-Type: application/json\r\n";
  struct Refused {
    const char* name;
    std::string raw;
    int status;
  };
  const Refused refused[] = {
      {"a coding we do not decode", head + "Content-Encoding: br\r\nContent-Length: 4\r\n\r\nabcd",
       415},
      {"gzip that is not gzip",
       head + "Content-Encoding: gzip\r\nContent-Length: 11\r\n\r\nNightingale", 400},
      {"gzip cut short",
       head + "Content-Encoding: gzip\r\nContent-Length: 20\r\n\r\n" + Gzip(chat).substr(0, 20),
       400},
      {"a transfer coding other than chunked",
       head + "Transfer-Encoding: gzip\r\n\r\n" + Gzip(chat), 501},
      {"chunk size that is no number",
       head + "Transfer-Encoding: chunked\r\n\r\nzz\r\nNightingale\r\n0\r\n\r\n", 400},
      {"chunk without its line end",
       head + "Transfer-Encoding: chunked\r\n\r\n3\r\nNightingale\r\n0\r\n\r\n", 400},
      {"chunked body cut short", head + "Transfer-Encoding: chunked\r\n\r\n40\r\nNightingale", 400},
      {"chunk larger than the cap",
       head + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\nNightingale", 413},
      {"body over the cap", head + "Content-Length: 53477376\r\n\r\n{\"a\":\"Nightingale", 413},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    r = ParseResponse(Testing::SendRaw(port, {c.raw}));
    EXPECT_EQ(r.status, c.status) << r.raw;
    EXPECT_EQ(upstream.Requests().size(), 2u);
  }
  // A body shorter than its Content-Length is never forwarded in part.
  Testing::SendRaw(port, {head + "Content-Length: 500\r\n\r\n{\"a\":\"Nightingale\"}"});
  EXPECT_EQ(upstream.Requests().size(), 2u);
}

}  // namespace
}  // namespace Corvane
