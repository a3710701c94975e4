/*
 * Runs SettingsMigrator::MigrateInPlace over a table of input documents and checks, for each one,
 * the returned changed flag, the resulting document, the log lines the sink received and that
 * "settings_version" ends up an integer. A second test checks that a log sink which throws, or no
 * sink at all, still lets the migration finish.
 */
#include "settings/settings_migrator.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Corvane {
namespace {

using nlohmann::json;

TEST(SettingsMigrator, SchemaTable) {
  // The single line the sink must receive whenever a migration from schema 1 actually runs.
  const std::wstring kMigrating = L"[SettingsMigrator] Migrating settings schema 1 -> 2";
  struct Case {
    const char* before;
    const char* after;
    bool changed;
    std::wstring log;  // the one line expected, or empty for none
  };
  // The cases show the rules: "verbose_logging" becomes "logging_enabled" with its value kept
  // whatever its type, an existing "logging_enabled" wins over it (true, false gives false),
  // version 2 is left alone silently, a newer version is left alone with a warning, and any
  // non-integer, zero or negative version, or a document that is not an object, is treated as old
  // and comes out as {"settings_version": 2} plus what it kept.
  const Case cases[] = {
      {R"({})", R"({"settings_version": 2})", true, kMigrating},
      {R"({"verbose_logging": true})", R"({"logging_enabled": true, "settings_version": 2})", true,
       kMigrating},
      {R"({"verbose_logging": "yes"})", R"({"logging_enabled": "yes", "settings_version": 2})",
       true, kMigrating},
      {R"({"verbose_logging": true, "logging_enabled": false})",
       R"({"logging_enabled": false, "settings_version": 2})", true, kMigrating},
      {R"({"settings_version": 2, "verbose_logging": true})",
       R"({"settings_version": 2, "verbose_logging": true})", false, L""},
      {R"({"settings_version": 3, "verbose_logging": true})",
       R"({"settings_version": 3, "verbose_logging": true})", false,
       L"[SettingsMigrator] settings_version 3 is newer than this build (schema 2); leaving the "
       L"file untouched"},
      // A huge version is newer too, never wrapped into an old one.
      {R"({"settings_version": 4294967298})", R"({"settings_version": 4294967298})", false,
       L"[SettingsMigrator] settings_version 4294967298 is newer than this build (schema 2); "
       L"leaving the file untouched"},
      {R"({"settings_version": "2"})", R"({"settings_version": 2})", true, kMigrating},
      {R"({"settings_version": 2.0})", R"({"settings_version": 2})", true, kMigrating},
      {R"({"settings_version": true})", R"({"settings_version": 2})", true, kMigrating},
      {R"({"settings_version": 0, "other": [1]})", R"({"other": [1], "settings_version": 2})", true,
       kMigrating},
      {R"({"settings_version": -7})", R"({"settings_version": 2})", true, kMigrating},
      {R"([1, 2])", R"({"settings_version": 2})", true, kMigrating},
      {R"("text")", R"({"settings_version": 2})", true, kMigrating},
  };
  for (const auto& c : cases) {
    // Labels any failure below with the input text, so the failing row can be told apart.
    SCOPED_TRACE(c.before);
    json document = json::parse(c.before);
    std::vector<std::wstring> lines;
    bool changed = SettingsMigrator::MigrateInPlace(
        document, [&lines](const std::wstring& line) { lines.push_back(line); });
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(document, json::parse(c.after));
    if (c.log.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      // ASSERT rather than EXPECT so that lines[0] is never read when nothing was logged; it ends
      // the whole test, not just this row.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], c.log);
    }
    // Holds for every row, including the untouched ones, because every expected document carries
    // an integer version.
    EXPECT_TRUE(document["settings_version"].is_number_integer());
  }
}

// A sink that throws must not stop the migration or escape from it; the document is still
// rewritten and true returned.
TEST(SettingsMigrator, LoggingNeverStopsTheMigration) {
  json document = json::parse(R"({"verbose_logging": false})");
  EXPECT_TRUE(SettingsMigrator::MigrateInPlace(
      document, [](const std::wstring&) { throw std::runtime_error("log is broken"); }));
  EXPECT_EQ(document, json::parse(R"({"logging_enabled": false, "settings_version": 2})"));

  json another = json::object();
  // A null sink is accepted and simply drops the log line.
  EXPECT_TRUE(SettingsMigrator::MigrateInPlace(another, nullptr));
  EXPECT_EQ(another["settings_version"], 2);
}

}  // namespace
}  // namespace Corvane
