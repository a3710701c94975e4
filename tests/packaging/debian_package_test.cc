// The Debian package as scripts/package.sh builds it from this build: its
// control fields and dependencies, its file list, and dpkg installing it
// into a throw-away root, the installed executable running there, and dpkg
// removing it again without leaving a file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;
using Testing::RunProgram;
using Testing::RunResult;

constexpr int kPackageTimeoutMs = 300000;  // strips and compresses ONNX Runtime

// getline yields no empty entry for a trailing newline, which back() relies on to get the package
// path as the last printed line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// "dpkg-deb --field" output as a map of field to value.
std::map<std::string, std::string> Fields(const std::string& text) {
  std::map<std::string, std::string> fields;
  for (const std::string& line : Lines(text)) {
    // Splits at the first ": ", so a value containing ": " stays whole; lines without it, such as
    // continuation lines, are dropped.
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return fields;
}

// The package names of a Depends field, without versions or alternatives.
std::set<std::string> DependencyNames(const std::string& depends) {
  std::set<std::string> names;
  std::istringstream in(depends);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t start = item.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    // Each item is trimmed of leading spaces and cut at the first space, "(" or "|": " libc6 (>=
    // 2.34) | libc7" gives libc6. When none is found, npos minus start keeps the rest of the item,
    // and a blank item is skipped.
    names.insert(item.substr(start, item.find_first_of(" (|", start) - start));
  }
  return names;
}

// dpkg as root, or under fakeroot for an ordinary user.
std::vector<std::string> Dpkg(const fs::path& root, std::vector<std::string> args) {
  // /usr/bin/env finds fakeroot and dpkg on PATH. --force-not-root lets dpkg work on the alternate
  // root without real root, and --force-depends lets the install go ahead in a root that has none
  // of the Depends packages.
  std::vector<std::string> argv = {"/usr/bin/env"};
  // When getuid is zero dpkg already runs as root, so fakeroot is added only for other users.
  if (getuid() != 0) argv.push_back("fakeroot");
  argv.insert(argv.end(), {"dpkg", "--root=" + root.string(), "--log=/dev/null", "--force-not-root",
                           "--force-depends"});
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

TEST(DebianPackageTest, InstallsIntoAThrowAwayRootRunsThereAndRemovesCleanly) {
  if (!CORVANE_PACKAGE_TESTS) GTEST_SKIP() << "a sanitizer build is not packaged";
  Testing::TempDir out;
  // --no-build packages the existing build directory as it is; the script's last output line is
  // taken as the .deb path.
  RunResult made =
      RunProgram({"/usr/bin/env", "bash", std::string(CORVANE_SOURCE_DIR) + "/scripts/package.sh",
                  "--build-dir", CORVANE_BUILD_DIR, "--no-build", "--output", out.path().string()},
                 {}, kPackageTimeoutMs);
  ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
  const std::vector<std::string> madeLines = Lines(made.out);
  ASSERT_FALSE(madeLines.empty());
  const std::string deb = madeLines.back();
  ASSERT_TRUE(fs::is_regular_file(deb)) << deb;

  RunResult arch = RunProgram({"/usr/bin/env", "dpkg", "--print-architecture"}, {});
  RunResult info = RunProgram(
      {"/usr/bin/env", "dpkg-deb", "--field", deb, "Package", "Version", "Architecture", "Depends"},
      {});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const std::map<std::string, std::string> fields = Fields(info.out);
  EXPECT_EQ(fields.at("Package"), "corvane");
  EXPECT_EQ(fields.at("Version"), "1.2.19");
  // dpkg prints the architecture with a trailing newline, so one is added to the field before
  // comparing.
  EXPECT_EQ(fields.at("Architecture") + "\n", arch.out);
  // Debian's runtime libraries come as dependencies (some under names with
  // an ABI suffix, such as libboost-regex1.74.0-icu72); ONNX Runtime is inside.
  const std::set<std::string> depends = DependencyNames(fields.at("Depends"));
  for (const std::string prefix : {"libc6", "libstdc++6", "libcurl4", "libssl3",
                                   "libboost-regex1.74.0", "libphonenumber8", "zlib1g"}) {
    bool found = false;
    // rfind(prefix, 0) == 0 is a starts-with test, so a name with an ABI suffix still matches its
    // prefix.
    for (const std::string& name : depends) found = found || name.rfind(prefix, 0) == 0;
    EXPECT_TRUE(found) << prefix << " in " << fields.at("Depends");
  }
  for (const std::string& name : depends) {
    EXPECT_EQ(name.find("onnxruntime"), std::string::npos) << fields.at("Depends");
  }

  RunResult contents = RunProgram({"/usr/bin/env", "dpkg-deb", "--contents", deb}, {});
  ASSERT_EQ(contents.exitCode, 0) << contents.err;
  std::set<std::string> paths;
  for (const std::string& line : Lines(contents.out)) {
    // In dpkg-deb --contents lines, the owner column starts at offset 11, after ten permission
    // characters and a space.
    EXPECT_EQ(line.find("root/root"), 11u) << line;  // owner of every entry
    const size_t path = line.find(" ./");
    ASSERT_NE(path, std::string::npos) << line;
    // Only the leading space is dropped, so entries read "./usr/...", and symlinks keep their " ->
    // target" part, as the expected list shows.
    paths.insert(line.substr(path + 1));
  }
  for (const char* expected : {
           "./usr/bin/corvane -> ../libexec/corvane/corvane",
           "./usr/libexec/corvane/corvane",
           "./usr/libexec/corvane/libonnxruntime.so.1",
           "./usr/libexec/corvane/models/tokenizer.json",
           "./usr/libexec/corvane/models/onnx/model_quantized.onnx_data",
           "./usr/lib/systemd/user/corvane.service",
           "./usr/share/man/man1/corvane.1.gz",
           "./usr/share/bash-completion/completions/corvane",
       }) {
    EXPECT_EQ(paths.count(expected), 1u) << expected << "\n" << contents.out;
  }
  // The build directory may not appear anywhere in the listing, neither as a path nor as a link
  // target.
  EXPECT_EQ(contents.out.find(CORVANE_BUILD_DIR), std::string::npos);

  // A root with nothing but dpkg's own database.
  Testing::TempDir root;
  // dpkg needs its info, updates and triggers directories and a status file, even an empty one, to
  // use the root as its database.
  for (const char* dir : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"}) {
    fs::create_directories(root.path() / dir);
  }
  root.Write("var/lib/dpkg/status", "");
  RunResult install = RunProgram(Dpkg(root.path(), {"--install", deb}), {});
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

  Testing::TempDir data;
  // CORVANE_CONFIG_DIR sends the run's data to a scratch directory.
  RunResult version = RunProgram({(root.path() / "usr/bin/corvane").string(), "--version"},
                                 {{"CORVANE_CONFIG_DIR", data.path().string()}});
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_EQ(version.out, "corvane 1.2.19\n");
  EXPECT_NE(root.Read("usr/lib/systemd/user/corvane.service")
                .find("\nExecStart=/usr/bin/corvane --console\n"),
            std::string::npos)
      << root.Read("usr/lib/systemd/user/corvane.service");

  // --purge also removes configuration files, so no file under usr may remain.
  RunResult remove = RunProgram(Dpkg(root.path(), {"--purge", "corvane"}), {});
  ASSERT_EQ(remove.exitCode, 0) << remove.out << remove.err;
  std::vector<std::string> left;
  // Directories may remain; only non-directory entries left under usr count.
  if (fs::exists(root.path() / "usr")) {
    for (const auto& entry : fs::recursive_directory_iterator(root.path() / "usr")) {
      if (!entry.is_directory()) left.push_back(entry.path().string());
    }
  }
  // The streamed message is built only when the expectation fails, so front() is reached only with
  // a non-empty list.
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace Corvane
