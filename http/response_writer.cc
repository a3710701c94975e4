/*
 * Turns a handler's status, headers and bytes into HTTP/1.1 framing on one client socket, either
 * as one answer with a length or as a chunked head, chunks and the terminating chunk. The flags
 * gate the order of calls: started_ refuses a second head, chunked_ must be set before chunks or
 * End, complete_ refuses anything after the answer is finished, and failed_ makes later writes
 * return false without touching the socket. Respond instead hands a whole record to the server,
 * which frames and writes it.
 */
#include "http/response_writer.h"

#include <cstdio>

#include "common/logging.h"
#include "common/utils.h"
#include "http/http_server.h"

namespace Corvane {

namespace {

const char kJsonType[] = "application/json";

// Trailing blanks and line breaks are dropped so each value ends exactly at the CRLF the writer
// adds.
std::string TrimLineEnd(std::string value) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                            value.back() == '\n')) {
    value.pop_back();
  }
  return value;
}

// Headers the writer sets itself: the framing and the connection's own.
bool IsFramingHeader(const std::wstring& name) {
  return IsHopByHopHeader(name) || Utils::ToLower(name) == L"content-length";
}

}  // namespace

ResponseWriter::ResponseWriter(HttpServer& server, int socket, bool keepAlive)
    : server_(server), socket_(socket), keepAlive_(keepAlive) {}

bool ResponseWriter::Send(std::string_view data) {
  // Once a write has failed the stream is out of step with the client, so nothing more is sent.
  if (failed_) return false;
  started_ = true;
  if (!HttpServer::SendAll(socket_, data.data(), data.size())) failed_ = true;
  return !failed_;
}

std::string ResponseWriter::HeadLines(int status, const HeaderList& headers, bool chunked,
                                      size_t contentLength) const {
  std::string head =
      "HTTP/1.1 " + std::to_string(status) + " " + HttpServer::ReasonPhrase(status) + "\r\n";
  // Tracks whether the caller gave a Content-Type in any letter case; the JSON default is added
  // only when none was given and only to answers with a length.
  bool typed = false;
  for (const auto& [name, value] : headers) {
    if (IsFramingHeader(name)) continue;
    typed = typed || Utils::ToLower(name) == L"content-type";
    head += Utils::WideToUtf8(name) + ": " + TrimLineEnd(Utils::WideToUtf8(value)) + "\r\n";
  }
  if (chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else {
    if (!typed) head += std::string("Content-Type: ") + kJsonType + "\r\n";
    head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
  }
  // The server supplies the connection headers for the keep-alive decision; the extra CRLF ends
  // the head.
  return head + server_.ConnectionHeaderLines(keepAlive_) + "\r\n";
}

bool ResponseWriter::Respond(const HttpResponse& response) {
  if (started_) return false;
  started_ = true;
  bool reusable = false;
  const bool written = server_.WriteResponse(socket_, response, keepAlive_, reusable);
  failed_ = !written;
  complete_ = written;
  // The server may have closed the answer's connection (a length it could
  // not vouch for, a handler's "Connection: close").
  if (!reusable) keepAlive_ = false;
  return written;
}

bool ResponseWriter::WriteWhole(int status, const HeaderList& headers, std::string_view body) {
  if (started_) return false;
  std::string answer = HeadLines(status, headers, /*chunked=*/false, body.size());
  answer.append(body);  // one write: head and body leave together
  // Send marks the writer started even when it fails, so a failed whole answer cannot be retried
  // through any write method.
  complete_ = Send(answer);
  return complete_;
}

bool ResponseWriter::WriteHead(int status, const HeaderList& headers) {
  if (started_) return false;
  const std::string head = HeadLines(status, headers, /*chunked=*/true, 0);
  // chunked_ is set only when the head went out, so WriteChunk and End refuse after a failed head.
  chunked_ = Send(head);
  if (chunked_) {
    Utils::LogMessage(Utils::FormatString(L"[HTTP] Sent streaming response headers (%d bytes)",
                                          static_cast<int>(head.size())));
  }
  return chunked_;
}

bool ResponseWriter::WriteChunk(std::string_view data) {
  if (!chunked_ || complete_) return false;
  // An empty piece is skipped because a zero-size chunk would be read by the client as the
  // terminating chunk.
  if (data.empty()) return !failed_;
  char size[32];
  // The chunk size is written in hex: a 300-byte piece goes out as "12c\r\n", the bytes, then
  // CRLF.
  const int n = std::snprintf(size, sizeof(size), "%zx\r\n", data.size());
  std::string chunk;
  chunk.reserve(static_cast<size_t>(n) + data.size() + 2);
  chunk.append(size, static_cast<size_t>(n)).append(data).append("\r\n");
  return Send(chunk);
}

bool ResponseWriter::End() {
  if (!chunked_ || complete_) return false;
  // complete_ set here makes any later WriteChunk or End return false.
  complete_ = Send("0\r\n\r\n");
  return complete_;
}

}  // namespace Corvane
