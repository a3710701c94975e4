// The built executable as a user runs it: the interactive start on a
// terminal, "stop", the console's lifecycle lines, the usage, secret prompts
// on a terminal and from a pipe, and the shell completion.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "tests/support/child_process.h"
#include "tests/support/engine_process.h"
#include "tests/support/pty_process.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

using Testing::CorvaneExe;
using Testing::PtyProcess;
using Testing::RunProgram;
using Testing::RunProgramWithInput;
using Testing::RunResult;

constexpr int kStartTimeoutMs = 60000;  // the interactive start waits up to 30 s itself
constexpr int kPromptTimeoutMs = 15000;

class CliProcessTest : public ::testing::Test {
 protected:
  // Asks the engine to stop the normal way first; the process is killed only if the lock is still
  // held afterwards and the control file gave a positive pid.
  ~CliProcessTest() override {
    // An engine started in the background is nobody's child: never leave one behind.
    if (Platform::IsFileLockHeld(dir.path() / "engine.lock")) {
      RunProgram({CorvaneExe(), "stop"}, env);
      // The pid > 0 test matters: kill with 0 or a negative pid would signal a whole process group
      // rather than one engine.
      const int pid = EnginePid();
      if (Platform::IsFileLockHeld(dir.path() / "engine.lock") && pid > 0) kill(pid, SIGKILL);
    }
  }

  int EnginePid() const {
    // Parsing without exceptions turns unreadable or broken control.json into a discarded value,
    // which is not an object, so the result is 0; a missing "pid" key also gives 0.
    nlohmann::json control = nlohmann::json::parse(dir.Read("control.json"), nullptr, false);
    return control.is_object() ? control.value("pid", 0) : 0;
  }
  // The tests treat this lock as the sign that an engine is running in the temporary directory.
  bool LockHeld() const { return Platform::IsFileLockHeld(dir.path() / "engine.lock"); }
  // Runs the built executable with the test's environment; the default empty input leaves standard
  // input with nothing to read, which the uninstall and "master password required" cases rely on.
  RunResult Corvane(const std::vector<std::string>& args, const std::string& input = "") const {
    std::vector<std::string> argv = {CorvaneExe()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgramWithInput(argv, env, input);
  }

  // Declared before env on purpose: env's initializer reads dir.path(), and members are built in
  // declaration order.
  Testing::TempDir dir;
  // Every command and engine in a test is pointed at this test's own temporary directory through
  // CORVANE_CONFIG_DIR.
  std::map<std::string, std::string> env = {{"CORVANE_CONFIG_DIR", dir.path().string()},
                                            {"CORVANE_DISABLE_KEYRING", "1"}};
};

TEST_F(CliProcessTest, InteractiveStartLaunchesTheEngineAndStopEndsIt) {
  {
    // The interactive start runs on a pseudo-terminal; the block scope destroys the PtyProcess
    // before the lock is checked.
    PtyProcess start;
    ASSERT_TRUE(start.Start({CorvaneExe()}, env));
    ASSERT_EQ(start.Finish(kStartTimeoutMs), 0) << start.Output();
    const int pid = EnginePid();
    ASSERT_GT(pid, 0);
    const std::string& out = start.Output();
    EXPECT_NE(out.find("Corvane engine started (pid " + std::to_string(pid) + ")."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("engine:          1.2.19"), std::string::npos) << out;
    EXPECT_NE(out.find("Run 'corvane help' for available commands."), std::string::npos) << out;
  }
  // The lock outlives the process that started the engine, which shows the engine keeps running on
  // its own.
  EXPECT_TRUE(LockHeld());

  {
    // A second start exits 0 and reports the pid already written to control.json instead of
    // starting another engine.
    PtyProcess again;
    ASSERT_TRUE(again.Start({CorvaneExe()}, env));
    ASSERT_EQ(again.Finish(kStartTimeoutMs), 0) << again.Output();
    EXPECT_NE(again.Output().find("Corvane engine is already running (pid " +
                                  std::to_string(EnginePid()) + ")."),
              std::string::npos)
        << again.Output();
  }

  RunResult stop = Corvane({"stop"});
  EXPECT_EQ(stop.exitCode, 0) << stop.err;
  EXPECT_EQ(stop.out, "engine stopped\n");
  EXPECT_FALSE(LockHeld());

  // Stopping when nothing runs still counts as success, with exit code 0.
  RunResult none = Corvane({"stop"});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out, "engine is not running\n");
}

TEST_F(CliProcessTest, ConsoleTellsWhatTheEngineServes) {
  // The order matters: the first pass starts with no profiles, so the hint is printed, and only
  // then adds "work"; the second pass's engine finds that saved profile at startup and prints its
  // port line.
  for (bool withProfile : {false, true}) {
    SCOPED_TRACE(withProfile ? "with a profile" : "without profiles");
    Testing::EngineProcess engine(dir.path(), env);
    ASSERT_TRUE(engine.Start());
    if (!withProfile) {
      ASSERT_EQ(Corvane({"profiles", "add", "work", "--port", "18123", "--upstream-url",
                         "https://api.example.test"})
                    .exitCode,
                0);
    }
    ASSERT_EQ(Corvane({"stop"}).exitCode, 0);
    // Stderr is read only after the engine has exited, so every lifecycle line, including "engine
    // stopped", is already there.
    ASSERT_EQ(engine.process().Wait(15000), 0);
    const std::string err = engine.process().Stderr();
    EXPECT_NE(err.find("corvane: data directory " + dir.path().string() + "\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("corvane: control API on 127.0.0.1:" +
                       std::to_string(engine.controlPort()) + "\n"),
              std::string::npos)
        << err;
    // The executable's bundled model is beside it.
    EXPECT_NE(err.find("corvane: PII model loaded"), std::string::npos) << err;
    const bool hinted = err.find("corvane: no profiles yet; add one with: corvane profiles add") !=
                        std::string::npos;
    EXPECT_EQ(hinted, !withProfile) << err;
    if (withProfile) {
      EXPECT_NE(err.find("corvane: profile 'work': port 18123 -> https://api.example.test "
                         "(listening on 127.0.0.1)\n"),
                std::string::npos)
          << err;
    }
    EXPECT_NE(err.find("corvane: engine stopped\n"), std::string::npos) << err;
  }
}

TEST_F(CliProcessTest, UsageFollowsLinuxConventions) {
  // Each case gives the arguments, the expected exit code and the expected start of stdout and
  // stderr.
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string outStart;  // stdout begins with this ("" when it must be empty)
    std::string errStart;  // stderr begins with this ("" when it must be empty)
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Corvane CLI\nusage: corvane <command> [options]\n", ""},
      {{"-h"}, 0, "Corvane CLI\n", ""},
      {{"help"}, 0, "Corvane CLI\n", ""},
      {{"--version"}, 0, "corvane 1.2.19\n", ""},
      {{"--bogus"}, 2, "", "error: unknown option: --bogus\nCorvane CLI\nusage: corvane"},
      {{"frobnicate"}, 2, "", "error: unknown command: frobnicate\nCorvane CLI\n"},
      {{"status"}, 1, "", "error: engine is not running (start it with 'corvane')\n"},
      // Without an answer on standard input nothing is removed.
      {{"uninstall"}, 1, "",
       "This will permanently delete Corvane, its settings, logs, and downloaded models.\n"
       "Type 'yes' to continue: Uninstall cancelled.\n"},
      {{"status", "--selftest-locked-settings"}, 0, "LOCKED_SETTINGS_OK\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult result = Corvane(c.args);
    EXPECT_EQ(result.exitCode, c.exit);
    // rfind(prefix, 0) searches only at position 0, so 0 means "starts with"; an empty prefix
    // always matches, hence the exact checks below.
    EXPECT_EQ(result.out.rfind(c.outStart, 0), 0u) << result.out;
    EXPECT_EQ(result.err.rfind(c.errStart, 0), 0u) << result.err;
    if (c.outStart.empty()) {
      EXPECT_EQ(result.out, "");
    }
    if (c.errStart.empty()) {
      EXPECT_EQ(result.err, "");
    }
  }
  // None of these commands may leave an engine running.
  EXPECT_FALSE(LockHeld());
}

TEST_F(CliProcessTest, SecretPromptsHideTypedTextAndAcceptPipedInput) {
  Testing::EngineProcess engine(dir.path(), env);
  ASSERT_TRUE(engine.Start());
  // The stored API key and the keyword "Acme" are what the locked reads and the redaction check
  // below look for.
  ASSERT_EQ(Corvane({"profiles", "add", "work", "--api-key", "sk-live-1"}).exitCode, 0);
  ASSERT_EQ(Corvane({"keywords", "add", "Acme"}).exitCode, 0);

  const std::string password = "hunter2-on-a-tty";
  PtyProcess enable;
  ASSERT_TRUE(enable.Start({CorvaneExe(), "password", "enable"}, env));
  for (const char* prompt : {"new master password: ", "confirm master password: "}) {
    ASSERT_TRUE(enable.WaitFor(prompt, kPromptTimeoutMs)) << enable.Output();
    // Waiting until the terminal's echo is off before typing is what gives the "not echoed" check
    // below its meaning.
    ASSERT_TRUE(enable.WaitForEchoOff(kPromptTimeoutMs));
    enable.Type(password + "\n");
  }
  ASSERT_EQ(enable.Finish(kPromptTimeoutMs), 0) << enable.Output();
  EXPECT_NE(enable.Output().find("master password protection enabled"), std::string::npos);
  EXPECT_EQ(enable.Output().find(password), std::string::npos) << "the password was echoed";
  // Locking the settings through the control API makes the following reads ask for the master
  // password.
  ASSERT_EQ(engine.Call("PUT", "/settings/lock", "{}").status, 200);

  // From a pipe the first line is the password.
  RunResult key = Corvane({"get", "api-key"}, password + "\n");
  // The prompt goes to stderr, so stdout holds only the key.
  EXPECT_EQ(key.exitCode, 0) << key.err;
  EXPECT_EQ(key.out, "sk-live-1\n");
  EXPECT_EQ(key.err, "master password: ");

  RunResult wrong = Corvane({"get", "api-key"}, "not-it\r\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "master password: error: wrong master password\n");

  // With no input at all the command fails with exit code 1 instead of waiting.
  RunResult empty = Corvane({"get", "api-key"});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_EQ(empty.err, "master password: error: master password required\n");

  // The rest of the input is the text to redact.
  RunResult redacted = Corvane({"redact", "-"}, password + "\nAcme ships today.\n");
  EXPECT_EQ(redacted.exitCode, 0) << redacted.err;
  EXPECT_EQ(redacted.out, "<<REDACTED_KEYWORD_0>> ships today.\n");

  ASSERT_EQ(Corvane({"stop"}).exitCode, 0);
}

TEST_F(CliProcessTest, BashCompletionOffersCommandsAndWords) {
  struct Case {
    std::string line;  // the words typed so far, the last one being completed
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"corvane sta", "status"},
      {"corvane pii-types enable private_e", "private_email"},
      {"corvane --profile 2 regex ", "list add remove"},
      {"corvane set listen", "listen-all-interfaces"},
      {"corvane set logging ", "true false"},
      {"corvane keywords add x --ig", "--ignore-case"},
      {"corvane unin", "uninstall"},
      {"corvane uninstall --", "--yes"},
  };
  // CORVANE_SOURCE_DIR is a compile-time definition giving the source tree's path.
  const std::string script = std::string(CORVANE_SOURCE_DIR) + "/cli/corvane-completion.bash";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Rebuilds what bash gives a completion function: read -a drops a trailing space, so an empty
    // word is appended to mark a new word being completed; for "corvane set logging " the words
    // are corvane, set, logging and "", so COMP_CWORD is 3.
    const std::string program =
        "source '" + script + "'; read -r -a COMP_WORDS <<< \"$LINE\"; " +
        "[[ $LINE == *' ' ]] && COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " +
        "_corvane; echo \"${COMPREPLY[*]}\"";
    // The typed line reaches the script through the LINE variable, so its text is never quoted
    // into the program.
    RunResult result = RunProgram({"/bin/bash", "-c", program}, {{"LINE", c.line}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, c.expected + "\n");
  }
}

}  // namespace
}  // namespace Corvane
