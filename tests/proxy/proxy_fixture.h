// Shared set-up for the proxy engine tests: a diagnostic log and a counters
// file in a temporary directory, an event log, and profiles built in one line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log_manager.h"
#include "common/logging.h"
#include "proxy/proxy_engine.h"
#include "tests/support/temp_dir.h"

namespace Corvane::Testing {

inline ApiKeyProfile MakeProfile(const std::wstring& id, std::vector<KeywordEntry> keywords,
                                 std::vector<RegexEntry> regexes = {}) {
  ApiKeyProfile profile(L"alias-" + id);
  profile.id = id;
  // These engines run without a detector, which refuses a profile that asks
  // for PII types; the tests here are about the other stages.
  profile.enabled_pii_types.clear();
  profile.keywords = std::move(keywords);
  profile.regex_patterns = std::move(regexes);
  return profile;
}

class ProxyEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Utils::InitializeLogging(dir_.path());
    log_.SetLoggingEnabled(true);
    engine_.SetStateFilePath(dir_.path() / "redaction_state.json");
  }
  void TearDown() override { log_.SetLoggingEnabled(false); }

  // Redacts `body` for `profile` with a fresh state kept in `state_`.
  RedactionResult Redact(const ApiKeyProfile& profile, const std::string& body,
                         const std::string& method = "POST",
                         const std::wstring& path = L"/v1/chat/completions") {
    state_ = RedactionState();
    return engine_.ProcessRequest(profile, method, path, {}, body, state_);
  }

  std::string DiagnosticLog() const { return dir_.Read("corvane.log"); }

  TempDir dir_;
  LogManager log_;
  ProxyEngine engine_{nullptr, &log_, [] {}};
  RedactionState state_;
};

}  // namespace Corvane::Testing
