// "start_on_boot" acted on through the service manager's tool: the real
// runner (Platform::UserServices) drives a fake "systemctl" script that
// records its calls, so every case shows exactly what the tool was asked,
// what state the unit ends in, and what the diagnostic log says.
#include "engine/start_on_boot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/logging.h"
#include "tests/support/child_process.h"
#include "tests/support/engine_process.h"
#include "tests/support/fake_systemctl.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

using Testing::FakeSystemctl;

constexpr const char* kProbe = "--user is-system-running";
constexpr const char* kQuery = "--user is-enabled corvane.service";
constexpr const char* kEnable = "--user enable corvane.service";
constexpr const char* kDisable = "--user disable corvane.service";

class StartOnBootTest : public ::testing::Test {
 protected:
  void SetUp() override { Utils::InitializeLogging(logDir.path()); }
  std::string Log() const { return logDir.Read("corvane.log"); }

  Testing::TempDir logDir;
  FakeSystemctl fake;
};

TEST_F(StartOnBootTest, BringsTheUnitInLineWithTheSetting) {
  struct Case {
    const char* name;
    std::string manager;
    std::optional<std::string> unit;  // nothing: not installed
    std::string refusal;              // non-empty: enable/disable fail with it
    bool wanted;
    StartOnBootOutcome outcome;
    std::vector<std::string> calls;
    std::string unitAfter;
    std::string logLine;  // must appear in the diagnostic log; empty: none
  };
  const std::vector<Case> cases = {
      {"enables a disabled unit",
       "running",
       "disabled",
       "",
       true,
       StartOnBootOutcome::kEnabled,
       {kProbe, kQuery, kEnable},
       "enabled",
       "[EngineApp] Start on boot: enabled corvane.service"},
      {"disables an enabled unit",
       "running",
       "enabled",
       "",
       false,
       StartOnBootOutcome::kDisabled,
       {kProbe, kQuery, kDisable},
       "disabled",
       "[EngineApp] Start on boot: disabled corvane.service"},
      {"leaves an enabled unit enabled",
       "running",
       "enabled",
       "",
       true,
       StartOnBootOutcome::kUnchanged,
       {kProbe, kQuery},
       "enabled",
       ""},
      {"leaves a disabled unit disabled",
       "running",
       "disabled",
       "",
       false,
       StartOnBootOutcome::kUnchanged,
       {kProbe, kQuery},
       "disabled",
       ""},
      {"a degraded manager still takes changes",
       "degraded",
       "disabled",
       "",
       true,
       StartOnBootOutcome::kEnabled,
       {kProbe, kQuery, kEnable},
       "enabled",
       "[EngineApp] Start on boot: enabled corvane.service"},
      {"no user manager: nothing is asked of it",
       "offline",
       "disabled",
       "",
       true,
       StartOnBootOutcome::kNoManager,
       {kProbe},
       "disabled",
       "[EngineApp] Start on boot: no user service manager (the user manager is offline); "
       "the login start of corvane.service is not changed"},
      {"a unit that is not installed",
       "running",
       std::nullopt,
       "",
       true,
       StartOnBootOutcome::kNoUnit,
       {kProbe, kQuery},
       "",
       "[EngineApp] Start on boot: corvane.service is not installed for this user (Failed to "
       "get unit file state for corvane.service: No such file or directory); nothing to enable"},
      {"a masked unit is the user's choice",
       "running",
       "masked",
       "",
       false,
       StartOnBootOutcome::kLeftAlone,
       {kProbe, kQuery},
       "masked",
       "[EngineApp] Start on boot: corvane.service is masked; left as it is"},
      {"a refused change is logged with the tool's reason",
       "running",
       "disabled",
       "Access denied",
       true,
       StartOnBootOutcome::kFailed,
       {kProbe, kQuery, kEnable},
       "disabled",
       "[EngineApp] Start on boot: could not enable corvane.service (Access denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystemctl tool;
    tool.SetManager(c.manager);
    tool.SetUnit(c.unit);
    if (!c.refusal.empty()) tool.Refuse(c.refusal);
    const Platform::UserServices services(tool.tool());

    EXPECT_EQ(ApplyStartOnBoot(services, c.wanted), c.outcome);
    EXPECT_EQ(tool.Calls(), c.calls);
    EXPECT_EQ(tool.Unit(), c.unitAfter);
    if (!c.logLine.empty()) {
      EXPECT_NE(Log().find(c.logLine + "\n"), std::string::npos) << Log();
    }
  }
}

TEST_F(StartOnBootTest, AMissingToolMeansNoManagerAndSaysWhy) {
  struct Case {
    std::string tool;
    std::string why;
  };
  const std::string absent = (logDir.path() / "no-such-dir" / "systemctl").string();
  const std::vector<Case> cases = {
      {absent, absent + " is not executable"},
      // A bare name is looked up on PATH.
      {"corvane-no-such-service-tool", "corvane-no-such-service-tool not found on PATH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    const Platform::UserServices services(c.tool);
    const Platform::ServiceResult running = services.CheckRunning();
    EXPECT_FALSE(running.ok);
    EXPECT_EQ(running.detail, c.why);
    EXPECT_EQ(ApplyStartOnBoot(services, true), StartOnBootOutcome::kNoManager);
    EXPECT_NE(Log().find("no user service manager (" + c.why + ")"), std::string::npos) << Log();
  }
}

TEST_F(StartOnBootTest, ArgumentsReachTheToolAsTheyAreWithoutAShell) {
  // Words a shell would expand or split must arrive as one argument each.
  const Platform::UserServices services(fake.tool());
  fake.SetUnit("disabled");
  const std::string unit = "a b;$(touch x)*.service";
  const Platform::ServiceResult state = services.UnitState(unit);
  EXPECT_TRUE(state.ok) << state.detail;  // the fake fails unless it got one unit argument
  EXPECT_EQ(state.detail, "disabled");
  EXPECT_EQ(fake.Calls(), std::vector<std::string>{"--user is-enabled " + unit});
  EXPECT_FALSE(std::filesystem::exists(fake.dir() / "x"));
  EXPECT_FALSE(std::filesystem::exists("x"));
}

// The built executable with the fake tool first on PATH and a home of its
// own: an engine on the default data directory enables the unit at start
// (the setting is on by default), "corvane set start-on-boot" switches it
// while the engine runs, and an engine on another data directory never asks
// the tool anything.
TEST(StartOnBootEngineTest, TheEngineFollowsTheSettingAtStartAndOnEveryChange) {
  FakeSystemctl tool;
  tool.SetUnit("disabled");
  Testing::TempDir home;
  const char* path = std::getenv("PATH");
  std::map<std::string, std::string> env = {
      {"HOME", home.path().string()},
      {"CORVANE_CONFIG_DIR", ""},  // removed: the default data directory
      {"XDG_DATA_HOME", ""},
      {"CORVANE_DISABLE_KEYRING", "1"},
      {"PATH", tool.dir().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
  const std::filesystem::path dataDir = home.path() / ".local" / "share" / "corvane";
  auto set = [&env](const char* value) {
    return Testing::RunProgram({Testing::CorvaneExe(), "set", "start-on-boot", value}, env);
  };

  {
    Testing::EngineProcess engine(dataDir, env);
    ASSERT_TRUE(engine.Start());
    EXPECT_EQ(tool.Unit(), "enabled");
    EXPECT_EQ(tool.Calls(), (std::vector<std::string>{kProbe, kQuery, kEnable}));

    Testing::RunResult off = set("false");
    EXPECT_EQ(off.exitCode, 0) << off.err;
    EXPECT_EQ(tool.Unit(), "disabled");
    Testing::RunResult on = set("true");
    EXPECT_EQ(on.exitCode, 0) << on.err;
    EXPECT_EQ(tool.Unit(), "enabled");
    EXPECT_EQ(tool.Calls(), (std::vector<std::string>{kProbe, kQuery, kEnable, kProbe, kQuery,
                                                      kDisable, kProbe, kQuery, kEnable}));
    ASSERT_EQ(set("false").exitCode, 0);
    EXPECT_EQ(engine.Stop(), 0);
  }
  // The setting persists: the next start disables nothing more and enables
  // nothing.
  {
    Testing::EngineProcess engine(dataDir, env);
    ASSERT_TRUE(engine.Start());
    EXPECT_EQ(tool.Unit(), "disabled");
    EXPECT_EQ(engine.Stop(), 0);
  }
  const size_t callsBefore = tool.Calls().size();
  {
    Testing::TempDir other;
    env["CORVANE_CONFIG_DIR"] = other.path().string();
    Testing::EngineProcess engine(other.path(), env);
    ASSERT_TRUE(engine.Start());
    ASSERT_EQ(set("true").exitCode, 0);
    EXPECT_EQ(engine.Stop(), 0);
    EXPECT_NE(other.Read("corvane.log")
                  .find("[EngineApp] Start on boot: not managed for a data "
                        "directory other than the default one"),
              std::string::npos);
  }
  EXPECT_EQ(tool.Calls().size(), callsBefore);
  EXPECT_EQ(tool.Unit(), "disabled");
}

}  // namespace
}  // namespace Corvane
