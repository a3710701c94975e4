// Facts about this process and machine that only the operating system knows:
// the executable's location, memory figures and terminal checks. Stateless and
// safe to call from any thread. This folder depends on nothing else of ours,
// so a port to another system adds files here and touches nothing else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace Corvane::Platform {

// Returns the absolute path of the running executable file, canonical where
// possible. On failure returns an empty optional.
std::optional<std::filesystem::path> ExecutableFile();

struct MemoryFigures {
  uint64_t totalBytes = 0;      // physical memory; 0 when unknown
  uint64_t availableBytes = 0;  // free plus reclaimable memory; 0 when unknown
};

// Returns the machine's memory figures; fields the system does not report stay 0.
MemoryFigures SystemMemory();

// Returns the resident memory of this process in bytes, or 0 on failure.
uint64_t ProcessResidentBytes();

// Returns whether the descriptor refers to a terminal.
bool IsTerminal(int fd);

}  // namespace Corvane::Platform
