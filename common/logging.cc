/*
 * Manages two append-only text logs that share one process-wide LogState: the diagnostic log and
 * the traffic log. Each file path has its own mutex. A std::call_once flag lets the first write
 * set up a log if no one initialised it. Every record opens the file, appends and closes it again,
 * so a failed open just loses that line. InitializeLogging also archives the previous diagnostic
 * log into "sessions" before writing the start banner.
 */
#include "common/logging.h"

#include <atomic>
#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>

#include "common/utils.h"

namespace Corvane::Utils {

namespace {

struct LogState {
  std::mutex logMutex;
  std::filesystem::path logPath;  // guarded by logMutex; empty until initialised
  std::mutex trafficMutex;
  std::filesystem::path trafficPath;  // guarded by trafficMutex
  std::atomic<bool> fileLogging{false};
  std::once_flag lazyLogInit;
  std::once_flag lazyTrafficInit;
};

LogState& State() {
  // Leaked on purpose, so that threads still logging while static destructors run never touch a
  // destroyed mutex.
  static LogState* state = new LogState();  // never destroyed: threads may log at exit
  return *state;
}

std::filesystem::path ChooseDirectory(const std::filesystem::path& directory) {
  // An empty path means the default application-data directory, resolved again on each call.
  return directory.empty() ? GetAppDataPath() : directory;
}

std::string Timestamp() { return WideToUtf8(FormatLocalizedDateTime(std::time(nullptr))); }

// Caller holds the mutex that guards `path`.
void AppendRecord(const std::filesystem::path& path, const std::string& record) {
  // Opening per record in append mode means no handle stays open, and a file deleted meanwhile is
  // simply created again.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) return;
  out << record;
  out.flush();
}

std::string TwoDigits(int value) {
  std::string s = std::to_string(value);
  // Zero-pads single digits: 7 gives "07", while 12 stays "12".
  return value < 10 ? "0" + s : s;
}

void RotateLog(const std::filesystem::path& logPath, const std::filesystem::path& archiveDir) {
  std::error_code ec;
  // A missing or empty log is not archived. If file_size fails it sets ec, which the final test
  // catches.
  if (!std::filesystem::exists(logPath, ec) || std::filesystem::file_size(logPath, ec) == 0 || ec) {
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return;
  // Archive name: four-digit year, then month and day, "_", then hour, minute and second, each
  // padded to two digits.
  std::string stem = std::to_string(local.tm_year + 1900) + TwoDigits(local.tm_mon + 1) +
                     TwoDigits(local.tm_mday) + "_" + TwoDigits(local.tm_hour) +
                     TwoDigits(local.tm_min) + TwoDigits(local.tm_sec);
  std::filesystem::path target = archiveDir / (stem + ".log");
  // On a name clash within the same second, "_1", "_2" and so on are appended until the name is
  // free.
  for (int counter = 1; std::filesystem::exists(target, ec); ++counter) {
    target = archiveDir / (stem + "_" + std::to_string(counter) + ".log");
  }
  std::filesystem::rename(logPath, target, ec);  // on failure the old log is appended to
}

}  // namespace

void InitializeLogging(const std::filesystem::path& directory) {
  LogState& state = State();
  std::filesystem::path dir = ChooseDirectory(directory);
  std::filesystem::path archiveDir = dir / "sessions";
  CreateDirectoryRecursive(dir);
  CreateDirectoryRecursive(archiveDir);
  {
    // Rotation and banner happen under logMutex, so no concurrent writer can append between the
    // rename and the new banner.
    std::lock_guard<std::mutex> lock(state.logMutex);
    state.logPath = dir / "corvane.log";
    RotateLog(state.logPath, archiveDir);
    AppendRecord(state.logPath, "[" + Timestamp() + "] === Corvane Started ===\n");
  }
  // Passes the caller's directory, not the resolved one; an empty value resolves again to the same
  // default.
  InitializeDebugTrafficLogging(directory);
}

void InitializeDebugTrafficLogging(const std::filesystem::path& directory) {
  LogState& state = State();
  std::filesystem::path dir = ChooseDirectory(directory);
  CreateDirectoryRecursive(dir);
  std::lock_guard<std::mutex> lock(state.trafficMutex);
  state.trafficPath = dir / "corvane_debug.log";
}

void SetFileLoggingEnabled(bool enabled) { State().fileLogging.store(enabled); }

bool IsFileLoggingEnabled() { return State().fileLogging.load(); }

void LogMessage(std::wstring_view message) {
  if (IsFileLoggingEnabled()) WriteLogLine(message);
}

void LogLifecycleMessage(std::wstring_view message) { WriteLogLine(message); }

void LogShutdown() { WriteLogLine(L"=== Corvane Shutdown ==="); }

void WriteLogLine(std::wstring_view message) {
  LogState& state = State();
  bool needsInit;
  {
    std::lock_guard<std::mutex> lock(state.logMutex);
    // Only checked under the lock, then released: InitializeLogging takes logMutex itself, so
    // calling it while holding the lock would deadlock.
    needsInit = state.logPath.empty();
  }
  // call_once runs the default setup at most once even when several first writers race; later
  // explicit calls to InitializeLogging still reset the path.
  if (needsInit) std::call_once(state.lazyLogInit, [] { InitializeLogging({}); });
  // The record is formatted outside the lock to keep the critical section to the file write alone.
  std::string record = "[" + Timestamp() + "] " + WideToUtf8(message) + "\n";
  std::lock_guard<std::mutex> lock(state.logMutex);
  if (!state.logPath.empty()) AppendRecord(state.logPath, record);
}

void LogTrafficMessage(std::wstring_view section, std::wstring_view text) {
  // Unlike WriteLogLine, the traffic log depends on the switch before doing anything, lazy setup
  // included.
  if (!IsFileLoggingEnabled()) return;
  LogState& state = State();
  bool needsInit;
  {
    std::lock_guard<std::mutex> lock(state.trafficMutex);
    needsInit = state.trafficPath.empty();
  }
  if (needsInit) std::call_once(state.lazyTrafficInit, [] { InitializeDebugTrafficLogging({}); });
  std::string record =
      "[" + Timestamp() + "] [" + WideToUtf8(section) + "] " + WideToUtf8(text) + "\n";
  std::lock_guard<std::mutex> lock(state.trafficMutex);
  if (!state.trafficPath.empty()) AppendRecord(state.trafficPath, record);
}

}  // namespace Corvane::Utils
