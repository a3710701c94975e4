/*
 * Speaks HTTP/1.1 to a loopback server at the byte level. SendRaw writes the request bytes,
 * half-closes, and collects everything until the server closes. ParseResponse splits that text
 * into status, headers and body, undoing chunked coding. HttpCall builds a request with Host and
 * Content-Length and runs it through both. KeptConnection instead keeps one socket and a pending_
 * buffer across requests, so ReadResponse must find where each answer ends by its framing before
 * it hands that slice to ParseResponse and keeps the rest for the next call.
 */
#include "tests/support/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace Corvane::Testing {

namespace {

// Lowercases a copy byte by byte; the cast to unsigned char keeps bytes above 127 valid input for
// tolower.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Walks hexadecimal size lines, each followed by that many data bytes and a CRLF, e.g.
// "5\r\nhello\r\n0\r\n\r\n" yields "hello". It stops at the zero-size chunk or at a size line
// without its CRLF, keeping what was decoded so far; trailers are ignored.
std::string DecodeChunked(const std::string& data) {
  std::string out;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t lineEnd = data.find("\r\n", pos);
    if (lineEnd == std::string::npos) break;
    // strtoul stops at the first non-hex character, so a chunk extension after ';' is skipped; an
    // unparsable line reads as 0 and ends decoding.
    size_t size = std::strtoul(data.substr(pos, lineEnd - pos).c_str(), nullptr, 16);
    pos = lineEnd + 2;
    if (size == 0) break;
    out += data.substr(pos, size);
    // Skips the data and the CRLF closing the chunk; substr above clamps a chunk that was cut
    // short.
    pos += size + 2;
  }
  return out;
}

}  // namespace

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Returns an empty string when the connection cannot be made.
std::string SendRaw(int port, const std::vector<std::string>& pieces, int pauseMs) {
  int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The pause goes only between pieces, so a test can make a request arrive in parts.
    if (i > 0 && pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
  }
  shutdown(fd, SHUT_WR);  // a short body or header section then ends the server's read
  std::string received;
  char buffer[4096];
  // Reads until recv returns 0 (server closed) or an error; no timeout is set, so a server that
  // never closes blocks here.
  while (true) {
    ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return received;
}

// Compares lowercased copies of both names, so "content-length" finds "Content-Length"; the first
// match in received order wins.
std::string ParsedResponse::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (Lower(key) == Lower(name)) return value;
  }
  return {};
}

int ParsedResponse::HeaderCount(const std::string& name) const {
  int count = 0;
  for (const auto& entry : headers) count += Lower(entry.first) == Lower(name) ? 1 : 0;
  return count;
}

ParsedResponse ParseResponse(const std::string& raw) {
  ParsedResponse r;
  r.raw = raw;
  size_t headEnd = raw.find("\r\n\r\n");
  // Without a leading "HTTP/1.1 " or a blank line ending the head, only raw is filled and ok stays
  // false.
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return r;
  size_t lineEnd = raw.find("\r\n");
  // The text after the 9-byte "HTTP/1.1 " prefix, e.g. "200 OK": its first three characters give
  // the code, anything after index 4 the reason.
  std::string statusLine = raw.substr(9, lineEnd - 9);
  r.status = std::atoi(statusLine.substr(0, 3).c_str());
  r.reason = statusLine.size() > 4 ? statusLine.substr(4) : "";
  size_t pos = lineEnd + 2;
  // Each head line is split at its first colon and leading spaces of the value are dropped; lines
  // without a colon are skipped. Because headEnd starts a CRLF, the last find always stops there.
  while (pos < headEnd) {
    size_t end = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, end - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      r.headers.emplace_back(line.substr(0, colon), line.substr(v));
    }
    pos = end + 2;
  }
  r.body = raw.substr(headEnd + 4);
  // Only a value equal to "chunked" in any case triggers decoding; a list such as "gzip, chunked"
  // leaves the body as sent.
  if (Lower(r.Header("Transfer-Encoding")) == "chunked") r.body = DecodeChunked(r.body);
  r.ok = true;
  return r;
}

// Extra headers follow Host in the map's sorted order; Content-Length is always sent, even for an
// empty body.
ParsedResponse HttpCall(int port, const std::string& method, const std::string& path,
                        const std::map<std::string, std::string>& headers,
                        const std::string& body) {
  std::string request =
      method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return ParseResponse(SendRaw(port, {request}));
}

// fd_ stays -1 when connecting fails; Send, Fill and ReadResponse then fail and PeerCloses returns
// true.
KeptConnection::KeptConnection(int port) : fd_(ConnectLoopback(port)) {}

KeptConnection::~KeptConnection() {
  if (fd_ >= 0) close(fd_);
}

bool KeptConnection::Send(const std::string& bytes) {
  return fd_ >= 0 &&
         send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool KeptConnection::Fill() {
  if (fd_ < 0) return false;
  char buffer[4096];
  ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
  if (n <= 0) return false;
  pending_.append(buffer, static_cast<size_t>(n));
  return true;
}

// Reads the head first, then frames the body: Content-Length wins over chunked, and with neither
// the body runs to the connection's end. Bytes past this answer stay in pending_ for the next
// call.
ParsedResponse KeptConnection::ReadResponse() {
  size_t headEnd;
  while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill()) return ParsedResponse{};
  }
  // Parsing only the head gives the framing headers before the body has arrived.
  ParsedResponse head = ParseResponse(pending_.substr(0, headEnd + 4));
  size_t end = std::string::npos;
  if (!head.Header("Content-Length").empty()) {
    size_t length = std::strtoul(head.Header("Content-Length").c_str(), nullptr, 10);
    while (pending_.size() < headEnd + 4 + length) {
      if (!Fill()) return ParsedResponse{};
    }
    end = headEnd + 4 + length;
  } else if (Lower(head.Header("Transfer-Encoding")).find("chunked") != std::string::npos) {
    size_t pos = headEnd + 4;
    while (end == std::string::npos) {
      size_t lineEnd = pending_.find("\r\n", pos);
      if (lineEnd == std::string::npos) {
        if (!Fill()) return ParsedResponse{};
        continue;
      }
      size_t size = std::strtoul(pending_.substr(pos, lineEnd - pos).c_str(), nullptr, 16);
      size_t next = lineEnd + 2 + size + 2;
      while (pending_.size() < next) {
        if (!Fill()) return ParsedResponse{};
      }
      if (size == 0) end = next;
      pos = next;
    }
  } else {
    while (Fill()) {
    }
    end = pending_.size();
  }
  // This second parse decodes the chunked body of just this answer's slice.
  ParsedResponse parsed = ParseResponse(pending_.substr(0, end));
  pending_.erase(0, end);
  return parsed;
}

// SO_RCVTIMEO bounds each recv, not the whole wait, so a quiet but open peer ends the loop with a
// timeout error; the timeout stays set on the socket afterwards.
bool KeptConnection::PeerCloses(int timeoutMs) {
  if (fd_ < 0) return true;
  timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  char buffer[4096];
  while (true) {
    ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
    if (n == 0) return true;
    // A reset counts as closing; a timeout or any other error does not.
    if (n < 0) return errno == ECONNRESET;
  }
}

}  // namespace Corvane::Testing
