/*
 * Wraps POSIX calls for ownership, permissions, whole-file reads and writes, and advisory locks,
 * and keeps no state between calls. WriteFileAtomically names its mkstemp file from
 * TemporaryPrefix, and RemoveStaleTemporaryFiles finds leftovers by that same prefix, so both must
 * keep to that naming. A FileLock's descriptor belongs to the caller, and the lock lasts while
 * that descriptor stays open.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

namespace Corvane::Platform {

bool IsOwnedByCurrentUser(const std::filesystem::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  return st.st_uid == geteuid();
}

bool SetMode(const std::filesystem::path& path, unsigned mode) {
  return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // Resumes after a partial write, retries a call interrupted by a signal, and fails on a
    // zero-byte write so the loop cannot spin.
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string TemporaryPrefix(const std::filesystem::path& path) {
  // For "/a/config.json" this gives ".config.json.tmp-".
  return "." + path.filename().string() + ".tmp-";
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view contents,
                         unsigned mode) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / (TemporaryPrefix(path) + "XXXXXX")).string();
  // mkstemp creates the file with mode 0600 and rewrites the X's in tmpl, which then names the
  // file for rename and unlink.
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, contents) && fsync(fd) == 0;
  // close runs even after an earlier failure so the descriptor never leaks, and its own failure
  // fails the write.
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(tmpl.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(tmpl.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

int RemoveStaleTemporaryFiles(const std::filesystem::path& path, int minimumAgeSeconds) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  // mkstemp replaces the six X's of the template.
  constexpr size_t kRandomSuffixLength = 6;
  std::string prefix = TemporaryPrefix(path);
  std::error_code ec;
  std::vector<std::filesystem::path> stale;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // With the 17-character example prefix, only names of exactly 23 characters that begin with it
    // match.
    if (name.size() == prefix.size() + kRandomSuffixLength &&
        name.compare(0, prefix.size(), prefix) == 0) {
      stale.push_back(it->path());
    }
  }
  int removed = 0;
  time_t now = time(nullptr);
  for (const auto& file : stale) {
    struct stat st {};
    // lstat keeps symlinks and non-regular files out of removal.
    if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < minimumAgeSeconds) continue;
    if (unlink(file.c_str()) == 0) ++removed;
  }
  return removed;
}

bool WriteNewFile(const std::filesystem::path& path, std::string_view contents, unsigned mode,
                  std::error_code& error) {
  error.clear();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
  // The umask may have narrowed the mode; it can only have removed bits.
  bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, contents) && fsync(fd) == 0;
  // errno is captured here, before close can change it.
  if (!ok) error = std::error_code(errno, std::generic_category());
  if (close(fd) != 0 && ok) {
    ok = false;
    error = std::error_code(errno, std::generic_category());
  }
  // Removal only follows a successful O_EXCL create, so it never deletes a file that existed
  // before the call.
  if (!ok) unlink(path.c_str());
  return ok;
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path, size_t maxBytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > maxBytes) {
    close(fd);
    return std::nullopt;
  }
  std::string contents;
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    // Checked again while reading because the file can grow after fstat; reading stops at the
    // first chunk that would pass maxBytes.
    if (n < 0 || contents.size() + static_cast<size_t>(n) > maxBytes) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return contents;
}

FileLock LockFileExclusive(const std::filesystem::path& path) {
  FileLock lock;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return lock;
  // LOCK_NB makes a lock held through another open file description fail at once instead of
  // waiting for it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    lock.result = LockResult::kHeldElsewhere;
    return lock;
  }
  lock.result = LockResult::kLocked;
  lock.fd = fd;
  return lock;
}

bool IsFileLockHeld(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // When nobody holds the lock, the probe takes it itself and this reports false; any other flock
  // error also reports false.
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // also releases the probe's lock
  return held;
}

}  // namespace Corvane::Platform
