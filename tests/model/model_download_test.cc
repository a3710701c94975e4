// Downloading a published model into the per-user model directory against a
// real file server on loopback: the manifest decides what is fetched, every
// file is checked against its size and SHA-256 before it is put in place,
// and a verified download takes precedence over the bundled model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "common/utils.h"
#include "model/model_downloader.h"
#include "tests/support/published_model.h"
#include "tests/support/range_file_server.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;
using Testing::FileRequest;

// The default weights of 16 × 65536 + 99 = 1048675 bytes split into eight segments at this unit
// size.
constexpr uint64_t kUnit = 64 * 1024;  // small segments, so the weights split
// Paths are relative to the model directory; the weights are described by top-level manifest keys,
// and the companions by the "files" array.
const char* kWeights = "onnx/model_quantized.onnx_data";
const char* kCompanions[] = {"tokenizer.json", "config.json", "viterbi_calibration.json",
                             "onnx/model_quantized.onnx"};

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates parent directories so nested paths such as those under "onnx/" can be written.
void WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A model's files by relative path.
using Model = std::map<std::string, std::string>;

Model MakeModel(unsigned seed, size_t weightsSize = 16 * kUnit + 99) {
  Model model;
  model[kWeights] = RandomBytes(weightsSize, seed);
  // Each companion holds its own name followed by the seed, so two seeds give different contents
  // for every file, not just the weights.
  for (const char* name : kCompanions) model[name] = name + std::to_string(seed);
  return model;
}

// Sizes and SHA-256 hex digests come from the given model, so publishing other bytes under this
// manifest makes the check fail.
nlohmann::json ManifestOf(const Model& model) {
  nlohmann::json files = nlohmann::json::array();
  for (const char* name : kCompanions) {
    files.push_back({{"path", name},
                     {"size", model.at(name).size()},
                     {"sha256", Testing::Sha256Hex(model.at(name))}});
  }
  return {{"weights_file", kWeights},
          {"weights_size", model.at(kWeights).size()},
          {"weights_sha256", Testing::Sha256Hex(model.at(kWeights))},
          {"files", files}};
}

class ModelDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { Utils::InitializeLogging(logs_.path()); }

  // Serves `model` (with `manifest`, by default its own) under /pii/.
  void Publish(const Model& model, const nlohmann::json& manifest) {
    // Removes the previous model first so files from an earlier Publish cannot linger beside the
    // new ones.
    fs::remove_all(served_.path() / "pii");
    for (const auto& [name, bytes] : model) WriteAll(served_.path() / "pii" / name, bytes);
    WriteAll(served_.path() / "pii" / "manifest.json", manifest.dump());
  }
  void Publish(const Model& model) { Publish(model, ManifestOf(model)); }

  bool Ensure(std::vector<std::pair<int, std::wstring>>* reports = nullptr,
              const std::string& base = "") {
    Utils::DownloadOptions options;
    options.segmentUnitBytes = kUnit;
    // Captures reports by reference; with a null pointer, progress is still reported but dropped.
    const ModelProgress progress = [&](int percent, const std::wstring& text) {
      if (reports != nullptr) reports->emplace_back(percent, text);
    };
    // An empty base means the local server's /pii/ directory, which needs its trailing slash for
    // the relative file paths.
    const std::string url = base.empty() ? server_.Url("/pii/") : base;
    return ModelDownloader::EnsureModelFiles(Dir(), Utils::Utf8ToWide(url), progress, options);
  }
  fs::path Dir() const { return data_.path() / "models"; }
  // Compares byte for byte; a missing file reads as empty, so it fails unless the expected content
  // is empty too.
  bool Holds(const Model& model) const {
    for (const auto& [name, bytes] : model) {
      if (ReadAll(Dir() / name) != bytes) return false;
    }
    return true;
  }
  // Files of the directory left by a download in progress.
  std::vector<std::string> StagingLeft() const {
    std::vector<std::string> left;
    // Returns early because recursive_directory_iterator throws on a directory that does not
    // exist.
    if (!fs::exists(Dir())) return left;
    for (const auto& entry : fs::recursive_directory_iterator(Dir())) {
      const std::string name = entry.path().filename().string();
      if (name.find(".download") != std::string::npos ||
          name.find(".partial") != std::string::npos) {
        left.push_back(name);
      }
    }
    return left;
  }

  Testing::TempDir logs_;
  Testing::TempDir served_;
  Testing::TempDir data_;
  Testing::RangeFileServer server_{served_.path()};
};

TEST_F(ModelDownloadTest, PublishedModelIsFetchedVerifiedAndPreferredOverTheBundledOne) {
  const Model model = MakeModel(1);
  Publish(model);
  std::vector<std::pair<int, std::wstring>> reports;
  ASSERT_TRUE(Ensure(&reports));
  EXPECT_TRUE(Holds(model));
  EXPECT_TRUE(ModelDownloader::HasCompleteModel(Dir()));
  EXPECT_TRUE(StagingLeft().empty());

  // Progress: once per percent, rising, ending at 100, with both sizes.
  ASSERT_FALSE(reports.empty());
  // Strictly rising whole percentages from 0 to 100 allow at most 101 reports.
  EXPECT_LE(reports.size(), 101u);
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_LT(reports[i - 1].first, reports[i].first);
  EXPECT_EQ(reports.back().first, 100);
  // The text holds both the done and total sizes, separated by " / ".
  EXPECT_NE(reports.back().second.find(L" / "), std::wstring::npos);

  // The download takes precedence over a bundled model with weights.
  Testing::TempDir bundled;
  fs::copy(fs::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model", bundled.path() / "models",
           fs::copy_options::recursive);
  EXPECT_EQ(ModelDownloader::ResolveModelDir(bundled.path() / "models", Dir()), Dir());
  // ...but only while it is whole.
  WriteAll(Dir() / "config.json", "{}");
  EXPECT_EQ(ModelDownloader::ResolveModelDir(bundled.path() / "models", Dir()),
            bundled.path() / "models");

  // Asked again for a model already in place: only the manifest is read.
  WriteAll(Dir() / "config.json", model.at("config.json"));
  const size_t before = server_.Requests().size();
  ASSERT_TRUE(Ensure());
  // Exactly one new request is made, and it is for the manifest, so files already in place are
  // checked locally and not fetched again.
  ASSERT_EQ(server_.Requests().size(), before + 1);
  EXPECT_EQ(server_.Requests().back().path, "/pii/manifest.json");
}

TEST_F(ModelDownloadTest, CorruptDownloadIsRejectedAndFetchedAgain) {
  struct Case {
    const char* name;
    std::string file;  // served with other bytes of the same size first
  };
  const Case cases[] = {{"weights", kWeights},
                        {"graph", "onnx/model_quantized.onnx"},
                        {"tokenizer", "tokenizer.json"}};
  unsigned seed = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Dir());
    const Model model = MakeModel(++seed);
    Model corrupt = model;
    std::string& bytes = corrupt[c.file];
    // XOR with 0x5A changes the middle byte but keeps the size, so only the SHA-256 check can
    // catch it.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    Publish(corrupt, ManifestOf(model));
    EXPECT_FALSE(Ensure());
    EXPECT_FALSE(ModelDownloader::HasCompleteModel(Dir()));
    EXPECT_FALSE(fs::exists(Dir() / kWeights));
    // The manifest is not put in place either, so a later call does not treat the rejected
    // download as a finished one.
    EXPECT_FALSE(fs::exists(Dir() / "manifest.json"));

    Publish(model);
    const size_t before = server_.Requests().size();
    ASSERT_TRUE(Ensure());
    EXPECT_TRUE(Holds(model));
    EXPECT_TRUE(StagingLeft().empty());
    // The rejected file was fetched again.
    bool refetched = false;
    const std::vector<FileRequest> all = server_.Requests();
    for (size_t i = before; i < all.size(); ++i) {
      if (all[i].path == "/pii/" + c.file) refetched = true;
    }
    EXPECT_TRUE(refetched);
  }
}

TEST_F(ModelDownloadTest, ManifestsThatCannotBeTrustedFetchNothing) {
  const Model model = MakeModel(20);
  struct Case {
    const char* name;
    nlohmann::json manifest;
    std::string base;  // "" for the local server
  };
  nlohmann::json missingFile = ManifestOf(model);
  // Removes the second companion entry, "config.json", so the list is missing a required file.
  missingFile["files"].erase(1);
  nlohmann::json escaping = ManifestOf(model);
  escaping["files"][0]["path"] = "../../escaped";
  nlohmann::json otherPath = ManifestOf(model);
  otherPath["files"][0]["path"] = "onnx/other.bin";
  nlohmann::json badHash = ManifestOf(model);
  badHash["weights_sha256"] = "xyz";
  nlohmann::json wrongSize = ManifestOf(model);
  // Used after the loop: every field is right except the weights size, which is one byte too many.
  wrongSize["weights_size"] = model.at(kWeights).size() + 1;
  const Case cases[] = {
      {"a small file missing from the list", missingFile, ""},
      {"a path outside the model", escaping, ""},
      {"a path that is no model file", otherPath, ""},
      {"a malformed hash", badHash, ""},
      {"plain HTTP to another host", ManifestOf(model), "http://models.example/pii/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Published model and manifest paths are the same in every case; only the manifest content or
    // the base address differs.
    Publish(model, c.manifest);
    const size_t before = server_.Requests().size();
    EXPECT_FALSE(Ensure(nullptr, c.base));
    EXPECT_FALSE(fs::exists(Dir() / kWeights));
    EXPECT_FALSE(fs::exists(data_.path() / "escaped"));
    // At most the manifest was read.
    EXPECT_LE(server_.Requests().size(), before + 1);
  }
  // Served weights of another size than the manifest says: refused on the
  // size probe, before the body.
  Publish(model, wrongSize);
  EXPECT_FALSE(Ensure());
  // No ".partial" weights file is created, so the size mismatch is caught before any body bytes
  // are written.
  EXPECT_FALSE(fs::exists(Dir() / (std::string(kWeights) + ".partial")));
  for (const FileRequest& r : server_.Requests()) {
    // Only whole-file fetches and one-byte probes were made, with no segment ranges.
    EXPECT_TRUE(r.range.empty() || r.range == "bytes=0-0") << r.range;
  }
}

TEST_F(ModelDownloadTest, ResumeContinuesTheSameModelAndDropsAnother) {
  const Model first = MakeModel(30);
  Publish(first);
  server_.CutAnswers(3, 8, 5000);  // after the manifest and two probes: every segment
  EXPECT_FALSE(Ensure());
  EXPECT_FALSE(StagingLeft().empty());

  // The same model: only the rest of each segment is fetched.
  const size_t before = server_.Requests().size();
  ASSERT_TRUE(Ensure());
  EXPECT_TRUE(Holds(first));
  const std::vector<FileRequest> all = server_.Requests();
  const uint64_t segmentSize = first.at(kWeights).size() / 8;
  int resumed = 0;
  for (size_t i = before; i < all.size(); ++i) {
    const std::string& range = all[i].range;
    if (range.empty() || range == "bytes=0-0") continue;
    // substr(6) skips "bytes="; stoull stops at the dash, so this reads the range start.
    EXPECT_EQ(std::stoull(range.substr(6)) % segmentSize, 5000u) << range;
    ++resumed;
  }
  // All eight segments resumed from byte 5000, so none restarted from its beginning.
  EXPECT_EQ(resumed, 8);

  // A half-fetched model replaced by another before it finished: the old
  // parts are not joined into the new weights.
  fs::remove_all(Dir());
  Publish(MakeModel(31));
  server_.CutAnswers(3, 8, 5000);
  EXPECT_FALSE(Ensure());
  const Model second = MakeModel(32);
  Publish(second);
  // Succeeds with model 32's bytes even though model 31's part files were left behind.
  ASSERT_TRUE(Ensure());
  EXPECT_TRUE(Holds(second));
}

TEST(ModelDownloadAddress, ShippedManifestThenSettingThenEnvironment) {
  Testing::TempDir shipped;
  nlohmann::json manifest = ManifestOf(MakeModel(40));
  const fs::path withAddress = shipped.path() / "with";
  const fs::path withoutAddress = shipped.path() / "without";
  WriteAll(withoutAddress / "manifest.json", manifest.dump());
  // Only this manifest carries a download address; the other has none, which lets the cases show
  // the order of fallbacks.
  manifest["download_url"] = "https://shipped.example/pii/";
  WriteAll(withAddress / "manifest.json", manifest.dump());

  struct Case {
    const char* name;
    fs::path shippedDir;
    std::wstring setting;
    const char* env;  // nullptr: unset
    std::wstring expected;
  };
  const Case cases[] = {
      {"shipped manifest first", withAddress, L"https://setting.example/", "https://env.example/",
       L"https://shipped.example/pii/"},
      {"then the setting", withoutAddress, L"https://setting.example/", "https://env.example/",
       L"https://setting.example/"},
      {"then the environment", withoutAddress, L"", "https://env.example/",
       L"https://env.example/"},
      {"none", withoutAddress, L"", nullptr, L""},
      {"no shipped manifest", shipped.path() / "missing", L"", "https://env.example/",
       L"https://env.example/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set or cleared in every case, so no value carries over from the previous one.
    if (c.env != nullptr) {
      setenv("CORVANE_MODEL_URL", c.env, 1);
    } else {
      unsetenv("CORVANE_MODEL_URL");
    }
    EXPECT_EQ(ModelDownloader::ResolveDownloadUrl(c.setting, c.shippedDir), c.expected);
  }
  // Cleared at the end so the variable does not leak into tests that run later in the same
  // process.
  unsetenv("CORVANE_MODEL_URL");
}

}  // namespace
}  // namespace Corvane
