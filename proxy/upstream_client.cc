#include "proxy/upstream_client.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/log_manager.h"
#include "common/log_masking.h"
#include "common/logging.h"
#include "common/utils.h"
#include "proxy/proxy_engine.h"

namespace Corvane {

namespace {

constexpr size_t kLogBodyLimit = 50000;  // characters of a body kept in logs
const wchar_t kMasked[] = L"<REDACTED>";
const char kUserAgent[] = "Corvane/1.0";

bool IsLineBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

bool OnlyBlanks(std::wstring_view text) {
  for (wchar_t c : text) {
    if (!IsLineBlank(c)) return false;
  }
  return true;
}

bool ShowSensitive(const LogManager* logManager) {
  return logManager != nullptr && logManager->IsShowSensitive();
}

void AddLog(LogManager* logManager, const std::wstring& alias, LogDirection direction,
            const std::wstring& summary, const std::wstring& details) {
  if (logManager != nullptr) logManager->AddLog(alias, direction, summary, details);
}

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* handle = nullptr;
  int status = 0;
  HeaderList* responseHeaders = nullptr;
  const ChunkConsumer* onChunk = nullptr;
  const HeadersConsumer* onHeaders = nullptr;
  bool aborted = false;
  uint64_t delivered = 0;
  uint64_t headerBytes = 0;  // any byte of an answer, interim ones included
};

size_t HeaderCallback(char* data, size_t size, size_t count, void* userdata) {
  auto* transfer = static_cast<Transfer*>(userdata);
  size_t total = size * count;
  transfer->headerBytes += total;
  std::string line(data, total);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.empty()) {
    long code = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) {
      transfer->status = static_cast<int>(code);
      if (*transfer->onHeaders)
        (*transfer->onHeaders)(transfer->status, *transfer->responseHeaders);
    }
    return total;
  }
  size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return total;
  size_t valueStart = colon + 1;
  while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t')) {
    ++valueStart;
  }
  transfer->responseHeaders->emplace_back(Utils::Utf8ToWide(line.substr(0, colon)),
                                          Utils::Utf8ToWide(line.substr(valueStart)));
  return total;
}

size_t BodyCallback(char* data, size_t size, size_t count, void* userdata) {
  auto* transfer = static_cast<Transfer*>(userdata);
  size_t total = size * count;
  if (total == 0) return 0;
  if (!*transfer->onChunk) return total;
  if ((*transfer->onChunk)(data, total)) {
    transfer->delivered += total;
    return total;
  }
  transfer->aborted = true;
  return 0;
}

std::wstring JoinHeaders(const HeaderList& headers, bool showSensitive) {
  std::wstring joined;
  for (const auto& [name, value] : headers) {
    joined += name + L": " + MaskHeaderValueForLog(name, value, showSensitive) + L"; ";
  }
  return joined;
}

// Frees the header list on every way out.
struct HeaderListHolder {
  curl_slist* list = nullptr;
  ~HeaderListHolder() {
    if (list != nullptr) curl_slist_free_all(list);
  }
};

// "scheme://host[:port]" of a request URL, lower-cased: connections are
// pooled by it.
std::string OriginOf(const std::string& url) {
  size_t sep = url.find("://");
  size_t hostStart = sep == std::string::npos ? 0 : sep + 3;
  size_t end = url.find('/', hostStart);
  std::string origin = url.substr(0, end);
  for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return origin;
}

// Failures that show a kept connection was already dead when it was reused
// (the far end closed it meanwhile). Time-outs are not among them: the
// upstream may have been working on the request.
bool IsStaleConnectionError(CURLcode code) {
  return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
}

}  // namespace

// Easy handles, each keeping its one upstream connection alive between
// transfers, pooled by origin; DNS answers and TLS sessions are shared by
// all handles through a share object whose locks are the mutexes below.
// A handle goes back to the pool only after a transfer that ended cleanly:
// a connection that failed or was cut mid-exchange is never handed out again.
class UpstreamConnectionPool {
 public:
  UpstreamConnectionPool() {
    share_ = curl_share_init();
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, LockShared);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, UnlockShared);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~UpstreamConnectionPool() {
    for (auto& [origin, handles] : idle_) {
      for (CURL* handle : handles) curl_easy_cleanup(handle);
    }
    if (share_ != nullptr) curl_share_cleanup(share_);
  }
  UpstreamConnectionPool(const UpstreamConnectionPool&) = delete;
  UpstreamConnectionPool& operator=(const UpstreamConnectionPool&) = delete;

  // A handle whose connection to `origin` is kept (the most recently used
  // one), or a new handle; null when none can be made. `fresh` skips the pool.
  CURL* Acquire(const std::string& origin, bool fresh) {
    if (!fresh) {
      std::lock_guard<std::mutex> lock(idleMutex_);
      auto found = idle_.find(origin);
      if (found != idle_.end() && !found->second.empty()) {
        CURL* handle = found->second.back();
        found->second.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }

  void Release(const std::string& origin, CURL* handle, bool reusable) {
    if (handle == nullptr) return;
    if (reusable) {
      std::lock_guard<std::mutex> lock(idleMutex_);
      std::vector<CURL*>& handles = idle_[origin];
      if (handles.size() < UpstreamClient::kMaxIdleConnectionsPerOrigin) {
        handles.push_back(handle);
        return;
      }
    }
    curl_easy_cleanup(handle);
  }

  CURLSH* Share() const { return share_; }
  void CountConnections(long opened) { connectionsOpened_.fetch_add(static_cast<uint64_t>(opened)); }
  uint64_t ConnectionsOpened() const { return connectionsOpened_.load(); }

 private:
  static void LockShared(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<UpstreamConnectionPool*>(self)->shareLocks_[Slot(data)].lock();
  }
  static void UnlockShared(CURL*, curl_lock_data data, void* self) {
    static_cast<UpstreamConnectionPool*>(self)->shareLocks_[Slot(data)].unlock();
  }
  static size_t Slot(curl_lock_data data) {
    size_t slot = static_cast<size_t>(data);
    return slot < kShareLockSlots ? slot : 0;
  }

  static constexpr size_t kShareLockSlots = CURL_LOCK_DATA_LAST;  // one mutex per shared kind
  CURLSH* share_ = nullptr;                                        // written only by the constructor
  std::mutex shareLocks_[kShareLockSlots];  // each guards one kind of shared data
  std::mutex idleMutex_;
  std::unordered_map<std::string, std::vector<CURL*>> idle_;  // guarded by idleMutex_
  std::atomic<uint64_t> connectionsOpened_{0};
};

std::wstring TruncateForLog(const std::wstring& text) {
  if (text.size() <= kLogBodyLimit) return text;
  return text.substr(0, kLogBodyLimit) + L"...[truncated]";
}

UpstreamTarget ComposeUpstreamTarget(const std::wstring& upstreamUrl,
                                     const std::wstring& requestPath) {
  std::string url = Utils::WideToUtf8(upstreamUrl);
  std::string scheme = "http";
  std::string rest = url;
  size_t sep = url.find("://");
  if (sep != std::string::npos) {
    scheme = url.substr(0, sep);
    rest = url.substr(sep + 3);
  }
  size_t slash = rest.find('/');
  std::string host = rest.substr(0, slash);
  std::wstring base = slash == std::string::npos ? L"" : Utils::Utf8ToWide(rest.substr(slash));
  if (!base.empty() && base.back() == L'/') base.pop_back();

  if (!requestPath.empty()) {
    size_t limit = std::min(base.size(), requestPath.size());
    for (size_t k = limit; k >= 1; --k) {
      if (base.compare(base.size() - k, k, requestPath, 0, k) == 0) {
        base.resize(base.size() - k);
        break;
      }
    }
    if (!base.empty() && base.back() == L'/' && requestPath.front() == L'/') base.pop_back();
    base += requestPath;
  }
  // The client's request target is appended right after the host: one that
  // does not start with "/" (".evil.test/...", "@evil.test/...") would name
  // another host, and the profile's key would be sent there.
  if (base.empty() || base.front() != L'/') base.insert(0, 1, L'/');
  return UpstreamTarget{scheme + "://" + host + Utils::WideToUtf8(base), base};
}

UpstreamHeaders BuildUpstreamHeaders(const HeaderList& headers, const std::wstring& apiKey,
                                     const LogManager* logManager) {
  // Beyond the hop-by-hop headers: the upstream's host, length and codings
  // are the client library's to set, and a proxy credential is ours.
  static const wchar_t* const kDropped[] = {L"host", L"proxy-authorization", L"content-length",
                                            L"accept-encoding"};
  UpstreamHeaders out;
  bool credentialPassed = false;
  auto add = [&out](const std::wstring& name, std::wstring sent, std::wstring masked) {
    out.sent.emplace_back(name, std::move(sent));
    out.masked.emplace_back(name, std::move(masked));
  };
  for (const auto& [name, value] : headers) {
    // Each pair becomes one header line: a line break inside a client header
    // would smuggle in a header of its own (a credential that is then
    // neither replaced nor masked in the logs).
    if (name.find_first_of(L"\r\n") != std::wstring::npos ||
        value.find_first_of(L"\r\n") != std::wstring::npos) {
      continue;
    }
    if (IsHopByHopHeader(name)) continue;
    std::wstring lower = Utils::ToLower(name);
    bool dropped = false;
    for (const wchar_t* d : kDropped) dropped = dropped || lower == d;
    if (dropped) continue;

    bool credential = lower == L"authorization" || lower == L"x-api-key" || lower == L"api-key" ||
                      lower == L"x-goog-api-key";
    if (!credential) {
      // Cookies and other credential-bearing headers pass unchanged but never show.
      add(name, value, MaskHeaderValueForLog(name, value, false));
      continue;
    }
    if (apiKey.empty()) {
      add(name, value, ShowSensitive(logManager) ? value : kMasked);
      credentialPassed = true;
      continue;
    }
    if (lower == L"authorization") {
      size_t space = value.find(L' ');
      if (space == std::wstring::npos || OnlyBlanks(std::wstring_view(value).substr(space + 1))) {
        continue;
      }
      std::wstring scheme = value.substr(0, space);
      add(name, scheme + L" " + apiKey, scheme + L" " + kMasked);
    } else {
      if (OnlyBlanks(value)) continue;
      add(name, apiKey, kMasked);
    }
    credentialPassed = true;
  }
  if (!credentialPassed && !apiKey.empty()) {
    add(L"Authorization", L"Bearer " + apiKey, L"Bearer <REDACTED>");
  }
  return out;
}

UpstreamClient::UpstreamClient(LogManager* newLogManager) : logManager_(newLogManager) {
  GlobalInitOnce();
  pool_ = std::make_unique<UpstreamConnectionPool>();
}

UpstreamClient::~UpstreamClient() = default;

uint64_t UpstreamClient::ConnectionsOpened() const { return pool_->ConnectionsOpened(); }

UpstreamResponse UpstreamClient::ForwardToUpstreamStreaming(const UpstreamRequest& request,
                                                            const HeadersConsumer& onHeaders,
                                                            const ChunkConsumer& onChunk) const {
  UpstreamResponse response;
  const UpstreamTarget target = ComposeUpstreamTarget(request.upstreamUrl, request.path);
  const UpstreamHeaders headers = BuildUpstreamHeaders(request.headers, request.apiKey, logManager_);
  const std::wstring& alias = request.profileAlias;
  std::wstring wideMethod = Utils::Utf8ToWide(request.method);

  bool fileLogging = Utils::IsFileLoggingEnabled();
  bool eventLogging = logManager_ != nullptr && logManager_->IsLoggingEnabled();
  if (fileLogging || eventLogging) {
    std::wstring loggedBlock;
    for (const auto& [name, value] : ShowSensitive(logManager_) ? headers.sent : headers.masked) {
      loggedBlock += name + L": " + value + L"\r\n";
    }
    std::wstring bodyText = Utils::Utf8ToWide(request.body);
    std::wstring loggedBody = TruncateForLog(bodyText);
    std::wstring requestLine =
        wideMethod + L" " +
        MaskTargetForLog(target.composedPath, ShowSensitive(logManager_), /*maskAllValues=*/false);
    Utils::LogMessage(L"[Upstream] Request: " + requestLine);
    Utils::LogMessage(L"[Upstream] Request headers:\n" + loggedBlock);
    Utils::LogMessage(L"[Upstream] Request body:\n" + loggedBody);
    Utils::LogTrafficMessage(L"UPSTREAM_OUT",
                             requestLine + L"\r\n" + loggedBlock + L"\r\n" + bodyText);
    AddLog(logManager_, alias, LogDirection::ToUpstream, L"Upstream request: " + requestLine,
           L"=== HEADERS SENT TO UPSTREAM ===\n" + loggedBlock +
               L"\n=== BODY SENT TO UPSTREAM ===\n" + loggedBody);
  }

  HeaderListHolder headerList;
  for (const auto& [name, value] : headers.sent) {
    // Blanks around the line go; a value of blanks only leaves "Name:",
    // which keeps the library from adding a header of that name.
    std::string line = Utils::WideToUtf8(Utils::Trim(name + L": " + value));
    if (line.empty()) continue;
    headerList.list = curl_slist_append(headerList.list, line.c_str());
  }
  headerList.list = curl_slist_append(headerList.list, "Expect:");
  const char* bundle = std::getenv("CORVANE_CA_BUNDLE");
  const std::string origin = OriginOf(target.url);

  Transfer transfer;
  CURLcode result = CURLE_OK;
  for (int attempt = 0;; ++attempt) {
    // A retry always goes out on a new connection.
    CURL* h = pool_->Acquire(origin, attempt > 0);
    if (h == nullptr) {
      response.failure = UpstreamFailure::kTransfer;
      response.failureReason = L"no transfer handle";
      return response;
    }
    transfer = Transfer();
    transfer.handle = h;
    transfer.responseHeaders = &response.headers;
    transfer.onChunk = &onChunk;
    transfer.onHeaders = &onHeaders;

    // Options of the previous transfer go; its connection, DNS and TLS
    // session caches stay.
    curl_easy_reset(h);
    if (pool_->Share() != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, pool_->Share());
    curl_easy_setopt(h, CURLOPT_URL, target.url.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimit);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeS);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.list);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, BodyCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    // Many transfers run on worker threads at once: timeouts must not use signals.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Each handle keeps one connection: the pool holds the handles.
    curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 1L);
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, kMaxIdleConnectionAgeS);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    // For corporate TLS inspection (and local TLS test upstreams): a PEM bundle
    // of trusted roots in place of the system's. Verification stays on.
    if (bundle != nullptr && *bundle) curl_easy_setopt(h, CURLOPT_CAINFO, bundle);

    result = curl_easy_perform(h);
    long opened = 0;
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &opened);
    pool_->CountConnections(opened);
    const bool clean = result == CURLE_OK && !transfer.aborted;
    pool_->Release(origin, h, clean);

    // A kept connection the upstream had closed fails before any byte of
    // the answer: the request cannot have been acted on, and goes out once
    // more on a new connection. Never after an answer began.
    const bool retry = attempt == 0 && !clean && !transfer.aborted && opened == 0 &&
                       transfer.headerBytes == 0 && transfer.delivered == 0 &&
                       IsStaleConnectionError(result);
    if (!retry) break;
    Utils::LogMessage(
        L"[Upstream] Kept connection was closed by the upstream; retrying on a new "
        L"connection: " +
        Utils::Utf8ToWide(curl_easy_strerror(result)));
    response.headers.clear();
  }
  response.status = transfer.status;

  if (result != CURLE_OK && !transfer.aborted) {
    response.failure = UpstreamFailure::kTransfer;
    response.failureReason = Utils::Utf8ToWide(curl_easy_strerror(result));
    AddLog(logManager_, alias, LogDirection::FromUpstream, L"Upstream response FAILED",
           L"curl_easy_perform failed: " + response.failureReason);
    return response;
  }
  if (transfer.aborted) Utils::LogMessage(L"[Upstream] Streaming aborted by consumer");
  if (fileLogging || eventLogging) {
    std::wstring joined = JoinHeaders(response.headers, ShowSensitive(logManager_));
    std::wstring figures =
        std::to_wstring(response.status) + L" | " + std::to_wstring(transfer.delivered) + L" bytes";
    Utils::LogMessage(L"[Upstream] Response headers: " + joined);
    Utils::LogMessage(L"[Upstream] Streamed response: " + figures);
    AddLog(logManager_, alias, LogDirection::FromUpstream,
           L"Upstream streaming response: " + figures, L"=== HEADERS FROM UPSTREAM ===\n" + joined);
  }
  return response;
}

UpstreamResponse UpstreamClient::ForwardToUpstream(const UpstreamRequest& request) const {
  std::string body;
  bool overCap = false;
  const size_t cap = wholeAnswerCap;
  ChunkConsumer collect = [&body, &overCap, cap](const char* data, size_t size) {
    if (body.size() + size > cap) {
      overCap = true;
      return false;
    }
    body.append(data, size);
    return true;
  };
  UpstreamResponse response = ForwardToUpstreamStreaming(request, HeadersConsumer(), collect);
  if (!response.Ok()) return response;
  const std::wstring& alias = request.profileAlias;
  if (overCap) {
    Utils::LogLifecycleMessage(L"[Upstream] Answer exceeded the buffer cap; refused");
    response.failure = UpstreamFailure::kTooLarge;
    response.failureReason = L"answer larger than " + std::to_wstring(cap) + L" bytes";
    AddLog(logManager_, alias, LogDirection::FromUpstream, L"Upstream response FAILED",
           response.failureReason);
    return response;
  }
  response.body = std::move(body);
  if (Utils::IsFileLoggingEnabled() ||
      (logManager_ != nullptr && logManager_->IsLoggingEnabled())) {
    std::wstring joined = JoinHeaders(response.headers, ShowSensitive(logManager_));
    std::wstring responseText = Utils::Utf8ToWide(response.body);
    std::wstring logged = TruncateForLog(responseText);
    std::wstring figures = std::to_wstring(response.status) + L" | " +
                           std::to_wstring(response.body.size()) + L" bytes";
    Utils::LogMessage(L"[Upstream] Response: " + figures);
    Utils::LogMessage(L"[Upstream] Response headers: " + joined);
    Utils::LogMessage(L"[Upstream] Response body:\n" + logged);
    Utils::LogTrafficMessage(L"UPSTREAM_IN", std::to_wstring(response.status) + L"\r\n" + joined +
                                                 L"\r\n" + responseText);
    AddLog(
        logManager_, alias, LogDirection::FromUpstream, L"Upstream response: " + figures,
        L"=== HEADERS FROM UPSTREAM ===\n" + joined + L"\n=== BODY FROM UPSTREAM ===\n" + logged);
  }
  return response;
}

UpstreamResponse ProxyEngine::ForwardToUpstreamStreaming(const UpstreamRequest& request,
                                                         const HeadersConsumer& onHeaders,
                                                         const ChunkConsumer& onChunk) const {
  return upstream_.ForwardToUpstreamStreaming(request, onHeaders, onChunk);
}

UpstreamResponse ProxyEngine::ForwardToUpstream(const UpstreamRequest& request) const {
  return upstream_.ForwardToUpstream(request);
}

}  // namespace Corvane
