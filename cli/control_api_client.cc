#include "cli/control_api_client.h"

#include <curl/curl.h>

#include <mutex>

#include "common/utils.h"

namespace Corvane {

namespace {

// Returning the full byte count tells libcurl everything was taken; any other count would abort
// the transfer.
size_t WriteToString(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Compact, non-ASCII as raw UTF-8; invalid UTF-8 is replaced rather than thrown.
std::string Serialize(const nlohmann::json& document) {
  // Indent -1 gives one compact line, and ensure_ascii false keeps non-ASCII text as UTF-8 bytes.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool ParseInto(const std::string& text, nlohmann::json& out) {
  // Parsed without exceptions; out is left untouched when the text is not JSON.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return false;
  out = std::move(parsed);
  return true;
}

// The requests whose answer waits for a password-based key derivation.
bool DerivesAKey(const std::wstring& path) {
  // These paths get kKeyDerivationTimeoutMs (60000 ms) instead of kTotalTimeoutMs (3000 ms).
  return path == L"/unlock" || path == L"/settings/enableMasterPassword" ||
         path == L"/settings/disableMasterPassword";
}

}  // namespace

bool ControlApiClient::Connect(const std::filesystem::path& appDataDirectory) {
  // Reset first, so any failed Connect leaves the client unconnected even if an earlier Connect
  // succeeded.
  port = 0;
  token.clear();
  std::optional<std::wstring> text = Utils::ReadFileAsString(appDataDirectory / "control.json");
  if (!text) return false;
  nlohmann::json control =
      nlohmann::json::parse(Utils::WideToUtf8(*text), nullptr, /*allow_exceptions=*/false);
  if (control.is_discarded() || !control.is_object()) return false;
  auto portMember = control.find("port");
  auto tokenMember = control.find("token");
  if (portMember == control.end() || !portMember->is_number_integer() ||
      tokenMember == control.end() || !tokenMember->is_string()) {
    return false;
  }
  const int64_t value = portMember->get<int64_t>();
  // Only ports 1 to 65535 are accepted; e.g. 0 or 70000 leave the client unconnected.
  if (value <= 0 || value > 65535) return false;
  port = static_cast<int>(value);
  token = Utils::Utf8ToWide(tokenMember->get<std::string>());
  if (token.empty()) port = 0;
  return port != 0;
}

bool ControlApiClient::Request(const std::string& method, const std::wstring& path,
                               const std::optional<std::string>& body, long& status,
                               std::string& response) const {
  // Outputs are cleared first so every early return reports status 0 and an empty response.
  status = 0;
  response.clear();
  lastStatus = 0;
  if (port == 0 || token.empty()) return false;
  static std::once_flag curlReady;
  // Global libcurl initialisation runs once per process, whichever call comes first.
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;

  // The path is appended as given, so it must begin with "/".
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + Utils::WideToUtf8(path);
  const std::string authorization = "Authorization: Bearer " + Utils::WideToUtf8(token);
  curl_slist* headers = curl_slist_append(nullptr, authorization.c_str());
  headers = curl_slist_append(headers, "Content-Type: application/json");
  // Without this, libcurl waits for an interim answer before sending a body.
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (body) {
    // libcurl does not copy POSTFIELDS data; body stays alive through curl_easy_perform because
    // the caller holds it.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                   DerivesAKey(path) ? kKeyDerivationTimeoutMs : kTotalTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // The engine is on this machine; a proxy from the environment must not see the token.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);

  const CURLcode result = curl_easy_perform(curl);
  long code = 0;
  // The code stays 0 when no HTTP answer arrived, e.g. when the connection was refused.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  status = code;
  lastStatus = code;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // HTTP error statuses such as 401 still return true; callers check status.
  return result == CURLE_OK;
}

bool ControlApiClient::Get(const std::wstring& path, nlohmann::json& out) const {
  long status = 0;
  std::string response;
  if (!Request("GET", path, std::nullopt, status, response) || status != 200) return false;
  return ParseInto(response, out);
}

bool ControlApiClient::Send(const std::string& method, const std::wstring& path,
                            const nlohmann::json& body, nlohmann::json* out) const {
  long status = 0;
  std::string response;
  if (!Request(method, path, Serialize(body), status, response) || status != 200) return false;
  // With no out pointer the answer body is ignored, and any 200 counts as success.
  if (out == nullptr) return true;
  return ParseInto(response, *out);
}

bool ControlApiClient::Post(const std::wstring& path, const nlohmann::json& body,
                            nlohmann::json* out) const {
  return Send("POST", path, body, out);
}

bool ControlApiClient::Put(const std::wstring& path, const nlohmann::json& body,
                           nlohmann::json* out) const {
  return Send("PUT", path, body, out);
}

bool ControlApiClient::Delete(const std::wstring& path) const {
  long status = 0;
  std::string response;
  return Request("DELETE", path, std::nullopt, status, response) && status == 200;
}

bool ControlApiClient::UnlockWithPassword(const std::wstring& password) const {
  nlohmann::json answer;
  if (!Post(L"/unlock", {{"password", Utils::WideToUtf8(password)}}, &answer)) return false;
  auto ok = answer.find("ok");
  // True only for a JSON object whose "ok" is boolean true; e.g. {"ok":"true"} or a missing member
  // gives false.
  return answer.is_object() && ok != answer.end() && ok->is_boolean() && ok->get<bool>();
}

}  // namespace Corvane
