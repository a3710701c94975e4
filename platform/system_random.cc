/*
 * Fills a buffer from /dev/urandom, looping because one read can return fewer bytes than asked;
 * true only when every byte arrived.
 */
#include "platform/system_random.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Corvane::Platform {

bool ReadSystemRandom(uint8_t* out, size_t size) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero or a real error ends the loop early.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == size;
}

}  // namespace Corvane::Platform
