// The engine application in-process: listeners per profile, the run loop's
// requests, and shutdown.
#include "engine/engine_app.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/settings/settings_fixture.h"
#include "tests/support/http_client.h"

namespace Corvane {
namespace {

class EngineAppTest : public Testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The downloaded-model directory holds the small test model, so the
    // engine starts as it does once the weights are in place.
    std::filesystem::copy(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model",
                          dir.path() / "models", std::filesystem::copy_options::recursive);
  }
  // Returns a port nothing listens on right now.
  static int FreePort() {
    HttpServer probe;
    probe.Start(
        0, [](const HttpRequest&) { return HttpResponse{}; }, true);
    return probe.port;
  }
  void AddProfile(const std::wstring& alias, int port, bool enabled) {
    SettingsManager settings(dir.path());
    ApiKeyProfile profile(alias);
    profile.port = port;
    profile.enabled = enabled;
    ASSERT_TRUE(settings.AddProfile(profile));
  }
};

TEST_F(EngineAppTest, StartsOneListenerPerEnabledBindableProfile) {
  int shared = FreePort();
  int disabledPort = FreePort();
  AddProfile(L"first", shared, true);
  AddProfile(L"second", shared, true);
  AddProfile(L"off", disabledPort, false);
  EngineApp app;
  ASSERT_TRUE(app.Initialize(dir.path()));
  EXPECT_FALSE(app.IsModelDownloadRequired());
  EXPECT_TRUE(app.Detector()->IsInitialized());
  EXPECT_TRUE(app.IsProxyRunning(shared));
  EXPECT_FALSE(app.IsProxyRunning(disabledPort));
  EXPECT_EQ(Testing::ConnectLoopback(disabledPort), -1);
  std::string log = Log();
  EXPECT_NE(log.find("Started proxy on port " + std::to_string(shared) + " for profile 'first'"),
            std::string::npos);
  EXPECT_NE(
      log.find("FAILED to start proxy on port " + std::to_string(shared) + " for profile 'second'"),
      std::string::npos);
  EXPECT_EQ(log.find("'off'"), std::string::npos);

  app.Shutdown();
  app.Shutdown();
  EXPECT_FALSE(app.IsProxyRunning(shared));
  log = Log();
  size_t first = log.find("[EngineApp] All proxy servers stopped");
  // Once at start (stop before start), then once per Shutdown.
  size_t count = 0;
  for (size_t p = first; p != std::string::npos;
       p = log.find("[EngineApp] All proxy servers stopped", p + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "control.json"));
}

TEST_F(EngineAppTest, MissingWeightsKeepProxiesDownUntilARestart) {
  std::filesystem::remove_all(dir.path() / "models");
  int port = FreePort();
  AddProfile(L"waiting", port, true);
  EngineApp app;
  ASSERT_TRUE(app.Initialize(dir.path()));
  EXPECT_TRUE(app.IsModelDownloadRequired());
  EXPECT_FALSE(app.Detector()->IsInitialized());
  EXPECT_FALSE(app.IsProxyRunning(port));
  EXPECT_NE(Log().find("[EngineApp] Model weights missing; proxy startup blocked"),
            std::string::npos);
  // A listener restart does not consult the download state.
  app.RestartProxyServers();
  EXPECT_TRUE(app.IsProxyRunning(port));
}

TEST_F(EngineAppTest, RunLoopRestartsListenersAndStopWinsOverPendingRestart) {
  int port = FreePort();
  EngineApp app;
  ASSERT_TRUE(app.Initialize(dir.path()));
  EXPECT_FALSE(app.IsProxyRunning(port));

  std::thread loop([&] { app.Run(); });
  ApiKeyProfile late(L"late");
  late.port = port;
  ASSERT_TRUE(app.Settings()->AddProfile(late));
  app.RequestProxyRestart();
  for (int i = 0; i < 500 && !app.IsProxyRunning(port); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(app.IsProxyRunning(port));
  app.RequestStop();
  loop.join();

  // A stop and a restart pending together: the loop returns without restarting.
  EngineApp second;
  ASSERT_TRUE(second.Initialize(dir.path()));
  second.StopProxyServers();
  second.RequestProxyRestart();
  second.RequestStop();
  second.Run();
  EXPECT_FALSE(second.IsProxyRunning(port));
}

TEST_F(EngineAppTest, DeferredStopEndsTheRunLoop) {
  EngineApp app;
  ASSERT_TRUE(app.Initialize(dir.path()));
  auto r =
      Testing::HttpCall(app.ControlPort(), "POST", "/engine/stop", {{"Authorization", "Bearer x"}});
  EXPECT_EQ(r.status, 401);
  app.RequestDeferredStop();
  app.Run();  // returns once the deferred stop fires
  app.Shutdown();
  app.RequestDeferredStop();  // after shutdown: ignored, nothing left running
}

}  // namespace
}  // namespace Corvane
