#include "model/model_downloader.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "common/utils.h"
#include "platform/files.h"

namespace Corvane {

namespace fs = std::filesystem;

namespace {

// The small model files shipped beside the executable, in refresh order.
constexpr std::array<const char*, 4> kCompanionFiles = {
    "tokenizer.json",
    "config.json",
    "viterbi_calibration.json",
    "onnx/model_quantized.onnx",
};
// Shipped where the deployment provides one; a copy that the shipped bundle
// no longer has is removed so that it cannot describe other weights.
constexpr const char* kManifestFile = "manifest.json";
constexpr const char* kWeightsRelativePath = "onnx/model_quantized.onnx_data";
constexpr const char* kVerifiedStampSuffix = ".verified";  // beside the weights
constexpr uintmax_t kMaxManifestBytes = 64 * 1024;         // a manifest is a few lines
constexpr size_t kHashChunkBytes = 1 << 20;                // read size while hashing
constexpr size_t kCompareChunkBytes = 1 << 16;             // read size while comparing
constexpr unsigned kStampMode = 0600;

std::wstring PathText(const fs::path& path) { return Utils::Utf8ToWide(path.string()); }

std::wstring ErrorText(const std::error_code& ec) { return Utils::Utf8ToWide(ec.message()); }

void Log(const std::wstring& line) { Utils::LogLifecycleMessage(line); }

// What a successful hash check saw; a weights file that still matches it is
// not hashed again.
struct VerifiedWeights {
  uint64_t size = 0;
  int64_t modified = 0;  // last write time, in the file clock's ticks
  std::string sha256;
};

std::mutex g_verifiedMutex;
std::map<std::string, VerifiedWeights> g_verified;  // guarded by g_verifiedMutex; key: weights path

bool SameVerification(const VerifiedWeights& a, const VerifiedWeights& b) {
  return a.size == b.size && a.modified == b.modified && a.sha256 == b.sha256;
}

fs::path StampPath(const fs::path& weights) {
  return fs::path(weights.string() + kVerifiedStampSuffix);
}

std::optional<VerifiedWeights> ReadStamp(const fs::path& weights) {
  std::ifstream in(StampPath(weights), std::ios::binary);
  if (!in) return std::nullopt;
  try {
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const nlohmann::json doc = nlohmann::json::parse(bytes);
    VerifiedWeights v;
    v.size = doc.at("size").get<uint64_t>();
    v.modified = doc.at("modified").get<int64_t>();
    v.sha256 = doc.at("sha256").get<std::string>();
    return v;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void RememberVerified(const fs::path& weights, const VerifiedWeights& v) {
  {
    std::lock_guard<std::mutex> lock(g_verifiedMutex);
    g_verified[weights.string()] = v;
  }
  // Best effort: a read-only model directory keeps only the in-process record.
  nlohmann::json stamp = {{"size", v.size}, {"modified", v.modified}, {"sha256", v.sha256}};
  Platform::WriteFileAtomically(StampPath(weights), stamp.dump(), kStampMode);
}

bool VerifiedBefore(const fs::path& weights, const VerifiedWeights& now) {
  {
    std::lock_guard<std::mutex> lock(g_verifiedMutex);
    auto it = g_verified.find(weights.string());
    if (it != g_verified.end() && SameVerification(it->second, now)) return true;
  }
  std::optional<VerifiedWeights> stamp = ReadStamp(weights);
  if (!stamp || !SameVerification(*stamp, now)) return false;
  std::lock_guard<std::mutex> lock(g_verifiedMutex);
  g_verified[weights.string()] = now;
  return true;
}

void Forget(const fs::path& weights) {
  std::lock_guard<std::mutex> lock(g_verifiedMutex);
  g_verified.erase(weights.string());
}

// Returns the lowercase hexadecimal SHA-256 of the file. On failure returns nothing.
std::optional<std::string> Sha256File(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> buffer(kHashChunkBytes);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    if (got > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(got)) != 1) {
      return std::nullopt;
    }
  }
  if (in.bad()) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xF]);
  }
  return hex;
}

void DeleteWeights(const fs::path& weights) {
  std::error_code ec;
  fs::remove(weights, ec);
  fs::remove(StampPath(weights), ec);
  Forget(weights);
}

// Returns true when both files exist with the same bytes.
bool SameContents(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec)) return false;
  const uintmax_t sizeA = fs::file_size(a, ec);
  if (ec) return false;
  const uintmax_t sizeB = fs::file_size(b, ec);
  if (ec || sizeA != sizeB) return false;
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  if (!inA || !inB) return false;
  std::vector<char> bufA(kCompareChunkBytes), bufB(kCompareChunkBytes);
  while (inA && inB) {
    inA.read(bufA.data(), static_cast<std::streamsize>(bufA.size()));
    inB.read(bufB.data(), static_cast<std::streamsize>(bufB.size()));
    if (inA.gcount() != inB.gcount()) return false;
    if (!std::equal(bufA.begin(), bufA.begin() + inA.gcount(), bufB.begin())) return false;
  }
  return !inA.bad() && !inB.bad();
}

enum class CopyOutcome { kDone, kFailed };

// Brings `target` in line with `source`: unchanged when equal, otherwise
// copied through a temporary file and renamed into place.
CopyOutcome RefreshOne(const fs::path& source, const fs::path& target) {
  if (SameContents(source, target)) return CopyOutcome::kDone;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    Log(Utils::FormatString(L"[ModelDownloader] Failed to create %ls: %ls",
                            PathText(target.parent_path()).c_str(), ErrorText(ec).c_str()));
    return CopyOutcome::kFailed;
  }
  const fs::path temporary(target.string() + ".tmp");
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temporary, target, ec);
  if (ec) {
    Log(Utils::FormatString(L"[ModelDownloader] Failed to refresh %ls: %ls",
                            PathText(source).c_str(), ErrorText(ec).c_str()));
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return CopyOutcome::kFailed;
  }
  return CopyOutcome::kDone;
}

bool RefreshCompanions(const fs::path& dir, bool weightsPresent, const fs::path& shippedDir) {
  for (const char* name : kCompanionFiles) {
    const fs::path source = shippedDir / name;
    if (!Utils::FileExists(source)) {
      if (weightsPresent) continue;
      Log(Utils::FormatString(
          L"[ModelDownloader] Companion file missing next to exe (exe dir: %ls): %ls",
          PathText(shippedDir).c_str(), PathText(source).c_str()));
      Log(L"[ModelDownloader] Cannot download model weights without the bundled model bundle; "
          L"the app package or dev build is missing its models/ directory.");
      return false;
    }
    if (RefreshOne(source, dir / name) == CopyOutcome::kFailed && !weightsPresent) return false;
  }
  return true;
}

// Brings the manifest in line with the shipped one. Without a shipped
// manifest (a build without its models/ folder) the one in place stays, so
// weights it vouches for are not judged by another size and deleted.
bool RefreshManifest(const fs::path& dir, const fs::path& shippedDir) {
  const fs::path shippedManifest = shippedDir / kManifestFile;
  if (!Utils::FileExists(shippedManifest)) return true;
  return RefreshOne(shippedManifest, dir / kManifestFile) == CopyOutcome::kDone;
}

bool IsSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

fs::path ModelDownloader::WeightsFilePath(const fs::path& modelDir) {
  return modelDir / "onnx" / "model_quantized.onnx_data";
}

fs::path ModelDownloader::GetFallbackModelDir() { return Utils::GetAppDataPath() / "models"; }

fs::path ModelDownloader::GetExecutableModelDir() { return Utils::GetExecutablePath() / "models"; }

std::optional<ModelManifest> ModelDownloader::ReadManifest(const fs::path& modelDir,
                                                           bool& invalid) {
  invalid = false;
  const fs::path file = modelDir / kManifestFile;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return std::nullopt;
  try {
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxManifestBytes) throw std::runtime_error("unreadable or too large");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const nlohmann::json doc = nlohmann::json::parse(bytes);
    ModelManifest manifest;
    manifest.weightsFile = doc.at("weights_file").get<std::string>();
    const nlohmann::json& sizeValue = doc.at("weights_size");
    if (!sizeValue.is_number_unsigned()) throw std::runtime_error("weights_size");
    manifest.weightsSize = sizeValue.get<uint64_t>();
    manifest.weightsSha256 = Utils::WideToUtf8(
        Utils::ToLower(Utils::Utf8ToWide(doc.at("weights_sha256").get<std::string>())));
    if (manifest.weightsFile != kWeightsRelativePath || !IsSha256Hex(manifest.weightsSha256)) {
      throw std::runtime_error("weights_file or weights_sha256");
    }
    return manifest;
  } catch (const std::exception& e) {
    invalid = true;
    Log(Utils::FormatString(L"[ModelDownloader] Invalid manifest %ls: %ls", PathText(file).c_str(),
                            Utils::Utf8ToWide(e.what()).c_str()));
    return std::nullopt;
  }
}

bool ModelDownloader::HasModelWeights(const fs::path& modelDir) {
  const fs::path weights = WeightsFilePath(modelDir);
  std::error_code ec;
  const fs::file_status status = fs::status(weights, ec);
  if (ec || !fs::exists(status)) return false;
  const uintmax_t size = fs::file_size(weights, ec);
  if (ec) return false;

  bool invalid = false;
  const std::optional<ModelManifest> manifest = ReadManifest(modelDir, invalid);
  if (invalid) return false;  // cannot judge the weights; leave them alone
  const uint64_t expected = manifest ? manifest->weightsSize : kDefaultWeightsSize;
  if (size != expected) {
    Log(Utils::FormatString(
        L"[ModelDownloader] Deleting corrupt weights (size %llu, expected %llu): %ls",
        static_cast<unsigned long long>(size), static_cast<unsigned long long>(expected),
        PathText(weights).c_str()));
    DeleteWeights(weights);
    return false;
  }
  if (!manifest) return true;

  VerifiedWeights now;
  now.size = size;
  now.modified = static_cast<int64_t>(fs::last_write_time(weights, ec).time_since_epoch().count());
  if (ec) return false;
  now.sha256 = manifest->weightsSha256;
  if (VerifiedBefore(weights, now)) return true;

  Log(L"[ModelDownloader] Verifying weights: " + PathText(weights));
  const std::optional<std::string> actual = Sha256File(weights);
  if (!actual) {
    Log(L"[ModelDownloader] Cannot read weights: " + PathText(weights));
    return false;
  }
  if (*actual != manifest->weightsSha256) {
    Log(Utils::FormatString(
        L"[ModelDownloader] Deleting corrupt weights (SHA-256 %ls, expected %ls): %ls",
        Utils::Utf8ToWide(*actual).c_str(), Utils::Utf8ToWide(manifest->weightsSha256).c_str(),
        PathText(weights).c_str()));
    DeleteWeights(weights);
    return false;
  }
  RememberVerified(weights, now);
  return true;
}

fs::path ModelDownloader::ResolveModelDir() {
  return ResolveModelDir(GetExecutableModelDir(), GetFallbackModelDir());
}

fs::path ModelDownloader::ResolveModelDir(const fs::path& executableModelDir,
                                          const fs::path& fallbackModelDir) {
  return HasModelWeights(executableModelDir) ? executableModelDir : fallbackModelDir;
}

bool ModelDownloader::RefreshCompanionFiles(const fs::path& modelDir) {
  return RefreshCompanionFiles(modelDir, GetExecutableModelDir());
}

bool ModelDownloader::RefreshCompanionFiles(const fs::path& modelDir,
                                            const fs::path& shippedModelDir) {
  // The manifest says which weights the shipped graph needs, so it is in
  // place before the weights are judged.
  const bool manifestOk = RefreshManifest(modelDir, shippedModelDir);
  const bool weightsPresent = HasModelWeights(modelDir);
  if (!manifestOk && !weightsPresent) return false;
  return RefreshCompanions(modelDir, weightsPresent, shippedModelDir);
}

}  // namespace Corvane
