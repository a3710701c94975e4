// Where the PII model lives and whether its weights are complete: the model
// directory is the "models" folder beside the executable when that holds the
// weights, otherwise the per-user download directory, whose small model files
// are kept in step with the shipped copies. A "manifest.json" in a model
// directory names the weights file with its size and SHA-256; the hash is
// checked once per weights file and remembered in a stamp beside it.
// Stateless apart from files on disk and a process-wide cache of verified
// weights; every operation is safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Corvane {

// The weights a model directory expects, from its "manifest.json".
struct ModelManifest {
  std::string weightsFile;  // relative path, "onnx/model_quantized.onnx_data"
  uint64_t weightsSize = 0;
  std::string weightsSha256;  // 64 lowercase hexadecimal digits
};

class ModelDownloader {
 public:
  // Expected weights size in a model directory without a manifest.
  static constexpr uint64_t kDefaultWeightsSize = 1618042064;

  // Returns dir / "onnx" / "model_quantized.onnx_data".
  static std::filesystem::path WeightsFilePath(const std::filesystem::path& modelDir);
  // Returns the application-data directory / "models" (not created).
  static std::filesystem::path GetFallbackModelDir();
  // Returns the directory of the running executable / "models".
  static std::filesystem::path GetExecutableModelDir();

  // Returns true only when the weights file exists with the expected size
  // and, under a manifest, the expected SHA-256. A weights file of another
  // size or hash is deleted. A manifest that cannot be read gives false
  // without touching the weights.
  static bool HasModelWeights(const std::filesystem::path& modelDir);

  // Returns the executable's models directory when it holds the weights,
  // otherwise the fallback directory.
  static std::filesystem::path ResolveModelDir();
  static std::filesystem::path ResolveModelDir(const std::filesystem::path& executableModelDir,
                                               const std::filesystem::path& fallbackModelDir);

  // Copies the shipped small model files into `modelDir` where they are
  // missing or differ: first the manifest (removing a copy the shipped
  // bundle no longer has), so that the weights are judged by it, then the
  // tokenizer, label table, calibration and graph. Returns false when a file
  // needed before the weights can be downloaded is missing or cannot be
  // copied; once the weights are present, problems are logged and tolerated.
  static bool RefreshCompanionFiles(const std::filesystem::path& modelDir);
  static bool RefreshCompanionFiles(const std::filesystem::path& modelDir,
                                    const std::filesystem::path& shippedModelDir);

  // Reads dir / "manifest.json". Returns nothing when there is no manifest;
  // sets `invalid` when there is one that cannot be used.
  static std::optional<ModelManifest> ReadManifest(const std::filesystem::path& modelDir,
                                                   bool& invalid);
};

}  // namespace Corvane
