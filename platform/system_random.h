// The operating system's random source. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Corvane::Platform {

// Fills `out` with `size` bytes from the system's random source.
// Returns false when the source cannot be read.
bool ReadSystemRandom(uint8_t* out, size_t size);

}  // namespace Corvane::Platform
