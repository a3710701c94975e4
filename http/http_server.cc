#include "http/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "common/log_manager.h"
#include "common/log_masking.h"
#include "common/logging.h"
#include "common/utils.h"

namespace Corvane {

namespace {

const char kProxyErrorBody[] = "{\"error\": \"Proxy error\"}";
const char kBadLengthBody[] = "{\"error\": \"Invalid Content-Length\"}";
const char kTooLargeBody[] = "{\"error\": \"Request body too large\"}";
const char kBadChunkedBody[] = "{\"error\": \"Invalid chunked body\"}";
const char kTransferCodingBody[] = "{\"error\": \"Unsupported Transfer-Encoding\"}";
const char kBrowserRefusedBody[] = "{\"error\": \"Requests from web pages are refused\"}";
const char kBusyBody[] = "{\"error\": \"Server busy\"}";
// Seconds a refused client is told to wait before trying again.
const char kBusyRetryAfterSeconds[] = "1";

// "localhost", "::1" or an IPv4 address in 127.0.0.0/8.
bool IsLoopbackName(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// True when the Host value is a loopback name or address followed by
// ":" and exactly `port`.
bool IsLoopbackHost(const std::string& value, int port) {
  std::string host;
  std::string portText;
  if (!value.empty() && value.front() == '[') {
    size_t close = value.find(']');
    if (close == std::string::npos || close + 1 >= value.size() || value[close + 1] != ':') {
      return false;
    }
    host = value.substr(1, close - 1);
    portText = value.substr(close + 2);
  } else {
    size_t colon = value.rfind(':');
    if (colon == std::string::npos) return false;
    host = value.substr(0, colon);
    portText = value.substr(colon + 1);
  }
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return IsLoopbackName(host) && portText == std::to_string(port);
}

std::string TrimTrailingLineBlanks(const std::string& value) {
  size_t end = value.size();
  while (end > 0 && (value[end - 1] == ' ' || value[end - 1] == '\t' || value[end - 1] == '\r' ||
                     value[end - 1] == '\n')) {
    --end;
  }
  return value.substr(0, end);
}

bool ParseContentLength(const std::wstring& value, size_t& length);

// True for the headers this server writes itself for every answer.
bool IsConnectionHeader(const std::wstring& name) {
  std::wstring lower = Utils::ToLower(name);
  return lower == L"connection" || lower == L"keep-alive";
}

std::string HeaderLines(const HeaderMap& headers) {
  std::string out;
  for (const auto& [name, value] : headers) {
    if (IsConnectionHeader(name)) continue;
    out +=
        Utils::WideToUtf8(name) + ": " + TrimTrailingLineBlanks(Utils::WideToUtf8(value)) + "\r\n";
  }
  return out;
}

bool HasHeader(const HeaderMap& headers, const std::wstring& lowerName) {
  for (const auto& entry : headers) {
    if (Utils::ToLower(entry.first) == lowerName) return true;
  }
  return false;
}

// True when a header of that name (any case) lists `token` among its
// comma-separated values (case-insensitive).
bool HeaderHasToken(const HeaderMap& headers, const std::wstring& lowerName,
                    const std::wstring& token) {
  for (const auto& [name, value] : headers) {
    if (Utils::ToLower(name) != lowerName) continue;
    for (const auto& part : Utils::Split(Utils::ToLower(value), L',')) {
      if (Utils::Trim(part) == token) return true;
    }
  }
  return false;
}

bool ClientWantsKeepAlive(const HttpRequest& request) {
  if (HeaderHasToken(request.headers, L"connection", L"close")) return false;
  if (request.version == L"HTTP/1.1") return true;
  return request.version == L"HTTP/1.0" &&
         HeaderHasToken(request.headers, L"connection", L"keep-alive");
}

// True when a handler's own length header is missing or states the body's
// real length; any other value would leave the connection out of step.
bool LengthMatchesBody(const HttpResponse& response) {
  for (const auto& [name, value] : response.headers) {
    if (Utils::ToLower(name) != L"content-length") continue;
    size_t stated = 0;
    return ParseContentLength(value, stated) && stated == response.body.size();
  }
  return true;
}

std::string ConnectionLines(bool keepAlive, int idleTimeoutMs) {
  if (!keepAlive) return "Connection: close\r\n";
  return "Connection: keep-alive\r\nKeep-Alive: timeout=" + std::to_string(idleTimeoutMs / 1000) +
         "\r\n";
}

// A decimal number made only of digits (trailing blanks allowed); anything
// else, including a value beyond 64 bits, is rejected.
bool ParseContentLength(const std::wstring& value, size_t& length) {
  std::wstring text = Utils::Trim(value);
  if (text.empty()) return false;
  size_t result = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    size_t digit = static_cast<size_t>(c - L'0');
    if (result > (SIZE_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  length = result;
  return true;
}

std::wstring HeadersForLog(const HeaderMap& headers, bool maskCredentials) {
  std::wstring out;
  for (const auto& [name, value] : headers) {
    if (maskCredentials && IsCredentialHeader(name)) {
      out += name + L": <REDACTED>\r\n";
    } else {
      out += name + L": " + value + L"\r\n";
    }
  }
  return out;
}

}  // namespace

HttpServer::~HttpServer() { Stop(); }

const char* HttpServer::ReasonPhrase(int status) {
  // Every status our servers write, and every standard one an upstream may
  // answer with (relayed as it came). An unknown code gets an empty phrase,
  // which the protocol allows, rather than a misleading one.
  static const std::pair<int, const char*> kReasonPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Content"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, phrase] : kReasonPhrases) {
    if (code == status) return phrase;
  }
  return "";
}

bool HttpServer::SendAll(int socket, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = send(socket, data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t HttpServer::ReceiveRequestBytes(int socket, char* buffer, size_t size,
                                        Clock::time_point deadline) {
  // Waits in slices so that a client that connects and then says nothing
  // cannot keep Stop (and with it a listener restart) waiting forever.
  while (true) {
    // Checked before every read, not only when a wait times out: a client
    // sending a byte now and then must not outlive the deadline.
    if (Clock::now() >= deadline) return -1;
    pollfd pfd{socket, POLLIN, 0};
    int ready = poll(&pfd, 1, kAcceptPollMs);
    if (stopRequested.load()) return -1;
    if (ready < 0 && errno != EINTR) return -1;
    if (ready <= 0) continue;
    ssize_t n = recv(socket, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

HttpServer::Clock::time_point HttpServer::BodyReadDeadline(Clock::time_point bodyDeadline) const {
  return std::min(bodyDeadline, Clock::now() + std::chrono::milliseconds(bodyReadStallMs));
}

void HttpServer::RefuseConnection(int socket) {
  std::string answer = std::string("HTTP/1.1 503 Service Unavailable\r\n") +
                       "Content-Type: application/json\r\nRetry-After: " + kBusyRetryAfterSeconds +
                       "\r\nContent-Length: " + std::to_string(strlen(kBusyBody)) +
                       "\r\nConnection: close\r\n\r\n" + kBusyBody;
  // A fresh socket's send buffer takes these few bytes at once; never wait.
  send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(socket, SHUT_WR);
  // What the client already sent is read away, so that closing does not
  // reset the connection before the answer is read.
  char drain[kLingerReadBytes];
  while (recv(socket, drain, sizeof(drain), MSG_DONTWAIT) > 0) {
  }
  close(socket);
}

bool HttpServer::ShowSensitive() const {
  return logManager != nullptr && logManager->IsShowSensitive();
}

bool HttpServer::IsBrowserRequest(const HttpRequest& request) const {
  if (!refuseBrowsers) return false;
  for (const auto& [name, value] : request.headers) {
    std::wstring lower = Utils::ToLower(name);
    if (lower == L"origin") return true;
    if (lower == L"host" && requireLoopbackHost &&
        !IsLoopbackHost(Utils::WideToUtf8(Utils::Trim(value)), port)) {
      return true;
    }
  }
  return false;
}

bool HttpServer::Start(int requestedPort, Handler newHandler, bool localhostOnly) {
  if (running.load()) return false;
  handler = std::move(newHandler);
  writerHandler_ = nullptr;
  return Listen(requestedPort, localhostOnly);
}

bool HttpServer::Start(int requestedPort, WriterHandler newHandler, bool localhostOnly) {
  if (running.load()) return false;
  handler = nullptr;
  writerHandler_ = std::move(newHandler);
  return Listen(requestedPort, localhostOnly);
}

std::string HttpServer::ConnectionHeaderLines(bool keepAlive) const {
  return ConnectionLines(keepAlive, keepAliveIdleMs);
}

bool HttpServer::Listen(int requestedPort, bool localhostOnly) {

  int fd = socket(localhostOnly ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Utils::LogMessage(L"[HttpServer] Failed to create socket");
    return false;
  }
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  int bound;
  if (localhostOnly) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(requestedPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  } else {
    int no = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof(no));
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(static_cast<uint16_t>(requestedPort));
    addr.sin6_addr = in6addr_any;
    bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  }
  if (requestedPort < 0 || requestedPort > 65535 || bound != 0) {
    Utils::LogMessage(L"[HttpServer] Failed to bind to port " + std::to_wstring(requestedPort));
    close(fd);
    listenSocket = -1;
    return false;
  }
  sockaddr_storage actual{};
  socklen_t actualLen = sizeof(actual);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&actual), &actualLen) == 0) {
    port = actual.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&actual)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&actual)->sin_port);
  }
  if (listen(fd, kListenBacklog) != 0) {
    Utils::LogMessage(L"[HttpServer] Failed to listen");
    close(fd);
    listenSocket = -1;
    return false;
  }
  listenSocket = fd;
  running.store(true);
  stopRequested.store(false);
  listenerThread = std::thread(&HttpServer::RunListener, this);
  Utils::LogMessage(Utils::FormatString(L"[HttpServer] Listening on port %d", requestedPort));
  return true;
}

void HttpServer::Stop() {
  if (!running.exchange(false)) return;
  stopRequested.store(true);
  shutdown(listenSocket, SHUT_RDWR);
  if (listenerThread.joinable()) listenerThread.join();
  close(listenSocket);
  listenSocket = -1;
  {
    std::unique_lock<std::mutex> lock(clientsMutex);
    // Connections get a short while to finish; then their sockets are shut
    // down, which ends any wait on the client (a send to a client that
    // does not read, a lingering drain), so a restart never waits on one.
    if (!clientsDone.wait_for(lock, std::chrono::milliseconds(stopGraceMs),
                              [this] { return activeClients.load() == 0; })) {
      for (int client : clientSockets_) shutdown(client, SHUT_RDWR);
    }
    clientsDone.wait(lock, [this] { return activeClients.load() == 0; });
  }
  Utils::LogMessage(L"[HttpServer] Stopped");
}

void HttpServer::RunListener() {
  while (!stopRequested.load()) {
    pollfd pfd{listenSocket, POLLIN, 0};
    int ready = poll(&pfd, 1, kAcceptPollMs);
    if (ready <= 0 || stopRequested.load()) continue;
    int client = accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (activeClients.load() >= maxConnections) {
      RefuseConnection(client);
      continue;
    }
    // Answers go out in several writes (head, body, chunks); none may wait
    // for the peer's acknowledgement of the previous one.
    int noDelay = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    // Every write, the stream handlers' included, fails once the client has
    // taken no byte for this long.
    timeval sendTimeout{sendStallMs / 1000, (sendStallMs % 1000) * 1000};
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
    {
      std::lock_guard<std::mutex> lock(clientsMutex);
      activeClients.fetch_add(1);
      clientSockets_.insert(client);
    }
    try {
      std::thread([this, client] { HandleClient(client); }).detach();
    } catch (...) {
      // No thread could be started: drop the connection.
      std::lock_guard<std::mutex> lock(clientsMutex);
      clientSockets_.erase(client);
      close(client);
      activeClients.fetch_sub(1);
      clientsDone.notify_all();
    }
  }
}

void HttpServer::HandleClient(int socket) {
  std::string carry;  // bytes of the next request that arrived with the previous one
  int served = 0;
  while (true) {
    HttpRequest request;
    bool framed = false;
    ParseOutcome outcome = ParseOutcome::kFailed;
    // Released when this request has been answered (the handler works on
    // the body until then).
    BodyReservation reservation(bodyBudget);
    try {
      outcome = ParseRequest(socket, request, carry, framed, reservation);
    } catch (...) {
      outcome = ParseOutcome::kFailed;
    }
    if (outcome == ParseOutcome::kBadContentLength || outcome == ParseOutcome::kTooLarge ||
        outcome == ParseOutcome::kBadChunked || outcome == ParseOutcome::kUnsupportedCoding ||
        outcome == ParseOutcome::kBusy) {
      // The body cannot be read whole: the handler never sees a part of it,
      // and the connection ends (its framing is lost).
      HttpResponse bad;
      bad.statusCode = 400;
      bad.body = kBadLengthBody;
      if (outcome == ParseOutcome::kTooLarge) {
        bad.statusCode = 413;
        bad.body = kTooLargeBody;
      } else if (outcome == ParseOutcome::kBadChunked) {
        bad.body = kBadChunkedBody;
      } else if (outcome == ParseOutcome::kUnsupportedCoding) {
        bad.statusCode = 501;
        bad.body = kTransferCodingBody;
      } else if (outcome == ParseOutcome::kBusy) {
        bad.statusCode = 503;
        bad.body = kBusyBody;
        bad.headers[L"Retry-After"] = Utils::Utf8ToWide(kBusyRetryAfterSeconds);
      }
      bad.headers[L"Content-Type"] = L"application/json";
      try {
        SendResponse(socket, bad);
      } catch (...) {
      }
      break;
    }
    if (outcome != ParseOutcome::kOk) break;
    ++served;
    const bool keepAlive = framed && ClientWantsKeepAlive(request) &&
                           served < maxRequestsPerConnection && !stopRequested.load();

    bool logging = !quiet && Utils::IsFileLoggingEnabled();
    if (logging) {
      // The target's query values are user text (and may hold a key).
      const std::wstring loggedTarget =
          MaskTargetForLog(request.path, ShowSensitive(), /*maskAllValues=*/true);
      Utils::LogMessage(
          Utils::FormatString(L"[HTTP] Parsed request: %ls %ls %ls, headers=%zu, body=%zu",
                              request.method.c_str(), loggedTarget.c_str(), request.version.c_str(),
                              request.headers.size(), request.body.size()));
      if (ShowSensitive()) {
        std::wstring body = Utils::Utf8ToWide(request.body);
        Utils::LogMessage(L"[HTTP] Request headers from client:\n" +
                          HeadersForLog(request.headers, false));
        Utils::LogMessage(Utils::FormatString(L"[HTTP] Request body from client (%zu bytes):\n",
                                              request.body.size()) +
                          body);
        Utils::LogTrafficMessage(
            L"CLIENT_IN", request.method + L" " + request.path + L" " + request.version + L"\r\n" +
                              HeadersForLog(request.headers, true) + L"\r\n" + body);
      } else {
        Utils::LogTrafficMessage(
            L"CLIENT_IN", request.method + L" " + loggedTarget + L" " + request.version + L" | " +
                              std::to_wstring(request.body.size()) + L" bytes (body omitted)");
      }
    }
    if (IsBrowserRequest(request)) {
      HttpResponse refused;
      refused.statusCode = 403;
      refused.headers[L"Content-Type"] = L"application/json";
      refused.body = kBrowserRefusedBody;
      try {
        SendResponse(socket, refused);
      } catch (...) {
      }
      break;
    }
    bool failed = false;
    bool reusable = false;
    try {
      if (writerHandler_) {
        ResponseWriter writer(*this, socket, keepAlive);
        writerHandler_(request, writer);
        if (!writer.Started()) throw std::bad_function_call();
        reusable = writer.Reusable();
      } else {
        if (!handler) throw std::bad_function_call();
        HttpResponse response = handler(request);
        WriteResponse(socket, response, keepAlive, reusable);
      }
    } catch (...) {
      failed = true;
    }
    if (failed) {
      // What a failed stream handler already wrote cannot be framed any
      // more: the error goes out and the connection closes.
      HttpResponse error;
      error.statusCode = 502;
      error.headers[L"Content-Type"] = L"application/json";
      error.body = kProxyErrorBody;
      try {
        SendResponse(socket, error);
      } catch (...) {
      }
      break;
    }
    if (!reusable || stopRequested.load()) break;
  }

  // Lingering close: let the client read the whole answer before teardown.
  shutdown(socket, SHUT_WR);
  char drain[kLingerReadBytes];
  for (int round = 0; round < kLingerRounds && !stopRequested.load(); ++round) {
    pollfd pfd{socket, POLLIN, 0};
    int ready = poll(&pfd, 1, kLingerPollMs);
    if (ready < 0) break;
    if (ready == 0) continue;
    ssize_t n = recv(socket, drain, sizeof(drain), 0);
    if (n <= 0) break;
  }

  std::lock_guard<std::mutex> lock(clientsMutex);
  clientSockets_.erase(socket);
  close(socket);
  activeClients.fetch_sub(1);
  clientsDone.notify_all();
}

HttpServer::ParseOutcome HttpServer::ParseRequest(int socket, HttpRequest& request,
                                                  std::string& carry, bool& framed,
                                                  BodyReservation& reservation) {
  framed = false;
  std::string buffer;
  buffer.swap(carry);
  char block[kReadBlock];
  size_t headerEnd;
  // The header section must be complete this long after its first byte, so
  // a client trickling bytes cannot hold the connection.
  std::optional<Clock::time_point> headerDeadline;
  while (true) {
    headerEnd = buffer.find("\r\n\r\n");
    if (headerEnd != std::string::npos) break;
    if (buffer.size() >= kMaxHeaderBytes) return ParseOutcome::kFailed;
    if (!buffer.empty() && !headerDeadline) {
      headerDeadline = Clock::now() + std::chrono::milliseconds(headerReadDeadlineMs);
    }
    // Before a request's first byte the wait is the keep-alive idle wait.
    const Clock::time_point deadline =
        headerDeadline ? *headerDeadline
                       : Clock::now() + std::chrono::milliseconds(std::max(keepAliveIdleMs, 0));
    ssize_t n = ReceiveRequestBytes(socket, block, sizeof(block), deadline);
    if (n <= 0) return ParseOutcome::kFailed;
    buffer.append(block, static_cast<size_t>(n));
  }

  size_t lineEnd = buffer.find("\r\n");
  std::string requestLine = buffer.substr(0, lineEnd);
  {
    std::string tokens[3];
    size_t pos = 0;
    for (auto& token : tokens) {
      while (pos < requestLine.size() && isspace(static_cast<unsigned char>(requestLine[pos])))
        ++pos;
      size_t start = pos;
      while (pos < requestLine.size() && !isspace(static_cast<unsigned char>(requestLine[pos])))
        ++pos;
      token = requestLine.substr(start, pos - start);
    }
    request.method = Utils::Utf8ToWide(tokens[0]);
    request.path = Utils::Utf8ToWide(tokens[1]);
    request.version = Utils::Utf8ToWide(tokens[2]);
  }

  size_t pos = lineEnd + 2;
  while (pos < headerEnd + 2) {
    size_t end = buffer.find("\r\n", pos);
    std::string line = buffer.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t valueStart = colon + 1;
    while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t')) {
      ++valueStart;
    }
    // A value made only of blanks is kept unchanged.
    std::string value =
        valueStart == line.size() ? line.substr(colon + 1) : line.substr(valueStart);
    request.headers[Utils::Utf8ToWide(line.substr(0, colon))] = Utils::Utf8ToWide(value);
  }

  const std::wstring* lengthValue = nullptr;
  for (const auto& [name, value] : request.headers) {
    if (Utils::ToLower(name) == L"content-length") {
      lengthValue = &value;
      break;
    }
  }
  for (auto it = request.headers.begin(); it != request.headers.end(); ++it) {
    if (Utils::ToLower(it->first) != L"transfer-encoding") continue;
    // Only "chunked" is undone here; the handler must never get a body still
    // framed by a coding, nor one cut short.
    if (Utils::ToLower(Utils::Trim(it->second)) != L"chunked")
      return ParseOutcome::kUnsupportedCoding;
    request.headers.erase(it);
    // Bytes after the last chunk's trailers belong to the next request.
    ParseOutcome chunked =
        ReadChunkedBody(socket, buffer.substr(headerEnd + 4), request.body, carry, reservation);
    framed = chunked == ParseOutcome::kOk;
    return chunked;
  }
  if (lengthValue == nullptr) {
    // Bytes after a header section without a length are ignored, and with
    // them the connection (they cannot be told apart from a stray body).
    framed = buffer.size() == headerEnd + 4;
    return ParseOutcome::kOk;
  }
  size_t contentLength = 0;
  if (!ParseContentLength(*lengthValue, contentLength)) return ParseOutcome::kBadContentLength;
  // A body over the cap is refused whole, never read in part and forwarded.
  if (contentLength > kMaxRequestBytes - std::min(kMaxRequestBytes, headerEnd + 4)) {
    return ParseOutcome::kTooLarge;
  }
  // The whole announced body is counted before any of it is read.
  if (!reservation.GrowTo(contentLength)) return ParseOutcome::kBusy;
  const Clock::time_point bodyDeadline =
      Clock::now() + std::chrono::milliseconds(bodyReadDeadlineMs);

  bool logging = !quiet && Utils::IsFileLoggingEnabled();
  size_t total = buffer.size();
  request.body = buffer.substr(headerEnd + 4);
  if (request.body.size() > contentLength) {
    carry = request.body.substr(contentLength);
    request.body.resize(contentLength);
  }
  if (logging) {
    Utils::LogMessage(
        Utils::FormatString(L"[HTTP] Body read: contentLength=%d, initialBodySize=%zu",
                            static_cast<int>(contentLength), request.body.size()));
  }
  int recvCount = 0;
  while (request.body.size() < contentLength && total < kMaxRequestBytes) {
    size_t want = std::min(kReadBlock, contentLength - request.body.size());
    ssize_t n = ReceiveRequestBytes(socket, block, want, BodyReadDeadline(bodyDeadline));
    ++recvCount;
    if (n <= 0) {
      if (logging) {
        Utils::LogMessage(
            Utils::FormatString(L"[HTTP] Body recv returned %d (recvCount=%d, WSAError=%d)",
                                static_cast<int>(n), recvCount, errno));
      }
      break;
    }
    request.body.append(block, static_cast<size_t>(n));
    total += static_cast<size_t>(n);
    if (logging) {
      Utils::LogMessage(Utils::FormatString(L"[HTTP] Body recv chunk: received=%d, totalBody=%zu",
                                            static_cast<int>(n), request.body.size()));
    }
  }
  if (logging) {
    Utils::LogMessage(Utils::FormatString(
        L"[HTTP] Body read complete: finalBodySize=%zu, expected=%d, recvCalls=%d",
        request.body.size(), static_cast<int>(contentLength), recvCount));
  }
  // A body cut short by the client is not a request.
  if (request.body.size() < contentLength) return ParseOutcome::kFailed;
  framed = true;
  return ParseOutcome::kOk;
}

HttpServer::ParseOutcome HttpServer::ReadChunkedBody(int socket, std::string pending,
                                                     std::string& body, std::string& rest,
                                                     BodyReservation& reservation) {
  char block[kReadBlock];
  size_t pos = 0;
  const Clock::time_point bodyDeadline =
      Clock::now() + std::chrono::milliseconds(bodyReadDeadlineMs);
  // Makes `count` bytes from `pos` available; false when the peer is gone
  // or too slow.
  auto need = [&](size_t count) {
    while (pending.size() - pos < count) {
      ssize_t n = ReceiveRequestBytes(socket, block, sizeof(block), BodyReadDeadline(bodyDeadline));
      if (n <= 0) return false;
      pending.append(block, static_cast<size_t>(n));
    }
    return true;
  };
  // Returns the next line (without "\r\n"), or nothing.
  auto line = [&]() -> std::optional<std::string> {
    while (true) {
      const size_t end = pending.find("\r\n", pos);
      if (end != std::string::npos) {
        std::string text = pending.substr(pos, end - pos);
        pos = end + 2;
        return text;
      }
      if (pending.size() - pos > kMaxChunkLineBytes) return std::nullopt;
      if (!need(pending.size() - pos + 1)) return std::nullopt;
    }
  };
  body.clear();
  while (true) {
    std::optional<std::string> sizeLine = line();
    if (!sizeLine) return ParseOutcome::kBadChunked;
    const std::string digits = sizeLine->substr(0, sizeLine->find(';'));
    size_t size = 0;
    size_t used = 0;
    for (char c : digits) {
      int value = -1;
      if (c >= '0' && c <= '9') value = c - '0';
      if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
      if (value < 0) {
        if (c == ' ' || c == '\t') continue;
        return ParseOutcome::kBadChunked;
      }
      if (size > (kMaxRequestBytes >> 4)) return ParseOutcome::kTooLarge;
      size = size * 16 + static_cast<size_t>(value);
      ++used;
    }
    if (used == 0) return ParseOutcome::kBadChunked;
    if (size == 0) break;
    if (size > kMaxRequestBytes - body.size()) return ParseOutcome::kTooLarge;
    // Each chunk is counted before it is read.
    if (!reservation.GrowTo(body.size() + size)) return ParseOutcome::kBusy;
    if (!need(size + 2)) return ParseOutcome::kBadChunked;
    if (pending.compare(pos + size, 2, "\r\n") != 0) return ParseOutcome::kBadChunked;
    body.append(pending, pos, size);
    pos += size + 2;
    // Consumed bytes are dropped so a large body is not held twice.
    pending.erase(0, pos);
    pos = 0;
  }
  // Trailer fields up to the empty line are read and dropped.
  while (true) {
    std::optional<std::string> trailer = line();
    if (!trailer) return ParseOutcome::kBadChunked;
    if (trailer->empty()) {
      rest = pending.substr(pos);
      return ParseOutcome::kOk;
    }
  }
}

bool HttpServer::SendResponse(int socket, const HttpResponse& response) {
  bool reusable = false;
  return WriteResponse(socket, response, false, reusable);
}

bool HttpServer::WriteResponse(int socket, const HttpResponse& response, bool keepAlive,
                               bool& reusable) {
  reusable = false;
  bool logging = !quiet && Utils::IsFileLoggingEnabled();
  // A handler may ask for the connection to end after its answer.
  if (HeaderHasToken(response.headers, L"connection", L"close")) keepAlive = false;
  if (response.isStreaming && response.streamHandler) {
    if (response.streamSendsHeaders) {
      reusable = response.streamHandler(socket, keepAlive) && keepAlive;
      return true;
    }
    // Without chunked coding the end of the answer is the end of the connection.
    if (!HeaderHasToken(response.headers, L"transfer-encoding", L"chunked")) keepAlive = false;
    std::string head = "HTTP/1.1 " + std::to_string(response.statusCode) + " OK\r\n" +
                       HeaderLines(response.headers) + ConnectionLines(keepAlive, keepAliveIdleMs) +
                       "\r\n";
    if (!SendAll(socket, head.data(), head.size())) return false;
    if (logging) {
      Utils::LogMessage(Utils::FormatString(L"[HTTP] Sent streaming response headers (%d bytes)",
                                            static_cast<int>(head.size())));
    }
    reusable = response.streamHandler(socket, keepAlive) && keepAlive;
    return true;
  }

  std::string head = "HTTP/1.1 " + std::to_string(response.statusCode) + " " +
                     ReasonPhrase(response.statusCode) + "\r\n" + HeaderLines(response.headers);
  if (!HasHeader(response.headers, L"content-length")) {
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  } else if (!LengthMatchesBody(response)) {
    keepAlive = false;
  }
  head += ConnectionLines(keepAlive, keepAliveIdleMs) + "\r\n";
  if (logging) {
    if (ShowSensitive()) {
      std::wstring wideHead = Utils::Utf8ToWide(head);
      std::wstring wideBody = Utils::Utf8ToWide(response.body);
      Utils::LogMessage(L"[HTTP] Sending raw response headers:\n" + wideHead);
      Utils::LogMessage(
          Utils::FormatString(L"[HTTP] Response body (%zu bytes):\n", response.body.size()) +
          wideBody);
      Utils::LogTrafficMessage(L"CLIENT_OUT", wideHead + wideBody);
    } else {
      Utils::LogTrafficMessage(L"CLIENT_OUT",
                               std::to_wstring(response.statusCode) + L" | " +
                                   std::to_wstring(head.size() + response.body.size()) +
                                   L" bytes (body omitted)");
    }
  }
  head += response.body;  // one write: head and body leave together
  if (!SendAll(socket, head.data(), head.size())) return false;
  if (logging) {
    Utils::LogMessage(Utils::FormatString(L"[HTTP] Sent %d bytes total to client",
                                          static_cast<int>(head.size())));
  }
  reusable = keepAlive;
  return true;
}

bool HttpServer::SendChunk(int socket, const char* data, size_t length) {
  if (length == 0) return true;
  char size[32];
  int n = snprintf(size, sizeof(size), "%zx\r\n", length);
  std::string chunk;
  chunk.reserve(static_cast<size_t>(n) + length + 2);
  chunk.append(size, static_cast<size_t>(n)).append(data, length).append("\r\n");
  return SendAll(socket, chunk.data(), chunk.size());
}

bool HttpServer::SendChunkedEnd(int socket) { return SendAll(socket, "0\r\n\r\n", 5); }

}  // namespace Corvane
