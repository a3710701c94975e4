// The built engine with its bundled model downloads a published model in the
// background: its proxies keep redacting with the bundled model throughout,
// it switches to the downloaded one once that starts, survives corrupt and
// unusable downloads, and prefers the download at its next start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "http/http_server.h"
#include "tests/support/engine_process.h"
#include "tests/support/fake_upstream.h"
#include "tests/support/free_port.h"
#include "tests/support/http_client.h"
#include "tests/support/published_model.h"
#include "tests/support/range_file_server.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Testing::EngineProcess;

const char* kKeyword = "Bluefin";
const char* kWeights = "onnx/model_quantized.onnx_data";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class EngineModelDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    upstream_.Answer(Testing::JsonAnswer("{\"reply\":\"ok\"}"));
    // The published model: the bundled one's files under their own manifest.
    Testing::PublishModel(fs::path(CORVANE_SOURCE_DIR) / "pii_model", Published());
  }
  fs::path Published() const { return served_.path() / "pii"; }
  void WriteManifest(const json& manifest) {
    std::ofstream(Published() / "manifest.json", std::ios::trunc) << manifest.dump();
  }
  std::map<std::string, std::string> Env() const {
    return {{"CORVANE_MODEL_URL", server_.Url("/pii/")}, {"CORVANE_DISABLE_KEYRING", "1"}};
  }

  // Starts the engine with one profile (model, keyword) aimed at the fake upstream.
  void StartEngine() {
    engine_ = std::make_unique<EngineProcess>(data_.path(), Env());
    ASSERT_TRUE(engine_->Start()) << engine_->process().Stderr();
    if (port_ != 0) return;  // the profile is kept in the settings
    port_ = Testing::FreePort();
    const json profile = {
        {"alias", "work"},
        {"upstream_url", upstream_.Url("/v1")},
        {"api_key", "sk-profile"},
        {"port", port_},
        {"keywords", {{{"text", kKeyword}, {"case_sensitive", true}, {"enabled", true}}}}};
    ASSERT_EQ(engine_->Call("POST", "/profiles", profile.dump()).status, 200);
    ASSERT_TRUE(WaitFor([&] { return Status()["profiles"][0]["proxyRunning"] == true; }));
  }
  json Status() const { return json::parse(engine_->Call("GET", "/status").body); }
  static bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 1200; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool DownloadEnded() const { return Status()["modelDownloadInProgress"] == false; }

  // Sends a chat request through the proxy; returns the upstream's view of it.
  void ExpectProtectedRequest() {
    const size_t before = upstream_.Requests().size();
    const std::string body =
        json{{"model", "m"},
             {"messages",
              {{{"role", "user"},
                {"content", std::string("Ship the ") + kKeyword + " order today."}}}}}
            .dump();
    const Testing::ParsedResponse answer = Testing::HttpCall(
        port_, "POST", "/v1/chat/completions",
        {{"Content-Type", "application/json"}, {"Authorization", "Bearer sk-client"}}, body);
    // The profile asks for the model: a request is answered only when it ran.
    EXPECT_EQ(answer.status, 200) << answer.body;
    const auto requests = upstream_.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().body.find(kKeyword), std::string::npos);
    EXPECT_NE(requests.back().body.find("<<REDACTED_KEYWORD_"), std::string::npos);
  }

  Testing::TempDir data_;
  Testing::TempDir served_;
  Testing::RangeFileServer server_{served_.path()};
  Testing::FakeUpstream upstream_;
  std::unique_ptr<EngineProcess> engine_;
  int port_ = 0;
};

TEST_F(EngineModelDownload, KeepsServingDuringTheDownloadAndSwitchesAfterIt) {
  StartEngine();
  json status = Status();
  EXPECT_EQ(status["modelSource"], "bundled");
  EXPECT_EQ(status["modelDownloadRequired"], false);

  // Held part-way (after the manifest and the two probes) while requests go on.
  server_.HoldAfter(3, 100000);
  ASSERT_EQ(engine_->Call("POST", "/engine/download-model").status, 200);
  ASSERT_TRUE(server_.WaitForHeld(1, 60000));
  status = Status();
  EXPECT_EQ(status["modelDownloadInProgress"], true);
  EXPECT_EQ(status["modelSource"], "bundled");
  ExpectProtectedRequest();
  // Asking again while an attempt runs changes nothing.
  ASSERT_EQ(engine_->Call("POST", "/engine/download-model").status, 200);
  EXPECT_EQ(Status()["modelDownloadInProgress"], true);

  server_.Release();
  ASSERT_TRUE(WaitFor([&] { return DownloadEnded(); }));
  status = Status();
  EXPECT_EQ(status["modelDownloadFailed"], false);
  EXPECT_EQ(status["modelDownloadPercent"], 100);
  EXPECT_EQ(status["modelSource"], "downloaded");
  EXPECT_EQ(status["piiDetectorReady"], true);
  EXPECT_EQ(ReadAll(data_.path() / "models" / kWeights), ReadAll(Published() / kWeights));
  ASSERT_TRUE(WaitFor([&] { return Status()["profiles"][0]["proxyRunning"] == true; }));
  ExpectProtectedRequest();
  const std::string log = ReadAll(data_.path() / "corvane.log");
  EXPECT_NE(log.find("[EngineApp] Model downloaded and initialized"), std::string::npos);

  // The next start picks the download at once.
  EXPECT_EQ(engine_->Stop(), 0);
  StartEngine();
  EXPECT_EQ(Status()["modelSource"], "downloaded");
  ExpectProtectedRequest();
}

TEST_F(EngineModelDownload, CorruptDownloadIsRetriedWhileTheBundledModelServes) {
  // Same size, other bytes: the hash check rejects it.
  const fs::path weights = Published() / kWeights;
  const std::string good = ReadAll(weights);
  std::string bad = good;
  bad[bad.size() / 3] = static_cast<char>(bad[bad.size() / 3] ^ 0x77);
  std::ofstream(weights, std::ios::binary | std::ios::trunc) << bad;

  StartEngine();
  ASSERT_EQ(engine_->Call("POST", "/engine/download-model").status, 200);
  ASSERT_TRUE(WaitFor([&] { return Status()["modelDownloadWaitingToRetry"] == true; }));
  json status = Status();
  EXPECT_EQ(status["modelDownloadInProgress"], true);
  EXPECT_EQ(status["modelDownloadPercent"], -1);
  EXPECT_NE(status["modelDownloadStatus"].get<std::string>().find("Retrying in "),
            std::string::npos);
  EXPECT_EQ(status["modelSource"], "bundled");
  ExpectProtectedRequest();

  // Fixed on the server; a new request cuts the back-off short.
  std::ofstream(weights, std::ios::binary | std::ios::trunc) << good;
  ASSERT_EQ(engine_->Call("POST", "/engine/download-model").status, 200);
  ASSERT_TRUE(WaitFor([&] { return DownloadEnded(); }));
  status = Status();
  EXPECT_EQ(status["modelDownloadFailed"], false);
  EXPECT_EQ(status["modelSource"], "downloaded");
  ExpectProtectedRequest();
  const std::string log = ReadAll(data_.path() / "corvane.log");
  EXPECT_NE(log.find("Rejecting downloaded weights"), std::string::npos);
}

TEST_F(EngineModelDownload, ModelThatCannotStartIsDeletedAndTheBundledOneStays) {
  // A graph that passes its checks but is no model.
  std::ofstream(Published() / "onnx/model_quantized.onnx", std::ios::binary | std::ios::trunc)
      << "not an ONNX graph";
  WriteManifest(Testing::ManifestOfModel(Published()));
  StartEngine();
  ASSERT_EQ(engine_->Call("POST", "/engine/download-model").status, 200);
  ASSERT_TRUE(WaitFor([&] { return DownloadEnded(); }));
  const json status = Status();
  EXPECT_EQ(status["modelDownloadFailed"], true);
  EXPECT_EQ(status["modelDownloadPercent"], -1);
  EXPECT_EQ(status["modelSource"], "bundled");
  EXPECT_EQ(status["piiDetectorReady"], true);
  EXPECT_FALSE(fs::exists(data_.path() / "models" / kWeights));
  EXPECT_EQ(status["profiles"][0]["proxyRunning"], true);
  ExpectProtectedRequest();
}

TEST_F(EngineModelDownload, WithoutAnAddressTheDownloadFailsAtOnceAndSaysWhy) {
  engine_ = std::make_unique<EngineProcess>(
      data_.path(), std::map<std::string, std::string>{{"CORVANE_MODEL_URL", ""}});
  ASSERT_TRUE(engine_->Start());
  ASSERT_EQ(engine_->Call("POST", "/engine/download-model").status, 200);
  ASSERT_TRUE(WaitFor([&] { return DownloadEnded(); }));
  const json status = Status();
  EXPECT_EQ(status["modelDownloadFailed"], true);
  EXPECT_NE(status["modelDownloadStatus"].get<std::string>().find("corvane download-model URL"),
            std::string::npos);
  EXPECT_TRUE(server_.Requests().empty());

  // An address given with the request is kept as the setting; a plain-HTTP
  // host elsewhere is refused.
  EXPECT_EQ(engine_
                ->Call("POST", "/engine/download-model",
                       json{{"url", "http://models.example/pii/"}}.dump())
                .status,
            400);
  ASSERT_EQ(
      engine_->Call("POST", "/engine/download-model", json{{"url", server_.Url("/pii/")}}.dump())
          .status,
      200);
  ASSERT_TRUE(WaitFor([&] { return DownloadEnded(); }));
  EXPECT_EQ(Status()["modelSource"], "downloaded");
  EXPECT_EQ(json::parse(ReadAll(data_.path() / "settings.json"))["model_download_url"],
            server_.Url("/pii/"));
}

}  // namespace
}  // namespace Corvane
