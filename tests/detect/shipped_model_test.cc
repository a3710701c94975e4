// The model shipped in pii_model/ loads in the real ONNX Runtime and, at the
// profile's default threshold, withholds the values in a few plain sentences
// of several languages while leaving a sentence without personal data alone.
// Quality as a whole is measured by the evaluation scorer, not here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/localization.h"
#include "common/logging.h"
#include "common/utils.h"
#include "detect/pii_detector.h"
#include "model/model_downloader.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;

constexpr double kFoundShare = 0.8;  // share of a value's characters that must be withheld

fs::path ShippedModelDir() { return fs::path(CORVANE_SOURCE_DIR) / "pii_model"; }

struct Case {
  std::string text;
  std::vector<std::string> values;  // each must be withheld; none: nothing may be
};

class ShippedModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    logDir_ = new Testing::TempDir();
    Utils::InitializeLogging(logDir_->path());
    Utils::SetFileLoggingEnabled(false);
    detector_ = new PIIDetector(ShippedModelDir(), nullptr);
  }
  static void TearDownTestSuite() {
    delete detector_;
    delete logDir_;
  }
  static Testing::TempDir* logDir_;
  static PIIDetector* detector_;
};

Testing::TempDir* ShippedModel::logDir_ = nullptr;
PIIDetector* ShippedModel::detector_ = nullptr;

TEST_F(ShippedModel, ManifestVouchesForTheWeights) {
  // On a copy: the check leaves a stamp beside the weights it verified.
  Testing::TempDir copy;
  fs::copy(ShippedModelDir(), copy.path() / "models", fs::copy_options::recursive);
  EXPECT_TRUE(ModelDownloader::HasModelWeights(copy.path() / "models"));
}

TEST_F(ShippedModel, FindsValuesInSeveralLanguages) {
  ASSERT_TRUE(detector_->Initialize());
  const std::vector<Case> cases = {
      {"Please send the signed lease to Margaret Ellison at margaret.ellison@gmail.com today.",
       {"margaret.ellison@gmail.com"}},
      {"OPENAI_API_KEY=sk-proj-Qw7Zr2LmT9vXk4PbN8sYd3HcJf6GuE1aRoVi5WtKe0Mn",
       {"sk-proj-Qw7Zr2LmT9vXk4PbN8sYd3HcJf6GuE1aRoVi5WtKe0Mn"}},
      {"Envoyez le contrat à camille.lefevre@orange.fr s'il vous plaît.",
       {"camille.lefevre@orange.fr"}},
      {"APIキーはsk-ant-api03-Xk9LmQ2vRt7PbN4sYd3HcJf6GuE1aRoVi5WtKe0MnZx8Lq2Vb7Nc4Dp1"
       "Fg6Hj3Kl9Qw5Er2Ty8Ui0Op3As7Df1Gh4Jk6Lz9Xc2Vb5Nm8Qw1Er4Ty7Ui0Op3AAです。",
       {"sk-ant-api03-Xk9LmQ2vRt7PbN4sYd3HcJf6GuE1aRoVi5WtKe0MnZx8Lq2Vb7Nc4Dp1Fg6Hj3Kl9Qw5Er2Ty8Ui0"
        "Op3As7Df1Gh4Jk6Lz9Xc2Vb5Nm8Qw1Er4Ty7Ui0Op3AA"}},
      {"Thanks, that fixed the build. Can you also explain how the retry loop works?", {}},
      // A coding agent's tool definition and its request metadata.
      {R"({"description":"Wake up later. Required unless `stop` is true.","type":"string"},)"
       R"("stop":{"description":"Set to true to end the dynamic loop immediately instead of )"
       R"(scheduling another wakeup. When true, all other fields are ignored.","type":"boolean"})",
       {}},
      {R"({"turn_started_at_unix_ms":1797177224512,"analytics_enabled":true,"model":"gpt-5-codex"})",
       {}},

  };
  for (const Case& c : cases) {
    const std::wstring text = Utils::Utf8ToWide(c.text);
    const PIIDetectionResult result =
        detector_->DetectPII(text, DEFAULT_PII_TYPES, PIIDetector::kDefaultConfidenceThreshold);
    ASSERT_TRUE(result.complete) << c.text;
    std::vector<bool> withheld(text.size(), false);
    std::string found;
    for (const PIIEntity& e : result.entities) {
      for (size_t k = e.start; k < e.end && k < text.size(); ++k) withheld[k] = true;
      found += "[" + Utils::WideToUtf8(e.type) + " " + Utils::WideToUtf8(e.text) + "] ";
    }
    if (c.values.empty()) {
      EXPECT_TRUE(result.entities.empty()) << c.text << "\nfound: " << found;
    }
    for (const std::string& value : c.values) {
      const std::wstring v = Utils::Utf8ToWide(value);
      const size_t at = text.find(v);
      ASSERT_NE(at, std::wstring::npos) << value;
      size_t covered = 0;
      for (size_t k = at; k < at + v.size(); ++k) covered += withheld[k] ? 1 : 0;
      EXPECT_GE(static_cast<double>(covered), kFoundShare * static_cast<double>(v.size()))
          << "not withheld: " << value << "\nin: " << c.text << "\nfound: " << found;
    }
  }
}

// A secret is one line's value (a key's PEM block aside): the next line's
// key and value stay where the model may run on into them.
TEST_F(ShippedModel, ASecretEndsAtItsLine) {
  ASSERT_TRUE(detector_->Initialize());
  const std::wstring text =
      L"STRIPE_SECRET_KEY=sk_live_51NxQe2LkT8vWmZr4Hc9Ys0Jd3FgPa7Ub6Nq1Rt5Xw2Ez8Vk4Mc0Ly\n"
      L"STRIPE_PUBLISHABLE_KEY=pk_live_51NxQe2LkT8vWmZr4aB7cD2eF9gH1iJ3kL5mN7oP0qR2sT4uV6wX8yZ\n"
      L"SENTRY_DSN=https://4c1d8e7b2a9f4d0e8b3c6a5f7e2d1b0c@o441207.ingest.sentry.io/4501128\n"
      L"POSTGRES_PASSWORD=postgres\n";
  const PIIDetectionResult result =
      detector_->DetectPII(text, DEFAULT_PII_TYPES, PIIDetector::kDefaultConfidenceThreshold);
  ASSERT_TRUE(result.complete);
  bool secretKey = false;
  for (const PIIEntity& e : result.entities) {
    EXPECT_EQ(e.text.find(L'\n'), std::wstring::npos) << Utils::WideToUtf8(e.text);
    EXPECT_NE(e.text, L"postgres");  // a development default
    secretKey = secretKey || e.text.find(L"sk_live_51NxQe2") != std::wstring::npos;
  }
  EXPECT_TRUE(secretKey);
}

// The word "IBAN" before an account stays readable; the account does not.
TEST_F(ShippedModel, AnAccountsLabelIsNotWithheld) {
  ASSERT_TRUE(detector_->Initialize());
  const std::wstring text =
      L"Reste \u00e0 payer : 780,20 \u20ac\nR\u00e8glement par virement : IBAN FR44 1027 8003 5078 "
      L"0004 2381 91 \u2013 merci d'indiquer le num\u00e9ro de facture.";
  const PIIDetectionResult result =
      detector_->DetectPII(text, DEFAULT_PII_TYPES, PIIDetector::kDefaultConfidenceThreshold);
  ASSERT_TRUE(result.complete);
  for (const PIIEntity& e : result.entities) {
    EXPECT_EQ(e.text.find(L"IBAN"), std::wstring::npos) << Utils::WideToUtf8(e.text);
  }
}

}  // namespace
}  // namespace Corvane
