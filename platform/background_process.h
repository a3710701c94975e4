// Starting this executable again as a detached background process: its own
// session, standard streams on /dev/null, no inherited descriptors. Used by
// the interactive start of the command-line process (one thread).
#pragma once

#include <filesystem>

namespace Corvane::Platform {

// Starts `executable` with the program name `programName` and no further
// arguments, detached from this process's session and terminal. Returns
// false when the process could not be created (fork failed); a failure to
// replace the child's image ends the child with status 1 and is not seen here.
bool StartDetached(const std::filesystem::path& executable, const char* programName);

}  // namespace Corvane::Platform
