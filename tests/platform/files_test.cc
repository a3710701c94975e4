/*
 * Tests Platform file helpers. WriteNewFile creates a file with a given mode and refuses an
 * existing path, ReadFileBytes enforces a size limit and a regular file, and
 * RemoveStaleTemporaryFiles deletes only a target's own temporaries older than an age.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

TEST(PlatformFiles, WriteNewFileNeverReplaces) {
  Testing::TempDir dir;
  auto path = dir.path() / "backup.bak";
  std::error_code error;
  ASSERT_TRUE(Platform::WriteNewFile(path, "first", 0600, error)) << error.message();
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_FALSE(Platform::WriteNewFile(path, "second", 0600, error));
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_EQ(dir.Read("backup.bak"), "first");
  EXPECT_EQ(Platform::ReadFileBytes(path), "first");
  // The limit of 4 is below the five bytes of "first", so the read fails instead of truncating.
  EXPECT_FALSE(Platform::ReadFileBytes(path, 4));     // larger than allowed
  EXPECT_FALSE(Platform::ReadFileBytes(dir.path()));  // not a regular file
}

TEST(PlatformFiles, OnlyOldTemporaryFilesAreRemoved) {
  Testing::TempDir dir;
  auto target = dir.path() / "settings.json";
  // Only ".settings.json.tmp-" plus a six-character suffix belongs to settings.json; the
  // seven-character suffix and the other file's temporary must stay despite their age.
  auto old = dir.Write(".settings.json.tmp-abc123", "{");
  auto fresh = dir.Write(".settings.json.tmp-def456", "{");
  auto unrelated = dir.Write(".machine.key.tmp-abc123", "{");
  auto longer = dir.Write(".settings.json.tmp-abc1234", "{");
  auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& p : {old, unrelated, longer}) std::filesystem::last_write_time(p, hourAgo);

  // Of the three aged files only old qualifies, so the count is 1, and fresh is kept because it is
  // too young.
  EXPECT_EQ(Platform::RemoveStaleTemporaryFiles(target, 60), 1);
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_TRUE(std::filesystem::exists(unrelated));
  EXPECT_TRUE(std::filesystem::exists(longer));
}

}  // namespace
}  // namespace Corvane
