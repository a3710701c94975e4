// The engine's private management endpoint: an HttpServer bound to
// 127.0.0.1, protected by a random bearer token, and published with its port
// and the engine's process id in "control.json". Start and Stop are called by
// the engine's start and shutdown paths only; HandleRequest runs concurrently
// on worker threads and reads only state fixed before the listener starts.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "http/http_server.h"

namespace Corvane {

class ControlServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  ControlServer() = default;
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Starts on the preferred port (falling back to an ephemeral one) and
  // writes data directory / "control.json". Returns false, leaving the server
  // stopped, when no token can be made, no port bound or the file not written.
  bool Start(int preferredPort, const std::filesystem::path& dataDirectory, Handler newHandler);
  // Stops the listener after its running requests; the control file stays.
  void Stop();
  bool IsRunning() const;
  // The authentication gate: the handler's answer for a request carrying
  // "Authorization: Bearer <token>" exactly, else 401.
  HttpResponse HandleRequest(const HttpRequest& request) const;

  int Port() const { return port; }
  const std::wstring& Token() const { return token; }

 private:
  // Returns 32 lowercase hex characters from the cryptographic generator, or
  // "" when it fails.
  std::wstring GenerateToken() const;
  bool WriteControlFile(const std::filesystem::path& path) const;

  HttpServer server;
  Handler handler;     // set before the listener starts
  std::wstring token;  // set before the listener starts
  int port = 0;        // bound port; 0 while stopped
};

}  // namespace Corvane
