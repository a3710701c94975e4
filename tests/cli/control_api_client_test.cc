// The command-line side of the control API against a scripted local server:
// what a control file must hold, and which answers count as success.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "cli/control_api_client.h"
#include "http/http_server.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

TEST(ControlApiClientTest, ConnectNeedsAPortAndAToken) {
  struct Case {
    const char* name;
    const char* controlFile;  // nullptr: no file at all
    bool connects;
  };
  const std::vector<Case> cases = {
      {"valid", R"({"port": 4321, "token": "t", "pid": 1})", true},
      {"no file", nullptr, false},
      {"not JSON", "{port", false},
      {"port 0", R"({"port": 0, "token": "t"})", false},
      {"empty token", R"({"port": 4321, "token": ""})", false},
      {"port as a string", R"({"port": "4321", "token": "t"})", false},
      {"token missing", R"({"port": 4321})", false},
      {"port out of range", R"({"port": 70000, "token": "t"})", false},
      {"an array", "[]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::TempDir dir;
    // A null controlFile leaves the directory with no control.json.
    if (c.controlFile != nullptr) dir.Write("control.json", c.controlFile);
    ControlApiClient client;
    EXPECT_EQ(client.Connect(dir.path()), c.connects);
    // Port() stays 0 after a failed Connect and is nonzero after a successful one.
    EXPECT_EQ(client.Port() != 0, c.connects);
  }
}

class ScriptedEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, read back later from server.port.
    ASSERT_TRUE(server.Start(
        0,
        [this](const HttpRequest& request) {
          // Requests are recorded under the mutex because the test thread reads seen while the
          // server may still be handling requests.
          std::lock_guard<std::mutex> lock(mutex);
          seen.push_back(request);
          HttpResponse response;
          // Only the exact header "Bearer right-token" earns 200; anything else, a missing header
          // included, gets 401.
          const bool authorized =
              request.headers.count(L"Authorization") != 0 &&
              request.headers.at(L"Authorization") == L"Bearer right-token";
          response.statusCode = authorized ? 200 : 401;
          // /text answers with a body that is not JSON; every other path answers with a JSON
          // object.
          response.body = request.path == L"/text" ? "plain words" : "{\"ok\": true}";
          return response;
        },
        true));
  }
  void TearDown() override { server.Stop(); }

  ControlApiClient Connected(const std::string& token) {
    // Writes a control file naming the scripted server's port and the given token.
    dir.Write("control.json", "{\"port\": " + std::to_string(server.port) + ", \"token\": \"" +
                                  token + "\"}");
    ControlApiClient client;
    EXPECT_TRUE(client.Connect(dir.path()));
    return client;
  }

  HttpServer server;
  Testing::TempDir dir;
  std::mutex mutex;
  std::vector<HttpRequest> seen;  // guarded by mutex
};

TEST_F(ScriptedEngineTest, AnswersOtherThan200AreFailures) {
  ControlApiClient wrong = Connected("wrong-token");
  long status = 0;
  std::string body;
  // Request returns true once an answer arrives, whatever its status; the helpers below fail on
  // any status other than 200.
  EXPECT_TRUE(wrong.Request("GET", L"/status", std::nullopt, status, body));
  EXPECT_EQ(status, 401);
  nlohmann::json out;
  EXPECT_FALSE(wrong.Get(L"/status", out));
  EXPECT_FALSE(wrong.Post(L"/profiles", nlohmann::json::object()));
  EXPECT_FALSE(wrong.Put(L"/profiles/x", nlohmann::json::object()));
  EXPECT_FALSE(wrong.Delete(L"/profiles/x"));
  EXPECT_EQ(wrong.LastStatus(), 401);

  ControlApiClient right = Connected("right-token");
  EXPECT_TRUE(right.Get(L"/status", out));
  EXPECT_EQ(out, nlohmann::json::parse("{\"ok\": true}"));
  // A POST without an out value ignores the answer's body; with one it must be JSON.
  EXPECT_TRUE(right.Post(L"/text", {{"a", "\xC3\xA9"}}));
  nlohmann::json parsed;
  EXPECT_FALSE(right.Post(L"/text", nlohmann::json::object(), &parsed));
  // The right token makes the server answer 200, which UnlockWithPassword counts as success.
  EXPECT_TRUE(right.UnlockWithPassword(L"pw"));

  std::lock_guard<std::mutex> lock(mutex);
  const HttpRequest* post = nullptr;
  for (const HttpRequest& request : seen) {
    if (request.method == L"POST" && request.path == L"/text") {
      post = &request;
      break;
    }
  }
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->headers.at(L"Content-Type"), L"application/json");
  // Compact, non-ASCII as raw UTF-8.
  EXPECT_EQ(post->body, "{\"a\":\"\xC3\xA9\"}");
}

TEST_F(ScriptedEngineTest, NobodyListeningGivesStatusZero) {
  const int port = server.port;
  // Stopping the server leaves the port with no listener, while Connect still succeeds because it
  // only reads the control file.
  server.Stop();
  dir.Write("control.json", "{\"port\": " + std::to_string(port) + ", \"token\": \"t\"}");
  ControlApiClient client;
  ASSERT_TRUE(client.Connect(dir.path()));
  nlohmann::json out;
  EXPECT_FALSE(client.Get(L"/status", out));
  // A failed connection is reported as status 0, not as an HTTP status.
  EXPECT_EQ(client.LastStatus(), 0);
  EXPECT_FALSE(client.UnlockWithPassword(L"pw"));
}

}  // namespace
}  // namespace Corvane
