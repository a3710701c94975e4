// The computer's stable identifier, the input of the hardware-derived key that
// protects the machine key file. Stateless; safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Corvane::Platform {

// Returns the trimmed contents of the first candidate file that can be read
// and is not blank. On failure (no candidate readable) returns nothing.
std::optional<std::string> ReadMachineIdentifier(
    const std::vector<std::filesystem::path>& candidates);

// Returns this computer's identifier: "/etc/machine-id", or
// "/var/lib/dbus/machine-id" when the first is missing or blank. Returns
// nothing when neither holds an identifier.
std::optional<std::string> MachineIdentifier();

}  // namespace Corvane::Platform
