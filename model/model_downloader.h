// Where the PII model lives and whether its weights are complete: the model
// directory is the "models" folder beside the executable when that holds the
// weights, otherwise the per-user download directory, whose small model files
// are kept in step with the shipped copies. A "manifest.json" in a model
// directory names the weights file with its size and SHA-256; the hash is
// checked once per weights file and remembered in a stamp beside it. A
// model published at an address (its manifest listing every file) can be
// downloaded into the per-user directory, which then takes precedence.
// Stateless apart from files on disk and a process-wide cache of verified
// weights; every operation is safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/http_download.h"

namespace Corvane {

// One small file of a model, as its manifest lists it.
struct ModelFileEntry {
  std::string path;  // relative, one of the companion files
  uint64_t size = 0;
  std::string sha256;  // 64 lowercase hexadecimal digits

  bool operator==(const ModelFileEntry&) const = default;
};

// What a model directory holds, from its "manifest.json": the weights, and
// optionally every small file and the base address the model is fetched from.
struct ModelManifest {
  std::string weightsFile;  // relative path, "onnx/model_quantized.onnx_data"
  uint64_t weightsSize = 0;
  std::string weightsSha256;  // 64 lowercase hexadecimal digits
  std::vector<ModelFileEntry> files;  // in the manifest's order; may be empty
  std::string downloadUrl;            // empty when the manifest names none

  // Same weights and small files (the address does not matter).
  bool SameModel(const ModelManifest& other) const;
};

// Called with (percent 0..100, "<done> / <total>") at most once per percent.
using ModelProgress = std::function<void(int percent, const std::wstring& text)>;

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

  // Returns true when HasModelWeights holds and every small file the
  // manifest lists is present with its size and SHA-256 (without a list:
  // present at all).
  static bool HasCompleteModel(const std::filesystem::path& modelDir);

  // Returns the fallback (download) directory when it holds a complete
  // model, else the executable's models directory when that holds its
  // weights, else the fallback directory.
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
  // Returns the manifest in `bytes`, or nothing (logged) when it is malformed.
  static std::optional<ModelManifest> ParseManifest(const std::string& bytes);

  // Returns where models are downloaded from: the shipped manifest's
  // address, else `settingUrl`, else CORVANE_MODEL_URL; empty when none is set.
  static std::wstring ResolveDownloadUrl(const std::wstring& settingUrl);
  static std::wstring ResolveDownloadUrl(const std::wstring& settingUrl,
                                         const std::filesystem::path& shippedModelDir);

  // Makes `modelDir` hold the model published at `baseUrl`: reads
  // baseUrl/manifest.json, fetches the weights (segmented, resumable) and
  // every small file it lists into staging names beside their places,
  // checks each against the manifest's size and SHA-256, and only then moves
  // them into place, the weights last. A file that fails its check is
  // deleted, so the next call fetches it again; anything else stays for a
  // resume. Returns true when the directory holds the complete model
  // (at once when it already did). Blocks; meant for a background thread.
  static bool EnsureModelFiles(const std::filesystem::path& modelDir, const std::wstring& baseUrl,
                               const ModelProgress& progress,
                               const Utils::DownloadOptions& options = {});
};

}  // namespace Corvane
