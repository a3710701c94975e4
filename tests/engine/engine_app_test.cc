// The engine application in-process: listeners per profile, the run loop's
// requests, and shutdown.
#include "engine/engine_app.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "common/utils.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/fake_upstream.h"
#include "tests/support/free_port.h"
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
  void AddProfile(const std::wstring& alias, int port, bool enabled) {
    SettingsManager settings(dir.path());
    ApiKeyProfile profile(alias);
    profile.port = port;
    profile.enabled = enabled;
    ASSERT_TRUE(settings.AddProfile(profile));
  }
};

TEST_F(EngineAppTest, StartsOneListenerPerEnabledBindableProfile) {
  int shared = Testing::FreePort();
  int disabledPort = Testing::FreePort();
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
  int port = Testing::FreePort();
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
  int port = Testing::FreePort();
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

// A client that asks for a large answer and never reads it must not hold a
// listener restart (a profile change), nor with it the control API's status,
// which waits for the listener list.
TEST_F(EngineAppTest, ClientThatNeverReadsDoesNotHoldARestart) {
  constexpr size_t kAnswerBytes = 30 * 1024 * 1024;  // far beyond the socket buffers
  constexpr int kWaitMs = 60000;                     // a hang fails instead of blocking
  Testing::FakeUpstream upstream;
  Testing::ScriptedAnswer big;
  big.headers = {{"Content-Type", "text/plain"}};
  big.body.assign(kAnswerBytes, 'a');
  upstream.Answer(big);
  const int port = Testing::FreePort();
  {
    SettingsManager settings(dir.path());
    ApiKeyProfile profile(L"big");
    profile.port = port;
    profile.use_openai_model = false;
    profile.upstream_url = Utils::Utf8ToWide(upstream.Url());
    ASSERT_TRUE(settings.AddProfile(profile));
  }
  EngineApp app;
  ASSERT_TRUE(app.Initialize(dir.path()));
  ASSERT_TRUE(app.IsProxyRunning(port));

  int reader = Testing::ConnectLoopback(port);
  ASSERT_GE(reader, 0);
  const std::string body = R"({"model":"m","messages":[{"role":"user","content":"hi"}]})";
  const std::string request =
      "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  ASSERT_EQ(send(reader, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  for (int i = 0; i < kWaitMs / 10 && upstream.Requests().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(upstream.Requests().size(), 1u);

  std::promise<void> restarted;
  std::future<void> done = restarted.get_future();
  std::thread restart([&] {
    app.RestartProxyServers();
    restarted.set_value();
  });
  const bool returned =
      done.wait_for(std::chrono::milliseconds(kWaitMs)) == std::future_status::ready;
  if (!returned) shutdown(reader, SHUT_RDWR);  // frees the engine so the test can end
  restart.join();
  EXPECT_TRUE(returned) << "the restart waited for the client";
  HttpRequest status;
  status.method = L"GET";
  status.path = L"/status";
  EXPECT_EQ(app.HandleControlRequest(status).statusCode, 200);
  EXPECT_TRUE(app.IsProxyRunning(port));
  close(reader);
  app.Shutdown();
}

}  // namespace
}  // namespace Corvane
