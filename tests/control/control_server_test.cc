#include "control/control_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "tests/support/http_client.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

using Testing::HttpCall;

unsigned Mode(const std::filesystem::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

ControlServer::Handler EchoPath() {
  return [](const HttpRequest& request) {
    HttpResponse r;
    r.body = "handled " + Utils::WideToUtf8(request.path);
    return r;
  };
}

TEST(ControlServer, PublishesPortTokenAndPidOwnerOnly) {
  Testing::TempDir dir;
  dir.Write("control.json", "stale");
  chmod((dir.path() / "control.json").c_str(), 0644);
  ControlServer control;
  ASSERT_TRUE(control.Start(0, dir.path(), EchoPath()));
  ASSERT_TRUE(control.IsRunning());
  std::string text = dir.Read("control.json");
  std::string expected = "{\"port\": " + std::to_string(control.Port()) + ", \"token\": \"" +
                         Utils::WideToUtf8(control.Token()) +
                         "\", \"pid\": " + std::to_string(getpid()) + "}\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(control.Token().size(), 32u);
  EXPECT_EQ(control.Token().find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
  EXPECT_EQ(nlohmann::json::parse(text)["port"], control.Port());
  // The token is a secret: the file is owner-only even when it was not before.
  EXPECT_EQ(Mode(dir.path() / "control.json"), 0600u);
}

TEST(ControlServer, AuthenticationGate) {
  Testing::TempDir dir;
  ControlServer control;
  ASSERT_TRUE(control.Start(0, dir.path(), EchoPath()));
  std::string token = Utils::WideToUtf8(control.Token());
  struct Case {
    const char* name;
    std::map<std::string, std::string> headers;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"right token", {{"Authorization", "Bearer " + token}}, 200, "handled /status"},
      {"header name in capitals", {{"AUTHORIZATION", "Bearer " + token}}, 200, "handled /status"},
      {"no header", {}, 401, "{\"error\": \"unauthorized\"}"},
      {"lower-case scheme",
       {{"Authorization", "bearer " + token}},
       401,
       "{\"error\": \"unauthorized\"}"},
      {"trailing space",
       {{"Authorization", "Bearer " + token + " "}},
       401,
       "{\"error\": \"unauthorized\"}"},
      {"wrong token",
       {{"Authorization", "Bearer " + std::string(32, 'a')}},
       401,
       "{\"error\": \"unauthorized\"}"},
      {"token alone", {{"Authorization", token}}, 401, "{\"error\": \"unauthorized\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = HttpCall(control.Port(), "GET", "/status", c.headers);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    if (c.status == 401) {
      EXPECT_EQ(r.Header("Content-Type"), "application/json");
    }
  }

  ControlServer noHandler;
  ASSERT_TRUE(noHandler.Start(0, dir.path(), nullptr));
  auto r = HttpCall(noHandler.Port(), "GET", "/status",
                    {{"Authorization", "Bearer " + Utils::WideToUtf8(noHandler.Token())}});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "{\"error\": \"not found\"}");
}

TEST(ControlServer, FallsBackWhenPreferredPortIsTaken) {
  Testing::TempDir dir;
  HttpServer squatter;
  ASSERT_TRUE(squatter.Start(
      0, [](const HttpRequest&) { return HttpResponse{}; }, true));
  ControlServer control;
  ASSERT_TRUE(control.Start(squatter.port, dir.path(), EchoPath()));
  EXPECT_NE(control.Port(), squatter.port);
  EXPECT_EQ(nlohmann::json::parse(dir.Read("control.json"))["port"], control.Port());
}

TEST(ControlServer, RestartMakesANewToken) {
  Testing::TempDir dir;
  ControlServer control;
  ASSERT_TRUE(control.Start(0, dir.path(), EchoPath()));
  std::string oldToken = Utils::WideToUtf8(control.Token());
  control.Stop();
  EXPECT_EQ(control.Port(), 0);
  EXPECT_FALSE(control.IsRunning());
  ASSERT_TRUE(control.Start(0, dir.path(), EchoPath()));
  EXPECT_NE(Utils::WideToUtf8(control.Token()), oldToken);
  EXPECT_EQ(HttpCall(control.Port(), "GET", "/", {{"Authorization", "Bearer " + oldToken}}).status,
            401);
  EXPECT_FALSE(control.Start(0, dir.path(), EchoPath()));  // already running
}

TEST(ControlServer, UnwritableControlFileFailsTheStart) {
  Testing::TempDir dir;
  ControlServer control;
  EXPECT_FALSE(control.Start(0, dir.path() / "missing" / "dir", EchoPath()));
  EXPECT_FALSE(control.IsRunning());
  EXPECT_EQ(control.Port(), 0);
}

}  // namespace
}  // namespace Corvane
