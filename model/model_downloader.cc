/*
 * Decides which model directory to use and whether its files can be trusted, copies the shipped
 * small files into a directory, and installs a model published at an address. A directory's
 * manifest is parsed by ParseManifest, and HasModelWeights checks the weights against the
 * manifest's size and SHA-256. The hash is skipped when the in-process map or a stamp file beside
 * the weights records the same size, write time and expected hash. EnsureModelFiles downloads into
 * names ending ".partial" and ".download" and checks every file. It then renames the manifest, the
 * small files and the weights into place, in that order. The map g_verified is shared by all
 * threads under g_verifiedMutex.
 */
#include "model/model_downloader.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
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
// A manifest's weights_file must equal this exact string or ParseManifest rejects it. The download
// destination itself comes from WeightsFilePath, which builds the same relative path.
constexpr const char* kWeightsRelativePath = "onnx/model_quantized.onnx_data";
// Appended to the full weights path, giving ".../model_quantized.onnx_data.verified", which holds
// the JSON record RememberVerified writes.
constexpr const char* kVerifiedStampSuffix = ".verified";  // beside the weights
// 65536 bytes. ReadManifest does not read a larger file, ParseManifest rejects a larger body, and
// the fetch in EnsureModelFiles passes it as HttpGetToString's limit.
constexpr uintmax_t kMaxManifestBytes = 64 * 1024;         // a manifest is a few lines
// 64 GiB. A manifest whose weights_size is above this, or zero, is rejected as a whole.
constexpr uint64_t kMaxWeightsBytes = 64ull << 30;         // far above any model we ship
// 1 GiB cap on the size a manifest may list for any one small file.
constexpr uint64_t kMaxCompanionBytes = 1ull << 30;        // tokenizer, graph and tables
// 1 MiB per read in Sha256File, so a multi-gigabyte weights file is hashed without being loaded
// whole.
constexpr size_t kHashChunkBytes = 1 << 20;                // read size while hashing
// 64 KiB read from each file per step in SameContents.
constexpr size_t kCompareChunkBytes = 1 << 16;             // read size while comparing
// Passed with the stamp to Platform::WriteFileAtomically; kManifestMode is passed the same way
// when the staged manifest is written.
constexpr unsigned kStampMode = 0600;
constexpr unsigned kManifestMode = 0644;
// DiscardStaging tries max(maxSegments, 16) part indices, so part files left by an earlier run
// with more segments are still found: maxSegments 8 tries 0..15, and maxSegments 32 tries 0..31.
constexpr size_t kStaleSegmentSlots = 16;  // part files looked for when a download is discarded

std::wstring PathText(const fs::path& path) { return Utils::Utf8ToWide(path.string()); }

std::wstring ErrorText(const std::error_code& ec) { return Utils::Utf8ToWide(ec.message()); }

void Log(const std::wstring& line) { Utils::LogLifecycleMessage(line); }

// What a successful hash check saw; a weights file that still matches it is
// not hashed again.
struct VerifiedWeights {
  uint64_t size = 0;
  int64_t modified = 0;  // last write time, in the file clock's ticks
  // The manifest's expected hash, not one recomputed from the file. A record therefore only counts
  // while the manifest still names the hash the file was checked against.
  std::string sha256;
};

// Guards only the map. ReadStamp and the stamp write in RememberVerified run outside the lock.
std::mutex g_verifiedMutex;
std::map<std::string, VerifiedWeights> g_verified;  // guarded by g_verifiedMutex; key: weights path

// All three fields must be equal. A rewritten file changes its write time even at the same size,
// and a new manifest changes the expected hash; either one forces a fresh hash.
bool SameVerification(const VerifiedWeights& a, const VerifiedWeights& b) {
  return a.size == b.size && a.modified == b.modified && a.sha256 == b.sha256;
}

fs::path StampPath(const fs::path& weights) {
  return fs::path(weights.string() + kVerifiedStampSuffix);
}

// Returns nothing when the stamp is missing, is not JSON, or lacks or mistypes any of size,
// modified and sha256. nlohmann::json's parse, at and get throw in those cases, and the throw is
// caught below.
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

// Fills the in-memory map first, so the record holds for this process even when the stamp cannot
// be written.
void RememberVerified(const fs::path& weights, const VerifiedWeights& v) {
  {
    std::lock_guard<std::mutex> lock(g_verifiedMutex);
    g_verified[weights.string()] = v;
  }
  // Best effort: a read-only model directory keeps only the in-process record.
  nlohmann::json stamp = {{"size", v.size}, {"modified", v.modified}, {"sha256", v.sha256}};
  Platform::WriteFileAtomically(StampPath(weights), stamp.dump(), kStampMode);
}

// Looks in the in-process map first and falls back to the stamp file. A matching stamp is copied
// into the map so later calls skip the disk read; a stamp that differs is ignored, not deleted.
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

// Drops only the in-memory record. DeleteWeights and the install step in EnsureModelFiles remove
// the stamp file themselves.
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
  // The last short read sets failbit and ends the loop, but gcount still reports its bytes, so
  // they are hashed before the loop exits.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    if (got > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(got)) != 1) {
      return std::nullopt;
    }
  }
  // failbit alone is the normal end of file; only badbit means a read error.
  if (in.bad()) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
  // Each digest byte becomes two digits, high nibble first: 0xA7 gives "a7". A SHA-256 therefore
  // yields 64 characters, the form IsSha256Hex and the manifests use.
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xF]);
  }
  return hex;
}

// Errors are ignored, since a file that is already gone is not a failure. The cache entry is
// dropped either way, so a later file at the same path is hashed again.
void DeleteWeights(const fs::path& weights) {
  std::error_code ec;
  fs::remove(weights, ec);
  fs::remove(StampPath(weights), ec);
  Forget(weights);
}

// Returns true when both files exist with the same bytes.
bool SameContents(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // A missing target gives false here, which makes RefreshOne copy the source.
  if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec)) return false;
  const uintmax_t sizeA = fs::file_size(a, ec);
  if (ec) return false;
  const uintmax_t sizeB = fs::file_size(b, ec);
  // Files of different sizes are reported different without reading them.
  if (ec || sizeA != sizeB) return false;
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  if (!inA || !inB) return false;
  std::vector<char> bufA(kCompareChunkBytes), bufB(kCompareChunkBytes);
  while (inA && inB) {
    inA.read(bufA.data(), static_cast<std::streamsize>(bufA.size()));
    inB.read(bufB.data(), static_cast<std::streamsize>(bufB.size()));
    // Equal sizes mean both streams end on the same read. A gcount mismatch therefore means a file
    // changed size while it was being compared.
    if (inA.gcount() != inB.gcount()) return false;
    if (!std::equal(bufA.begin(), bufA.begin() + inA.gcount(), bufB.begin())) return false;
  }
  // The loop stops when either stream reaches end of file; only badbit counts as a failure.
  return !inA.bad() && !inB.bad();
}

enum class CopyOutcome { kDone, kFailed };

// Brings `target` in line with `source`: unchanged when equal, otherwise
// copied through a temporary file and renamed into place.
CopyOutcome RefreshOne(const fs::path& source, const fs::path& target) {
  // An equal target is not rewritten, so an unchanged file keeps its write time.
  if (SameContents(source, target)) return CopyOutcome::kDone;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    Log(Utils::FormatString(L"[ModelDownloader] Failed to create %ls: %ls",
                            PathText(target.parent_path()).c_str(), ErrorText(ec).c_str()));
    return CopyOutcome::kFailed;
  }
  // The copy goes to target + ".tmp" and is renamed over the target only after it completes. A
  // failed copy or rename removes the temporary and leaves the target as it was.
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

// Walks kCompanionFiles in order. Before the weights exist, every shipped file is required, and
// the first missing source or failed copy returns false. Once the weights exist, a missing source
// is skipped and a failed copy is only logged by RefreshOne.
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
  // A failed copy gives false. RefreshCompanionFiles treats that as fatal only when no weights are
  // present.
  return RefreshOne(shippedManifest, dir / kManifestFile) == CopyOutcome::kDone;
}

// Lowers only A to F: "AB12" gives "ab12". Any other character passes through unchanged for
// IsSha256Hex to reject.
std::string LowerHex(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Exactly 64 lowercase hexadecimal characters, the length of a hex SHA-256. Uppercase input must
// go through LowerHex first.
bool IsSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Returns true when the file has the entry's size and SHA-256.
bool FileMatches(const fs::path& path, const ModelFileEntry& entry) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const uintmax_t size = fs::file_size(path, ec);
  // The size is checked before hashing, so a file of the wrong size is rejected without being
  // read.
  if (ec || size != entry.size) return false;
  const std::optional<std::string> actual = Sha256File(path);
  return actual && *actual == entry.sha256;
}

std::string JoinUrl(const std::string& base, const std::string& relative) {
  if (!base.empty() && base.back() == '/') return base + relative;
  return base + "/" + relative;
}

// For example, dir/tokenizer.json is fetched as dir/tokenizer.json.download.
fs::path StagingPath(const fs::path& target) { return fs::path(target.string() + ".download"); }

// Writes back the fields ParseManifest reads, already lowered and validated, so the staged copy
// parses to a manifest SameModel accepts. download_url is left out when empty, and dump(1) indents
// by one space.
std::string ManifestJson(const ModelManifest& manifest) {
  nlohmann::json files = nlohmann::json::array();
  for (const ModelFileEntry& file : manifest.files) {
    files.push_back({{"path", file.path}, {"size", file.size}, {"sha256", file.sha256}});
  }
  nlohmann::json doc = {{"weights_file", manifest.weightsFile},
                        {"weights_size", manifest.weightsSize},
                        {"weights_sha256", manifest.weightsSha256},
                        {"files", std::move(files)}};
  if (!manifest.downloadUrl.empty()) doc["download_url"] = manifest.downloadUrl;
  return doc.dump(1);
}

// Deletes a download in progress: the staged manifest, the small files, the
// weights' partial file and its segments.
void DiscardStaging(const fs::path& dir, const fs::path& partial, size_t maxSegments) {
  std::error_code ec;
  fs::remove(StagingPath(dir / kManifestFile), ec);
  for (const char* name : kCompanionFiles) fs::remove(StagingPath(dir / name), ec);
  fs::remove(partial, ec);
  // Part file names are built from the partial weights path, the same base the segmented download
  // is given.
  for (size_t k = 0; k < std::max<size_t>(maxSegments, kStaleSegmentSlots); ++k) {
    fs::remove(Utils::SegmentPartPath(partial, k), ec);
  }
}

}  // namespace

fs::path ModelDownloader::WeightsFilePath(const fs::path& modelDir) {
  // Builds the same path as kWeightsRelativePath, under modelDir.
  return modelDir / "onnx" / "model_quantized.onnx_data";
}

fs::path ModelDownloader::GetFallbackModelDir() { return Utils::GetAppDataPath() / "models"; }

fs::path ModelDownloader::GetExecutableModelDir() { return Utils::GetExecutablePath() / "models"; }

std::optional<ModelManifest> ModelDownloader::ReadManifest(const fs::path& modelDir,
                                                           bool& invalid) {
  // Reset first, so a caller can reuse one flag across calls.
  invalid = false;
  const fs::path file = modelDir / kManifestFile;
  std::error_code ec;
  // symlink_status also sees a dangling link, so any entry named manifest.json counts as present.
  // An unreadable or oversized one leaves bytes empty and is reported invalid rather than absent.
  if (!fs::exists(fs::symlink_status(file, ec))) return std::nullopt;
  std::string bytes;
  const uintmax_t size = fs::file_size(file, ec);
  if (!ec && size <= kMaxManifestBytes) {
    std::ifstream in(file, std::ios::binary);
    if (in) bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::optional<ModelManifest> manifest = ParseManifest(bytes);
  if (!manifest) {
    invalid = true;
    Log(L"[ModelDownloader] Invalid manifest " + PathText(file));
  }
  return manifest;
}

std::optional<ModelManifest> ModelDownloader::ParseManifest(const std::string& bytes) {
  try {
    // Every rejection throws and lands in the catch below, which logs the reason. nlohmann's
    // parse, at and get also throw std::exception subclasses on bad input.
    if (bytes.empty() || bytes.size() > kMaxManifestBytes) {
      throw std::runtime_error("empty or too large");
    }
    const nlohmann::json doc = nlohmann::json::parse(bytes);
    ModelManifest manifest;
    manifest.weightsFile = doc.at("weights_file").get<std::string>();
    const nlohmann::json& sizeValue = doc.at("weights_size");
    // is_number_unsigned rejects negative numbers, fractions and strings before get<uint64_t>
    // runs.
    if (!sizeValue.is_number_unsigned()) throw std::runtime_error("weights_size");
    manifest.weightsSize = sizeValue.get<uint64_t>();
    manifest.weightsSha256 = LowerHex(doc.at("weights_sha256").get<std::string>());
    if (manifest.weightsFile != kWeightsRelativePath || !IsSha256Hex(manifest.weightsSha256) ||
        manifest.weightsSize == 0 || manifest.weightsSize > kMaxWeightsBytes) {
      throw std::runtime_error("weights_file, weights_size or weights_sha256");
    }
    // files is optional. Without it, manifest.files stays empty and HasCompleteModel only checks
    // that each small file exists.
    if (doc.contains("files")) {
      for (const nlohmann::json& entry : doc.at("files")) {
        ModelFileEntry file;
        file.path = entry.at("path").get<std::string>();
        const nlohmann::json& fileSize = entry.at("size");
        if (!fileSize.is_number_unsigned()) throw std::runtime_error("files: size");
        file.size = fileSize.get<uint64_t>();
        file.sha256 = LowerHex(entry.at("sha256").get<std::string>());
        // Only the known small files: a listed path decides where a
        // downloaded file is written.
        const bool known = std::find_if(kCompanionFiles.begin(), kCompanionFiles.end(),
                                        [&](const char* name) { return file.path == name; }) !=
                           kCompanionFiles.end();
        const bool repeated = std::find_if(manifest.files.begin(), manifest.files.end(),
                                           [&](const ModelFileEntry& e) {
                                             return e.path == file.path;
                                           }) != manifest.files.end();
        // An unknown name, a repeated path, a malformed hash or an oversized file rejects the
        // whole manifest, not just the one entry.
        if (!known || repeated || !IsSha256Hex(file.sha256) || file.size > kMaxCompanionBytes) {
          throw std::runtime_error("files: " + file.path);
        }
        manifest.files.push_back(std::move(file));
      }
    }
    if (doc.contains("download_url")) {
      manifest.downloadUrl = doc.at("download_url").get<std::string>();
    }
    return manifest;
  } catch (const std::exception& e) {
    Log(L"[ModelDownloader] Manifest not usable: " + Utils::Utf8ToWide(e.what()));
    return std::nullopt;
  }
}

// downloadUrl is left out of the comparison. files are compared in order through ModelFileEntry's
// defaulted ==, so the same entries listed in another order count as a different model.
bool ModelManifest::SameModel(const ModelManifest& other) const {
  return weightsFile == other.weightsFile && weightsSize == other.weightsSize &&
         weightsSha256 == other.weightsSha256 && files == other.files;
}

bool ModelDownloader::HasModelWeights(const fs::path& modelDir) {
  const fs::path weights = WeightsFilePath(modelDir);
  std::error_code ec;
  const fs::file_status status = fs::status(weights, ec);
  // fs::status follows links. An error or a missing file gives false before the manifest is read.
  if (ec || !fs::exists(status)) return false;
  const uintmax_t size = fs::file_size(weights, ec);
  if (ec) return false;

  bool invalid = false;
  const std::optional<ModelManifest> manifest = ReadManifest(modelDir, invalid);
  if (invalid) return false;  // cannot judge the weights; leave them alone
  // Without a manifest, the size is compared to kDefaultWeightsSize and no hash is checked.
  const uint64_t expected = manifest ? manifest->weightsSize : kDefaultWeightsSize;
  if (size != expected) {
    Log(Utils::FormatString(
        L"[ModelDownloader] Deleting corrupt weights (size %llu, expected %llu): %ls",
        static_cast<unsigned long long>(size), static_cast<unsigned long long>(expected),
        PathText(weights).c_str()));
    DeleteWeights(weights);
    return false;
  }
  // Reached only without a manifest, after the size matched.
  if (!manifest) return true;

  VerifiedWeights now;
  now.size = size;
  // A failing last_write_time gives false rather than checking against an unknown time.
  now.modified = static_cast<int64_t>(fs::last_write_time(weights, ec).time_since_epoch().count());
  if (ec) return false;
  now.sha256 = manifest->weightsSha256;
  if (VerifiedBefore(weights, now)) return true;

  Log(L"[ModelDownloader] Verifying weights: " + PathText(weights));
  const std::optional<std::string> actual = Sha256File(weights);
  // An unreadable file is kept; only a readable file with the wrong hash is deleted below.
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
  // A model the user downloaded replaces the bundled one once it is whole.
  if (HasCompleteModel(fallbackModelDir)) return fallbackModelDir;
  // When the fallback is not complete, the executable's directory wins if its weights pass.
  // Otherwise the fallback is returned even when it holds nothing.
  return HasModelWeights(executableModelDir) ? executableModelDir : fallbackModelDir;
}

bool ModelDownloader::HasCompleteModel(const fs::path& modelDir) {
  if (!HasModelWeights(modelDir)) return false;
  bool invalid = false;
  const std::optional<ModelManifest> manifest = ReadManifest(modelDir, invalid);
  // Without a manifest or without its file list, it is enough that every companion file exists.
  if (!manifest || manifest->files.empty()) {
    for (const char* name : kCompanionFiles) {
      if (!Utils::FileExists(modelDir / name)) return false;
    }
    return true;
  }
  // A companion the list omits only needs to exist. A listed one must match its size and hash, so
  // each listed small file is hashed on every call.
  for (const char* name : kCompanionFiles) {
    const auto entry = std::find_if(manifest->files.begin(), manifest->files.end(),
                                    [&](const ModelFileEntry& e) { return e.path == name; });
    if (entry == manifest->files.end()) {
      if (!Utils::FileExists(modelDir / name)) return false;
    } else if (!FileMatches(modelDir / name, *entry)) {
      return false;
    }
  }
  return true;
}

bool ModelDownloader::RefreshCompanionFiles(const fs::path& modelDir) {
  return RefreshCompanionFiles(modelDir, GetExecutableModelDir());
}

bool ModelDownloader::RefreshCompanionFiles(const fs::path& modelDir,
                                            const fs::path& shippedModelDir) {
  // The manifest says which weights the shipped graph needs, so it is in
  // place before the weights are judged.
  const bool manifestOk = RefreshManifest(modelDir, shippedModelDir);
  // Judged after the manifest refresh, so a new shipped manifest can make HasModelWeights delete
  // weights of another size here. A failed manifest copy matters only when no weights remain.
  const bool weightsPresent = HasModelWeights(modelDir);
  if (!manifestOk && !weightsPresent) return false;
  return RefreshCompanions(modelDir, weightsPresent, shippedModelDir);
}

std::wstring ModelDownloader::ResolveDownloadUrl(const std::wstring& settingUrl) {
  return ResolveDownloadUrl(settingUrl, GetExecutableModelDir());
}

std::wstring ModelDownloader::ResolveDownloadUrl(const std::wstring& settingUrl,
                                                 const fs::path& shippedModelDir) {
  bool invalid = false;
  // invalid is not consulted: an unusable shipped manifest simply falls through to the setting.
  const std::optional<ModelManifest> shipped = ReadManifest(shippedModelDir, invalid);
  if (shipped && !shipped->downloadUrl.empty()) return Utils::Utf8ToWide(shipped->downloadUrl);
  if (!settingUrl.empty()) return settingUrl;
  const char* env = std::getenv("CORVANE_MODEL_URL");
  // An empty variable counts as unset.
  if (env != nullptr && *env) return Utils::Utf8ToWide(env);
  return L"";
}

bool ModelDownloader::EnsureModelFiles(const fs::path& dir, const std::wstring& baseUrl,
                                       const ModelProgress& progress,
                                       const Utils::DownloadOptions& options) {
  const std::string base = Utils::WideToUtf8(baseUrl);
  // The address is checked before any request is made; the manifest, weights and small-file URLs
  // are all built from this base.
  if (base.empty() || !Utils::IsAllowedDownloadUrl(base)) {
    Log(L"[ModelDownloader] Not a usable download address (HTTPS, or HTTP to this computer "
        L"only): " +
        baseUrl);
    return false;
  }
  std::string manifestBytes;
  const std::wstring manifestUrl = Utils::Utf8ToWide(JoinUrl(base, kManifestFile));
  if (!Utils::HttpGetToString(manifestUrl, kMaxManifestBytes, manifestBytes, options)) {
    Log(L"[ModelDownloader] Cannot fetch the model manifest from " + manifestUrl);
    return false;
  }
  std::optional<ModelManifest> wanted = ParseManifest(manifestBytes);
  // A manifest that parses is still refused unless it lists every companion file, because the
  // small files are installed only from that list.
  if (wanted) {
    for (const char* name : kCompanionFiles) {
      if (std::none_of(wanted->files.begin(), wanted->files.end(),
                       [&](const ModelFileEntry& e) { return e.path == name; })) {
        wanted.reset();  // a model without all its small files cannot run
        break;
      }
    }
  }
  if (!wanted) {
    Log(L"[ModelDownloader] The manifest at " + manifestUrl + L" does not describe a whole model");
    return false;
  }

  const fs::path weights = WeightsFilePath(dir);
  const fs::path partial(weights.string() + ".partial");
  bool invalid = false;
  const std::optional<ModelManifest> installed = ReadManifest(dir, invalid);
  // Already installed: leftover staging from an earlier attempt is removed, and progress reports
  // 100 with empty text.
  if (installed && installed->SameModel(*wanted) && HasCompleteModel(dir)) {
    DiscardStaging(dir, partial, options.maxSegments);
    if (progress) progress(100, L"");
    Log(L"[ModelDownloader] The model at " + baseUrl + L" is already in place");
    return true;
  }

  std::error_code ec;
  fs::create_directories(weights.parent_path(), ec);
  if (ec) {
    Log(Utils::FormatString(L"[ModelDownloader] Failed to create %ls: %ls",
                            PathText(weights.parent_path()).c_str(), ErrorText(ec).c_str()));
    return false;
  }
  // Partial files belong to the model the staged manifest describes; those
  // of another model would be joined into garbage.
  const fs::path stagedManifest = StagingPath(dir / kManifestFile);
  std::string stagedBytes;
  {
    std::ifstream in(stagedManifest, std::ios::binary);
    if (in) {
      stagedBytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  const std::optional<ModelManifest> staged =
      stagedBytes.empty() ? std::nullopt : ParseManifest(stagedBytes);
  // A missing, unreadable or different staged manifest means any partial files belong to another
  // model or to none. All staging is discarded and the wanted manifest is staged, so later calls
  // for the same model resume.
  if (!staged || !staged->SameModel(*wanted)) {
    DiscardStaging(dir, partial, options.maxSegments);
    if (!Platform::WriteFileAtomically(stagedManifest, ManifestJson(*wanted), kManifestMode)) {
      Log(L"[ModelDownloader] Cannot write " + PathText(stagedManifest));
      return false;
    }
  }
  Log(L"[ModelDownloader] Weights will be downloaded to " + PathText(weights));

  const uint64_t total = wanted->weightsSize;
  // The size of the partial weights file, or nothing when it is absent or not a regular file.
  const std::optional<uint64_t> partialSize = [&]() -> std::optional<uint64_t> {
    std::error_code sizeError;
    if (!fs::is_regular_file(partial, sizeError)) return std::nullopt;
    const uintmax_t size = fs::file_size(partial, sizeError);
    if (sizeError) return std::nullopt;
    return static_cast<uint64_t>(size);
  }();
  // A partial larger than the wanted size cannot be resumed. It and part files 0 to 15 are
  // removed, so the download starts over.
  if (partialSize && *partialSize > total) {
    Log(Utils::FormatString(
        L"[ModelDownloader] Deleting oversized partial (size %llu, expected %llu): %ls",
        static_cast<unsigned long long>(*partialSize), static_cast<unsigned long long>(total),
        PathText(partial).c_str()));
    fs::remove(partial, ec);
    for (size_t k = 0; k < kStaleSegmentSlots; ++k) {
      const fs::path part = Utils::SegmentPartPath(partial, k);
      if (Utils::FileExists(part)) {
        Log(L"[ModelDownloader] Removing stale segment file: " + PathText(part));
        fs::remove(part, ec);
      }
    }
  }
  // A partial of exactly the wanted size skips the download and goes straight to the hash check.
  // Any other size is resumed by HttpDownloadFileSegmented.
  if (!partialSize || *partialSize != total) {
    const std::wstring weightsUrl = Utils::Utf8ToWide(JoinUrl(base, wanted->weightsFile));
    Log(Utils::FormatString(L"[ModelDownloader] Downloading model weights (%ls) from %ls",
                            Utils::FormatSize(total).c_str(), weightsUrl.c_str()));
    int lastPercent = -1;
    const Utils::DownloadProgress adapter = [&](uint64_t done, uint64_t expected) {
      if (!progress || expected == 0) return;
      // For example, 50 MiB done of 200 MiB gives 25. done is clamped so percent never exceeds
      // 100, and lastPercent suppresses repeats of the same value.
      const int percent = static_cast<int>(std::min<uint64_t>(done, expected) * 100 / expected);
      if (percent == lastPercent) return;
      lastPercent = percent;
      try {
        progress(percent, Utils::FormatSize(done) + L" / " + Utils::FormatSize(expected));
      } catch (...) {
        // A failing observer must not end the download.
      }
    };
    Utils::DownloadOptions weightOptions = options;
    // Makes the download fail before any byte is fetched when the server reports a size other than
    // the manifest's.
    weightOptions.expectedSize = total;
    if (!Utils::HttpDownloadFileSegmented(weightsUrl, partial, adapter, weightOptions)) {
      Log(L"[ModelDownloader] Weight download failed from " + weightsUrl);
      Log(L"[ModelDownloader] Weight download failed");
      return false;
    }
  }

  // The hash decides; a file that fails it is fetched again from scratch.
  Log(L"[ModelDownloader] Verifying downloaded weights: " + PathText(partial));
  const std::optional<std::string> actual = Sha256File(partial);
  // A failed or unreadable hash deletes the partial, so the next call fetches the weights from
  // zero.
  if (!actual || *actual != wanted->weightsSha256) {
    Log(Utils::FormatString(
        L"[ModelDownloader] Rejecting downloaded weights (SHA-256 %ls, expected %ls): %ls",
        Utils::Utf8ToWide(actual.value_or("unreadable")).c_str(),
        Utils::Utf8ToWide(wanted->weightsSha256).c_str(), PathText(partial).c_str()));
    fs::remove(partial, ec);
    return false;
  }

  for (const ModelFileEntry& file : wanted->files) {
    const fs::path staging = StagingPath(dir / file.path);
    // A staged file that already matches is kept, so a resumed install fetches only what is
    // missing or wrong.
    if (FileMatches(staging, file)) continue;
    fs::create_directories(staging.parent_path(), ec);
    Utils::DownloadOptions fileOptions = options;
    fileOptions.expectedSize = file.size;
    const std::wstring fileUrl = Utils::Utf8ToWide(JoinUrl(base, file.path));
    const bool fetched = Utils::HttpDownloadFile(fileUrl, staging, {}, fileOptions);
    if (!fetched || !FileMatches(staging, file)) {
      Log(L"[ModelDownloader] Model file failed its download or check: " + fileUrl);
      // A download that completed but failed its check is deleted. A failed transfer keeps its
      // file so HttpDownloadFile can resume from its size.
      if (fetched) fs::remove(staging, ec);
      return false;
    }
  }

  // Install: the manifest first, so that a crash part-way leaves a directory
  // that is judged incomplete (and its staged files resumed), then the small
  // files, then the weights.
  fs::remove(StampPath(weights), ec);
  Forget(weights);
  fs::rename(stagedManifest, dir / kManifestFile, ec);
  for (const ModelFileEntry& file : wanted->files) {
    // The first failed rename stops the rest; the weights move only when the manifest and every
    // small file have moved.
    if (ec) break;
    fs::rename(StagingPath(dir / file.path), dir / file.path, ec);
  }
  if (!ec) fs::rename(partial, weights, ec);
  if (ec) {
    Log(Utils::FormatString(L"[ModelDownloader] Failed to finalize %ls: %ls",
                            PathText(weights).c_str(), ErrorText(ec).c_str()));
    return false;
  }
  // Hashed above; remembered so that the start-up check does not read it again.
  VerifiedWeights verified;
  verified.size = total;
  // Records the renamed file's write time with the manifest hash, the same values HasModelWeights
  // will compute for it.
  verified.modified =
      static_cast<int64_t>(fs::last_write_time(weights, ec).time_since_epoch().count());
  verified.sha256 = wanted->weightsSha256;
  if (!ec) RememberVerified(weights, verified);
  Log(L"[ModelDownloader] Model weights downloaded");
  // Rechecks the installed directory, which hashes each listed small file again. The weights pass
  // through the record just stored.
  return HasCompleteModel(dir);
}

}  // namespace Corvane
