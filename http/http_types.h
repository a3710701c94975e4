// The records every HTTP handler speaks: the parsed request and the response
// a handler returns, including the stream callable that takes over the socket.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

namespace Corvane {

using HeaderMap = std::unordered_map<std::wstring, std::wstring>;

struct HttpRequest {
  std::wstring method;   // first token of the request line, as received
  std::wstring path;     // second token, query string included
  HeaderMap headers;     // names as sent; an identical later name replaces the value
  std::string body;      // bytes as received
  std::wstring version;  // third token, for example "HTTP/1.1"
};

struct HttpResponse {
  int statusCode = 200;
  HeaderMap headers;
  std::string body;
  // A streaming response is produced later by `streamHandler` on the worker
  // thread, which owns every write to the client socket until it returns.
  // `keepAlive` tells it whether the head may keep the connection open
  // ("Connection: keep-alive") or must say "Connection: close". It returns
  // true only when the answer went out whole with self-delimiting framing
  // (a length, or chunked with its terminating chunk), so that the
  // connection can carry the client's next request; false closes it.
  bool isStreaming = false;
  bool streamSendsHeaders = false;  // the handler writes status line and headers itself
  std::function<bool(int socket, bool keepAlive)> streamHandler;
};

}  // namespace Corvane
