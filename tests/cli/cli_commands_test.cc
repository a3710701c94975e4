// The command-line tool against a real engine in this process, through the
// real control API client: argument vectors with their exact output and exit
// status, protection prompts, and the redaction preview that must leave no
// trace in the engine.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_commands.h"
#include "cli/cli_framework.h"
#include "cli/control_api_client.h"
#include "common/utils.h"
#include "engine/engine_app.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/http_client.h"
#include "tests/support/published_model.h"
#include "tests/support/range_file_server.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

// Runs a real engine in the settings fixture's directory and drives the CLI through a connected
// control client. The CLI's transport and console are wired to in-memory buffers and scripted
// answers, so every command's output, exit status and prompts can be checked exactly.
class CliTest : public Testing::SettingsTest {
 protected:
  // The engine is initialized before the client connects to the same directory. A failure of
  // either step stops the test before any command runs.
  void SetUp() override {
    SettingsTest::SetUp();
    ASSERT_TRUE(app.Initialize(dir.path()));
    ASSERT_TRUE(client.Connect(dir.path()));
    // Each transport verb forwards to the real control client, so every CLI command crosses the
    // engine's HTTP control API as it would in use.
    transport.get = [this](const std::wstring& path, nlohmann::json& answer) {
      return client.Get(path, answer);
    };
    transport.post = [this](const std::wstring& path, const nlohmann::json& body,
                            nlohmann::json* answer) { return client.Post(path, body, answer); };
    transport.put = [this](const std::wstring& path, const nlohmann::json& body,
                           nlohmann::json* answer) { return client.Put(path, body, answer); };
    transport.del = [this](const std::wstring& path) { return client.Delete(path); };
    transport.consentName = L"system authentication";
    // Native consent answers Unavailable by default. Tests that need the native branch replace
    // this callback and set nativeConsent.
    transport.consent = [] { return HelloConsentOutcome::Unavailable; };
    transport.unlockWithPassword = [this](const std::wstring& password) {
      return client.UnlockWithPassword(password);
    };
    // A no-op sleep lets polling loops run without waiting; the download test replaces it with a
    // short real pause.
    transport.sleep = [](int) {};
    // Each printed line is stored as UTF-8 followed by a newline, so expectations compare whole
    // transcripts such as "ok\n".
    console.print = [this](const std::wstring& line) { out += Utils::WideToUtf8(line) + "\n"; };
    console.printError = [this](const std::wstring& line) {
      err += Utils::WideToUtf8(line) + "\n";
    };
    // Records every prompt and hands out the queued answers in order. Once the queue is empty it
    // returns an empty string, which the CLI reports as "master password required".
    console.readSecret = [this](const std::wstring& prompt) {
      prompts.push_back(Utils::WideToUtf8(prompt));
      if (typed.empty()) return std::wstring();
      std::wstring next = typed.front();
      typed.pop_front();
      return next;
    };
    // A nullopt here stands for standard input that could not be read as text.
    console.readInput = [this]() -> std::optional<std::string> { return input; };
  }
  void TearDown() override {
    // Shuts the engine down before the base fixture's own teardown runs.
    app.Shutdown();
    SettingsTest::TearDown();
  }

  // Clears the output and the prompt list so each check sees this one command only. The queued
  // answers in typed are not cleared, so unused ones carry over to the next command.
  int Run(const std::vector<std::wstring>& args) {
    out.clear();
    err.clear();
    prompts.clear();
    return RunCli(args, transport, console);
  }

  // Calls the control port directly, bypassing the CLI, with the bearer token the engine wrote to
  // control.json. A non-200 status fails the test but still returns. With exceptions turned off, a
  // body that is not JSON parses to a discarded value instead of throwing.
  nlohmann::json Api(const std::string& method, const std::string& path,
                     const std::string& body = "") {
    nlohmann::json control = nlohmann::json::parse(dir.Read("control.json"));
    Testing::ParsedResponse response = Testing::HttpCall(
        app.ControlPort(), method, path,
        {{"Authorization", "Bearer " + control.at("token").get<std::string>()}}, body);
    EXPECT_EQ(response.status, 200) << method << " " << path << ": " << response.body;
    return nlohmann::json::parse(response.body, nullptr, false);
  }

  EngineApp app;
  ControlApiClient client;
  CliTransport transport;
  CliConsole console;
  std::string out;
  std::string err;
  std::vector<std::string> prompts;
  std::deque<std::wstring> typed;
  std::optional<std::string> input;
};

// One command of the transcript: its arguments, expected exit status, and the expected stdout and
// stderr.
struct Row {
  std::vector<std::wstring> args;
  int exit;
  std::string out;  // exact, or a whole-text regular expression after "re:"
  std::string err;
};

// With the "re:" prefix, regex_match must cover the whole text: "re:Corvane CLI\n[\\s\\S]*"
// accepts any help text whose first line is "Corvane CLI". [\s\S] is used because "." does not
// match a newline in ECMAScript regexes.
void ExpectText(const std::string& actual, const std::string& expected, const char* stream) {
  if (expected.rfind("re:", 0) == 0) {
    EXPECT_TRUE(std::regex_match(actual, std::regex(expected.substr(3))))
        << stream << " was:\n" << actual;
  } else {
    EXPECT_EQ(actual, expected) << stream;
  }
}

// Builds " profiles add work" for the trace label, which gets "corvane" prepended to it.
std::string Joined(const std::vector<std::wstring>& args) {
  std::string text;
  for (const auto& arg : args) text += " " + Utils::WideToUtf8(arg);
  return text;
}

// Usage text on stderr, optionally preceded by one "error:" line, so the same pattern fits both an
// empty command line and one with a reported error.
constexpr char kUsageOnError[] = "re:(error: .*\n)?Corvane CLI\nusage: corvane <command> \\[options\\]\n[\\s\\S]*";

// The rows run in order on one engine: later rows see the profiles and
// lists that earlier rows created.
TEST_F(CliTest, CommandTranscript) {
  // Among other things, the rows show the following. Options may come before the command. A
  // profile is chosen by its number, its id or its alias in any case. Profiles added without
  // --port take 8080 and then 8081. A regex given as "{,3}" is listed as "{0,3}", so adding
  // "{0,3}" afterwards is a duplicate. The same keyword counts as two entries when case
  // sensitivity differs. "profiles delete" does not accept the alias "work".
  const std::vector<Row> table = {
      // Help, version and usage errors.
      {{L"help"}, 0, "re:Corvane CLI\nusage: corvane <command> \\[options\\]\n[\\s\\S]*", ""},
      {{L"HELP"}, 0, "re:Corvane CLI\n[\\s\\S]*", ""},
      {{L"--help"}, 0, "re:Corvane CLI\n[\\s\\S]*", ""},
      {{L"-h"}, 0, "re:Corvane CLI\n[\\s\\S]*", ""},
      {{L"/?"}, 0, "re:Corvane CLI\n[\\s\\S]*", ""},
      {{L"--version"}, 0, "corvane 1.2.19\n", ""},
      {{}, 2, "", kUsageOnError},
      {{L"status", L"--foo"}, 2, "", "re:error: unknown option: --foo\nCorvane CLI\n[\\s\\S]*"},
      {{L"get", L"--profile"}, 2, "",
       "re:error: --profile requires a value\nCorvane CLI\n[\\s\\S]*"},
      {{L"frobnicate"}, 2, "", "re:error: unknown command: frobnicate\nCorvane CLI\n[\\s\\S]*"},
      {{L"status", L"extra"}, 2, "", "error: unexpected argument: 'extra'\n"},
      {{L"languages"}, 0, "re:en\nde\nes\n[\\s\\S]*", ""},
      // An engine without profiles.
      {{L"status"}, 0,
       "engine:          1.2.19\npassword enabled: false\nmodel download:  required\nprofiles:\n",
       ""},
      {{L"regex", L"list"}, 1, "",
       "error: no profiles configured (create one with 'corvane profiles add <alias>')\n"},
      {{L"profiles", L"list"}, 0, "no profiles configured\n", ""},
      // Profiles.
      {{L"profiles", L"add", L"  "}, 2, "", "error: profile alias must not be empty\n"},
      {{L"profiles", L"add", L"work", L"--upstream-url", L"ftp://x"}, 2, "",
       "error: --upstream-url must start with http:// or https://\n"},
      {{L"profiles", L"add", L"work", L"--upstream-url", L"https://?q"}, 2, "",
       "error: --upstream-url has no host\n"},
      {{L"profiles", L"add", L"work", L"--port", L"80"}, 2, "",
       "error: port must be between 1024 and 65535\n"},
      {{L"profiles", L"add", L"work", L"--port", L""}, 2, "",
       "error: expected an integer for --port, got: \n"},
      {{L"profiles", L"add", L"work", L"--upstream-url", L" https://api.example.test/v1 ",
        L"--api-key", L"sk-test-123"},
       0, "re:created profile [0-9a-f-]+ \\(work\\)\n", ""},
      {{L"profiles", L"add", L"other", L"--port", L"8080"}, 2, "",
       "error: port 8080 is already used by profile 'work'\n"},
      {{L"--port", L"9000", L"profiles", L"add", L"2"}, 0, "re:created profile [0-9a-f-]+ \\(2\\)\n",
       ""},
      {{L"profiles", L"add", L"third"}, 0, "re:created profile [0-9a-f-]+ \\(third\\)\n", ""},
      {{L"get", L"port"}, 1, "", "error: multiple profiles configured; pass --profile <n|id|alias>\n"},
      {{L"get", L"port", L"--profile", L"3"}, 0, "8081\n", ""},
      {{L"--profile", L"2", L"get", L"alias"}, 0, "2\n", ""},
      {{L"get", L"alias", L"--profile", L"WORK"}, 0, "work\n", ""},
      {{L"get", L"alias", L"--profile", L"4"}, 1, "", "error: profile number out of range: 4\n"},
      {{L"get", L"alias", L"--profile", L"0"}, 1, "", "error: profile number out of range: 0\n"},
      {{L"get", L"alias", L"--profile", L"nobody"}, 1, "", "error: profile not found: nobody\n"},
      {{L"get", L"upstream-url", L"--profile", L"work"}, 0, "https://api.example.test/v1\n", ""},
      {{L"get", L"api-key", L"--profile", L"work"}, 0, "sk-test-123\n", ""},
      {{L"get", L"use-ai-model", L"--profile", L"work"}, 0, "true\n", ""},
      // Profile settings.
      {{L"set", L"port", L"80", L"--profile", L"work"}, 2, "",
       "error: port must be between 1024 and 65535\n"},
      {{L"set", L"port", L"99999999999", L"--profile", L"work"}, 2, "",
       "error: port out of range: 99999999999\n"},
      {{L"set", L"port", L"12x", L"--profile", L"work"}, 2, "",
       "error: expected an integer, got: 12x\n"},
      {{L"set", L"port", L"8081", L"--profile", L"work"}, 2, "",
       "error: port 8081 is already used by profile 'third'\n"},
      {{L"set", L"port", L"8080", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"set", L"confidence-threshold", L"1.5", L"--profile", L"1"}, 2, "",
       "error: confidence-threshold must be between 0 and 1\n"},
      {{L"set", L"confidence-threshold", L"abc", L"--profile", L"1"}, 2, "",
       "error: expected a number, got: abc\n"},
      {{L"set", L"confidence-threshold", L"0.25", L"--profile", L"1"}, 0, "ok\n", ""},
      {{L"get", L"confidence-threshold", L"--profile", L"1"}, 0, "0.25\n", ""},
      {{L"set", L"use-ai-model", L"maybe", L"--profile", L"1"}, 2, "",
       "error: expected a boolean (true/false), got: maybe\n"},
      {{L"set", L"use-ai-model", L"OFF", L"--profile", L"1"}, 0, "ok\n", ""},
      {{L"get", L"use-ai-model", L"--profile", L"1"}, 0, "false\n", ""},
      {{L"set", L"upstream-url", L"", L"--profile", L"1"}, 2, "",
       "error: upstream-url must not be empty\n"},
      {{L"set", L"alias", L"", L"--profile", L"third"}, 0, "ok\n", ""},
      {{L"set", L"api-key", L"sk-new", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"get", L"api-key", L"--profile", L"work"}, 0, "sk-new\n", ""},
      // Global settings.
      {{L"get", L"start-on-boot"}, 0, "true\n", ""},
      {{L"set", L"app-language", L"DE"}, 0, "ok\n", ""},
      {{L"get", L"app-language"}, 0, "de\n", ""},
      {{L"set", L"app-language", L"xx"}, 2, "",
       "error: unsupported language: xx (run 'corvane languages' for the supported codes)\n"},
      {{L"set", L"listen-all-interfaces", L"yes"}, 0, "ok\n", ""},
      {{L"get", L"listen-all-interfaces"}, 0, "true\n", ""},
      {{L"set", L"listen-all-interfaces", L"false"}, 0, "ok\n", ""},
      {{L"set", L"show-sensitive", L"true"}, 1, "", "error: failed to update setting: show-sensitive\n"},
      {{L"get", L"nonsense"}, 2, "",
       "error: unknown key: nonsense\n"
       "global keys:  start-on-boot, logging, show-sensitive, app-language,\n"
       "              listen-all-interfaces\n"
       "profile keys: alias, upstream-url, api-key, port,\n"
       "              confidence-threshold, use-ai-model\n"},
      {{L"set", L"port"}, 2, "",
       "error: usage: corvane set <key> <value> [--profile <n|id|alias>]\n"},
      // Regex lists.
      {{L"regex"}, 2, "",
       "error: usage: corvane regex list|add <pattern>|remove <n|pattern> [--profile P]\n"},
      {{L"regex", L"drop"}, 2, "", "error: unknown regex action: drop (list|add|remove)\n"},
      {{L"regex", L"add", L"(", L"--profile", L"work"}, 2, "", "re:error: invalid regex: .+\n"},
      {{L"regex", L"add", L" ", L"--profile", L"work"}, 2, "",
       "error: regex pattern must not be empty\n"},
      {{L"regex", L"add", L"sk-[a-z]{,3}", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"regex", L"add", L"sk-[a-z]{0,3}", L"--profile", L"work"}, 2, "",
       "error: regex pattern already exists\n"},
      {{L"regex", L"add", L"acct-\\d+", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"regex", L"list", L"--profile", L"work"}, 0, "1  [x] sk-[a-z]{0,3}\n2  [x] acct-\\d+\n", ""},
      {{L"regex", L"remove", L"sk-[a-z]{0,3}", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"regex", L"remove", L"2", L"--profile", L"work"}, 2, "", "error: list index out of range: 2\n"},
      {{L"regex", L"list", L"--profile", L"2"}, 0, "(none)\n", ""},
      // Keyword lists.
      {{L"keywords", L"add", L"Foo", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"keywords", L"add", L"Foo", L"--ignore-case", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"keywords", L"add", L"Foo", L"--profile", L"work"}, 2, "", "error: keyword already exists\n"},
      {{L"keywords", L"add", L"123", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"keywords", L"list", L"--profile", L"work"}, 0,
       "1  [x] Foo  (case-sensitive)\n2  [x] Foo  (ignore case)\n3  [x] 123  (case-sensitive)\n",
       ""},
      {{L"keywords", L"remove", L"0", L"--profile", L"work"}, 2, "",
       "error: list index out of range: 0\n"},
      {{L"keywords", L"remove", L"5", L"--profile", L"work"}, 2, "",
       "error: list index out of range: 5\n"},
      {{L"keywords", L"remove", L"Foo", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"keywords", L"remove", L"Foo", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"keywords", L"add", L"Bar", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"keywords", L"remove", L"Bar", L"--ignore-case", L"--profile", L"work"}, 2, "",
       "error: no ignore-case entry: Bar (a case-sensitive entry exists; omit --ignore-case)\n"},
      {{L"keywords", L"remove", L"Baz", L"--profile", L"work"}, 2, "", "error: no such entry: Baz\n"},
      {{L"keywords", L"remove", L"1", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"keywords", L"list", L"--profile", L"work"}, 0, "1  [x] Bar  (case-sensitive)\n", ""},
      // PII types.
      {{L"pii-types", L"disable", L"SECRET", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"pii-types", L"disable", L"secret", L"--profile", L"work"}, 0, "ok\n", ""},
      {{L"pii-types", L"enable", L"nothing", L"--profile", L"work"}, 2, "",
       "error: unknown PII type: nothing\n"},
      {{L"pii-types", L"enable", L"--profile", L"work"}, 2, "",
       "error: pii-types enable requires a PII type name\n"},
      {{L"pii-types", L"list", L"--profile", L"work"}, 0,
       "[x] account_number\n[x] private_address\n[x] private_date\n[x] private_email\n"
       "[x] private_person\n[x] private_phone\n[x] private_url\n[ ] secret\n",
       ""},
      {{L"pii-types", L"enable", L"SECRET", L"--profile", L"work"}, 0, "ok\n", ""},
      // Redaction preview.
      {{L"redact", L"--profile", L"work", L"ship to Bar, account acct-42"}, 0,
       "ship to <<REDACTED_KEYWORD_0>>, account <<REDACTED_REGEX_0>>\n", ""},
      {{L"redact", L"--profile", L"work", L"--show", L"Bar and Bar"}, 0,
       "<<REDACTED_KEYWORD_0>> and <<REDACTED_KEYWORD_0>>\n\n"
       "label                   detector  type\n"
       "<<REDACTED_KEYWORD_0>>  keywords  -\n",
       ""},
      {{L"redact", L"--profile", L"work", L"--show", L"nothing here"}, 0,
       "nothing here\n\n(nothing redacted)\n", ""},
      {{L"redact", L"a", L"b"}, 2, "", "error: unexpected argument: 'b'\n"},
      // Deleting.
      {{L"profiles", L"delete", L"work"}, 1, "", "error: profile not found: work\n"},
      {{L"profiles", L"frob"}, 2, "", "error: unknown profiles action: frob (list|add|delete)\n"},
      {{L"download-model", L"https://a.example/m", L"now"}, 2, "",
       "error: unexpected argument: 'now'\n"},
      {{L"download-model", L"http://models.example/m"}, 2, "",
       "error: not a download address (https://..., or http:// to this computer only): "
       "http://models.example/m\n"},
      {{L"password"}, 2, "", "error: usage: corvane password enable | disable\n"},
      {{L"password", L"maybe"}, 2, "", "error: unknown password action: maybe (enable|disable)\n"},
      {{L"password", L"disable"}, 0, "master password protection is not enabled\n", ""},
  };
  // Every row runs even after a failure; EXPECT is used so one mismatch does not hide the rest.
  for (const Row& row : table) {
    // Labels each failure with the command line, for example "corvane get port --profile 3".
    SCOPED_TRACE("corvane" + Joined(row.args));
    EXPECT_EQ(Run(row.args), row.exit);
    ExpectText(out, row.out, "stdout");
    ExpectText(err, row.err, "stderr");
  }

  // The list as the engine keeps it, and deletion by id.
  ASSERT_EQ(Run({L"profiles", L"list"}), 0);
  // The third profile's alias was set to empty, so its column is blank. The proxies are never
  // started here, so "running" stays false and the counters stay at 0.
  EXPECT_TRUE(std::regex_match(
      out, std::regex("#  alias  id +port  running  requests  redactions\n"
                      "1  work   [0-9a-f-]+  8080  false    0         0\n"
                      "2  2      [0-9a-f-]+  9000  false    0         0\n"
                      "3         [0-9a-f-]+  8081  false    0         0\n")))
      << out;
  // The second profile's id is taken from the API, because the CLI table only shows it as a
  // pattern.
  nlohmann::json profiles = Api("GET", "/profiles");
  const std::string secondId = profiles.at(1).at("id");
  // Deletes by id; the confirmation repeats the id together with the alias "2".
  EXPECT_EQ(Run({L"profiles", L"delete", Utils::Utf8ToWide(secondId)}), 0);
  EXPECT_EQ(out, "deleted profile " + secondId + " (2)\n");
  EXPECT_EQ(Api("GET", "/profiles").size(), 2u);
}

TEST_F(CliTest, StatusListsProfilesWithTheirCounts) {
  // Each profile line in status shows its number, alias, port, proxy state and counters, in the
  // order the profiles were added.
  ASSERT_EQ(Run({L"profiles", L"add", L"alpha", L"--port", L"18080"}), 0);
  ASSERT_EQ(Run({L"profiles", L"add", L"beta", L"--port", L"18081"}), 0);
  EXPECT_EQ(Run({L"status"}), 0);
  EXPECT_EQ(out,
            "engine:          1.2.19\n"
            "password enabled: false\n"
            "model download:  required\n"
            "profiles:\n"
            "  1  alpha  port 18080  proxy stopped  requests=0  redactions=0\n"
            "  2  beta  port 18081  proxy stopped  requests=0  redactions=0\n");
}

TEST_F(CliTest, DownloadModelPrintsProgressAndTheFinalState) {
  // The polls wait a little, so that a short download ends within them.
  transport.sleep = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };

  // No address anywhere: the engine says how to give one.
  EXPECT_EQ(Run({L"download-model"}), 1);
  EXPECT_EQ(out, "downloading the model (resumable; the current model keeps working)...\n");
  EXPECT_EQ(err,
            "error: model download failed: No model download address: run 'corvane "
            "download-model URL' or set CORVANE_MODEL_URL\n");

  // Publishes the fixture model under "pii" in a temporary directory and serves that directory
  // over HTTP with range support, so the download runs against a local server.
  Testing::TempDir served;
  Testing::PublishModel(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model",
                        served.path() / "pii");
  Testing::RangeFileServer server(served.path());
  const std::wstring url = Utils::Utf8ToWide(server.Url("/pii/"));
  EXPECT_EQ(Run({L"download-model", url}), 0);
  // Allows zero or more progress lines, such as "40% (1.2 MB / 3 MB)", between the start line and
  // the completion line, since a short download may end before any poll.
  ExpectText(out,
             "re:downloading the model \\(resumable; the current model keeps working\\)\\.\\.\\.\n"
             "([0-9]+% \\([0-9.,]+ [KMG]?B / [0-9.,]+ [KMG]?B\\)\n)*"
             "model download complete; model in use: downloaded\n",
             "stdout");
  EXPECT_EQ(err, "");
  // The address is kept for the next download.
  EXPECT_EQ(app.Settings()->GetModelDownloadUrl(), url);
  EXPECT_EQ(Api("GET", "/status").at("modelDownloadRequired"), false);
}

TEST_F(CliTest, DeletingTheLastProfileIsRefused) {
  ASSERT_EQ(Run({L"profiles", L"add", L"only"}), 0);
  const std::string id = Api("GET", "/profiles").at(0).at("id");
  // Refusing to delete the last profile is a usage error (exit 2), and the profile stays in the
  // list.
  EXPECT_EQ(Run({L"profiles", L"delete", Utils::Utf8ToWide(id)}), 2);
  EXPECT_EQ(err, "error: cannot delete the last profile\n");
  EXPECT_EQ(Api("GET", "/profiles").size(), 1u);
}

TEST_F(CliTest, ProtectionAsksForThePasswordOncePerCommand) {
  ASSERT_EQ(Run({L"profiles", L"add", L"work", L"--api-key", L"sk-secret"}), 0);

  // Two different answers to the two prompts make enable fail with exit 1, and protection is not
  // turned on.
  typed = {L"pw-one", L"pw-two"};
  EXPECT_EQ(Run({L"password", L"enable"}), 1);
  EXPECT_EQ(err, "error: passwords do not match\n");
  typed = {L"correct horse", L"correct horse"};
  ASSERT_EQ(Run({L"password", L"enable"}), 0);
  EXPECT_EQ(out, "master password protection enabled\n");
  // Enabling asks twice, for the new password and for its confirmation, and asks for nothing else.
  EXPECT_EQ(prompts, (std::vector<std::string>{"new master password: ",
                                               "confirm master password: "}));
  typed = {L"x", L"x"};
  EXPECT_EQ(Run({L"password", L"enable"}), 1);
  EXPECT_EQ(err, "error: master password protection is already enabled\n");
  // Locks the engine through the control API, so the commands below must unlock it before reading
  // sealed values.
  ASSERT_EQ(Api("PUT", "/settings/lock", "{}"), nlohmann::json::parse("{\"ok\": true}"));

  // Status and help stay open.
  EXPECT_EQ(Run({L"status"}), 0);
  // Status needs no unlock, so it must not prompt at all.
  EXPECT_TRUE(prompts.empty());
  EXPECT_NE(out.find("password enabled: true\n"), std::string::npos);

  struct Attempt {
    std::vector<std::wstring> typed;
    int exit;
    std::string out;
    std::string err;
  };
  // An empty answer, a wrong one and the right one, tried in that order on the same locked engine.
  const std::vector<Attempt> attempts = {
      {{}, 1, "", "error: master password required\n"},
      {{L"wrong"}, 1, "", "error: wrong master password\n"},
      {{L"correct horse"}, 0, "sk-secret\n", ""},
  };
  for (const Attempt& attempt : attempts) {
    SCOPED_TRACE(attempt.err);
    // Replaces the queue, so answers left over from an earlier attempt are dropped.
    typed.assign(attempt.typed.begin(), attempt.typed.end());
    EXPECT_EQ(Run({L"get", L"api-key"}), attempt.exit);
    // Exactly one prompt per command, even when the password is wrong: the CLI does not ask again.
    EXPECT_EQ(prompts, std::vector<std::string>{"master password: "});
    EXPECT_EQ(out, attempt.out);
    EXPECT_EQ(err, attempt.err);
  }

  // Without a prompt function a protected command cannot go on.
  console.readSecret = nullptr;
  EXPECT_EQ(Run({L"keywords", L"list"}), 1);
  EXPECT_EQ(err, "error: master password required (no interactive prompt available)\n");
}

// The native-consent branch, with a stand-in for the platform's secret store
// and owner authentication.
TEST_F(CliTest, NativeConsentUsesTheStoredSecret) {
  ASSERT_EQ(Run({L"profiles", L"add", L"work", L"--api-key", L"sk-native"}), 0);
  std::string stored;
  HelloConsentOutcome ownerAnswer = HelloConsentOutcome::Granted;
  // Removing the password unlock leaves native consent as the only way to unlock.
  transport.unlockWithPassword = nullptr;
  transport.nativeConsent = true;
  // Hands the CLI a fixed secret and keeps a copy in stored, from which the consent callback later
  // unlocks the engine.
  transport.createSecret = [&stored](std::string& secret, std::wstring&) {
    secret = stored = "c2NabhE8QSJqs57exWhhIQW0v6Il";
    return true;
  };
  transport.deleteSecret = [&stored] { stored.clear(); };
  // Outcomes other than Granted are returned unchanged. Granted holds only if unlocking with the
  // stored secret succeeds, and otherwise becomes Failed.
  transport.consent = [&] {
    if (ownerAnswer != HelloConsentOutcome::Granted) return ownerAnswer;
    return client.UnlockWithPassword(Utils::Utf8ToWide(stored)) ? HelloConsentOutcome::Granted
                                                                : HelloConsentOutcome::Failed;
  };

  // The native branch enables protection without any password prompt.
  ASSERT_EQ(Run({L"password", L"enable"}), 0);
  EXPECT_EQ(out, "system authentication protection enabled\n");
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(Run({L"password", L"enable"}), 1);
  EXPECT_EQ(err, "error: system authentication protection is already enabled\n");
  ASSERT_EQ(Api("PUT", "/settings/lock", "{}"), nlohmann::json::parse("{\"ok\": true}"));

  struct Outcome {
    HelloConsentOutcome answer;
    std::string err;
  };
  // Each refusal maps to its own message, with exit 1 and nothing printed on stdout.
  const std::vector<Outcome> refusals = {
      {HelloConsentOutcome::Canceled, "error: system authentication consent canceled\n"},
      {HelloConsentOutcome::TooManyAttempts, "error: too many system authentication attempts\n"},
      {HelloConsentOutcome::TimedOut, "error: system authentication consent timed out (no answer)\n"},
      {HelloConsentOutcome::Unavailable, "error: system authentication is not available on this device\n"},
      {HelloConsentOutcome::Failed, "error: system authentication consent required\n"},
  };
  for (const Outcome& refusal : refusals) {
    SCOPED_TRACE(refusal.err);
    ownerAnswer = refusal.answer;
    EXPECT_EQ(Run({L"get", L"api-key"}), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, refusal.err);
  }
  ownerAnswer = HelloConsentOutcome::Granted;
  EXPECT_EQ(Run({L"get", L"api-key"}), 0);
  EXPECT_EQ(out, "sk-native\n");

  // Disabling calls deleteSecret, which clears the kept secret, and the status reports protection
  // off.
  ASSERT_EQ(Run({L"password", L"disable"}), 0);
  EXPECT_EQ(out, "system authentication protection disabled\n");
  EXPECT_TRUE(stored.empty());
  // The default of true makes a missing field fail the check rather than pass it.
  EXPECT_EQ(Api("GET", "/status").value("masterPasswordEnabled", true), false);
}

TEST_F(CliTest, RedactionPreviewLeavesNoTrace) {
  ASSERT_EQ(Run({L"profiles", L"add", L"work"}), 0);
  // No --profile is needed while only one profile exists.
  ASSERT_EQ(Run({L"keywords", L"add", L"Acme"}), 0);
  // This engine has no model, which would refuse a profile that asks for it.
  ASSERT_EQ(Run({L"set", L"use-ai-model", L"false"}), 0);
  // Logging is turned on, so a preview that logged anything would show up in /logs below.
  ASSERT_EQ(Run({L"set", L"logging", L"true"}), 0);
  const nlohmann::json profileBefore = Api("GET", "/profiles").at(0);
  const std::string id = profileBefore.at("id");

  // "-" makes redact read its text from standard input. Both lines are redacted with the same
  // label, and the detector table follows after a blank line.
  input = std::string("Acme called.\nAcme again.\n");
  ASSERT_EQ(Run({L"redact", L"-", L"--show"}), 0);
  EXPECT_EQ(out,
            "<<REDACTED_KEYWORD_0>> called.\n<<REDACTED_KEYWORD_0>> again.\n\n"
            "label                   detector  type\n"
            "<<REDACTED_KEYWORD_0>>  keywords  -\n");
  // Unreadable input is reported with the 8 MiB and UTF-8 message and exit 1.
  input = std::nullopt;
  EXPECT_EQ(Run({L"redact"}), 1);
  EXPECT_EQ(err, "error: standard input is not UTF-8 text or is larger than 8 MiB\n");

  // Nothing counted, recorded or logged, and the label memory is untouched:
  // the next real request starts its numbering where it would have anyway.
  EXPECT_EQ(Api("GET", "/profiles").at(0), profileBefore);
  EXPECT_EQ(Api("GET", "/logs"), nlohmann::json::array());
  EXPECT_EQ(Api("GET", "/profiles/" + id + "/matches"), nlohmann::json::array());
  // No redaction state file has been written by the previews.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "redaction_state.json"));
  // The only profile was added without --port, so it holds 8080, as in the transcript.
  std::optional<ApiKeyProfile> stored = app.Settings()->GetProfileByPort(8080);
  ASSERT_TRUE(stored.has_value());
  RedactionState state;
  // A real request through the proxy: "Beta" is no keyword, and "Acme" still receives label _0,
  // showing that the previews consumed no label numbers.
  RedactionResult real = app.Proxy()->ProcessRequest(*stored, "POST", L"/v1/chat/completions", {},
                                                     "Beta then Acme", state);
  ASSERT_TRUE(real.ok);
  EXPECT_EQ(real.body, "Beta then <<REDACTED_KEYWORD_0>>");
  // The real request adds exactly one log entry; the previews added none.
  EXPECT_EQ(Api("GET", "/logs").size(), 1u);

  // The preview sees what the session remembers, still without adding to it.
  ASSERT_EQ(Run({L"redact", L"Acme again"}), 0);
  EXPECT_EQ(out, "<<REDACTED_KEYWORD_0>> again\n");
  EXPECT_EQ(Api("GET", "/logs").size(), 1u);
}

TEST_F(CliTest, RedactionRouteAnswers) {
  ASSERT_EQ(Run({L"profiles", L"add", L"work"}), 0);
  // The pattern (a|b)+ is one the matcher cannot finish on a long run of 'a's, which is used
  // below.
  ASSERT_EQ(Run({L"regex", L"add", L"(a|b)+"}), 0);
  const std::string id = Api("GET", "/profiles").at(0).at("id");
  nlohmann::json control = nlohmann::json::parse(dir.Read("control.json"));
  auto call = [&](const std::string& path, const std::string& body) {
    return Testing::HttpCall(app.ControlPort(), "POST", path,
                             {{"Authorization", "Bearer " + control.at("token").get<std::string>()}},
                             body);
  };
  // An unknown profile id is answered with this exact JSON error body.
  EXPECT_EQ(call("/profiles/nobody/redact", "{\"text\": \"x\"}").body,
            "{\"error\": \"unknown profile\"}");
  // A missing "text" field and a non-string one are both rejected with status 400.
  EXPECT_EQ(call("/profiles/" + id + "/redact", "{}").status, 400);
  EXPECT_EQ(call("/profiles/" + id + "/redact", "{\"text\": 5}").status, 400);
  // Without the Authorization header the route answers 401.
  EXPECT_EQ(Testing::HttpCall(app.ControlPort(), "POST", "/profiles/" + id + "/redact", {},
                              "{\"text\": \"x\"}")
                .status,
            401);
  // A text the matcher cannot finish fails closed, as a request would.
  const std::string hard = "{\"text\": \"" + std::string(100000, 'a') + "\"}";
  Testing::ParsedResponse failed = call("/profiles/" + id + "/redact", hard);
  EXPECT_EQ(failed.status, 200);
  nlohmann::json answer = nlohmann::json::parse(failed.body, nullptr, false);
  EXPECT_EQ(answer.value("ok", true), false) << failed.body;

  // Locked protection hides the sealed lists: no preview then.
  typed = {L"pw", L"pw"};
  ASSERT_EQ(Run({L"password", L"enable"}), 0);
  ASSERT_EQ(Api("PUT", "/settings/lock", "{}"), nlohmann::json::parse("{\"ok\": true}"));
  Testing::ParsedResponse locked = call("/profiles/" + id + "/redact", "{\"text\": \"x\"}");
  EXPECT_EQ(locked.status, 403);
  EXPECT_EQ(locked.body, "{\"error\": \"locked\"}");
}

}  // namespace
}  // namespace Corvane
