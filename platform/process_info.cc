/*
 * Reads process and machine facts from /proc and a few libc calls, keeping no state.
 */
#include "platform/process_info.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace Corvane::Platform {

std::optional<std::filesystem::path> ExecutableFile() {
  std::error_code ec;
  std::filesystem::path link = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || link.empty()) return std::nullopt;
  std::filesystem::path canonical = std::filesystem::canonical(link, ec);
  // When canonicalizing fails, the unresolved link target is returned instead.
  return ec ? link : canonical;
}

MemoryFigures SystemMemory() {
  MemoryFigures figures;
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    uint64_t kib = 0;
    if (!(fields >> key >> kib)) continue;
    // meminfo reports kiB, so "MemTotal: 16384 kB" gives 16777216 bytes; missing keys leave 0.
    if (key == "MemTotal:") figures.totalBytes = kib * 1024;
    if (key == "MemAvailable:") figures.availableBytes = kib * 1024;
  }
  return figures;
}

uint64_t ProcessResidentBytes() {
  std::ifstream in("/proc/self/statm");
  uint64_t sizePages = 0;
  uint64_t residentPages = 0;
  if (!(in >> sizePages >> residentPages)) return 0;
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return 0;
  // statm's second field counts resident pages: 2500 pages of 4096 bytes give 10240000 bytes.
  return residentPages * static_cast<uint64_t>(pageSize);
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

}  // namespace Corvane::Platform
