// The on-device PII detector: owns the ONNX Runtime session of the
// token-classification model, its tokenizer and its label table; splits long
// texts into overlapping windows, runs the model and turns the scores into
// entities. The engine application owns one detector per model directory.
// Thread-safe: Initialize and DetectPII are serialised by one mutex, so at
// most one model run is in progress per detector. No ONNX Runtime exception
// leaves this class.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "detect/bpe_tokenizer.h"
#include "detect/label_decoding.h"

namespace Corvane {

class LogManager;

// What DetectPII found. `complete` is false when part of the text could not
// be examined (a window or the whole call failed): `entities` may then miss
// findings, and a caller that must not leak should treat the text as unsafe.
struct PIIDetectionResult {
  std::vector<PIIEntity> entities;
  bool complete = true;
};

// One model run over the tokens [begin, end). Entities whose first token is
// at or after `limit` are left to the next window.
struct TokenWindow {
  size_t begin = 0;
  size_t end = 0;
  size_t limit = 0;
};

// Returns the windows for a text of `tokenCount` tokens: kWindowTokens long,
// advancing by kWindowStride, until one reaches the end.
std::vector<TokenWindow> PlanWindows(size_t tokenCount);

// Returns the ONNX Runtime logging level (an OrtLoggingLevel value) named by
// the CORVANE_ORT_LOG_LEVEL value: "verbose", "info" or "warning" in any
// letter case; anything else, or null, selects the error level.
int OrtLogLevelFromSetting(const char* value);

class PIIDetector {
 public:
  static constexpr size_t kWindowTokens = 128000;  // tokens per model run
  static constexpr size_t kWindowStride = 127872;  // consecutive windows share 128 tokens
  static constexpr int kIntraOpThreads = 2;        // ONNX Runtime intra-op threads, one per core
  static constexpr float kDefaultConfidenceThreshold = 0.9f;  // profile default
  static constexpr size_t kMinSecretChars = 3;                // shortest card CVV
  static constexpr size_t kMinAccountChars = 5;               // shortest account or member number
  static constexpr size_t kMinPhoneDigits = 6;                // shortest local phone number

  // `logManager` (may be null) must outlive the detector; it says whether
  // sensitive debug output is allowed. Loads nothing.
  PIIDetector(std::filesystem::path modelDir, LogManager* logManager);
  ~PIIDetector();
  PIIDetector(const PIIDetector&) = delete;
  PIIDetector& operator=(const PIIDetector&) = delete;

  // Stores the execution-provider preference ("auto", "cpu", "coreml"); used
  // by the next Initialize that loads the model.
  void SetProvider(const std::wstring& preference);

  // Loads tokenizer, model and label table. Returns true at once when already
  // initialised. On failure logs the reason and returns false; the detector
  // stays uninitialised and may be initialised again later.
  bool Initialize();
  bool IsInitialized() const { return initialized_.load(); }

  // Returns the provider in use after a successful Initialize: "CPU" or "CoreML".
  std::wstring ActiveProvider() const;

  // Returns the entities of the enabled types whose confidence reaches
  // `confidenceThreshold`, with UTF-16 offsets into `text`, ordered by start
  // (equal starts: longer first) and disjoint. Before Initialize, for an
  // empty text or with no enabled types, returns no entities. Waits while
  // another call runs the model.
  PIIDetectionResult DetectPII(const std::wstring& text,
                               const std::vector<std::wstring>& enabledTypes,
                               float confidenceThreshold);

  const std::filesystem::path& ModelDir() const { return modelDir_; }

  // Returns the diagnostic memory-arena suggestion: six tenths of the
  // available memory, at most 8 GiB, 0 when unknown.
  static uint64_t SuggestedArenaCapBytes();

 private:
  struct Model;  // the ONNX Runtime session and its input and output names

  bool LoadModel();   // caller holds inferenceMutex_
  bool LoadConfig();  // caller holds inferenceMutex_
  PIIDetectionResult DetectLocked(const std::wstring& text,
                                  const std::vector<std::wstring>& enabledTypes,
                                  float confidenceThreshold);
  std::filesystem::path ModelFilePath() const;
  bool SensitiveOutputAllowed() const;

  const std::filesystem::path modelDir_;
  LogManager* const logManager_;  // not owned; may be null

  mutable std::mutex inferenceMutex_;          // held for the whole of Initialize and DetectPII
  std::unique_ptr<Model> model_;               // guarded by inferenceMutex_
  std::unique_ptr<BPETokenizer> tokenizer_;    // guarded by inferenceMutex_
  std::wstring providerPreference_ = L"auto";  // guarded by inferenceMutex_
  std::wstring activeProvider_ = L"cpu";       // guarded by inferenceMutex_
  LabelTable id2label_;                        // guarded by inferenceMutex_
  std::unordered_map<std::wstring, int32_t> label2id_;  // guarded by inferenceMutex_
  std::atomic<bool> initialized_{false};  // written under inferenceMutex_, read anywhere
};

}  // namespace Corvane
