/*
 * Tests that ReadMachineIdentifier tries its candidate paths in order and returns the first one
 * whose contents are non-blank after trimming. Missing files, blank files and directories are
 * skipped, and it gives nullopt when no candidate qualifies.
 */
#include "platform/machine_id.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

TEST(MachineIdentifier, FirstReadableNonBlankCandidateWins) {
  Testing::TempDir dir;
  auto first = dir.path() / "machine-id";
  auto second = dir.path() / "dbus-machine-id";
  auto missing = dir.path() / "missing";
  // Leading spaces and the newline are trimmed from the value, as the first case expects.
  dir.Write("machine-id", "  3d1219c7c4c5404aaa1f6d2a48adfda4\n");
  dir.Write("dbus-machine-id", "feedfacefeedfacefeedfacefeedface\n");
  dir.Write("blank", " \n");

  struct Case {
    const char* name;
    std::vector<std::filesystem::path> candidates;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"first present", {first, second}, "3d1219c7c4c5404aaa1f6d2a48adfda4"},
      {"first missing", {missing, second}, "feedfacefeedfacefeedfacefeedface"},
      {"first blank", {dir.path() / "blank", second}, "feedfacefeedfacefeedfacefeedface"},
      {"first is a directory", {dir.path(), second}, "feedfacefeedfacefeedfacefeedface"},
      {"none readable", {missing, dir.path() / "blank"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Platform::ReadMachineIdentifier(c.candidates), c.expected);
  }
}

}  // namespace
}  // namespace Corvane
