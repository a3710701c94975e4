// The engine role through the built executable, with its own data directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

using Testing::ChildProcess;
using Testing::CorvaneExe;
using Testing::RunProgram;
using Testing::TempDir;

// Keeps only the permission bits (mask 0777), so 0700 and 0600 compare without the file-type bits;
// st starts zeroed, so a path that stat cannot read gives 0.
unsigned Mode(const std::filesystem::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Polls up to 500 times at 20 ms, about ten seconds, re-reading the whole file each time, because
// the engine writes its log asynchronously to this test.
bool WaitForFileContaining(const TempDir& dir, const std::string& name, const std::string& text) {
  for (int i = 0; i < 500; ++i) {
    if (dir.Read(name).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(EngineEntry, SingleInstanceAndPrivateDirectory) {
  TempDir root;
  // Neither level exists beforehand, so the engine itself must create both "nested" and "data".
  std::filesystem::path dataDir = root.path() / "nested" / "data";
  std::map<std::string, std::string> env{{"CORVANE_CONFIG_DIR", dataDir.string()}};

  ChildProcess first;
  ASSERT_TRUE(first.Start({CorvaneExe(), "--console"}, env));
  ASSERT_TRUE(WaitForFileContaining(root, "nested/data/corvane.log", "[engine] starting (linux)"))
      << first.Stderr();
  // The engine must create its data directory as 0700 and its lock file as 0600, private to the
  // owning user.
  EXPECT_EQ(Mode(dataDir), 0700u);
  EXPECT_EQ(Mode(dataDir / "engine.lock"), 0600u);

  // A second engine, whichever way it is started, exits at once and silently.
  for (auto args : {std::vector<std::string>{CorvaneExe(), "--console"},
                    std::vector<std::string>{CorvaneExe()}}) {
    // Each second run gets a ten-second limit, so a second engine that kept running instead of
    // exiting fails the test rather than hanging it.
    auto second = RunProgram(args, env, 10000);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "");
  }
  EXPECT_TRUE(first.Running());
  std::string log = root.Read("nested/data/corvane.log");
  // find and rfind agree only when "starting" occurs once; the earlier wait guarantees it occurs
  // at least once.
  EXPECT_EQ(log.find("starting"), log.rfind("starting"));  // only the first engine logged

  first.Kill(SIGTERM);
  EXPECT_EQ(first.Wait(10000), 0);  // a stop signal stops the engine cleanly
  // The lock died with the process: a new engine starts.
  ChildProcess third;
  ASSERT_TRUE(third.Start({CorvaneExe(), "--console"}, env));
  bool rotated = false;
  for (int i = 0; i < 500 && !rotated; ++i) {
    // A non-empty "sessions" directory is the sign that the third engine moved the previous run's
    // log aside at start.
    rotated = !std::filesystem::is_empty(dataDir / "sessions");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(rotated);  // the new engine archived the old log
  EXPECT_TRUE(third.Running());
}

TEST(EngineEntry, RefusesADataDirectoryOwnedBySomeoneElse) {
  // Only root can chown the directory to another user, so other runs skip.
  if (geteuid() != 0) GTEST_SKIP() << "needs to hand a directory to another user";
  TempDir root;
  std::filesystem::path shared = root.path() / "shared";
  std::filesystem::create_directory(shared);
  // The directory goes to uid and gid 65534, which is not the user running the engine.
  ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
  auto result = RunProgram({CorvaneExe(), "--console"}, {{"CORVANE_CONFIG_DIR", shared.string()}});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("not owned by the current user"), std::string::npos);
  // No lock file means the ownership check refuses before the engine takes its lock.
  EXPECT_FALSE(std::filesystem::exists(shared / "engine.lock"));
}

TEST(EngineEntry, UnknownFirstArgumentIsAUsageError) {
  TempDir root;
  auto result = RunProgram({CorvaneExe(), "no-such-command", "--console"},
                           {{"CORVANE_CONFIG_DIR", root.path().string()}});
  // A usage error exits with 2, apart from the 1 of a refused start, and also stops before any
  // lock is taken.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("usage"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(root.path() / "engine.lock"));
}

}  // namespace
}  // namespace Corvane
