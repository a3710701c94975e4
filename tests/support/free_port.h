// A loopback port that nothing listens on, for an engine a test starts later.
#pragma once

namespace Corvane::Testing {

// Picked below the kernel's ephemeral range: a port the kernel hands out for
// port 0 is also what it gives the next outgoing connection of any test
// running in parallel, which then holds it when the engine binds.
int FreePort();

}  // namespace Corvane::Testing
