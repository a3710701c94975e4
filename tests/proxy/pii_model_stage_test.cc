// The model stage inside the request pipeline, with the small test model run
// through the real ONNX Runtime.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/localization.h"
#include "common/log_manager.h"
#include "common/logging.h"
#include "common/utils.h"
#include "detect/pii_detector.h"
#include "detect/recognizers.h"
#include "proxy/proxy_engine.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

class PiiModelStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Utils::InitializeLogging(dir_.path());
    ASSERT_TRUE(detector_.Initialize());
  }

  std::string Redact(const ApiKeyProfile& profile, const std::string& content) {
    state_ = RedactionState();
    nlohmann::json body = {{"messages", {{{"role", "user"}, {"content", content}}}}};
    RedactionResult result =
        engine_.ProcessRequest(profile, "POST", L"/v1/chat/completions", {}, body.dump(), state_);
    EXPECT_TRUE(result.ok);
    return nlohmann::json::parse(result.body)["messages"][0]["content"].get<std::string>();
  }

  Testing::TempDir dir_;
  LogManager log_;
  PIIDetector detector_{std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fixtures/pii_model",
                        &log_};
  ProxyEngine engine_{&detector_, &log_, [] {}};
  RedactionState state_;
};

TEST_F(PiiModelStageTest, EntitiesBecomeLabelsAndLaterMissesArePropagated) {
  ApiKeyProfile profile(L"p");
  // Entities are labelled from the end of the text backwards.
  EXPECT_EQ(Redact(profile, "Alice met Bob and Alice"),
            "<<REDACTED_PII_0>> met <<REDACTED_PII_1>> and <<REDACTED_PII_0>>");
  ASSERT_EQ(state_.piiMappings.size(), 2u);
  EXPECT_EQ(state_.piiMappings.at(L"<<REDACTED_PII_0>>"), L"Alice");
  EXPECT_EQ(state_.piiMappings.at(L"<<REDACTED_PII_1>>"), L"Bob");
  SessionState session = engine_.GetSessionState(profile.id);
  EXPECT_EQ(session.piiTextToType.at(L"Alice"), L"private_person");

  // "Alicex" is one token the model leaves alone; the name inside it is
  // still withheld because the session remembers it.
  EXPECT_EQ(Redact(profile, "Alicex"), "<<REDACTED_PII_0>>x");
  EXPECT_EQ(state_.piiMappings.size(), 1u);
  EXPECT_EQ(state_.piiMappings.at(L"<<REDACTED_PII_0>>"), L"Alice");
}

// The model's labels reach the upstream whole although the later stages
// search for digits, the label's kind and its stem, so the answer restores.
TEST_F(PiiModelStageTest, LaterStagesLeaveTheModelsLabelsWhole) {
  ApiKeyProfile profile(L"p");
  profile.regex_patterns = {{L"\\d+", true}, {L"[A-Z]{5,}", true}};
  profile.keywords = {{L"pii", false, true}, {L"redacted", false, true}};
  const std::string redacted = Redact(profile, "Alice met Bob, room 1");
  EXPECT_EQ(redacted, "<<REDACTED_PII_1>> met <<REDACTED_PII_0>>, room <<REDACTED_REGEX_0>>");
  EXPECT_EQ(state_.regexMappings, (LabelMap{{L"<<REDACTED_REGEX_0>>", L"1"}}));
  EXPECT_TRUE(state_.keywordMappings.empty());
  EXPECT_EQ(ProxyEngine::UnredactAll(Utils::Utf8ToWide(redacted), state_),
            L"Alice met Bob, room 1");
}

TEST_F(PiiModelStageTest, StageIsSkippedWhenSwitchedOffOrNoTypes) {
  struct Case {
    const char* name;
    bool useModel;
    std::vector<std::wstring> types;
    std::string expected;
  };
  const Case cases[] = {
      {"model on", true, {L"private_person"}, "Hi <<REDACTED_PII_0>>"},
      {"model off", false, {L"private_person"}, "Hi Alice"},
      {"no types", true, {}, "Hi Alice"},
      {"other types only", true, {L"private_email"}, "Hi Alice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiKeyProfile profile(L"p");
    profile.use_openai_model = c.useModel;
    profile.enabled_pii_types = c.types;
    EXPECT_EQ(Redact(profile, "Hi Alice"), c.expected);
  }
}

TEST_F(PiiModelStageTest, ThresholdComesFromTheProfile) {
  ApiKeyProfile strict(L"strict");
  strict.pii_confidence_threshold = 0.95f;
  ApiKeyProfile loose(L"loose");
  loose.pii_confidence_threshold = 0.9f;
  // " Tessa" scores exactly 0.9 for a person.
  EXPECT_EQ(Redact(strict, "x Tessa"), "x Tessa");
  EXPECT_EQ(Redact(loose, "x Tessa"), "x <<REDACTED_PII_0>>");
}

// The stage's findings are the union of the model's and the recognizers':
// the model finds the names, the recognizers the e-mail address and the
// key, and where both find something the longer span wins.
TEST_F(PiiModelStageTest, ModelAndRecognizerFindingsAreMerged) {
  ApiKeyProfile profile(L"p");
  const std::string key = "ghp_NqVwYS81VP7Hb1DX8pPd5khxE3pyIgKpaUnA";
  const std::string redacted = Redact(profile, "Alice wrote to Bob.Smith@corp-mail.de with " + key);
  EXPECT_EQ(redacted, "<<REDACTED_PII_2>> wrote to <<REDACTED_PII_1>> with <<REDACTED_PII_0>>");
  EXPECT_EQ(state_.piiMappings, (LabelMap{{L"<<REDACTED_PII_0>>", Utils::Utf8ToWide(key)},
                                          {L"<<REDACTED_PII_1>>", L"Bob.Smith@corp-mail.de"},
                                          {L"<<REDACTED_PII_2>>", L"Alice"}}));
  SessionState session = engine_.GetSessionState(profile.id);
  EXPECT_EQ(session.piiTextToType.at(L"Bob.Smith@corp-mail.de"), L"private_email");
  EXPECT_EQ(session.piiTextToType.at(Utils::Utf8ToWide(key)), L"secret");
  EXPECT_EQ(session.piiTextToType.at(L"Alice"), L"private_person");
}

// A person named in full is withheld where the text names them again by
// one part of the name, unless that part is also a common word ("Will"):
// the session would withhold it everywhere after.
TEST_F(PiiModelStageTest, NamePartsElsewhereInTheTextAreWithheld) {
  ApiKeyProfile profile(L"p");
  const std::string text =
      "Patient: Will Haverford\nLater Haverford called and asked for Will's file.\nWill you call?";
  const std::string redacted = Redact(profile, text);
  EXPECT_EQ(redacted.find("Haverford"), std::string::npos) << redacted;
  EXPECT_NE(redacted.find("for Will's file.\nWill you call?"), std::string::npos) << redacted;
  EXPECT_EQ(ProxyEngine::UnredactAll(Utils::Utf8ToWide(redacted), state_), Utils::Utf8ToWide(text));
}

// The recognizers honour the profile's PII types and the stage switch, like
// the model.
TEST_F(PiiModelStageTest, RecognizersFollowTypesAndSwitch) {
  struct Case {
    const char* name;
    bool useModel;
    std::vector<std::wstring> types;
    std::string expected;
  };
  const std::string text = "mail jan.novak@seznam.cz or call +44 20 3318 4471";
  const Case cases[] = {
      {"all types", true, DEFAULT_PII_TYPES, "mail <<REDACTED_PII_1>> or call <<REDACTED_PII_0>>"},
      {"phones only",
       true,
       {L"private_phone"},
       "mail jan.novak@seznam.cz or call <<REDACTED_PII_0>>"},
      {"persons only", true, {L"private_person"}, text},
      {"stage off", false, DEFAULT_PII_TYPES, text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiKeyProfile profile(Utils::Utf8ToWide(c.name));
    profile.use_openai_model = c.useModel;
    profile.enabled_pii_types = c.types;
    EXPECT_EQ(Redact(profile, text), c.expected);
  }
}

// A recognizer that cannot finish fails the request: nothing is produced to
// forward and no label is recorded.
TEST_F(PiiModelStageTest, FailingRecognizerFailsTheRequestClosed) {
  static const Recognizer kFailing[] = {
      {"broken", L"secret", [](std::wstring_view, std::vector<PIIEntity>&) {
         throw std::runtime_error("scan failed");
       }}};
  ProxyEngine engine(
      &detector_, &log_, [] {}, kFailing);
  ApiKeyProfile profile(L"p");
  RedactionState state;
  nlohmann::json body = {{"messages", {{{"role", "user"}, {"content", "Alice's key"}}}}};
  RedactionResult result =
      engine.ProcessRequest(profile, "POST", L"/v1/chat/completions", {}, body.dump(), state);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.body.empty());
  EXPECT_TRUE(state.piiMappings.empty());
  EXPECT_TRUE(state.redactedBody.empty());
}

}  // namespace
}  // namespace Corvane
