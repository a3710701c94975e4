// File-system operations whose safety depends on the operating system:
// ownership checks, permissions, durable replacement of a file and advisory
// locks. Stateless and safe to call from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace Corvane::Platform {

// Returns true when the path exists and belongs to the effective user.
bool IsOwnedByCurrentUser(const std::filesystem::path& path);

// Sets the permission bits of the path (for example 0700). Returns false on failure.
bool SetMode(const std::filesystem::path& path, unsigned mode);

// Replaces the file at `path` with `contents` so that a crash, a kill or a
// full disk leaves either the old or the new file complete: the bytes go to a
// temporary file in the same directory created with `mode`, are flushed to
// disk, and the temporary file is renamed over the target. Returns false on
// failure, leaving the target untouched.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view contents,
                         unsigned mode);

// Removes the temporary files that WriteFileAtomically leaves behind for
// `path` when a writer is killed before its rename, sparing those modified in
// the last `minimumAgeSeconds` (a writer in another process may still be
// using them). Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::filesystem::path& path, int minimumAgeSeconds);

// Creates a new file with `mode` holding `contents`, flushed to disk; fails
// when anything already exists at the path. Returns false on failure and sets
// `error` (for example "File exists"), removing a partly written file.
bool WriteNewFile(const std::filesystem::path& path, std::string_view contents, unsigned mode,
                  std::error_code& error);

constexpr size_t kDefaultMaxReadBytes = 64u << 20;  // ReadFileBytes' default size limit

// Returns the whole contents of a regular file of at most `maxBytes` bytes.
// On failure (missing, not a regular file, unreadable, too large) returns
// nothing.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path,
                                         size_t maxBytes = kDefaultMaxReadBytes);

// Opens (creating with mode 0600 when missing) the lock file and takes an
// exclusive non-blocking advisory lock on it.
enum class LockResult { kLocked, kHeldElsewhere, kCannotOpen };
struct FileLock {
  LockResult result = LockResult::kCannotOpen;
  int fd = -1;  // open descriptor while kLocked, else -1
};
FileLock LockFileExclusive(const std::filesystem::path& path);

// Returns true when another process holds an exclusive advisory lock on the
// existing file at `path`. Never creates the file; the probe's own lock, when
// it gets one, is released before returning.
bool IsFileLockHeld(const std::filesystem::path& path);

}  // namespace Corvane::Platform
