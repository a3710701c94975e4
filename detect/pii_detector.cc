#include "detect/pii_detector.h"

#include <onnxruntime_cxx_api.h>
#include <onnxruntime_session_options_config_keys.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/log_manager.h"
#include "common/logging.h"
#include "common/utils.h"
#include "detect/common_words.h"
#include "detect/field_keys.h"
#include "detect/recognizer_scanners.h"
#include "detect/recognizers.h"

namespace Corvane {

namespace {

constexpr double kScoreFloor = -1e9;               // start of the per-token maximum in the softmax
constexpr size_t kDebugListedTokens = 30;          // tokens listed in the sensitive debug line
constexpr int64_t kMaxLabelCount = 1 << 16;        // labels per token a model output may carry
constexpr uint64_t kArenaCapLimit = 8589934592;    // 8 GiB, upper bound of the arena suggestion
constexpr const char* kLeadingSpace = "\xC4\xA0";  // the byte-level space character

// The process-wide ONNX Runtime environment, created by the first model load
// and kept until the process ends (never destroyed, so no session outlives it).
Ort::Env* g_onnx_env = nullptr;  // guarded by g_onnxEnvMutex
std::mutex g_onnxEnvMutex;

Ort::Env& OnnxEnvironment() {
  std::lock_guard<std::mutex> lock(g_onnxEnvMutex);
  if (g_onnx_env == nullptr) {
    const int level = OrtLogLevelFromSetting(std::getenv("CORVANE_ORT_LOG_LEVEL"));
    g_onnx_env = new Ort::Env(static_cast<OrtLoggingLevel>(level), "Corvane");
  }
  return *g_onnx_env;
}

std::wstring Wide(const char* text) { return Utils::Utf8ToWide(text == nullptr ? "" : text); }

size_t ResidentMiB() { return static_cast<size_t>(Utils::GetProcessRssBytes() >> 20); }

uint64_t ArenaCapFor(uint64_t availableBytes) {
  return std::min<uint64_t>((availableBytes / 10) * 6, kArenaCapLimit);
}

size_t DigitCount(std::wstring_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }));
}

bool StartsWithLeadingSpace(const std::string& tokenText) {
  return tokenText.compare(0, 2, kLeadingSpace) == 0;
}

// The Core ML provider's settings. This runtime build has no Core ML entry
// point, so they are read for completeness; only the cache directory could be
// passed by name if the provider were listed.
struct CoreMLSettings {
  std::string cacheDir;
  unsigned long flags = 0;
};

CoreMLSettings ReadCoreMLSettings() {
  CoreMLSettings settings;
  if (const char* dir = std::getenv("CORVANE_COREML_CACHE_DIR")) settings.cacheDir = dir;
  if (const char* flags = std::getenv("CORVANE_COREML_FLAGS")) {
    settings.flags = std::strtoul(flags, nullptr, 0);
  }
  return settings;
}

// Returns true when the Core ML provider was appended.
bool TryAppendCoreML(Ort::SessionOptions& options) {
  const CoreMLSettings settings = ReadCoreMLSettings();
  const std::vector<std::string> providers = Ort::GetAvailableProviders();
  if (std::find(providers.begin(), providers.end(), "CoreMLExecutionProvider") == providers.end()) {
    Utils::LogMessage(
        L"[PIIDetector] CoreML execution provider not available in this ONNX Runtime build, "
        L"using CPU");
    return false;
  }
  try {
    std::unordered_map<std::string, std::string> providerOptions;
    if (!settings.cacheDir.empty()) providerOptions["ModelCacheDirectory"] = settings.cacheDir;
    options.AppendExecutionProvider("CoreML", providerOptions);
    Utils::LogMessage(L"[PIIDetector] CoreML execution provider enabled");
    return true;
  } catch (const std::exception& e) {
    Utils::LogMessage(Utils::FormatString(L"[PIIDetector] CoreML append failed, using CPU: %ls",
                                          Wide(e.what()).c_str()));
    return false;
  }
}

}  // namespace

struct PIIDetector::Model {
  Ort::Session session;
  std::string inputIdsName;       // input 0: token ids [1, n]
  std::string attentionMaskName;  // input 1: mask [1, n]
  std::string outputName;         // output 0: scores [1, n, labels]

  Model(Ort::Env& env, const std::filesystem::path& path, const Ort::SessionOptions& options)
      : session(env, path.c_str(), options) {
    if (session.GetInputCount() < 2 || session.GetOutputCount() < 1) {
      throw std::runtime_error("the model must have two inputs and one output");
    }
    Ort::AllocatorWithDefaultOptions allocator;
    inputIdsName = session.GetInputNameAllocated(0, allocator).get();
    attentionMaskName = session.GetInputNameAllocated(1, allocator).get();
    outputName = session.GetOutputNameAllocated(0, allocator).get();
  }
};

std::vector<TokenWindow> PlanWindows(size_t tokenCount) {
  std::vector<TokenWindow> windows;
  for (size_t begin = 0;; begin += PIIDetector::kWindowStride) {
    const size_t end = std::min(begin + PIIDetector::kWindowTokens, tokenCount);
    const bool last = end == tokenCount;
    windows.push_back(TokenWindow{begin, end, last ? end : begin + PIIDetector::kWindowStride});
    if (last) break;
  }
  return windows;
}

int OrtLogLevelFromSetting(const char* value) {
  const std::wstring level = Utils::ToLower(Wide(value));
  if (level == L"verbose") return ORT_LOGGING_LEVEL_VERBOSE;
  if (level == L"info") return ORT_LOGGING_LEVEL_INFO;
  if (level == L"warning") return ORT_LOGGING_LEVEL_WARNING;
  return ORT_LOGGING_LEVEL_ERROR;
}

PIIDetector::PIIDetector(std::filesystem::path modelDir, LogManager* logManager)
    : modelDir_(std::move(modelDir)), logManager_(logManager) {}

PIIDetector::~PIIDetector() = default;

void PIIDetector::SetProvider(const std::wstring& preference) {
  std::lock_guard<std::mutex> lock(inferenceMutex_);
  providerPreference_ = preference;
  Utils::LogMessage(
      Utils::FormatString(L"[PIIDetector] Provider preference set to: %ls", preference.c_str()));
}

std::wstring PIIDetector::ActiveProvider() const {
  std::lock_guard<std::mutex> lock(inferenceMutex_);
  return activeProvider_;
}

uint64_t PIIDetector::SuggestedArenaCapBytes() {
  return ArenaCapFor(Utils::GetSystemMemory().second);
}

std::filesystem::path PIIDetector::ModelFilePath() const {
  const std::filesystem::path quantized = modelDir_ / "onnx" / "model_quantized.onnx";
  return Utils::FileExists(quantized) ? quantized : modelDir_ / "onnx" / "model.onnx";
}

bool PIIDetector::SensitiveOutputAllowed() const {
  return logManager_ != nullptr && logManager_->IsShowSensitive();
}

bool PIIDetector::Initialize() {
  std::lock_guard<std::mutex> lock(inferenceMutex_);
  if (initialized_.load()) return true;
  try {
    Utils::LogLifecycleMessage(L"[PIIDetector] Initializing...");
    tokenizer_ = std::make_unique<BPETokenizer>(modelDir_);
    if (!tokenizer_->Initialize()) {
      Utils::LogLifecycleMessage(L"[PIIDetector] ERROR: Failed to initialize tokenizer");
      return false;
    }
    if (!Utils::FileExists(modelDir_ / "onnx" / "model_quantized.onnx") &&
        !Utils::FileExists(modelDir_ / "onnx" / "model.onnx")) {
      Utils::LogLifecycleMessage(L"[PIIDetector] ERROR: Model file not found");
      return false;
    }
    if (!LoadModel() || !LoadConfig()) {
      Utils::LogLifecycleMessage(L"[PIIDetector] ERROR: Failed to load model or config");
      return false;
    }
    initialized_.store(true);
    Utils::LogLifecycleMessage(L"[PIIDetector] Initialized successfully");
    const auto [total, available] = Utils::GetSystemMemory();
    Utils::LogLifecycleMessage(Utils::FormatString(
        L"[PIIDetector] MEM host_total=%zu host_available=%zu suggested_arena_cap=%zu "
        L"chunk_tokens=%zu",
        static_cast<size_t>(total), static_cast<size_t>(available),
        static_cast<size_t>(ArenaCapFor(available)), kWindowTokens));
    return true;
  } catch (const std::exception& e) {
    Utils::LogLifecycleMessage(
        Utils::FormatString(L"[PIIDetector] Initialize error: %ls", Wide(e.what()).c_str()));
    return false;
  }
}

bool PIIDetector::LoadModel() {
  try {
    const std::filesystem::path modelPath = ModelFilePath();
    Ort::Env& env = OnnxEnvironment();
    Ort::SessionOptions options;
    options.SetGraphOptimizationLevel(ORT_ENABLE_ALL);
    options.SetIntraOpNumThreads(kIntraOpThreads);
    // Idle worker threads sleep instead of spinning after a run, so they do
    // not compete with decoding (and with the user's other programs).
    options.AddConfigEntry(kOrtSessionOptionsConfigAllowIntraOpSpinning, "0");
    activeProvider_ = L"CPU";
    if (providerPreference_ == L"coreml" && TryAppendCoreML(options)) activeProvider_ = L"CoreML";

    Utils::LogLifecycleMessage(
        Utils::FormatString(L"[PIIDetector] Before Ort::Session ctor rss_mb=%zu", ResidentMiB()));
    model_.reset();  // release the previous session before loading the next
    model_ = std::make_unique<Model>(env, modelPath, options);
    Utils::LogLifecycleMessage(
        Utils::FormatString(L"[PIIDetector] After Ort::Session ctor rss_mb=%zu", ResidentMiB()));
    Utils::LogLifecycleMessage(Utils::FormatString(L"[PIIDetector] Model loaded with provider: %ls",
                                                   activeProvider_.c_str()));
    return true;
  } catch (const std::exception& e) {
    Utils::LogMessage(
        Utils::FormatString(L"[PIIDetector] LoadModel error: %ls", Wide(e.what()).c_str()));
    return false;
  }
}

bool PIIDetector::LoadConfig() {
  const std::filesystem::path file = modelDir_ / "config.json";
  if (!Utils::FileExists(file)) return false;
  id2label_.clear();
  label2id_.clear();
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open config.json");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const nlohmann::json doc = nlohmann::json::parse(bytes);
    if (doc.is_object() && doc.contains("id2label")) {
      const nlohmann::json& table = doc.at("id2label");
      if (!table.is_object()) throw std::runtime_error("'id2label' is not an object");
      for (const auto& [key, value] : table.items()) {
        size_t consumed = 0;
        const int id = std::stoi(key, &consumed, 10);
        if (consumed != key.size()) throw std::runtime_error("label id is not a number: " + key);
        const std::wstring name = Utils::Utf8ToWide(value.get<std::string>());
        id2label_[id] = name;
        label2id_[name] = id;
      }
    }
    Utils::LogLifecycleMessage(L"[PIIDetector] Config loaded, " +
                               std::to_wstring(id2label_.size()) + L" labels");
    return true;
  } catch (const std::exception& e) {
    id2label_.clear();
    label2id_.clear();
    Utils::LogLifecycleMessage(
        Utils::FormatString(L"[PIIDetector] LoadConfig error: %ls", Wide(e.what()).c_str()));
    return false;
  }
}

PIIDetectionResult PIIDetector::DetectPII(const std::wstring& text,
                                          const std::vector<std::wstring>& enabledTypes,
                                          float confidenceThreshold) {
  std::lock_guard<std::mutex> lock(inferenceMutex_);
  if (!initialized_.load() || text.empty() || enabledTypes.empty() || !model_ || !tokenizer_) {
    return {};
  }
  try {
    return DetectLocked(text, enabledTypes, confidenceThreshold);
  } catch (const std::exception& e) {
    // Tokenising or span mapping failed (memory exhaustion): nothing was examined.
    Utils::LogMessage(
        Utils::FormatString(L"[PIIDetector] DetectPII error: %ls", Wide(e.what()).c_str()));
    PIIDetectionResult failed;
    failed.complete = false;
    return failed;
  }
}

PIIDetectionResult PIIDetector::DetectLocked(const std::wstring& text,
                                             const std::vector<std::wstring>& enabledTypes,
                                             float confidenceThreshold) {
  PIIDetectionResult result;
  const std::vector<TokenPiece> pieces = tokenizer_->Encode(text);
  if (pieces.empty()) return result;
  const size_t tokenCount = pieces.size();
  std::vector<int64_t> ids(tokenCount);
  for (size_t i = 0; i < tokenCount; ++i) ids[i] = pieces[i].id;

  const bool sensitive = SensitiveOutputAllowed();
  if (sensitive) {
    std::wstring listing = L"[DetectPII] Tokens: " + std::to_wstring(tokenCount) + L"\n";
    for (size_t i = 0; i < tokenCount && i < kDebugListedTokens; ++i) {
      listing += L"  [" + std::to_wstring(i) + L"] id=" + std::to_wstring(ids[i]) + L" byteStart=" +
                 std::to_wstring(pieces[i].byteStart) + L" byteEnd=" +
                 std::to_wstring(pieces[i].byteEnd) + L" decoded=[" + tokenizer_->Decode({ids[i]}) +
                 L"]\n";
    }
    Utils::LogMessage(listing);
  }

  // Character span of every token. Each byte maps to the UTF-16 range of the
  // character it belongs to, so a token never splits a surrogate pair.
  const size_t length = text.size();
  std::vector<size_t> unitByteStarts;
  const size_t byteCount = EncodeUtf8WithOffsets(text, &unitByteStarts).size();
  std::vector<size_t> byteCharStart(byteCount), byteCharEnd(byteCount);
  for (size_t k = 0; k < length;) {
    size_t next = k + 1;
    while (next < length && unitByteStarts[next] == unitByteStarts[k]) ++next;
    for (size_t b = unitByteStarts[k]; b < unitByteStarts[next]; ++b) {
      byteCharStart[b] = k;
      byteCharEnd[b] = next;
    }
    k = next;
  }
  std::vector<size_t> charStarts(tokenCount), charEnds(tokenCount);
  for (size_t i = 0; i < tokenCount; ++i) {
    const TokenPiece& p = pieces[i];
    size_t start = p.byteStart < byteCount ? byteCharStart[p.byteStart] : length;
    const size_t end =
        (p.byteEnd == 0 || p.byteEnd > byteCount) ? length : byteCharEnd[p.byteEnd - 1];
    // The space a word carries into its first token is not part of any span.
    if (StartsWithLeadingSpace(p.text) && start < end) ++start;
    charStarts[i] = start;
    charEnds[i] = end;
  }

  std::vector<PIIEntity> combined;
  const std::vector<TokenWindow> windows = PlanWindows(tokenCount);
  const Ort::MemoryInfo memoryInfo =
      Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  for (size_t w = 0; w < windows.size(); ++w) {
    const TokenWindow& window = windows[w];
    const size_t n = window.end - window.begin;
    try {
      std::vector<int64_t> windowIds(ids.begin() + static_cast<std::ptrdiff_t>(window.begin),
                                     ids.begin() + static_cast<std::ptrdiff_t>(window.end));
      std::vector<int64_t> mask(n, 1);
      const std::array<int64_t, 2> shape{1, static_cast<int64_t>(n)};
      std::vector<Ort::Value> inputs;
      inputs.push_back(Ort::Value::CreateTensor<int64_t>(memoryInfo, windowIds.data(), n,
                                                         shape.data(), shape.size()));
      inputs.push_back(Ort::Value::CreateTensor<int64_t>(memoryInfo, mask.data(), n, shape.data(),
                                                         shape.size()));
      const std::array<const char*, 2> inputNames{model_->inputIdsName.c_str(),
                                                  model_->attentionMaskName.c_str()};
      const std::array<const char*, 1> outputNames{model_->outputName.c_str()};
      Ort::RunOptions runOptions;

      Utils::LogMessage(Utils::FormatString(L"[PIIDetector] >>RUN seqlen=%zu rss_before_mb=%zu", n,
                                            ResidentMiB()));
      std::vector<Ort::Value> outputs =
          model_->session.Run(runOptions, inputNames.data(), inputs.data(), inputs.size(),
                              outputNames.data(), outputNames.size());
      Utils::LogMessage(Utils::FormatString(L"[PIIDetector] <<RUN seqlen=%zu rss_after_mb=%zu", n,
                                            ResidentMiB()));

      if (outputs.size() != 1 || !outputs[0].IsTensor()) {
        throw std::runtime_error("the model returned no score tensor");
      }
      const Ort::TensorTypeAndShapeInfo info = outputs[0].GetTensorTypeAndShapeInfo();
      const std::vector<int64_t> dims = info.GetShape();
      if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || dims.size() != 3 ||
          dims[0] != 1 || dims[1] != static_cast<int64_t>(n) || dims[2] < 1 ||
          dims[2] > kMaxLabelCount) {
        throw std::runtime_error("the model's scores are not float [1, tokens, labels]");
      }
      const size_t labelCount = static_cast<size_t>(dims[2]);
      // Read in place: the scores of a long window are megabytes.
      const std::span<const float> scores(outputs[0].GetTensorData<float>(), n * labelCount);

      const std::vector<int32_t> labels = ViterbiDecode(
          scores, static_cast<int32_t>(n), static_cast<int32_t>(labelCount), id2label_);
      if (labels.size() != n) throw std::runtime_error("label decoding failed");
      std::vector<float> confidences(n);
      for (size_t t = 0; t < n; ++t) {
        const float* row = scores.data() + t * labelCount;
        double top = kScoreFloor;
        for (size_t l = 0; l < labelCount; ++l) top = std::max(top, static_cast<double>(row[l]));
        double sum = 0.0;
        for (size_t l = 0; l < labelCount; ++l) sum += std::exp(static_cast<double>(row[l]) - top);
        confidences[t] = static_cast<float>(
            std::exp(static_cast<double>(row[static_cast<size_t>(labels[t])]) - top) / sum);
      }
      std::vector<PIIEntity> found = LabelsToEntities(
          labels, id2label_, text, std::span<const size_t>(charStarts).subspan(window.begin, n),
          std::span<const size_t>(charEnds).subspan(window.begin, n), enabledTypes, confidences,
          window.begin, window.limit);
      combined.insert(combined.end(), std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
    } catch (const Ort::Exception&) {
      // The runtime reports its own errors; the window's findings are lost.
      result.complete = false;
    } catch (const std::exception& e) {
      Utils::LogMessage(
          Utils::FormatString(L"[PIIDetector] Chunk %zu error: %ls", w, Wide(e.what()).c_str()));
      result.complete = false;
    }
  }

  for (PIIEntity& e : ResolveOverlaps(std::move(combined))) {
    // Written as "below the threshold is dropped" so that a threshold that is
    // not a number drops nothing.
    if (e.confidence < confidenceThreshold) continue;
    if (IsCodeLiteral(e.text)) continue;
    // A record's key may say what fills it ("venue": "Allianz Arena",
    // "head_sha": "4f9c1a27...").
    if (KeyRulesOutType(FieldKeyOfValue(text, e.start, e.end), e.type, e.text)) continue;
    if ((e.type == L"private_phone" || e.type == L"account_number") &&
        ReferenceLabelBefore(text, e.start)) {
      continue;
    }
    if (e.type == L"private_phone" && (IsFictionalPhoneNumber(e.text) || IsServiceNumber(e.text))) {
      continue;
    }
    if (e.type == L"private_date" && TodayBefore(text, e.start)) continue;
    if ((e.type == L"private_address" || e.type == L"private_phone") &&
        RecognizerScan::InRecordOfAPlace(text, e.start)) {
      continue;
    }
    // The label before an IBAN is not the account's ("IBAN FR44 1027 ...").
    if (e.type == L"account_number") {
      for (std::wstring_view label : {std::wstring_view(L"IBAN "), std::wstring_view(L"IBAN: ")}) {
        if (e.text.size() > label.size() + 4 && std::wstring_view(e.text).starts_with(label)) {
          e.start += label.size();
          e.text.erase(0, label.size());
        }
      }
    }
    // A secret ends at its line's end, except a PEM block; what the model ran
    // on into is the next line's key ("sk_live_... SENTRY_DSN=...").
    if (e.type == L"secret" && e.text.find(L"-----BEGIN") == std::wstring::npos) {
      const size_t lineBreak = e.text.find_first_of(L"\r\n");
      if (lineBreak != std::wstring::npos && lineBreak > 0) {
        e.end = e.start + lineBreak;
        e.text.resize(lineBreak);
      }
    }
    // The "=" or ":" of the assignment is not the value's.
    if (e.type == L"secret") {
      const size_t lead = e.text.find_first_not_of(L"=: ");
      if (lead != std::wstring::npos && lead > 0) {
        e.start += lead;
        e.text.erase(0, lead);
      }
    }
    if (e.type == L"secret" &&
        (IsKeyFingerprint(text, e.start, e.end) || IsStructuredLine(e.text) ||
         RecognizerScan::IsPlaceholderValue(e.text) ||
         IsPublicOrContentBlob(text, e.start, e.end) ||
         IsUuidOutsideACredential(text, e.start, e.end) || IsUrlWithoutSecret(e.text) ||
         IsProviderObjectId(e.text))) {
      continue;
    }
    // A name is capitalised and not an ordinary word: what the model takes
    // for one in lower case or in common words ("Read", "Several") opens an
    // instruction, an assistant's name is a product's, and identifiers and
    // acronyms ("ShellCheck", "Jinja2", "VMDK") are no names.
    if (e.type == L"private_person" && (IsLowerCaseOnly(e.text) || AllCommonWords(e.text) ||
                                        NamesAnAssistant(e.text) || NotShapedLikeAName(e.text))) {
      continue;
    }
    // An address or a link ends at a blank; what the model ran on into is
    // the sentence's ("https://calendly.com/anna/call Rodríguez").
    if (e.type == L"private_email" || e.type == L"private_url") {
      const size_t blank = e.text.find_first_of(L" \t\r\n");
      if (blank != std::wstring::npos && blank > 0) {
        e.end = e.start + blank;
        e.text.resize(blank);
      }
    }
    // A key or scheme before the address is not the address's
    // ("benutzer=anna@web.de", "mailto:anna@web.de").
    if (e.type == L"private_email") {
      const size_t at = e.text.find(L'@');
      const size_t sep = at == std::wstring::npos ? at : e.text.find_last_of(L"=:", at);
      if (sep != std::wstring::npos && sep + 1 < at) {
        e.start += sep + 1;
        e.text.erase(0, sep + 1);
      }
    }
    if (e.type == L"private_email" && IsKeptEmailAddress(e.text)) continue;
    // An e-mail address has its "@" (or an encoded one); no value is a
    // single character.
    if (e.type == L"private_email" && e.text.find_first_of(L"@\uff20%") == std::wstring::npos)
      continue;
    if (e.text.size() < 2 && !(e.type == L"private_person" && !NotShapedLikeAName(e.text)))
      continue;
    // A CVV has three digits, an account number five characters or more and
    // a phone number six digits or more: a shorter "secret", account or
    // phone is a count, a number in the prose or a short emergency number.
    if ((e.type == L"secret" && e.text.size() < kMinSecretChars) ||
        (e.type == L"account_number" && e.text.size() < kMinAccountChars) ||
        (e.type == L"private_phone" &&
         (DigitCount(e.text) < kMinPhoneDigits || IsScoreLine(e.text)))) {
      continue;
    }
    // A common word before a name ("était Victor Hugo") is not the name's.
    if (e.type == L"private_person") {
      TrimPersonSpan(e);
      // The first part of a contraction ("Don't", "Won\u2019t").
      if (e.end + 1 < text.size() && (text[e.end] == L'\'' || text[e.end] == 0x2019) &&
          text[e.end + 1] == L't' && !e.text.empty() && (e.text.back() == L'n') &&
          (e.end + 2 == text.size() || !std::iswalpha(text[e.end + 2]))) {
        continue;
      }
      // What is left is judged again ("when X" -> "X").
      if (IsPublicFigure(e.text) || IsOrganization(e.text) || IsPlace(e.text) ||
          IsPlaceholderName(e.text) || IsLowerCaseOnly(e.text) || AllCommonWords(e.text) ||
          NotShapedLikeAName(e.text) ||
          IsBareProperNoun(e.text, std::wstring_view(text).substr(0, e.start)) ||
          PlaceholderWithNextWord(text, e.start, e.end) ||
          PlaceholderWithPreviousWord(text, e.start, e.end) ||
          FollowedByRegnalNumber(text, e.end) || ParticleBeforeNoName(e.text) ||
          IsEponym(text, e.start, e.end) ||
          RecognizerScan::OrganisationSender(text, e.start, e.end)) {
        continue;
      }
    }
    result.entities.push_back(std::move(e));
  }
  // A business's own address and switchboard head its invoices and letters.
  RecognizerScan::DropLetterheadContacts(text, result.entities);
  RecognizerScan::DropSampleRecordValues(text, result.entities);
  RecognizerScan::DropPublicFigureFindings(text, result.entities);
  // A stay's end date beside the start date the model found.
  std::vector<PIIEntity> periodEnds;
  for (const PIIEntity& e : result.entities) {
    if (e.type != L"private_date") continue;
    const size_t before = periodEnds.size();
    RecognizerScan::SecondDateOfPeriod(text, e.end, periodEnds);
    for (size_t k = before; k < periodEnds.size(); ++k) periodEnds[k].confidence = e.confidence;
  }
  for (PIIEntity& end : periodEnds) {
    const bool taken = std::any_of(
        result.entities.begin(), result.entities.end(),
        [&](const PIIEntity& other) { return other.start < end.end && end.start < other.end; });
    if (!taken) result.entities.push_back(std::move(end));
  }
  if (!periodEnds.empty()) {
    std::sort(result.entities.begin(), result.entities.end(),
              [](const PIIEntity& a, const PIIEntity& b) { return a.start < b.start; });
  }
  if (sensitive) {
    for (const PIIEntity& e : result.entities) {
      Utils::LogMessage(L"[DetectPII] PII detected: type=" + e.type + L" start=" +
                        std::to_wstring(e.start) + L" end=" + std::to_wstring(e.end) + L" text=[" +
                        e.text + L"]" + L" confidence=" +
                        Utils::FormatString(L"%.6f", static_cast<double>(e.confidence)));
    }
  }
  return result;
}

}  // namespace Corvane
