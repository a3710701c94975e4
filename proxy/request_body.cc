/*
 * Redacts a request body by reading it the way its Content-Type says. RedactRequestBody parses the
 * header with ParseMediaType and passes the result to RedactTyped, which sends the body to the
 * JSON, JSON-lines, text, form or multipart reader; each part of a multipart body goes back
 * through RedactTyped one nesting level deeper. Every reader hands the texts it finds to the
 * caller's TextRedactor and rebuilds the body around what comes back, and any failure returns a
 * BodyRedaction with a failure code and an empty body. DecodeContentEncoding works separately: it
 * undoes gzip and deflate codings through Inflate and zlib, within kMaxDecodedBodyBytes, and keeps
 * no state between calls.
 */
#include "proxy/request_body.h"

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "proxy/body_codecs.h"
#include "proxy/json_value.h"

namespace Corvane {

namespace {

// Inflated in steps of this many bytes.
constexpr size_t kInflateStepBytes = 65536;
// A multipart part holding another multipart body is refused beyond this depth.
constexpr int kMaxMultipartNesting = 1;

// Folds ASCII letters only; every other byte, including each byte of a UTF-8 sequence, is copied
// unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Strips only spaces and tabs, not CR or LF; the result views the caller's storage.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Only the charset and boundary parameters are kept, in their original case; all other parameters
// are dropped.
struct MediaType {
  std::string type;  // "type/subtype", lower case
  std::string charset;
  std::string boundary;
};

// Parses "type/subtype; name=value; name="quoted value"".
MediaType ParseMediaType(std::string_view header) {
  // Example: ` multipart/form-data; boundary="a;b"` gives the type "multipart/form-data" and the
  // boundary a;b, because a quoted value is read up to its closing quote and not up to the next
  // semicolon.
  MediaType media;
  size_t semicolon = header.find(';');
  media.type = Lower(TrimBlanks(header.substr(0, semicolon)));
  while (semicolon != std::string_view::npos) {
    header.remove_prefix(semicolon + 1);
    // Reset so that a parameter with no '=' ends the loop; later parameters are then ignored.
    semicolon = std::string_view::npos;
    const size_t equals = header.find('=');
    if (equals == std::string_view::npos) break;
    const std::string name = Lower(TrimBlanks(header.substr(0, equals)));
    std::string_view rest = header.substr(equals + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    std::string value;
    size_t consumed = 0;
    if (!rest.empty() && rest.front() == '"') {
      size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        // A backslash keeps the character after it literally; an unclosed quote runs to the end of
        // the header.
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value.push_back(rest[i]);
      }
      consumed = i < rest.size() ? i + 1 : i;
    } else {
      const size_t end = rest.find(';');
      value = std::string(TrimBlanks(rest.substr(0, end)));
      consumed = end == std::string_view::npos ? rest.size() : end;
    }
    if (name == "charset") media.charset = value;
    if (name == "boundary") media.boundary = value;
    // rest views part of header, so the pointer difference plus consumed gives the end of this
    // parameter; the min keeps the cut within header.
    const size_t offset = static_cast<size_t>(rest.data() - header.data()) + consumed;
    header.remove_prefix(std::min(offset, header.size()));
    semicolon = header.find(';');
  }
  return media;
}

bool IsJsonType(const std::string& type) {
  // The size check stops a bare "+json" from matching; suffixed types such as
  // application/vnd.x+json do match.
  return type == "application/json" || type == "text/json" ||
         (type.size() > 5 && type.compare(type.size() - 5, 5, "+json") == 0);
}

bool IsJsonLinesType(const std::string& type) {
  return type == "application/jsonl" || type == "application/x-jsonl" ||
         type == "application/jsonlines" || type == "application/x-jsonlines" ||
         type == "application/x-ndjson" || type == "application/ndjson";
}

bool IsTextType(const std::string& type) {
  // Matches every text/ subtype; text/json never arrives here because RedactTyped tests for JSON
  // first.
  return type.rfind("text/", 0) == 0 || type == "application/xml" ||
         (type.size() > 4 && type.compare(type.size() - 4, 4, "+xml") == 0);
}

// Media the walk of a JSON body also passes unexamined (inline images,
// audio, PDFs): as parts of an upload they pass the same way.
bool IsMediaType(const std::string& type) {
  return type.rfind("image/", 0) == 0 || type.rfind("audio/", 0) == 0 ||
         type.rfind("video/", 0) == 0 || type == "application/pdf";
}

bool HasMediaExtension(std::string_view filename) {
  // Only the part after the last dot counts, with letter case ignored: "a.tar.PNG" matches and
  // "README" does not.
  const size_t dot = filename.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = Lower(filename.substr(dot + 1));
  for (std::string_view known : {"png", "jpg", "jpeg", "gif", "webp", "pdf", "mp3", "mp4", "mpeg",
                                 "mpga", "m4a", "wav", "webm", "ogg", "oga", "flac"}) {
    if (extension == known) return true;
  }
  return false;
}

BodyRedaction Failed(BodyFailure failure, JsonWalkFailure walk = JsonWalkFailure::kNone) {
  // The body stays empty and streamRequested stays false.
  BodyRedaction result;
  result.failure = failure;
  result.walkFailure = walk;
  return result;
}

// Walks one JSON document (UTF-8) and serialises it.
BodyRedaction RedactJsonText(std::string_view utf8, const TextRedactor& redactor) {
  std::optional<JsonValue> document = ParseJson(utf8);
  // kJsonParse is the failure that RedactJsonLines and RedactTextBody test for before they try
  // another reading.
  if (!document) return Failed(BodyFailure::kJsonParse);
  // Read before the walk: the member is protocol, never redacted, and the
  // document is parsed only here.
  const JsonValue* stream =
      document->kind == JsonValue::Kind::kObject ? document->Find("stream") : nullptr;
  // Only a literal JSON true counts; a string "true" or the number 1 does not.
  const bool streamRequested = stream != nullptr && stream->kind == JsonValue::Kind::kTrue;
  JsonWalkFailure walk = RedactJsonRequest(*document, redactor);
  if (walk != JsonWalkFailure::kNone) return Failed(BodyFailure::kWalk, walk);
  BodyRedaction result;
  result.body = SerializeJson(*document);
  result.streamRequested = streamRequested;
  return result;
}

// True when the text opens like a JSON object or array (after blanks).
bool OpensLikeJson(std::string_view text) {
  // Unlike TrimBlanks, CR and LF count as blanks here.
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

// JSON lines: each line that is not blank is one document. Returns nothing
// when some line is not a JSON document.
std::optional<BodyRedaction> RedactJsonLines(std::string_view utf8, const TextRedactor& redactor) {
  // Each line ending is rebuilt as it came: a CR before the LF is put back, and no LF is added
  // after the last line. For example, "{}\n" becomes the redacted "{}" followed by "\n", and blank
  // lines are copied verbatim.
  BodyRedaction result;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    const bool lastLine = end == std::string_view::npos;
    if (lastLine) end = utf8.size();
    std::string_view line = utf8.substr(start, end - start);
    const bool crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      result.body.append(line);
    } else {
      BodyRedaction document = RedactJsonText(line, redactor);
      // A parse failure gives up on the whole body so that the caller can read it another way; any
      // other failure is passed on as it is.
      if (document.failure == BodyFailure::kJsonParse) return std::nullopt;
      if (document.failure != BodyFailure::kNone) return document;
      result.body += document.body;
    }
    if (crlf) result.body.push_back('\r');
    if (!lastLine) result.body.push_back('\n');
    start = end + 1;
  }
  return result;
}

// A JSON body in whichever Unicode encoding it came, sent back in the same.
BodyRedaction RedactJsonBody(const std::string& body, const std::string& charset,
                             const TextRedactor& redactor, bool jsonLines) {
  // bomBytes is the length of the byte-order mark, which is skipped before conversion.
  std::optional<DetectedEncoding> encoding = DetectJsonEncoding(body, charset);
  if (!encoding) return Failed(BodyFailure::kUnsupported);
  std::optional<std::string> utf8 =
      ToUtf8(std::string_view(body).substr(encoding->bomBytes), encoding->encoding);
  if (!utf8) return Failed(BodyFailure::kUnsupported);
  BodyRedaction result;
  if (jsonLines) {
    std::optional<BodyRedaction> lines = RedactJsonLines(*utf8, redactor);
    if (!lines) return Failed(BodyFailure::kJsonParse);
    result = std::move(*lines);
  } else {
    result = RedactJsonText(*utf8, redactor);
  }
  // Failures, and results that are already UTF-8, go back without conversion.
  if (result.failure != BodyFailure::kNone || encoding->encoding == UnicodeEncoding::kUtf8) {
    return result;
  }
  std::optional<std::string> encoded = FromUtf8(result.body, encoding->encoding);
  if (!encoded) return Failed(BodyFailure::kUnsupported);
  // A byte-order mark is put back only when the input had one.
  result.body = (encoding->bomBytes > 0 ? ByteOrderMark(encoding->encoding) : "") + *encoded;
  return result;
}

// Text: a JSON document or JSON lines inside it are walked (their escapes
// would hide words from the detectors); anything else is one text. A body of
// no declared type that opens like JSON must be JSON: redacted as one raw
// text, its escapes would hide withheld text, and a lenient upstream still
// decodes them.
BodyRedaction RedactTextBody(const std::string& body, const TextRedactor& redactor,
                             bool undeclared) {
  // The body must be valid UTF-8 before any reading is tried.
  if (!IsValidUtf8(body)) return Failed(BodyFailure::kUnsupported);
  if (OpensLikeJson(body)) {
    BodyRedaction document = RedactJsonText(body, redactor);
    // Any outcome other than a parse failure is final, including a walk failure.
    if (document.failure != BodyFailure::kJsonParse) return document;
    std::optional<BodyRedaction> lines = RedactJsonLines(body, redactor);
    if (lines) return std::move(*lines);
    // For example, a declared text/plain body "{not json" falls through to plain-text redaction,
    // while the same body with no declared type is refused.
    if (undeclared) return Failed(BodyFailure::kJsonParse);
  }
  BodyRedaction result;
  // The whole body is passed to the redactor as one text.
  if (!redactor(body, result.body)) return Failed(BodyFailure::kWalk, JsonWalkFailure::kRedactor);
  return result;
}

// "a=1&b=two+words": names and values are decoded, examined, and encoded
// again when they changed.
BodyRedaction RedactFormBody(const std::string& body, const TextRedactor& redactor) {
  BodyRedaction result;
  size_t start = 0;
  // Uses <= so that an empty body still yields one empty field.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string_view field = std::string_view(body).substr(start, end - start);
    const size_t equals = field.find('=');
    bool first = true;
    for (std::string_view piece :
         {field.substr(0, equals),
          equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1)}) {
      if (!first) {
        // A field with no '=' gets no value piece, so "flag" stays "flag" and does not become
        // "flag=".
        if (equals == std::string_view::npos) break;
        result.body.push_back('=');
      }
      first = false;
      std::optional<std::string> decoded = DecodePercent(piece, /*plusIsBlank=*/true);
      if (!decoded || !IsValidUtf8(*decoded)) return Failed(BodyFailure::kUnsupported);
      std::string redacted;
      if (!redactor(*decoded, redacted)) {
        return Failed(BodyFailure::kWalk, JsonWalkFailure::kRedactor);
      }
      // Pieces the redactor left unchanged keep their original percent-encoding byte for byte;
      // only changed pieces are encoded again.
      if (redacted == *decoded) {
        result.body.append(piece);
      } else {
        result.body += EncodePercent(redacted, /*blankAsPlus=*/true);
      }
    }
    // Stops before adding a '&' after the last field. "a=1&" ends in an empty field and comes back
    // as "a=1&".
    if (end == body.size()) break;
    result.body.push_back('&');
    start = end + 1;
  }
  return result;
}

// Declared ahead because RedactTyped and RedactMultipartBody call each other.
BodyRedaction RedactTyped(const MediaType& media, const std::string& body,
                          const TextRedactor& redactor, int nesting);

struct Part {
  // The header lines are kept verbatim, so a part is rebuilt unchanged except for its
  // Content-Disposition line.
  std::vector<std::string> headerLines;
  std::string contentType;     // the part's Content-Type value, or ""
  std::string filename;        // from its Content-Disposition, or ""
  size_t dispositionLine = 0;  // index into headerLines, or npos
  std::string content;
};

// A form-data upload: every part is read by its own type and put back
// between the same boundaries.
BodyRedaction RedactMultipartBody(const std::string& body, const std::string& boundary,
                                  const TextRedactor& redactor, int nesting) {
  // RedactRequestBody starts at nesting 0 and the limit is 1, so only a top-level multipart body
  // is read; a multipart part inside it reaches this point at nesting 1 and is refused.
  if (boundary.empty() || nesting >= kMaxMultipartNesting) return Failed(BodyFailure::kUnsupported);
  const std::string delimiter = "--" + boundary;
  // The first delimiter is either at the very start or after a CRLF; any preamble before it is
  // skipped, and the +2 steps over that CRLF.
  size_t pos = body.rfind(delimiter, 0) == 0 ? 0 : body.find("\r\n" + delimiter);
  if (pos == std::string::npos) return Failed(BodyFailure::kUnsupported);
  if (pos != 0) pos += 2;
  std::vector<Part> parts;
  while (true) {
    pos += delimiter.size();
    // Anything after the closing delimiter is dropped, because the rebuilt body ends with "--" and
    // CRLF.
    if (body.compare(pos, 2, "--") == 0) break;  // the closing delimiter
    if (body.compare(pos, 2, "\r\n") != 0) return Failed(BodyFailure::kUnsupported);
    pos += 2;
    const size_t headersEnd = body.find("\r\n\r\n", pos);
    // The part's content ends at the CRLF that comes before the next delimiter.
    const size_t next = body.find("\r\n" + delimiter, pos);
    if (next == std::string::npos) return Failed(BodyFailure::kUnsupported);
    Part part;
    part.dispositionLine = std::string::npos;
    size_t contentStart = pos;
    if (body.compare(pos, 2, "\r\n") == 0) {
      contentStart = pos + 2;  // a part without headers
    } else {
      // The header block must end before the next delimiter, or the part is refused.
      if (headersEnd == std::string::npos || headersEnd > next) {
        return Failed(BodyFailure::kUnsupported);
      }
      size_t lineStart = pos;
      // The limit headersEnd + 2 includes the last header line, which ends at headersEnd; after it
      // lineStart equals headersEnd + 2 and the loop stops.
      while (lineStart < headersEnd + 2) {
        const size_t lineEnd = body.find("\r\n", lineStart);
        const std::string line = body.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
          const std::string name = Lower(TrimBlanks(std::string_view(line).substr(0, colon)));
          const std::string_view value = TrimBlanks(std::string_view(line).substr(colon + 1));
          if (name == "content-type") part.contentType = std::string(value);
          // A part in base64 or quoted-printable would hide its words.
          if (name == "content-transfer-encoding") {
            const std::string coding = Lower(value);
            if (coding != "7bit" && coding != "8bit" && coding != "binary") {
              return Failed(BodyFailure::kUnsupported);
            }
          }
          if (name == "content-disposition") {
            part.dispositionLine = part.headerLines.size();
            const size_t at = value.find("filename=");
            if (at != std::string_view::npos) {
              std::string_view rest = value.substr(at + 9);
              if (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
              // The file name is cut at the first quote or semicolon.
              part.filename = std::string(rest.substr(0, rest.find_first_of("\";")));
            }
          }
        }
        part.headerLines.push_back(line);
        lineStart = lineEnd + 2;
      }
      contentStart = headersEnd + 4;
    }
    // Guards the substr below when the blank line overlaps the delimiter's CRLF.
    if (contentStart > next) return Failed(BodyFailure::kUnsupported);
    part.content = body.substr(contentStart, next - contentStart);
    parts.push_back(std::move(part));
    // Leaves pos on the delimiter itself, which the top of the loop then steps over.
    pos = next + 2;
  }

  BodyRedaction result;
  for (Part& part : parts) {
    MediaType media = ParseMediaType(part.contentType);
    std::string content;
    bool passes = IsMediaType(media.type);
    // For example, an octet-stream part holding valid UTF-8 becomes text/plain and is read as text
    // with the part's own charset; other bytes pass only when the file name has a media extension,
    // and otherwise reach RedactTyped, which refuses them.
    if (!passes && (media.type.empty() || media.type == "application/octet-stream")) {
      // A file of no stated kind: text when it reads as text (JSON and JSON
      // lines by their shape), media by its name; other bytes are refused.
      if (IsValidUtf8(part.content)) {
        media.type = "text/plain";
      } else if (HasMediaExtension(part.filename)) {
        passes = true;
      }
    }
    if (passes) {
      content = std::move(part.content);
    } else {
      BodyRedaction inner = RedactTyped(media, part.content, redactor, nesting + 1);
      if (inner.failure != BodyFailure::kNone) return inner;
      content = std::move(inner.body);
    }
    // Redacted content that contained the delimiter would split the part when the body is rebuilt,
    // so the body is refused.
    if (content.find("\r\n" + delimiter) != std::string::npos) {
      return Failed(BodyFailure::kUnsupported);
    }
    // The file name is the user's text too.
    if (part.dispositionLine != std::string::npos) {
      // The whole Content-Disposition line, header name included, goes to the redactor; a result
      // containing CR or LF would break the header block and is refused.
      std::string& line = part.headerLines[part.dispositionLine];
      std::string redacted;
      if (!redactor(line, redacted)) return Failed(BodyFailure::kWalk, JsonWalkFailure::kRedactor);
      if (redacted.find_first_of("\r\n") != std::string::npos) {
        return Failed(BodyFailure::kUnsupported);
      }
      line = std::move(redacted);
    }
    // Rebuilt with CRLF framing and no preamble.
    result.body += delimiter + "\r\n";
    for (const std::string& line : part.headerLines) result.body += line + "\r\n";
    result.body += "\r\n" + content + "\r\n";
  }
  result.body += delimiter + "--\r\n";
  return result;
}

BodyRedaction RedactTyped(const MediaType& media, const std::string& body,
                          const TextRedactor& redactor, int nesting) {
  // An empty body succeeds under any type, including ones refused below.
  if (body.empty()) return BodyRedaction{};
  if (media.type.empty()) {
    // Undeclared: JSON and JSON lines by their shape, else UTF-8 text. A
    // byte-order mark or the zero bytes of UTF-16/32 say JSON.
    std::optional<DetectedEncoding> encoding = DetectJsonEncoding(body, "");
    // A byte-order mark or a non-UTF-8 encoding sends the body down the JSON path, where it must
    // parse as JSON.
    if (encoding && (encoding->bomBytes > 0 || encoding->encoding != UnicodeEncoding::kUtf8)) {
      return RedactJsonBody(body, "", redactor, false);
    }
    return RedactTextBody(body, redactor, /*undeclared=*/true);
  }
  if (IsJsonType(media.type)) return RedactJsonBody(body, media.charset, redactor, false);
  if (IsJsonLinesType(media.type)) return RedactJsonBody(body, media.charset, redactor, true);
  if (media.type == "multipart/form-data") {
    return RedactMultipartBody(body, media.boundary, redactor, nesting);
  }
  if (media.type == "application/x-www-form-urlencoded") return RedactFormBody(body, redactor);
  if (IsTextType(media.type)) {
    const std::string charset = Lower(media.charset);
    // A missing charset is accepted; any charset other than UTF-8 or US-ASCII is refused.
    if (!charset.empty() && charset != "utf-8" && charset != "utf8" && charset != "us-ascii") {
      return Failed(BodyFailure::kUnsupported);
    }
    return RedactTextBody(body, redactor, /*undeclared=*/false);
  }
  // Any other type, including a top-level application/octet-stream, is refused.
  return Failed(BodyFailure::kUnsupported);
}

// Inflates gzip or zlib data (`windowBits` as zlib takes it).
ContentDecoding Inflate(const std::string& in, int windowBits, std::string& out) {
  z_stream stream{};
  // 16 + MAX_WBITS selects a gzip wrapper and MAX_WBITS a zlib wrapper, as inflateInit2 defines
  // them.
  if (inflateInit2(&stream, windowBits) != Z_OK) return ContentDecoding::kCorrupt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  std::string result;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // Checked before each step, so the output can exceed the cap by at most one step; the check
    // after the loop catches that overrun.
    if (result.size() >= kMaxDecodedBodyBytes) {
      inflateEnd(&stream);
      return ContentDecoding::kTooLarge;
    }
    const size_t before = result.size();
    result.resize(before + kInflateStepBytes);
    stream.next_out = reinterpret_cast<Bytef*>(result.data() + before);
    stream.avail_out = static_cast<uInt>(kInflateStepBytes);
    status = inflate(&stream, Z_NO_FLUSH);
    // Shrinks to the bytes inflate actually wrote.
    result.resize(before + kInflateStepBytes - stream.avail_out);
    if (status != Z_OK && status != Z_STREAM_END) {
      inflateEnd(&stream);
      return ContentDecoding::kCorrupt;
    }
    // Input used up while output space remains means the stream ended early.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      inflateEnd(&stream);
      return ContentDecoding::kCorrupt;  // cut off before its end
    }
  }
  // Bytes left over after the end of the stream, such as a second gzip member, make the data
  // corrupt.
  const bool trailing = stream.avail_in != 0;
  inflateEnd(&stream);
  if (trailing || result.size() > kMaxDecodedBodyBytes) {
    return trailing ? ContentDecoding::kCorrupt : ContentDecoding::kTooLarge;
  }
  out = std::move(result);
  return ContentDecoding::kDecoded;
}

}  // namespace

BodyRedaction RedactRequestBody(std::string_view contentType, const std::string& body,
                                const TextRedactor& redactor) {
  return RedactTyped(ParseMediaType(contentType), body, redactor, 0);
}

ContentDecoding DecodeContentEncoding(std::string_view codings, std::string& body) {
  std::vector<std::string> applied;
  size_t start = 0;
  // Example: "deflate, gzip" gives {deflate, gzip}, and the gzip layer is undone first; "gzip,
  // identity" gives {gzip}. Empty and "identity" entries are dropped.
  while (start <= codings.size()) {
    size_t end = codings.find(',', start);
    if (end == std::string_view::npos) end = codings.size();
    const std::string coding = Lower(TrimBlanks(codings.substr(start, end - start)));
    if (!coding.empty() && coding != "identity") applied.push_back(coding);
    start = end + 1;
  }
  if (applied.empty()) return ContentDecoding::kUnchanged;
  // Works on a copy, so body is unchanged unless every coding decodes.
  std::string current = body;
  // Codings are listed in the order they were applied: undo the last first.
  for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
    int windowBits = 0;
    if (*it == "gzip" || *it == "x-gzip") {
      windowBits = 16 + MAX_WBITS;
    } else if (*it == "deflate") {
      windowBits = MAX_WBITS;
    } else {
      // An unknown coding such as "br" refuses the whole body, even after later layers were
      // already inflated into the copy.
      return ContentDecoding::kUnsupported;
    }
    std::string decoded;
    ContentDecoding outcome = Inflate(current, windowBits, decoded);
    if (outcome != ContentDecoding::kDecoded) return outcome;
    current = std::move(decoded);
  }
  body = std::move(current);
  return ContentDecoding::kDecoded;
}

}  // namespace Corvane
