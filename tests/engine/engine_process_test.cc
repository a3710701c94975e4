// The engine started through the built executable: control file, control
// port fallback, authentication, single instance and clean stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "http/http_server.h"
#include "tests/support/engine_process.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

using Testing::EngineProcess;
using Testing::HttpCall;

TEST(EngineProcess, ControlFileAuthenticationAndCleanStop) {
  Testing::TempDir dir;
  // Hold the preferred control port so the engine must fall back. When an
  // engine of a parallel test holds it instead, it may free it at any time,
  // so the fallback is checked only while the squatter holds it.
  HttpServer squatter;
  const bool squatting = squatter.Start(
      8737, [](const HttpRequest&) { return HttpResponse{}; }, true);

  EngineProcess engine(dir.path());
  ASSERT_TRUE(engine.Start()) << engine.process().Stderr();
  if (squatting) {
    EXPECT_NE(engine.controlPort(), 8737);
  }

  std::string text = dir.Read("control.json");
  EXPECT_EQ(text, "{\"port\": " + std::to_string(engine.controlPort()) + ", \"token\": \"" +
                      engine.token() + "\", \"pid\": " + std::to_string(engine.process().pid()) +
                      "}\n");
  struct stat st {};
  stat((dir.path() / "control.json").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  struct Case {
    const char* name;
    std::map<std::string, std::string> headers;
    int status;
  };
  const Case cases[] = {
      {"token", {{"Authorization", "Bearer " + engine.token()}}, 200},
      {"none", {}, 401},
      {"lower-case scheme", {{"Authorization", "bearer " + engine.token()}}, 401},
      {"trailing space", {{"Authorization", "Bearer " + engine.token() + " "}}, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HttpCall(engine.controlPort(), "GET", "/status", c.headers).status, c.status);
  }

  // A second engine leaves the first untouched.
  auto second = Testing::RunProgram({Testing::CorvaneExe(), "--console"},
                                    {{"CORVANE_CONFIG_DIR", dir.path().string()}}, 15000);
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(dir.Read("control.json"), text);

  auto stop = engine.Call("POST", "/engine/stop");
  EXPECT_EQ(stop.status, 200);  // answered before shutting down
  EXPECT_EQ(stop.body, "{\"ok\": true}");
  EXPECT_EQ(engine.process().Wait(15000), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "control.json"));
  std::string log = dir.Read("corvane.log");
  EXPECT_NE(log.find("=== Corvane Shutdown ==="), std::string::npos);

  // The lock went with the process: a new engine starts.
  EngineProcess again(dir.path());
  ASSERT_TRUE(again.Start());
  EXPECT_EQ(again.Stop(), 0);
}

// SIGTERM (service managers, kill) and SIGINT (Ctrl+C) stop the engine
// cleanly: status 0, the control file gone, the lock free for a new engine.
TEST(EngineProcess, StopSignalsStopCleanly) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    Testing::TempDir dir;
    EngineProcess engine(dir.path());
    ASSERT_TRUE(engine.Start()) << engine.process().Stderr();
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "control.json"));
    engine.process().Kill(signal);
    EXPECT_EQ(engine.process().Wait(15000), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "control.json"));
    EXPECT_NE(dir.Read("corvane.log").find("stop signal received"), std::string::npos);

    EngineProcess again(dir.path());
    ASSERT_TRUE(again.Start());
    EXPECT_EQ(again.Stop(), 0);
  }
}

}  // namespace
}  // namespace Corvane
