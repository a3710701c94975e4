// The device owner's consent for the command-line tool: the invoking user
// types their own account password, checked by the system's authentication
// stack (PAM, service "corvane", installed with the executable). Stateless;
// called from the command-line process's one thread, which it blocks until
// the user has answered.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Corvane::Platform {

enum class OwnerAuthResult { kGranted, kCanceled, kFailed, kUnavailable };

// The system's authentication service that checks the owner.
struct OwnerAuthService {
  std::string name = "corvane";
  // Directory of the service files; empty for the system's own.
  std::string configDir;
};

// How the authentication stack talks to the user.
struct OwnerAuthConversation {
  // Shows the prompt and returns the answer (typed without echo unless
  // `echo`); nothing at end of input.
  std::function<std::optional<std::string>(const std::string& prompt, bool echo)> ask;
  // Shows an information or error message of the stack.
  std::function<void(const std::string& message)> tell;
};

// Returns whether the authentication service is installed.
bool OwnerAuthAvailable(const OwnerAuthService& service = {});

// Authenticates the invoking user through `service`. An empty answer or the
// end of input cancels. Returns kUnavailable when the service or the user's
// account cannot be found.
OwnerAuthResult AuthenticateOwnerWith(const OwnerAuthService& service,
                                      const OwnerAuthConversation& conversation);

// Writes `reason` (UTF-8) to standard error, then authenticates the invoking
// user through the installed service, prompting on the terminal.
OwnerAuthResult AuthenticateOwner(const std::string& reason);

}  // namespace Corvane::Platform
