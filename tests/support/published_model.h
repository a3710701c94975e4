// Helpers for tests that publish a model for download: the SHA-256 of some
// bytes and the manifest that describes the model files of a folder.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace Corvane::Testing {

// Returns the lowercase hexadecimal SHA-256 of `bytes`.
std::string Sha256Hex(const std::string& bytes);

// Returns the manifest of the model in `dir`: the weights and the four
// small files, each with its size and SHA-256.
nlohmann::json ManifestOfModel(const std::filesystem::path& dir);

// Copies the model in `source` to `dir` and writes its manifest there.
void PublishModel(const std::filesystem::path& source, const std::filesystem::path& dir);

}  // namespace Corvane::Testing
