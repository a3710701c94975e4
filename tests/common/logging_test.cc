#include "common/logging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

std::string Stem(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[32];
  std::strftime(buffer, sizeof(buffer), "%Y%m%d_%H%M%S", &local);
  return buffer;
}

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
    ++n;
  }
  return n;
}

TEST(DiagnosticLog, EmptyLogIsNotArchived) {
  Testing::TempDir dir;
  dir.Write("corvane.log", "");
  Utils::InitializeLogging(dir.path());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "sessions"));
  EXPECT_EQ(Count(dir.Read("corvane.log"), "=== Corvane Started ==="), 1u);
}

TEST(DiagnosticLog, ArchiveNameGetsCounterWhenTaken) {
  Testing::TempDir dir;
  // Occupy the plain names of this second and the next, so the rotation must
  // fall back to the "_1" form whenever it runs.
  std::time_t now = std::time(nullptr);
  dir.Write("sessions/" + Stem(now) + ".log", "older");
  dir.Write("sessions/" + Stem(now + 1) + ".log", "older");
  dir.Write("corvane.log", "previous run\n");
  Utils::InitializeLogging(dir.path());
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "sessions")) {
    std::string name = entry.path().filename().string();
    if (name.size() > 6 && name.substr(name.size() - 6) == "_1.log") {
      found = true;
      EXPECT_EQ(dir.Read("sessions/" + name), "previous run\n");
    }
  }
  EXPECT_TRUE(found);
  std::string log = dir.Read("corvane.log");
  EXPECT_EQ(log.find("previous run"), std::string::npos);
  EXPECT_EQ(Count(log, "=== Corvane Started ==="), 1u);
}

TEST(DiagnosticLog, SwitchGatesOrdinaryAndTrafficLines) {
  Testing::TempDir dir;
  Utils::InitializeLogging(dir.path());
  Utils::SetFileLoggingEnabled(false);
  Utils::LogMessage(L"hidden message");
  Utils::LogTrafficMessage(L"CLIENT_IN", L"hidden traffic");
  Utils::LogLifecycleMessage(L"[engine] lifecycle\nsecond line");
  Utils::LogShutdown();
  std::string log = dir.Read("corvane.log");
  EXPECT_EQ(log.find("hidden"), std::string::npos);
  EXPECT_NE(log.find("] [engine] lifecycle\nsecond line\n["), std::string::npos);
  EXPECT_NE(log.find("] === Corvane Shutdown ===\n"), std::string::npos);
  EXPECT_EQ(dir.Read("corvane_debug.log"), "");

  Utils::SetFileLoggingEnabled(true);
  Utils::LogMessage(L"shown message");
  Utils::LogTrafficMessage(L"CLIENT_IN", L"shown traffic");
  Utils::SetFileLoggingEnabled(false);
  EXPECT_NE(dir.Read("corvane.log").find("shown message"), std::string::npos);
  EXPECT_NE(dir.Read("corvane_debug.log").find("] [CLIENT_IN] shown traffic\n"), std::string::npos);
}

TEST(DiagnosticLog, UnwritableDirectoryIsHarmless) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  Testing::TempDir dir;
  std::filesystem::create_directory(dir.path() / "ro");
  chmod((dir.path() / "ro").c_str(), 0500);
  Utils::InitializeLogging(dir.path() / "ro");
  Utils::LogLifecycleMessage(L"dropped");
  chmod((dir.path() / "ro").c_str(), 0700);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ro" / "corvane.log"));
}

}  // namespace
}  // namespace Corvane
