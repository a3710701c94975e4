// The detector on a real ONNX Runtime session with the tiny fixture model of
// tests/fixtures/pii_model (see make_pii_model.py there): every token has
// fixed scores, most favour "O", and a few whole-word tokens favour entities.
#include "detect/pii_detector.h"

#include <gtest/gtest.h>
#include <onnxruntime_c_api.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/log_manager.h"
#include "common/logging.h"
#include "common/utils.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;

const std::vector<std::wstring> kAllTypes = {L"private_person", L"private_email",
                                             L"account_number"};
const std::vector<std::wstring> kPersons = {L"private_person"};

// CORVANE_SOURCE_DIR comes from the build. Tests that change model files work on a copy of this
// directory (CopyOfFixture, or the loop in InitializationFailuresAndRetry) rather than on it.
fs::path FixtureModelDir() { return fs::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model"; }

// Overlapping hits are counted, since each search resumes one character past the last hit: "aaa"
// with needle "aa" gives 2. Tests use it to count ">>RUN seqlen=" lines, one per model run.
size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
    ++n;
  }
  return n;
}

// Holds the PIIEntity fields that are compared exactly. Confidence is left out; tests check it on
// the raw entities against thresholds.
struct Found {
  std::wstring type;
  size_t start;
  size_t end;
  std::wstring text;
};

// EXPECT_EQ on vectors of Found needs this, and all four fields must match.
bool operator==(const Found& a, const Found& b) {
  return a.type == b.type && a.start == b.start && a.end == b.end && a.text == b.text;
}

// Lets gtest print a mismatch as type[start,end)=text in UTF-8, e.g. private_person[3,8)=Alice.
std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << Utils::WideToUtf8(f.type) << "[" << f.start << "," << f.end
            << ")=" << Utils::WideToUtf8(f.text);
}

// Keeps the order of result.entities, so each expectation must list entities in the order the
// detector reports them.
std::vector<Found> Simplify(const PIIDetectionResult& result) {
  std::vector<Found> out;
  for (const PIIEntity& e : result.entities) out.push_back({e.type, e.start, e.end, e.text});
  return out;
}

// Each test logs into its own directory; file logging starts off.
class PiiDetectorTest : public ::testing::Test {
 protected:
  // Each fixture logs to its own temporary directory, so Log() sees only this test's lines. Tests
  // that need per-run lines switch file logging on themselves.
  void SetUp() override {
    Utils::InitializeLogging(logDir_.path());
    Utils::SetFileLoggingEnabled(false);
  }
  // Switching file logging off again stops the global setting from reaching the next test. The log
  // is printed only for a failed test.
  void TearDown() override {
    Utils::SetFileLoggingEnabled(false);
    if (HasFailure()) std::cerr << "diagnostic log:\n" << Log();
  }

  // Returns the whole file. A test that needs one call's lines saves the size first and takes the
  // substring after it.
  std::string Log() const { return logDir_.Read("corvane.log"); }

  // A writable copy of the fixture model.
  fs::path CopyOfFixture() {
    // The copy lives in modelCopy_, which lasts as long as the fixture, so the returned path stays
    // valid for the whole test body.
    fs::path dir = modelCopy_.path() / "model";
    fs::copy(FixtureModelDir(), dir, fs::copy_options::recursive);
    return dir;
  }

  Testing::TempDir logDir_;
  Testing::TempDir modelCopy_;
};

// Before Initialize, DetectPII returns no entities yet reports the text as complete. After it, an
// empty text or an empty type list gives nothing, while "Hi Alice" gives one person.
TEST_F(PiiDetectorTest, NothingBeforeInitializeOrWithoutInput) {
  PIIDetector detector(FixtureModelDir(), nullptr);
  PIIDetectionResult before = detector.DetectPII(L"Hi Alice", kAllTypes, 0.9f);
  EXPECT_TRUE(before.entities.empty());
  EXPECT_TRUE(before.complete);
  ASSERT_TRUE(detector.Initialize());
  EXPECT_TRUE(detector.IsInitialized());
  EXPECT_EQ(detector.ActiveProvider(), L"CPU");
  EXPECT_TRUE(detector.DetectPII(L"", kAllTypes, 0.9f).entities.empty());
  EXPECT_TRUE(detector.DetectPII(L"Hi Alice", {}, 0.9f).entities.empty());
  EXPECT_EQ(detector.DetectPII(L"Hi Alice", kAllTypes, 0.9f).entities.size(), 1u);
  // This memory line is expected even though SetUp turned file logging off.
  EXPECT_NE(Log().find("[PIIDetector] MEM host_total="), std::string::npos);
}

// Offsets count wchar_t units of the input. A surrogate pair therefore counts as two, so "Alice"
// after one pair and a space starts at 3, not 2.
TEST_F(PiiDetectorTest, FindsEntitiesWithUtf16Offsets) {
  PIIDetector detector(FixtureModelDir(), nullptr);
  ASSERT_TRUE(detector.Initialize());
  struct Case {
    const char* name;
    std::wstring text;
    std::vector<std::wstring> types;
    std::vector<Found> expected;
  };
  const Case cases[] = {
      {"two single-token names",
       L"Hi Alice, meet Bob.",
       kAllTypes,
       {{L"private_person", 3, 8, L"Alice"}, {L"private_person", 15, 18, L"Bob"}}},
      {"a three-token name",
       L"Call John Quincy Smith now",
       kAllTypes,
       {{L"private_person", 5, 22, L"John Quincy Smith"}}},
      {"the leading space of two stays out",
       L"  Alice",
       kAllTypes,
       {{L"private_person", 2, 7, L"Alice"}}},
      {"after an accented letter",
       L"caf\u00e9 Alice",
       kAllTypes,
       {{L"private_person", 5, 10, L"Alice"}}},
      {"after a surrogate pair",
       L"\xD83D\xDE00 Alice",
       kAllTypes,
       {{L"private_person", 3, 8, L"Alice"}}},
      {"before a surrogate pair",
       L"Alice\xD83D\xDE00",
       kAllTypes,
       {{L"private_person", 0, 5, L"Alice"}}},
      {"an accented letter inside",
       L"Hi Zo\u00eb!",
       kAllTypes,
       {{L"private_person", 3, 6, L"Zo\u00eb"}}},
      {"a surrogate pair inside",
       L"Hi \xD835\xDCD0"
       L"da.",
       kAllTypes,
       {{L"private_person", 3, 7,
         L"\xD835\xDCD0"
         L"da"}}},
      {"other types",
       L"mail jo@ex.com acct 12345678",
       kAllTypes,
       {{L"private_email", 5, 14, L"jo@ex.com"}, {L"account_number", 20, 28, L"12345678"}}},
      {"only enabled types",
       L"mail jo@ex.com acct 12345678 Bob",
       {L"private_email"},
       {{L"private_email", 5, 14, L"jo@ex.com"}}},
      {"an inside token cannot start the text", L" Quincy x", kAllTypes, {}},
  };
  // Every case runs at threshold 0.9, and each entity must score above 0.99. The fixture's entity
  // tokens therefore sit well clear of the threshold.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PIIDetectionResult result = detector.DetectPII(c.text, c.types, 0.9f);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(Simplify(result), c.expected);
    for (const PIIEntity& e : result.entities) EXPECT_GT(e.confidence, 0.99f);
  }
}

// The comparison is inclusive. At 0.9, Tessa (exactly 0.9) is kept and Tobin (0.89) is dropped; at
// the next float above 0.9, both are dropped.
TEST_F(PiiDetectorTest, ThresholdIsInclusiveAndPerCall) {
  PIIDetector detector(FixtureModelDir(), nullptr);
  ASSERT_TRUE(detector.Initialize());
  const std::wstring text = L"x Tessa Tobin";
  PIIDetectionResult all = detector.DetectPII(text, kPersons, 0.0f);
  ASSERT_EQ(all.entities.size(), 2u);
  EXPECT_EQ(all.entities[0].confidence, 0.9f);  // the fixture makes these exact
  EXPECT_EQ(all.entities[1].confidence, 0.89f);

  EXPECT_EQ(Simplify(detector.DetectPII(text, kPersons, 0.9f)),
            (std::vector<Found>{{L"private_person", 2, 7, L"Tessa"}}));
  // nextafter gives the smallest float above 0.9, so this checks the boundary itself rather than a
  // rounded neighbour.
  EXPECT_TRUE(detector.DetectPII(text, kPersons, std::nextafter(0.9f, 1.0f)).entities.empty());

  // Two profiles with different thresholds at the same time see their own.
  auto run = [&](float threshold, size_t expected, bool* ok) {
    *ok = true;
    // Both threads share one detector and make 40 calls each. If a threshold were kept in the
    // detector between calls, one thread would sometimes get the other's count.
    for (int i = 0; i < 40; ++i) {
      if (detector.DetectPII(text, kPersons, threshold).entities.size() != expected) *ok = false;
    }
  };
  bool okLow = false, okHigh = false;
  // The 0.9 thread must always see Tessa alone, and the 0.95 thread must see nothing.
  std::thread low(run, 0.9f, 1u, &okLow);
  std::thread high(run, 0.95f, 0u, &okHigh);
  low.join();
  high.join();
  EXPECT_TRUE(okLow);
  EXPECT_TRUE(okHigh);
}

// "Bob", then " x" fillers, with " John Quincy Smith" starting one token
// before the second window, " Alice" inside the 128-token overlap and " Bob"
// as token `tokens` - 1. Every word is one token.
struct LongText {
  // expected is filled in text order, with offsets taken from the text while it is built, so they
  // stay right if the layout changes.
  std::wstring text;
  std::vector<Found> expected;
};

// Each appended word is one token, and index counts the tokens placed so far, starting at 1 for
// the opening Bob. fillTo(127871) puts John at token 127871, one before the second window's begin
// of 127872. Alice lands at token 127950, inside the overlap [127872, 128000), and the last Bob at
// token `tokens` - 1.
LongText BuildLongText(size_t tokens) {
  LongText t;
  t.text = L"Bob";
  t.expected.push_back({L"private_person", 0, 3, L"Bob"});
  auto word = [&](const std::wstring& w) { t.text += w; };
  size_t index = 1;
  auto fillTo = [&](size_t target) {
    for (; index < target; ++index) word(L" x");
  };
  fillTo(127871);
  // The +1 skips the leading space, which the detector keeps out of the entity.
  const size_t johnStart = t.text.size() + 1;
  word(L" John");
  word(L" Quincy");
  word(L" Smith");
  // word() never advances index, so the three name tokens are counted here by hand.
  index += 3;
  t.expected.push_back({L"private_person", johnStart, t.text.size(), L"John Quincy Smith"});
  fillTo(127950);
  t.expected.push_back({L"private_person", t.text.size() + 1, t.text.size() + 6, L"Alice"});
  word(L" Alice");
  ++index;
  // Needs `tokens` above 127951. With kWindowTokens (128000), the final Bob is token 127999.
  fillTo(tokens - 1);
  t.expected.push_back({L"private_person", t.text.size() + 1, t.text.size() + 4, L"Bob"});
  word(L" Bob");
  return t;
}

// The seqlen and raw-entity lines checked below appear only with file logging on.
TEST_F(PiiDetectorTest, LongTextsRunInOverlappingWindows) {
  Utils::SetFileLoggingEnabled(true);
  PIIDetector detector(FixtureModelDir(), nullptr);
  ASSERT_TRUE(detector.Initialize());

  // Exactly one window's worth of tokens is one run.
  LongText one = BuildLongText(PIIDetector::kWindowTokens);
  // The logged seqlen equals the window's token count: 128000 here, and 129 for the second window
  // [127872, 128001) below.
  PIIDetectionResult result = detector.DetectPII(one.text, kPersons, 0.9f);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(Simplify(result), one.expected);
  std::string log = Log();
  EXPECT_EQ(Count(log, ">>RUN seqlen="), 1u);
  EXPECT_EQ(Count(log, ">>RUN seqlen=128000 "), 1u);

  // One token more makes a second window from token 127872 (129 tokens). The
  // first window reports Bob and the name that starts before the overlap; the
  // Alice in the overlap and the last Bob come from the second window only,
  // and its partial view of the name ("Quincy Smith") loses to the whole.
  LongText two = BuildLongText(PIIDetector::kWindowTokens + 1);
  // Both calls write to the same file, so the saved size separates the second call's lines from
  // the first's.
  const size_t logBefore = Log().size();
  result = detector.DetectPII(two.text, kPersons, 0.9f);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(Simplify(result), two.expected);
  log = Log().substr(logBefore);
  EXPECT_EQ(Count(log, ">>RUN seqlen="), 2u);
  EXPECT_EQ(Count(log, ">>RUN seqlen=128000 "), 1u);
  EXPECT_EQ(Count(log, ">>RUN seqlen=129 "), 1u);
  // 35 characters covers the prefix, one digit and the newline, so a two-digit count would fail.
  // The first window yields 2 raw entities (Bob and the whole name). The second yields 3 (the
  // partial name, Alice and Bob).
  const size_t first = log.find("[LabelsToEntities] Raw entities: ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.substr(first, 35), "[LabelsToEntities] Raw entities: 2\n");
  const size_t second = log.find("[LabelsToEntities] Raw entities: ", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(log.substr(second, 35), "[LabelsToEntities] Raw entities: 3\n");
}

// Windows are 128000 tokens, and each one begins 128 tokens before the previous one's end. A
// window's limit equals the next window's begin, or its own end if it is last. Example: 255873
// tokens gives a second window [127872, 255872) with limit 255744, where the third window begins.
// 255872 tokens fit exactly in two windows.
TEST(PlanWindows, CoversTheTextWithOverlaps) {
  struct Case {
    size_t tokens;
    std::vector<std::array<size_t, 3>> windows;  // begin, end, limit
  };
  const Case cases[] = {
      {1, {{0, 1, 1}}},
      {128000, {{0, 128000, 128000}}},
      {128001, {{0, 128000, 127872}, {127872, 128001, 128001}}},
      {255872, {{0, 128000, 127872}, {127872, 255872, 255872}}},
      {255873, {{0, 128000, 127872}, {127872, 255872, 255744}, {255744, 255873, 255873}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    std::vector<std::array<size_t, 3>> got;
    for (const TokenWindow& w : PlanWindows(c.tokens)) got.push_back({w.begin, w.end, w.limit});
    EXPECT_EQ(got, c.windows);
  }
}

// Without SetShowSensitive, the input text never reaches the log. With it, the token count, the
// decoded tokens and the entity line with its text all appear.
TEST_F(PiiDetectorTest, SensitiveLinesOnlyWhenAllowed) {
  LogManager logManager;
  logManager.SetLoggingEnabled(true);
  PIIDetector detector(FixtureModelDir(), &logManager);
  ASSERT_TRUE(detector.Initialize());
  detector.DetectPII(L"Hi Alice", kPersons, 0.9f);
  EXPECT_EQ(Log().find("Alice"), std::string::npos);

  logManager.SetShowSensitive(true);
  detector.DetectPII(L"Hi Alice", kPersons, 0.9f);
  const std::string log = Log();
  EXPECT_NE(log.find("[DetectPII] Tokens: 3\n"), std::string::npos);
  EXPECT_NE(log.find("decoded=[\xC4\xA0"
                     "Alice]"),
            std::string::npos);
  EXPECT_NE(log.find("[DetectPII] PII detected: type=private_person start=3 end=8 text=[Alice] "
                     "confidence=0.99"),
            std::string::npos);
}

// Each case damages a fresh copy. The detector must fail to start and return nothing. After the
// files are restored, a second Initialize on the same object must succeed, so a failed start
// leaves nothing behind that blocks a retry.
TEST_F(PiiDetectorTest, InitializationFailuresAndRetry) {
  struct Case {
    const char* name;
    void (*damage)(const fs::path& dir);
  };
  const Case cases[] = {
      {"no tokenizer", [](const fs::path& d) { fs::remove(d / "tokenizer.json"); }},
      {"no model file", [](const fs::path& d) { fs::remove(d / "onnx/model_quantized.onnx"); }},
      {"no config", [](const fs::path& d) { fs::remove(d / "config.json"); }},
      {"config not JSON", [](const fs::path& d) { std::ofstream(d / "config.json") << "{"; }},
      {"graph not ONNX",
       [](const fs::path& d) { std::ofstream(d / "onnx/model_quantized.onnx") << "not a model"; }},
      {"weights missing",
       [](const fs::path& d) { fs::remove(d / "onnx/model_quantized.onnx_data"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::TempDir copy;
    const fs::path dir = copy.path() / "model";
    fs::copy(FixtureModelDir(), dir, fs::copy_options::recursive);
    c.damage(dir);
    PIIDetector detector(dir, nullptr);
    EXPECT_FALSE(detector.Initialize());
    EXPECT_FALSE(detector.IsInitialized());
    EXPECT_TRUE(detector.DetectPII(L"Hi Alice", kPersons, 0.9f).entities.empty());
    // Once the files are in place, the same detector starts.
    fs::remove_all(dir);
    fs::copy(FixtureModelDir(), dir, fs::copy_options::recursive);
    EXPECT_TRUE(detector.Initialize());
    EXPECT_EQ(detector.DetectPII(L"Hi Alice", kPersons, 0.9f).entities.size(), 1u);
  }
}

// The graph is found as model.onnx when model_quantized.onnx is absent. A config without labels
// loads 0 of them, and then even threshold 0 yields no entities while the result stays complete.
TEST_F(PiiDetectorTest, FallbackGraphNameAndEmptyLabelTable) {
  const fs::path dir = CopyOfFixture();
  fs::rename(dir / "onnx/model_quantized.onnx", dir / "onnx/model.onnx");
  std::ofstream(dir / "config.json") << R"({"model_type": "no labels"})";
  PIIDetector detector(dir, nullptr);
  ASSERT_TRUE(detector.Initialize());
  EXPECT_NE(Log().find("[PIIDetector] Config loaded, 0 labels"), std::string::npos);
  PIIDetectionResult result = detector.DetectPII(L"Hi Alice", kPersons, 0.0f);
  EXPECT_TRUE(result.complete);
  EXPECT_TRUE(result.entities.empty());
}

// A token id outside the model's table makes the runtime fail the run: the
// call returns, reports the text as not fully examined, and the detector
// keeps working for other texts.
TEST_F(PiiDetectorTest, RuntimeErrorsAreReportedNotThrown) {
  // The tokenizer goes through nlohmann::json, so only that one vocab id changes. "Alice" on its
  // own never produces the altered token, which is why the second call shows the detector still
  // works.
  const fs::path dir = CopyOfFixture();
  nlohmann::json tokenizer;
  std::ifstream(dir / "tokenizer.json") >> tokenizer;
  tokenizer["model"]["vocab"]["\xC4\xA0x"] = 100000;  // " x"
  std::ofstream(dir / "tokenizer.json") << tokenizer.dump();
  PIIDetector detector(dir, nullptr);
  ASSERT_TRUE(detector.Initialize());
  PIIDetectionResult broken = detector.DetectPII(L"Alice x", kPersons, 0.9f);
  EXPECT_FALSE(broken.complete);
  EXPECT_TRUE(broken.entities.empty());
  PIIDetectionResult fine = detector.DetectPII(L"Alice", kPersons, 0.9f);
  EXPECT_TRUE(fine.complete);
  EXPECT_EQ(fine.entities.size(), 1u);
}

// The fallback is visible only in log lines, so file logging is switched on. The preference is
// stored before Initialize, and the session still comes up on CPU.
TEST_F(PiiDetectorTest, CoreMLPreferenceRunsOnCpu) {
  Utils::SetFileLoggingEnabled(true);
  PIIDetector detector(FixtureModelDir(), nullptr);
  detector.SetProvider(L"coreml");
  ASSERT_TRUE(detector.Initialize());
  EXPECT_EQ(detector.ActiveProvider(), L"CPU");
  const std::string log = Log();
  EXPECT_NE(log.find("[PIIDetector] Provider preference set to: coreml"), std::string::npos);
  EXPECT_NE(log.find("[PIIDetector] CoreML execution provider not available in this ONNX Runtime "
                     "build, using CPU"),
            std::string::npos);
  EXPECT_NE(log.find("[PIIDetector] Model loaded with provider: CPU"), std::string::npos);
}

// Names match regardless of case. Unknown names, "fatal", the empty string and null all fall back
// to ERROR.
TEST(OrtLogLevel, NamesAreCaseInsensitive) {
  struct Case {
    const char* value;
    int expected;
  };
  const Case cases[] = {
      {"WARNING", ORT_LOGGING_LEVEL_WARNING}, {"warning", ORT_LOGGING_LEVEL_WARNING},
      {"Info", ORT_LOGGING_LEVEL_INFO},       {"verbose", ORT_LOGGING_LEVEL_VERBOSE},
      {"error", ORT_LOGGING_LEVEL_ERROR},     {"fatal", ORT_LOGGING_LEVEL_ERROR},
      {"", ORT_LOGGING_LEVEL_ERROR},          {nullptr, ORT_LOGGING_LEVEL_ERROR},
  };
  for (const Case& c : cases) {
    // A null const char* cannot be streamed into the trace message, so it is shown as "(unset)".
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    EXPECT_EQ(OrtLogLevelFromSetting(c.value), c.expected);
  }
}

}  // namespace
}  // namespace Corvane
