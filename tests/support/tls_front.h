// A TLS front for a plain loopback upstream (such as FakeUpstream): it
// terminates TLS with a self-signed certificate for 127.0.0.1 and relays
// each accepted connection's bytes to the upstream over a connection of its
// own, so the upstream's keep-alive behaviour passes through unchanged. It
// counts completed handshakes (one per new upstream connection a client
// made), can close every open connection the way an upstream drops idle
// ones, and can drop a request that arrives on a kept connection.
// Thread-safe.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace Corvane::Testing {

class TlsFront {
 public:
  // Listens on an ephemeral loopback port; `ok()` tells whether it started.
  explicit TlsFront(int backendPort);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  bool ok() const { return listenFd_ >= 0; }
  int port() const { return port_; }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // The PEM certificate to trust (CORVANE_CA_BUNDLE).
  std::string CertPath() const { return cert_; }
  int Handshakes() const { return handshakes_.load(); }
  // Closes every open connection without a word, as an upstream does with
  // the idle ones.
  void CloseAll();
  // The next request that arrives on a connection which already carried an
  // answer is dropped: that connection closes without answering.
  void DropNextRequestOnKeptConnection() { dropNext_ = true; }

 private:
  void Accept();
  void Relay(int clientFd);

  TempDir dir_;
  std::string cert_;
  std::string key_;
  void* context_ = nullptr;  // SSL_CTX*, set by the constructor
  int backendPort_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> dropNext_{false};
  std::atomic<int> handshakes_{0};
  std::mutex mutex_;
  std::vector<int> open_;            // guarded by mutex_: client sockets being relayed
  std::vector<std::thread> relays_;  // guarded by mutex_
  std::thread acceptor_;
};

}  // namespace Corvane::Testing
