// A raw HTTP/1.1 client over loopback sockets for tests: sends exactly the
// bytes given (optionally in pieces with pauses) and reads until the server
// closes the connection.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Corvane::Testing {

// Returns a connected socket to 127.0.0.1:port, or -1.
int ConnectLoopback(int port);

// Sends each piece (pausing `pauseMs` between pieces), half-closes, and
// returns every byte received until the peer closes.
std::string SendRaw(int port, const std::vector<std::string>& pieces, int pauseMs = 0);

struct ParsedResponse {
  bool ok = false;  // a status line was found
  int status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;  // in order received
  std::string body;                                          // chunked bodies are decoded
  std::string raw;

  // Returns the first value of the header (case-insensitive), or "".
  std::string Header(const std::string& name) const;
  // Returns how many headers carry the name (case-insensitive).
  int HeaderCount(const std::string& name) const;
};

ParsedResponse ParseResponse(const std::string& raw);

// One client connection kept across requests: answers are read one at a
// time, each exactly to its end as framed by its Content-Length or its
// chunked coding (without either, to the end of the connection).
class KeptConnection {
 public:
  explicit KeptConnection(int port);
  ~KeptConnection();
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool Send(const std::string& bytes);
  // Reads one whole answer; `ok` is false when the connection ended first.
  ParsedResponse ReadResponse();
  // True when the peer closes the connection within `timeoutMs` (any bytes
  // still arriving are dropped).
  bool PeerCloses(int timeoutMs = 10000);

 private:
  // Reads more bytes into pending_; false when the connection ended.
  bool Fill();
  int fd_ = -1;
  std::string pending_;
};

// Sends one request with a Content-Length for the body and parses the answer.
ParsedResponse HttpCall(int port, const std::string& method, const std::string& path,
                        const std::map<std::string, std::string>& headers = {},
                        const std::string& body = "");

}  // namespace Corvane::Testing
