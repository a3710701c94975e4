// The in-memory event log that front ends show: one entry per step of a
// proxied exchange, capped at 1000 entries. It also owns the two switches that
// everything consults before recording sensitive content: logging on or off,
// and the sensitive view. One per engine; thread-safe (one mutex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace Corvane {

enum class LogDirection : int32_t {
  FromClient = 0,
  ToUpstream = 1,
  FromUpstream = 2,
  ToClient = 3,
};

struct LogEntry {
  std::wstring timestamp;  // local "%H:%M:%S"
  std::wstring profileAlias;
  LogDirection direction = LogDirection::FromClient;
  std::wstring summary;
  std::wstring details;
};

class LogManager {
 public:
  static constexpr size_t kCapacity = 1000;  // entries kept, oldest dropped first

  void AddLog(const std::wstring& profileAlias, LogDirection direction, const std::wstring& summary,
              const std::wstring& details);
  // Returns the last min(n, size) entries, oldest first.
  std::vector<LogEntry> GetRecentLogs(size_t n) const;
  // Returns the newest n entries of the alias (exact match), oldest first.
  std::vector<LogEntry> GetLogsForProfile(const std::wstring& alias, size_t n) const;
  void ClearLogs();
  // Turning logging off also turns the sensitive view off; the flag is passed
  // on to the file-logging switch.
  void SetLoggingEnabled(bool enabled);
  bool IsLoggingEnabled() const;
  void SetShowSensitive(bool show);
  bool IsShowSensitive() const;

 private:
  mutable std::mutex mutex_;
  std::deque<LogEntry> entries_;  // guarded by mutex_; oldest first
  bool loggingEnabled_ = false;   // guarded by mutex_
  bool showSensitive_ = false;    // guarded by mutex_
};

}  // namespace Corvane
