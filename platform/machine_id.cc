/*
 * Finds the machine identifier by reading the candidate files in order through ReadFileBytes and
 * returning the first one that is not blank once trimmed.
 */
#include "platform/machine_id.h"

#include "platform/files.h"

namespace Corvane::Platform {

namespace {

std::string TrimAscii(const std::string& text) {
  const char* kBlank = " \t\n\r\f\v";
  size_t first = text.find_first_not_of(kBlank);
  // All-blank text yields an empty string, which the caller treats as missing before moving to the
  // next candidate.
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> ReadMachineIdentifier(
    const std::vector<std::filesystem::path>& candidates) {
  for (const auto& path : candidates) {
    std::optional<std::string> contents = ReadFileBytes(path);
    if (!contents) continue;
    std::string id = TrimAscii(*contents);
    if (!id.empty()) return id;
  }
  return std::nullopt;
}

std::optional<std::string> MachineIdentifier() {
  return ReadMachineIdentifier({"/etc/machine-id", "/var/lib/dbus/machine-id"});
}

}  // namespace Corvane::Platform
