// The diagnostic log "corvane.log" (rotated into "sessions" once per start)
// and the traffic log "corvane_debug.log". Process-wide; any thread may log.
// Logging never fails its caller: unwritable files drop the line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Corvane::Utils {

// Sets up both logs in `directory` (empty: the application-data directory),
// archives a non-empty previous log and writes the start banner.
void InitializeLogging(const std::filesystem::path& directory);
// Points the traffic log at `directory` (empty: the application-data
// directory), creating it when missing. Never truncates the file.
void InitializeDebugTrafficLogging(const std::filesystem::path& directory);

void SetFileLoggingEnabled(bool enabled);
bool IsFileLoggingEnabled();

// Writes a line only while file logging is enabled.
void LogMessage(std::wstring_view message);
// Writes a line always.
void LogLifecycleMessage(std::wstring_view message);
// Writes the shutdown banner always.
void LogShutdown();
// Writes a traffic record only while file logging is enabled.
void LogTrafficMessage(std::wstring_view section, std::wstring_view text);
// The writer behind the diagnostic functions; initialises logging lazily.
void WriteLogLine(std::wstring_view message);

}  // namespace Corvane::Utils
