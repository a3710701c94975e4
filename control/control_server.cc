/*
 * Starts the control endpoint: Start makes a random token, starts the loopback HTTP listener on
 * the preferred port or an ephemeral one, then publishes port, token and process id in
 * control.json, stopping again if any step fails. Every request goes through HandleRequest, which
 * passes it on to the handler only when an Authorization header equals "Bearer <token>". Handler
 * and token are set before the listener starts, so the worker threads only ever read them.
 */
#include "control/control_server.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <string>

#include "common/logging.h"
#include "common/utils.h"
#include "control/control_answers.h"
#include "platform/files.h"

namespace Corvane {

namespace {

constexpr int kTokenBytes = 16;  // 128 bits of randomness, 32 hex characters

// Compares without an early exit so that the time taken says nothing about
// how much of the token a caller guessed right.
bool ConstantTimeEquals(const std::wstring& a, const std::wstring& b) {
  // A length mismatch reveals only the header's length, not the token's characters; CRYPTO_memcmp
  // needs two buffers of equal size.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size() * sizeof(wchar_t)) == 0;
}

}  // namespace

ControlServer::~ControlServer() { Stop(); }

bool ControlServer::Start(int preferredPort, const std::filesystem::path& dataDirectory,
                          Handler newHandler) {
  // A second Start while running is refused, so the token and handler read by live workers never
  // change underneath them.
  if (server.running.load()) return false;
  handler = std::move(newHandler);
  token = GenerateToken();
  if (token.empty()) {
    Utils::LogMessage(L"[ControlServer] Failed to generate auth token");
    return false;
  }
  server.quiet = true;
  server.refuseBrowsers = true;
  server.requireLoopbackHost = true;
  auto gate = [this](const HttpRequest& request) { return HandleRequest(request); };
  if (!server.Start(preferredPort, gate, true)) {
    Utils::LogMessage(Utils::FormatString(
        L"[ControlServer] Preferred port %d unavailable, falling back to ephemeral",
        preferredPort));
    if (!server.Start(0, gate, true)) {
      Utils::LogMessage(L"[ControlServer] Failed to start control API listener");
      return false;
    }
  }
  // Read after starting, so the ephemeral fallback records the port the system actually chose
  // rather than 0.
  port = server.port;
  if (!WriteControlFile(dataDirectory / "control.json")) {
    Utils::LogMessage(L"[ControlServer] Failed to write control.json");
    // Without the file no client can learn the token, so the listener is shut down rather than
    // left unreachable.
    server.Stop();
    port = 0;
    return false;
  }
  Utils::LogLifecycleMessage(
      Utils::FormatString(L"[ControlServer] Control API listening on 127.0.0.1:%d", port));
  return true;
}

void ControlServer::Stop() {
  server.Stop();
  port = 0;
}

bool ControlServer::IsRunning() const { return server.running.load(); }

std::wstring ControlServer::GenerateToken() const {
  unsigned char bytes[kTokenBytes];
  if (RAND_bytes(bytes, kTokenBytes) != 1) return {};
  static const wchar_t hex[] = L"0123456789abcdef";
  std::wstring out;
  for (unsigned char b : bytes) {
    // High nibble first: the byte 0xA7 gives "a7".
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 0x0F]);
  }
  return out;
}

bool ControlServer::WriteControlFile(const std::filesystem::path& path) const {
  std::string text = "{\"port\": " + std::to_string(port) + ", \"token\": \"" +
                     Utils::WideToUtf8(token) + "\", \"pid\": " + std::to_string(getpid()) + "}\n";
  // The file holds the bearer token: it is always owner-only, and replaced
  // whole so that a reader never sees half a file.
  return Platform::WriteFileAtomically(path, text, 0600);
}

HttpResponse ControlServer::HandleRequest(const HttpRequest& request) const {
  const std::wstring expected = L"Bearer " + token;
  // Headers that do not match are skipped, so a request with several Authorization headers passes
  // if any one matches.
  for (const auto& [name, value] : request.headers) {
    if (Utils::ToLower(name) != L"authorization") continue;
    if (!ConstantTimeEquals(value, expected)) continue;
    if (handler) return handler(request);
    // An authenticated request with no handler set gets 404, not 401.
    return FixedAnswer(ControlAnswer::kNotFound);
  }
  return FixedAnswer(ControlAnswer::kUnauthorized);
}

}  // namespace Corvane
