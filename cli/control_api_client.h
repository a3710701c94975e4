// The command-line side of the engine's control API: finds the running engine
// through its control file and sends authenticated JSON requests to it on
// 127.0.0.1. Every call is synchronous and bounded by short timeouts. One
// thread at a time per object; separate objects may run in parallel.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Corvane {

class ControlApiClient {
 public:
  static constexpr long kConnectTimeoutMs = 1500;  // a local engine answers far sooner
  static constexpr long kTotalTimeoutMs = 3000;    // bound of one whole request
  // Bound of a request that makes the engine derive a key from a password
  // (enable protection, unlock, disable): the derivation is slow by design.
  static constexpr long kKeyDerivationTimeoutMs = 60000;

  // Reads "control.json" from the directory. Returns true only with a
  // non-zero port and a non-empty token; otherwise the client is unconnected.
  bool Connect(const std::filesystem::path& appDataDirectory);

  // Sends one request. Returns whether the transfer itself succeeded, whatever
  // the HTTP status; `status` is 0 when no answer arrived.
  bool Request(const std::string& method, const std::wstring& path,
               const std::optional<std::string>& body, long& status,
               std::string& response) const;
  // Each returns true only for status 200 (and, where parsed, a JSON answer).
  bool Get(const std::wstring& path, nlohmann::json& out) const;
  bool Post(const std::wstring& path, const nlohmann::json& body,
            nlohmann::json* out = nullptr) const;
  bool Put(const std::wstring& path, const nlohmann::json& body,
           nlohmann::json* out = nullptr) const;
  bool Delete(const std::wstring& path) const;
  // Returns the "ok" member of the engine's answer to POST /unlock.
  bool UnlockWithPassword(const std::wstring& password) const;

  int Port() const { return port; }
  // HTTP status of the most recent request; 0 before any or without an answer.
  long LastStatus() const { return lastStatus; }

 private:
  bool Send(const std::string& method, const std::wstring& path, const nlohmann::json& body,
            nlohmann::json* out) const;

  int port = 0;
  std::wstring token;
  mutable long lastStatus = 0;
};

}  // namespace Corvane
