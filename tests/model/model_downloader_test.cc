/*
 * Tests how ModelDownloader decides whether a model directory holds usable weights, and how it
 * copies the shipped companion files into a target directory. Each test lays out files under
 * TempDir objects, calls static ModelDownloader functions, then checks both the return value and
 * what is left on disk, because rejected weights are expected to be deleted. Without a manifest
 * the weights are judged by kDefaultWeightsSize. With a manifest they are judged by its size and
 * SHA-256, and a .verified stamp beside the weights lets later checks skip the hash. A manifest
 * that cannot be used rejects the weights but leaves them in place.
 */
#include "model/model_downloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;

// Relative path of the weights inside a model directory; WeightsFilePath joins it to the
// directory, and every test writes its weights here.
const char* kWeights = "onnx/model_quantized.onnx_data";
// SHA-256 of "abc".
const char* kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Builds manifest text with the three keys the checks read; cases needing a negative size or a
// missing key write raw JSON instead, since a uint64_t size and three fixed keys cannot express
// them.
std::string Manifest(uint64_t size, const std::string& sha, const std::string& file = kWeights) {
  return nlohmann::json{{"weights_file", file}, {"weights_size", size}, {"weights_sha256", sha}}
      .dump();
}

// Logging is pointed at logs_ in SetUp, before any ModelDownloader call, so Log() can read the
// messages from corvane.log there.
class ModelDirTest : public ::testing::Test {
 protected:
  void SetUp() override { Utils::InitializeLogging(logs_.path()); }
  std::string Log() const { return logs_.Read("corvane.log"); }

  Testing::TempDir logs_;
  Testing::TempDir root_;
};

TEST_F(ModelDirTest, PathsOfTheModelDirectory) {
  EXPECT_EQ(ModelDownloader::WeightsFilePath("/m"), fs::path("/m/onnx/model_quantized.onnx_data"));
  // The variable is saved and restored so later tests in the process see their starting
  // environment; saved is checked separately because an empty savedValue cannot tell unset from
  // empty.
  const char* saved = std::getenv("CORVANE_CONFIG_DIR");
  std::string savedValue = saved ? saved : "";
  setenv("CORVANE_CONFIG_DIR", "/data/corvane", 1);
  // The fallback is models under CORVANE_CONFIG_DIR: /data/corvane gives /data/corvane/models.
  EXPECT_EQ(ModelDownloader::GetFallbackModelDir(), fs::path("/data/corvane/models"));
  if (saved) {
    setenv("CORVANE_CONFIG_DIR", savedValue.c_str(), 1);
  } else {
    unsetenv("CORVANE_CONFIG_DIR");
  }
}

// Without a manifest the weights must have the size of the original model;
// sparse files stand in for it.
TEST_F(ModelDirTest, WithoutManifestTheSizeConstantDecides) {
  struct Case {
    const char* name;
    int64_t delta;  // bytes from the expected size
    bool expected;
  };
  // Deltas of 0, -1 and +1 around kDefaultWeightsSize; only the exact size passes, and both wrong
  // sizes are deleted.
  const Case cases[] = {{"exact", 0, true}, {"one byte short", -1, false}, {"one more", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::TempDir dir;
    const fs::path weights = dir.Write(kWeights, "");
    // An empty file resized to the target length gives the exact byte count the size check reads.
    fs::resize_file(weights, ModelDownloader::kDefaultWeightsSize + c.delta);
    EXPECT_EQ(ModelDownloader::HasModelWeights(dir.path()), c.expected);
    EXPECT_EQ(fs::exists(weights), c.expected);  // a wrong size is deleted
  }
  // A directory that does not exist gives false rather than an error.
  EXPECT_FALSE(ModelDownloader::HasModelWeights(root_.path() / "nothing here"));
  // Only the one-byte-short case logs these numbers, so the match requires kDefaultWeightsSize to
  // be 1618042064 and that file to be 1618042063 bytes.
  EXPECT_NE(Log().find("[ModelDownloader] Deleting corrupt weights (size 1618042063, expected "
                       "1618042064): "),
            std::string::npos);
}

TEST_F(ModelDirTest, ManifestSizeAndHashDecide) {
  struct Case {
    const char* name;
    std::string weights;
    std::string manifest;
    bool expected;
    bool kept;
  };
  // Where the manifest is usable but the weights disagree, the file is expected to be deleted
  // (kept false). Where the manifest cannot be used, the result is false and the weights stay. The
  // uppercase case shows the hash comparison ignores letter case.
  const Case cases[] = {
      {"matching", "abc", Manifest(3, kAbcSha256), true, true},
      {"uppercase hash", "abc",
       Manifest(3, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"), true, true},
      {"wrong size", "abcd", Manifest(3, kAbcSha256), false, false},
      {"same size, other bytes", "abd", Manifest(3, kAbcSha256), false, false},
      // A manifest that cannot be used says nothing about the weights.
      {"manifest not JSON", "abc", "{", false, true},
      {"hash missing", "abc",
       R"({"weights_file": "onnx/model_quantized.onnx_data", "weights_size": 3})", false, true},
      {"hash not hex", "abc", Manifest(3, std::string(64, 'z')), false, true},
      {"other weights file", "abc", Manifest(3, kAbcSha256, "onnx/other.bin"), false, true},
      {"negative size", "abc",
       R"({"weights_file": "onnx/model_quantized.onnx_data", "weights_size": -3, "weights_sha256": ")" +
           std::string(kAbcSha256) + "\"}",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::TempDir dir;
    const fs::path weights = dir.Write(kWeights, c.weights);
    // The manifest sits at the directory root, beside the onnx folder, not next to the weights.
    dir.Write("manifest.json", c.manifest);
    EXPECT_EQ(ModelDownloader::HasModelWeights(dir.path()), c.expected);
    EXPECT_EQ(fs::exists(weights), c.kept);
  }
}

// The hash is computed once per weights file; a stamp beside the weights
// carries the result over to later starts, until the file changes.
TEST_F(ModelDirTest, HashIsCheckedOncePerWeightsFile) {
  const fs::path dir = root_.path() / "a";
  const fs::path weights = dir / kWeights;
  fs::create_directories(weights.parent_path());
  std::ofstream(weights) << "abc";
  std::ofstream(dir / "manifest.json") << Manifest(3, kAbcSha256);
  // The first check hashes the file and writes the stamp, named as the weights path plus
  // .verified.
  ASSERT_TRUE(ModelDownloader::HasModelWeights(dir));
  ASSERT_TRUE(fs::exists(weights.string() + ".verified"));

  // Same size and time: not hashed again, so a swap of bytes goes unseen.
  const auto modified = fs::last_write_time(weights);
  // abd has the same length as abc, and the earlier write time is put back next, so size and time
  // match the stamp; without restoring the time the next check would hash again and reject abd.
  std::ofstream(weights) << "abd";
  fs::last_write_time(weights, modified);
  EXPECT_TRUE(ModelDownloader::HasModelWeights(dir));

  // Another directory with the same files and stamp (a later start, as far as
  // the in-process record knows) trusts the stamp.
  const fs::path copy = root_.path() / "b";
  // The copy carries the stamp along, but copying need not keep the write time, so the weights'
  // time is set back before the check.
  fs::copy(dir, copy, fs::copy_options::recursive);
  fs::last_write_time(copy / kWeights, modified);
  // The stamp is trusted although the copy holds abd, whose hash would not match.
  EXPECT_TRUE(ModelDownloader::HasModelWeights(copy));

  // A new write time means a new file: hashed, found wrong, deleted with its stamp.
  fs::last_write_time(copy / kWeights, modified + std::chrono::seconds(5));
  // Five seconds later makes the stamp stale, so the hash runs, finds abd instead of abc, and
  // deletes both the weights and the stamp.
  EXPECT_FALSE(ModelDownloader::HasModelWeights(copy));
  EXPECT_FALSE(fs::exists(copy / kWeights));
  EXPECT_FALSE(fs::exists((copy / kWeights).string() + ".verified"));
}

TEST_F(ModelDirTest, TheFixtureModelPassesItsOwnManifest) {
  // The fixture model is copied into the scratch root so a failed check, which deletes weights,
  // cannot touch the source tree.
  const fs::path dir = root_.path() / "model";
  fs::copy(fs::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model", dir,
           fs::copy_options::recursive);
  EXPECT_TRUE(ModelDownloader::HasModelWeights(dir));
}

TEST_F(ModelDirTest, ResolvePrefersTheExecutableDirectoryWithWeights) {
  const fs::path exe = root_.path() / "exe-models";
  const fs::path fallback = root_.path() / "fallback";
  // With no weights in the executable directory, the fallback is returned even though it does not
  // exist.
  EXPECT_EQ(ModelDownloader::ResolveModelDir(exe, fallback), fallback);
  fs::create_directories(exe / "onnx");
  std::ofstream(exe / kWeights) << "abc";
  std::ofstream(exe / "manifest.json") << Manifest(3, kAbcSha256);
  // Once valid weights and a matching manifest are there, the executable directory wins.
  EXPECT_EQ(ModelDownloader::ResolveModelDir(exe, fallback), exe);
}

// Fixture with a shipped directory holding four companion files and a manifest for three-byte
// weights, plus an empty target; shipped never gets weights, so only RefreshCompanionFiles moves
// files into target.
class CompanionTest : public ModelDirTest {
 protected:
  void SetUp() override {
    ModelDirTest::SetUp();
    shipped_ = root_.path() / "shipped";
    target_ = root_.path() / "target";
    for (const char* name : {"tokenizer.json", "config.json", "viterbi_calibration.json",
                             "onnx/model_quantized.onnx"}) {
      // Each file holds "shipped " plus its own name, so every file differs and a copy to the
      // wrong place shows.
      Put(shipped_ / name, std::string("shipped ") + name);
    }
    Put(shipped_ / "manifest.json", Manifest(3, kAbcSha256));
  }
  static void Put(const fs::path& file, const std::string& contents) {
    fs::create_directories(file.parent_path());
    // binary and trunc make Put replace earlier contents byte for byte.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
  }
  static std::string Get(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file; a missing file gives an empty string because the stream never opened.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // abc has size 3 and the hash the shipped manifest names, so these weights pass only while that
  // manifest is in place.
  void GiveTargetWeights() { Put(target_ / kWeights, "abc"); }

  fs::path shipped_;
  fs::path target_;
};

TEST_F(CompanionTest, CopiesMissingAndChangedFiles) {
  // One refresh into the empty target copies all five files, manifest included.
  ASSERT_TRUE(ModelDownloader::RefreshCompanionFiles(target_, shipped_));
  for (const char* name : {"tokenizer.json", "config.json", "viterbi_calibration.json",
                           "onnx/model_quantized.onnx", "manifest.json"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Get(target_ / name), Get(shipped_ / name));
  }
  // Same size, other bytes: replaced.
  Put(target_ / "config.json", "shipped CONFIG.json");
  // The text written just before differs from the shipped one only in letter case, so a check by
  // size alone would keep it.
  ASSERT_TRUE(ModelDownloader::RefreshCompanionFiles(target_, shipped_));
  EXPECT_EQ(Get(target_ / "config.json"), "shipped config.json");
  // No temporary copy may remain beside config.json after a successful refresh.
  EXPECT_FALSE(fs::exists(target_ / "config.json.tmp"));
}

TEST_F(CompanionTest, MissingShippedFileMattersOnlyBeforeTheWeights) {
  fs::remove(shipped_ / "config.json");
  // Without config.json in shipped, the refresh fails and logs both the missing path and that
  // weights cannot be downloaded.
  EXPECT_FALSE(ModelDownloader::RefreshCompanionFiles(target_, shipped_));
  const std::string log = Log();
  EXPECT_NE(log.find("[ModelDownloader] Companion file missing next to exe (exe dir: " +
                     shipped_.string() + "): " + (shipped_ / "config.json").string()),
            std::string::npos);
  EXPECT_NE(log.find("[ModelDownloader] Cannot download model weights without the bundled model "
                     "bundle; the app package or dev build is missing its models/ directory."),
            std::string::npos);

  // The manifest came first, so these small weights are judged by it.
  GiveTargetWeights();
  // With weights already in the target, the same missing file no longer fails the refresh.
  EXPECT_TRUE(ModelDownloader::RefreshCompanionFiles(target_, shipped_));
  EXPECT_TRUE(fs::exists(target_ / kWeights));
  EXPECT_TRUE(fs::exists(target_ / "viterbi_calibration.json"));  // the others still come
}

TEST_F(CompanionTest, BlockedFolderFailsTheRefresh) {
  // A regular file named onnx blocks creating the onnx directory needed for model_quantized.onnx.
  Put(target_ / "onnx", "a file where the folder should be");
  EXPECT_FALSE(ModelDownloader::RefreshCompanionFiles(target_, shipped_));
  EXPECT_NE(Log().find("[ModelDownloader] Failed to create " + (target_ / "onnx").string()),
            std::string::npos);
}

TEST_F(CompanionTest, ManifestNotShippedKeepsTheOneInPlace) {
  ASSERT_TRUE(ModelDownloader::RefreshCompanionFiles(target_, shipped_));
  // The first refresh placed the manifest in target; removing it from shipped shows the refresh
  // keeps the copy in target instead of deleting it.
  fs::remove(shipped_ / "manifest.json");
  GiveTargetWeights();
  ASSERT_TRUE(ModelDownloader::RefreshCompanionFiles(target_, shipped_));
  // Weights the manifest vouches for are not judged by another size.
  EXPECT_TRUE(fs::exists(target_ / "manifest.json"));
  // The three-byte weights pass only because the kept manifest judges them; judged by
  // kDefaultWeightsSize they would be deleted.
  EXPECT_TRUE(ModelDownloader::HasModelWeights(target_));
}

}  // namespace
}  // namespace Corvane
