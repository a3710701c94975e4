/*
 * Builds the manifest a download test checks a published model against. ManifestOfModel reads four
 * small files and the weights file of a folder whole and records each one's size and SHA-256.
 * PublishModel copies a model folder and writes that manifest beside the files as manifest.json.
 */
#include "tests/support/published_model.h"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>

namespace Corvane::Testing {

namespace fs = std::filesystem;

namespace {

const char* kSmallFiles[] = {"tokenizer.json", "config.json", "viterbi_calibration.json",
                             "onnx/model_quantized.onnx"};
const char* kWeights = "onnx/model_quantized.onnx_data";

// A missing or unreadable file yields an empty string, so the manifest then lists it with size 0.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // Each digest byte becomes two characters, high nibble first, e.g. 0x3f gives "3f".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

nlohmann::json ManifestOfModel(const fs::path& dir) {
  nlohmann::json files = nlohmann::json::array();
  for (const char* name : kSmallFiles) {
    const std::string bytes = ReadAll(dir / name);
    files.push_back({{"path", name}, {"size", bytes.size()}, {"sha256", Sha256Hex(bytes)}});
  }
  const std::string weights = ReadAll(dir / kWeights);
  return {{"weights_file", kWeights},
          {"weights_size", weights.size()},
          {"weights_sha256", Sha256Hex(weights)},
          {"files", files}};
}

void PublishModel(const fs::path& source, const fs::path& dir) {
  fs::create_directories(dir);
  fs::copy(source, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // The manifest is computed from the copies in dir, after copying, rather than from source.
  std::ofstream(dir / "manifest.json", std::ios::trunc) << ManifestOfModel(dir).dump();
}

}  // namespace Corvane::Testing
