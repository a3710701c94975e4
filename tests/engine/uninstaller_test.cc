// The uninstaller through the built executable. A proceeding uninstaller
// stops every "corvane" process of its user, so those tests run it (and the
// engine it must stop) as the unprivileged user "nobody", never as the user
// running the tests, whose other engines must survive; they need root for
// that and are skipped without it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;
using Testing::ChildProcess;
using Testing::CorvaneExe;
using Testing::RunProgramWithInput;
using Testing::RunResult;

constexpr int kNobody = 65534;             // user and group "nobody" / "nogroup" on Debian
constexpr char kNobodyLockFile[] = "/tmp/corvane-tests-as-nobody.lock";
constexpr int kEngineStartTimeoutMs = 60000;
constexpr int kExitTimeoutMs = 15000;

constexpr char kQuestion[] =
    "This will permanently delete Corvane, its settings, logs, and downloaded models.\n"
    "Type 'yes' to continue: ";

// Returns whether the process ignores SIGTERM (its status lists ignored
// signals as a hexadecimal mask).
bool IgnoresTermination(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("SigIgn:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (SIGTERM - 1)) & 1u;
  }
  return false;
}

class UninstallerTest : public ::testing::Test {
 protected:
  ~UninstallerTest() override {
    if (nobodyLock >= 0) close(nobodyLock);
  }

  void SetUp() override {
    fs::create_directories(dataDir / "models");
    fs::create_directories(home);
    Write(dataDir / "settings.json", "{}");
    Write(dataDir / "models" / "model.onnx", "weights");
    Write(home / "notes.txt", "the user's own file");
    env = {{"CORVANE_CONFIG_DIR", dataDir.string()},
           {"HOME", home.string()},
           {"CORVANE_DISABLE_KEYRING", "1"},
           {"DBUS_SESSION_BUS_ADDRESS", ""},
           {"DISPLAY", ""},
           {"XDG_RUNTIME_DIR", ""}};
  }

  static void Write(const fs::path& file, const std::string& text) {
    FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(text.c_str(), out);
    std::fclose(out);
  }

  // Runs the built executable as the test's own user (only for runs that
  // must stop before anything is removed or stopped).
  RunResult Corvane(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv = {CorvaneExe()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgramWithInput(argv, env, input);
  }

  // The same as the user "nobody", who then owns the temporary directory.
  static std::vector<std::string> AsNobody(std::vector<std::string> argv) {
    std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                                        "--regid=" + std::to_string(kNobody), "--clear-groups"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
  }
  void HandOverToNobody() {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
      GTEST_SKIP() << "needs root and setpriv to run the uninstaller as the user nobody "
                      "(as this user it would stop this user's other engines)";
    }
    // One test at a time uses nobody's processes (tests run in parallel
    // processes, and each uninstaller stops all of them).
    if (nobodyLock < 0) {
      nobodyLock = open(kNobodyLockFile, O_CREAT | O_RDWR | O_CLOEXEC, 0600);
      ASSERT_GE(nobodyLock, 0);
      ASSERT_EQ(flock(nobodyLock, LOCK_EX), 0);
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
      ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
  }
  RunResult UninstallAsNobody(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv = {CorvaneExe(), "uninstall"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgramWithInput(AsNobody(argv), env, input);
  }

  Testing::TempDir dir;
  fs::path dataDir = dir.path() / "data";
  fs::path home = dir.path() / "home";
  std::map<std::string, std::string> env;
  int nobodyLock = -1;  // held while this test runs programs as nobody
};

// Anything but the exact word cancels, and nothing is touched.
TEST_F(UninstallerTest, OnlyTheExactAnswerYesGoesOn) {
  for (const std::string answer : {"YES\n", "yes \n", "y\n", "no\n", "", "yes please\n"}) {
    SCOPED_TRACE(answer);
    RunResult result = Corvane({"uninstall"}, answer);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string(kQuestion) + "Uninstall cancelled.\n");
    EXPECT_TRUE(fs::exists(dataDir / "settings.json"));
  }
}

TEST_F(UninstallerTest, ConfirmedRunsRemoveTheDataDirectory) {
  HandOverToNobody();
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string question;  // what is asked before the removal
  };
  const std::vector<Case> cases = {
      {{}, "yes\r\n", kQuestion},
      // With the switch anywhere, standard input is never read.
      {{"--yes"}, "no\n", ""},
      {{"--profile", "x", "-y"}, "no\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    fs::create_directories(dataDir / "models");
    Write(dataDir / "settings.json", "{}");
    HandOverToNobody();
    RunResult result = UninstallAsNobody(c.args, c.input);
    EXPECT_EQ(result.exitCode, 0);
    // No engine runs, so nothing is stopped; the model folder went with the
    // data directory, so it is not reported again.
    EXPECT_EQ(result.err, c.question + "Removed: " + dataDir.string() +
                              "\nCorvane has been uninstalled.\n");
    EXPECT_FALSE(fs::exists(dataDir));
  }
  // Already gone: nothing to report, and still a success.
  RunResult again = UninstallAsNobody({"--yes"}, "");
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.err, "Corvane has been uninstalled.\n");
}

// A data directory pointed at the wrong place must not take the user's own
// files with it.
TEST_F(UninstallerTest, LeavesDirectoriesThatAreNotCorvanes) {
  HandOverToNobody();
  const fs::path unrelated = dir.path() / "unrelated";
  fs::create_directories(unrelated);
  Write(unrelated / "thesis.tex", "chapter one");
  HandOverToNobody();
  for (const fs::path& target : {home, unrelated, dir.path()}) {
    SCOPED_TRACE(target.string());
    env["CORVANE_CONFIG_DIR"] = target.string();
    RunResult result = UninstallAsNobody({"--yes"}, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("Skipped: " + target.string()), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Removed:"), std::string::npos) << result.err;
  }
  EXPECT_TRUE(fs::exists(home / "notes.txt"));
  EXPECT_TRUE(fs::exists(unrelated / "thesis.tex"));
  EXPECT_TRUE(fs::exists(dataDir / "settings.json"));
}

TEST_F(UninstallerTest, StopsTheUsersOwnProcessesAndNoOneElses) {
  HandOverToNobody();
  // Processes named "corvane": a copy of sleep for another user (this test's
  // own), and for nobody a shell that ignores the termination signal.
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  fs::copy_file("/bin/sleep", bin / "corvane");
  const fs::path stubbornBin = dir.path() / "stubborn";
  fs::create_directories(stubbornBin);
  fs::copy_file("/bin/sh", stubbornBin / "corvane");
  HandOverToNobody();

  ChildProcess otherUsers;
  ASSERT_TRUE(otherUsers.Start({(bin / "corvane").string(), "600"}, {}));
  ChildProcess engine;
  ASSERT_TRUE(engine.Start(AsNobody({CorvaneExe(), "--console"}), env));
  ChildProcess stubborn;
  ASSERT_TRUE(stubborn.Start(
      AsNobody({(stubbornBin / "corvane").string(), "-c", "trap '' TERM; while :; do sleep 1; done"}),
      env));

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kEngineStartTimeoutMs);
  // The shell must have set its trap before the uninstaller comes.
  while (!IgnoresTermination(stubborn.pid()) && stubborn.Running() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(IgnoresTermination(stubborn.pid()));
  // The engine is up once its control file names it.
  bool engineUp = false;
  while (!engineUp && engine.Running() && std::chrono::steady_clock::now() < deadline) {
    FILE* in = std::fopen((dataDir / "control.json").c_str(), "r");
    if (in != nullptr) {
      char buffer[4096] = {};
      const size_t n = std::fread(buffer, 1, sizeof buffer - 1, in);
      std::fclose(in);
      nlohmann::json control = nlohmann::json::parse(std::string(buffer, n), nullptr, false);
      engineUp = control.is_object() && control.value("pid", 0) == engine.pid();
    }
    if (!engineUp) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(engineUp) << engine.Stderr();

  RunResult result = UninstallAsNobody({"--yes"}, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "Stopping running Corvane processes...\nRemoved: " + dataDir.string() +
                            "\nCorvane has been uninstalled.\n");
  // The engine ends on the termination signal like on "corvane stop"; the
  // shell that ignores it is killed.
  EXPECT_EQ(engine.Wait(kExitTimeoutMs), 0) << engine.Stderr();
  EXPECT_EQ(stubborn.Wait(kExitTimeoutMs), 128 + SIGKILL);
  EXPECT_TRUE(otherUsers.Running());
  EXPECT_FALSE(fs::exists(dataDir));
  otherUsers.Kill(SIGKILL);
  otherUsers.Wait(kExitTimeoutMs);
}

}  // namespace
}  // namespace Corvane
