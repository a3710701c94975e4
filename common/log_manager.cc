/*
 * Implements LogManager, a bounded in-memory ring of exchange events with timestamps, plus the
 * logging and sensitive-view switches. A single mutex guards the entries and both flags, and every
 * public method takes it for its whole body. AddLog drops entries while logging is off and evicts
 * the oldest past kCapacity. The readers return copies in oldest-first order. SetLoggingEnabled
 * also forwards its flag to the file-logging switch in Utils.
 */
#include "common/log_manager.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cwchar>

#include "common/logging.h"

namespace Corvane {

namespace {

constexpr size_t kTimestampBuffer = 64;  // wide characters for "%H:%M:%S"

std::wstring NowHms() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  // If local time cannot be computed, the entry gets an empty timestamp instead of failing.
  if (localtime_r(&now, &local) == nullptr) return {};
  wchar_t buffer[kTimestampBuffer] = {};
  // wcsftime returns 0 if the text does not fit, which also yields an empty string.
  size_t n = std::wcsftime(buffer, kTimestampBuffer, L"%H:%M:%S", &local);
  return std::wstring(buffer, n);
}

}  // namespace

void LogManager::AddLog(const std::wstring& profileAlias, LogDirection direction,
                        const std::wstring& summary, const std::wstring& details) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Disabled logging means the entry is never stored, not merely hidden.
  if (!loggingEnabled_) return;
  entries_.push_back(LogEntry{NowHms(), profileAlias, direction, summary, details});
  while (entries_.size() > kCapacity) entries_.pop_front();
}

std::vector<LogEntry> LogManager::GetRecentLogs(size_t n) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = std::min(n, entries_.size());
  // A deque has random-access iterators, so this copies just the tail; n = 0 or an empty log gives
  // an empty vector.
  return std::vector<LogEntry>(entries_.end() - static_cast<std::ptrdiff_t>(count), entries_.end());
}

std::vector<LogEntry> LogManager::GetLogsForProfile(const std::wstring& alias, size_t n) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<LogEntry> result;
  // Walks from newest to oldest and stops after n matches, so the newest matches are the ones
  // kept; the reverse below restores oldest-first order.
  for (auto it = entries_.rbegin(); it != entries_.rend() && result.size() < n; ++it) {
    if (it->profileAlias == alias) result.push_back(*it);
  }
  std::reverse(result.begin(), result.end());
  return result;
}

void LogManager::ClearLogs() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

void LogManager::SetLoggingEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  loggingEnabled_ = enabled;
  // The sensitive view is switched off along with logging, so turning logging back on never brings
  // back sensitive display on its own.
  if (!enabled) showSensitive_ = false;
  Utils::SetFileLoggingEnabled(enabled);
}

bool LogManager::IsLoggingEnabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loggingEnabled_;
}

void LogManager::SetShowSensitive(bool show) {
  std::lock_guard<std::mutex> lock(mutex_);
  showSensitive_ = show;
}

bool LogManager::IsShowSensitive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return showSensitive_;
}

}  // namespace Corvane
