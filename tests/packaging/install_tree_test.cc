// The install rules as a user runs them ("cmake --install" into a prefix of
// their own): the tree's layout, the user unit naming the installed
// executable, and the installed executable working on its own: its version,
// and a redaction by its bundled model with the ONNX Runtime from the tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.h"
#include "tests/support/engine_process.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;
using Testing::RunProgram;
using Testing::RunResult;

constexpr int kInstallTimeoutMs = 120000;  // copies ONNX Runtime and the model

class InstallTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunResult install = RunProgram(
        {CORVANE_CMAKE_COMMAND, "--install", CORVANE_BUILD_DIR, "--prefix", prefix().string()}, {},
        kInstallTimeoutMs);
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  }
  fs::path prefix() const { return root.path() / "prefix"; }
  fs::path appDir() const { return prefix() / "libexec" / "corvane"; }
  RunResult Corvane(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {(prefix() / "bin" / "corvane").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, env);
  }

  Testing::TempDir root;
  Testing::TempDir data;
  std::map<std::string, std::string> env = {{"CORVANE_CONFIG_DIR", data.path().string()},
                                            {"CORVANE_DISABLE_KEYRING", "1"}};
};

TEST_F(InstallTreeTest, LaysOutTheExecutableWithEverythingItNeeds) {
  // bin/corvane is a relative link, so the tree still works when moved.
  const fs::path link = prefix() / "bin" / "corvane";
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), fs::path("../libexec/corvane/corvane"));
  EXPECT_EQ(fs::canonical(link), fs::canonical(appDir() / "corvane"));

  const std::vector<fs::path> files = {
      appDir() / "libonnxruntime.so.1",
      appDir() / "models" / "config.json",
      appDir() / "models" / "manifest.json",
      appDir() / "models" / "tokenizer.json",
      appDir() / "models" / "onnx" / "model_quantized.onnx",
      appDir() / "models" / "onnx" / "model_quantized.onnx_data",
      prefix() / "share" / "bash-completion" / "completions" / "corvane",
      prefix() / "share" / "man" / "man1" / "corvane.1.gz",
      prefix() / "share" / "systemd" / "user" / "corvane.service",
  };
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    EXPECT_TRUE(fs::is_regular_file(file));
  }
  EXPECT_EQ(access((appDir() / "corvane").c_str(), X_OK), 0);

  // The unit runs the installed executable of this prefix as the engine.
  std::ifstream unitFile(prefix() / "share" / "systemd" / "user" / "corvane.service");
  const std::string unit((std::istreambuf_iterator<char>(unitFile)),
                         std::istreambuf_iterator<char>());
  EXPECT_NE(unit.find("\nExecStart=" + (prefix() / "bin" / "corvane").string() + " --console\n"),
            std::string::npos)
      << unit;
  EXPECT_NE(unit.find("\nRestart=on-failure\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nWantedBy=default.target\n"), std::string::npos) << unit;
  // systemd's own reading of the unit, where systemd is installed.
  RunResult verify =
      RunProgram({"/usr/bin/env", "systemd-analyze", "verify", "--man=no",
                  (prefix() / "share" / "systemd" / "user" / "corvane.service").string()},
                 {});
  if (verify.exitCode != 127) {
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_EQ(verify.err, "");
  }

  // The man page carries the tool's own usage text.
  RunResult page = RunProgram({"/usr/bin/env", "gzip", "-dc",
                               (prefix() / "share" / "man" / "man1" / "corvane.1.gz").string()},
                              {});
  ASSERT_EQ(page.exitCode, 0) << page.err;
  EXPECT_NE(page.out.find(".TH CORVANE 1"), std::string::npos);
  EXPECT_NE(page.out.find("usage: corvane <command> [options]"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find("\\-\\-upstream\\-url"), std::string::npos) << page.out;
}

TEST_F(InstallTreeTest, TheInstalledExecutableRedactsWithItsBundledModel) {
  RunResult version = Corvane({"--version"});
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_EQ(version.out, "corvane 1.2.19\n");

  Testing::EngineProcess engine(data.path(), env, (prefix() / "bin" / "corvane").string());
  ASSERT_TRUE(engine.Start());
  // ONNX Runtime comes from the tree, not from the build's copy.
  std::ifstream maps("/proc/" + std::to_string(engine.process().pid()) + "/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
  EXPECT_NE(mapped.find(fs::canonical(appDir() / "libonnxruntime.so.1").string()),
            std::string::npos);
  EXPECT_EQ(mapped.find(".deps/onnxruntime"), std::string::npos);

  ASSERT_EQ(
      Corvane({"profiles", "add", "work", "--upstream-url", "https://api.example.test"}).exitCode,
      0);
  RunResult redacted = Corvane(
      {"redact", "--show",
       "Please send the signed lease to Margaret Ellison at margaret.ellison@gmail.com today."});
  EXPECT_EQ(redacted.exitCode, 0) << redacted.err;
  EXPECT_EQ(redacted.out.find("margaret.ellison@gmail.com"), std::string::npos) << redacted.out;
  EXPECT_NE(redacted.out.find("pii-model"), std::string::npos) << redacted.out;
  EXPECT_NE(redacted.out.find("private_email"), std::string::npos) << redacted.out;
  EXPECT_EQ(engine.Stop(), 0);
  EXPECT_NE(engine.process().Stderr().find("corvane: PII model loaded"), std::string::npos)
      << engine.process().Stderr();
}

}  // namespace
}  // namespace Corvane
