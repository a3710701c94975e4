// The label counters persisted in "redaction_state.json", so that label
// numbers keep growing across engine restarts.

#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "common/utils.h"
#include "platform/files.h"
#include "proxy/proxy_engine.h"

namespace Corvane {

namespace {

// The only file format version we read and write.
constexpr int kStateFileVersion = 1;
// The state file holds counters only; it is never shared with other users.
constexpr unsigned kStateFileMode = 0600;

// Largest counter we accept from the file: the next label takes this number
// and the counter must still be able to step past it.
constexpr int64_t kMaxStoredCounter = std::numeric_limits<int32_t>::max() - 1;

// Returns the counter member, 0 when missing. Throws when the value is not an
// integer that fits a label counter.
int32_t ReadCounter(const nlohmann::json& profile, const char* name) {
  auto it = profile.find(name);
  if (it == profile.end()) return 0;
  if (!it->is_number_integer()) throw std::runtime_error("counter is not an integer");
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(kMaxStoredCounter)) {
    throw std::runtime_error("counter out of range");
  }
  const int64_t value = it->get<int64_t>();
  if (value < std::numeric_limits<int32_t>::min() || value > kMaxStoredCounter) {
    throw std::runtime_error("counter out of range");
  }
  return static_cast<int32_t>(value);
}

}  // namespace

void ProxyEngine::SetStateFilePath(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> lock(countersMutex_);
  stateFilePath_ = path;
  countersLoaded_ = false;
}

void ProxyEngine::LoadPersistedCountersLocked() {
  countersLoaded_ = true;
  persistedCounters_.clear();
  if (stateFilePath_.empty()) return;
  std::error_code error;
  if (!std::filesystem::exists(stateFilePath_, error) || error) return;

  std::ifstream in(stateFilePath_, std::ios::binary);
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  nlohmann::json document = nlohmann::json::parse(contents, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    Utils::LogMessage(L"[ProxyEngine] redaction_state.json unreadable; counters start fresh");
    return;
  }
  try {
    if (!document.is_object()) throw std::runtime_error("not an object");
    auto version = document.find("version");
    const int64_t versionNumber =
        version == document.end() ? 0 : version->get<int64_t>();  // throws when not a number
    if (versionNumber != kStateFileVersion) return;  // another format: ignored silently
    const nlohmann::json& profiles = document.at("profiles");
    if (!profiles.is_object()) throw std::runtime_error("profiles is not an object");
    std::map<std::wstring, LabelCounters> loaded;
    for (auto it = profiles.begin(); it != profiles.end(); ++it) {
      if (!it->is_object()) throw std::runtime_error("profile entry is not an object");
      LabelCounters counters;
      counters.pii = ReadCounter(*it, "pii");
      counters.regex = ReadCounter(*it, "regex");
      counters.keyword = ReadCounter(*it, "keyword");
      loaded[Utils::Utf8ToWide(it.key())] = counters;
    }
    persistedCounters_ = std::move(loaded);
  } catch (const std::exception&) {
    persistedCounters_.clear();
    Utils::LogMessage(L"[ProxyEngine] redaction_state.json unreadable; counters start fresh");
  }
}

void ProxyEngine::SavePersistedCountersLocked() {
  if (stateFilePath_.empty()) return;
  try {
    nlohmann::json profiles = nlohmann::json::object();
    for (const auto& [id, counters] : persistedCounters_) {
      profiles[Utils::WideToUtf8(id)] = {
          {"pii", counters.pii}, {"regex", counters.regex}, {"keyword", counters.keyword}};
    }
    nlohmann::json document = {{"version", kStateFileVersion}, {"profiles", profiles}};
    const std::string contents = document.dump(2);
    if (stateFilePath_.has_parent_path()) {
      Utils::CreateDirectoryRecursive(stateFilePath_.parent_path());
    }
    if (!Platform::WriteFileAtomically(stateFilePath_, contents, kStateFileMode)) {
      Utils::LogMessage(L"[ProxyEngine] failed to write redaction_state.json");
    }
  } catch (const std::exception&) {
    Utils::LogMessage(L"[ProxyEngine] failed to save redaction_state.json");
  }
}

}  // namespace Corvane
