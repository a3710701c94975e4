#include "common/log_manager.h"

#include <gtest/gtest.h>

#include "common/logging.h"

namespace Corvane {
namespace {

TEST(LogManager, RefusesEntriesWhileOffAndKeepsOldOnes) {
  LogManager log;
  log.AddLog(L"a", LogDirection::FromClient, L"dropped", L"");
  EXPECT_TRUE(log.GetRecentLogs(10).empty());
  log.SetLoggingEnabled(true);
  log.AddLog(L"a", LogDirection::ToUpstream, L"kept", L"d");
  log.SetLoggingEnabled(false);
  log.AddLog(L"a", LogDirection::FromClient, L"dropped", L"");
  auto entries = log.GetRecentLogs(10);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].summary, L"kept");
  EXPECT_EQ(entries[0].direction, LogDirection::ToUpstream);
  EXPECT_EQ(entries[0].timestamp.size(), 8u);  // HH:MM:SS
  EXPECT_FALSE(Utils::IsFileLoggingEnabled());
}

TEST(LogManager, CapacityDropsOldestFirst) {
  LogManager log;
  log.SetLoggingEnabled(true);
  for (int i = 0; i < 1001; ++i) {
    log.AddLog(L"p", LogDirection::FromClient, std::to_wstring(i), L"");
  }
  auto entries = log.GetRecentLogs(2000);
  ASSERT_EQ(entries.size(), 1000u);
  EXPECT_EQ(entries.front().summary, L"1");
  EXPECT_EQ(entries.back().summary, L"1000");
  auto last = log.GetRecentLogs(2);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].summary, L"999");
  log.ClearLogs();
  EXPECT_TRUE(log.GetRecentLogs(10).empty());
}

TEST(LogManager, PerProfileQueryIsExactAndNewestFirstCut) {
  LogManager log;
  log.SetLoggingEnabled(true);
  for (int i = 0; i < 150; ++i) {
    log.AddLog(L"Work", LogDirection::FromClient, std::to_wstring(i), L"");
    log.AddLog(L"home", LogDirection::FromClient, L"other", L"");
  }
  EXPECT_TRUE(log.GetLogsForProfile(L"work", 100).empty());
  auto entries = log.GetLogsForProfile(L"Work", 100);
  ASSERT_EQ(entries.size(), 100u);
  EXPECT_EQ(entries.front().summary, L"50");
  EXPECT_EQ(entries.back().summary, L"149");
}

TEST(LogManager, SensitiveViewSwitchRules) {
  struct Step {
    const char* action;
    bool value;
    bool expectLogging;
    bool expectSensitive;
  };
  const Step steps[] = {
      {"sensitive", true, false, true},  // accepted by the log itself while off
      {"logging", true, true, true},
      {"logging", false, false, false},  // off also turns the view off
      {"logging", true, true, false},    // on leaves it off
      {"sensitive", true, true, true},
      {"sensitive", false, true, false},
  };
  // File logging is one switch per process; tests before this one in the
  // same process may have left it on.
  Utils::SetFileLoggingEnabled(false);
  LogManager log;
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.action) + (s.value ? " on" : " off"));
    if (std::string(s.action) == "logging") {
      log.SetLoggingEnabled(s.value);
    } else {
      log.SetShowSensitive(s.value);
    }
    EXPECT_EQ(log.IsLoggingEnabled(), s.expectLogging);
    EXPECT_EQ(log.IsShowSensitive(), s.expectSensitive);
    EXPECT_EQ(Utils::IsFileLoggingEnabled(), s.expectLogging);
  }
}

}  // namespace
}  // namespace Corvane
