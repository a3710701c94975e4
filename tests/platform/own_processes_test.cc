// Listing this user's processes by name: another user's process of the same
// name is never listed (so never signalled), nor is the listing process.
#include "platform/own_processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace Corvane::Platform {
namespace {

namespace fs = std::filesystem;

constexpr char kName[] = "cv-own-proc";  // unlikely to be any other process's name
constexpr int kNobody = 65534;
constexpr int kExitTimeoutMs = 15000;

std::vector<int> Pids(const std::vector<OwnProcess>& processes) {
  std::vector<int> pids;
  for (const OwnProcess& process : processes) pids.push_back(process.pid());
  return pids;
}

// Reads the kernel's command name, which after exec of the copied binary is kName; kName fits
// within the 15-character comm limit.
std::string NameOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

bool Contains(const std::vector<int>& pids, int pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

TEST(OwnProcessesTest, ListsOnlyThisUsersProcessesOfTheName) {
  Testing::TempDir dir;
  const fs::path program = dir.path() / kName;
  fs::copy_file("/bin/sleep", program);
  // The directory is opened to execute for group and others so the second process, running as
  // kNobody, can reach the program.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

  Testing::ChildProcess own;
  ASSERT_TRUE(own.Start({program.string(), "600"}, {}));
  Testing::ChildProcess otherUser;
  // The second process starts only as root with setpriv present; otherwise only the own listing is
  // tested and the test is skipped at the end.
  const bool root = geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
  if (root) {
    ASSERT_TRUE(otherUser.Start({"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                                 "--regid=" + std::to_string(kNobody), "--clear-groups",
                                 program.string(), "600"},
                                {}));
  }
  // Both must have replaced their images (they then carry the name).
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Polls up to 1000 times at 10 ms, about ten seconds, until each child has exec'd and carries
    // the name.
    if (NameOf(own.pid()) == kName && (!root || NameOf(otherUser.pid()) == kName)) break;
    usleep(10000);
  }
  ASSERT_EQ(NameOf(own.pid()), kName);
  if (root) {
    ASSERT_EQ(NameOf(otherUser.pid()), kName);
  }
  std::vector<OwnProcess> found = FindOwnProcesses(kName);
  const std::vector<int> pids = Pids(found);
  EXPECT_TRUE(Contains(pids, own.pid()));
  if (root) {
    EXPECT_TRUE(otherUser.Running());
    EXPECT_FALSE(Contains(pids, otherUser.pid()));
  }
  // The listing process itself, corvane_tests, is never listed, and an empty name lists nothing.
  EXPECT_FALSE(Contains(Pids(FindOwnProcesses("corvane_tests")), static_cast<int>(getpid())));
  EXPECT_TRUE(FindOwnProcesses("").empty());

  for (const OwnProcess& process : found) {
    if (process.pid() != own.pid()) continue;
    EXPECT_TRUE(process.Running());
    EXPECT_TRUE(process.Terminate());
    // An exit by SIGTERM is reported as 128 plus the signal number.
    EXPECT_EQ(own.Wait(kExitTimeoutMs), 128 + SIGTERM);
    // Ended and collected: gone, and no signal reaches whatever takes its id.
    EXPECT_FALSE(process.Running());
    EXPECT_FALSE(process.Kill());
  }
  if (root) {
    EXPECT_TRUE(otherUser.Running());
    // Still running shows no signal reached the other user's process; it is killed and waited for
    // here so it does not outlive the test.
    otherUser.Kill(SIGKILL);
    otherUser.Wait(kExitTimeoutMs);
  } else {
    GTEST_SKIP() << "another user's process needs root and setpriv; only the own listing ran";
  }
}

}  // namespace
}  // namespace Corvane::Platform
