/*
 * Terminates TLS on an ephemeral loopback port and relays each client to a plain backend port. The
 * constructor writes a self-signed certificate with the openssl command, loads it into a server
 * context and starts the acceptor thread. Accept starts one Relay thread per client and records
 * its socket in open_ under mutex_. The destructor sets stopping_ and joins the acceptor first, so
 * relays_ stops growing, then joins the relays and frees the socket and context.
 */
#include "tests/support/tls_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/child_process.h"
#include "tests/support/http_client.h"

namespace Corvane::Testing {

namespace {

constexpr int kPollMs = 50;  // stop flag seen within this

SSL_CTX* Context(void* context) { return static_cast<SSL_CTX*>(context); }

}  // namespace

TlsFront::TlsFront(int backendPort) : backendPort_(backendPort) {
  // TLS writes to a peer that went away must fail, not kill the test
  // process (the engine ignores the signal process-wide too).
  signal(SIGPIPE, SIG_IGN);
  cert_ = (dir_.path() / "cert.pem").string();
  key_ = (dir_.path() / "key.pem").string();
  RunResult made =
      RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                  "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key_, "-out", cert_, "-days",
                  "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                 {});
  // Any setup failure returns early with listenFd_ still -1, so ok() reports false and no thread
  // is started.
  if (made.exitCode != 0) return;
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) return;
  context_ = context;
  if (SSL_CTX_use_certificate_file(context, cert_.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, key_.c_str(), SSL_FILETYPE_PEM) != 1) {
    return;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(addr);
  // The zeroed port asks the kernel for a free one, which getsockname then reads back into addr.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    close(fd);
    return;
  }
  port_ = ntohs(addr.sin_port);
  listenFd_ = fd;
  acceptor_ = std::thread([this] { Accept(); });
}

TlsFront::~TlsFront() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  // Shutting the client sockets down ends each relay's reads, so the joins below do not wait on
  // idle peers.
  CloseAll();
  std::vector<std::thread> relays;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The threads are joined outside the lock because each Relay takes mutex_ before it exits.
    relays.swap(relays_);
  }
  for (auto& relay : relays) relay.join();
  if (listenFd_ >= 0) close(listenFd_);
  if (context_ != nullptr) SSL_CTX_free(Context(context_));
}

void TlsFront::CloseAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int fd : open_) shutdown(fd, SHUT_RDWR);
}

void TlsFront::Accept() {
  while (!stopping_) {
    pollfd pfd{listenFd_, POLLIN, 0};
    // The short timeout lets the loop recheck stopping_ between connections.
    if (poll(&pfd, 1, kPollMs) <= 0) continue;
    int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    open_.push_back(client);
    relays_.emplace_back([this, client] { Relay(client); });
  }
}

void TlsFront::Relay(int clientFd) {
  SSL* ssl = SSL_new(Context(context_));
  int backend = -1;
  if (ssl != nullptr && SSL_set_fd(ssl, clientFd) == 1 && SSL_accept(ssl) == 1) {
    ++handshakes_;
    backend = ConnectLoopback(backendPort_);
  }
  bool answered = false;  // the connection already carried an answer
  char buffer[16384];
  while (backend >= 0 && !stopping_) {
    pollfd fds[2] = {{clientFd, POLLIN, 0}, {backend, POLLIN, 0}};
    // poll cannot see bytes already decrypted inside OpenSSL, so pending data skips the poll and
    // counts as ready.
    int ready = SSL_pending(ssl) > 0 ? 1 : poll(fds, 2, kPollMs);
    if (ready < 0) break;
    if (ready == 0) continue;
    if (SSL_pending(ssl) > 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      int n = SSL_read(ssl, buffer, sizeof(buffer));
      if (n <= 0) {
        if (SSL_get_error(ssl, n) == SSL_ERROR_WANT_READ) continue;
        break;
      }
      // Only client data after a backend answer counts as a request on a kept connection. The
      // exchange clears the flag atomically, so just one such request is dropped and its
      // connection closes unanswered.
      if (answered && dropNext_.exchange(false)) break;
      if (send(backend, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ssize_t n = recv(backend, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      if (SSL_write(ssl, buffer, static_cast<int>(n)) != n) break;
      answered = true;
    }
  }
  if (backend >= 0) close(backend);
  if (ssl != nullptr) SSL_free(ssl);
  std::lock_guard<std::mutex> lock(mutex_);
  shutdown(clientFd, SHUT_RDWR);
  close(clientFd);
  // Closing and removing the socket under mutex_ keeps CloseAll from shutting down a descriptor
  // number that was closed and then reused.
  open_.erase(std::remove(open_.begin(), open_.end(), clientFd), open_.end());
}

}  // namespace Corvane::Testing
