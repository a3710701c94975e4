// The owner's consent through the system's real authentication stack (PAM),
// with service files in a test directory: pam_permit and pam_deny decide
// without a password, and pam_exec checks a typed test password, so no real
// account password is needed.
#include "platform/owner_auth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace Corvane::Platform {
namespace {

constexpr char kTestPassword[] = "open sesame";

class OwnerAuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string check =
        dir.Write("check-password",
                  // pam_exec hands over the typed password, NUL-terminated.
                  std::string("#!/bin/sh\n[ \"$(tr -d '\\000')\" = '") + kTestPassword + "' ]\n")
            .string();
    chmod(check.c_str(), 0755);
    dir.Write("pam.d/permit", "auth required pam_permit.so\naccount required pam_permit.so\n");
    dir.Write("pam.d/deny", "auth required pam_deny.so\naccount required pam_permit.so\n");
    dir.Write("pam.d/expired", "auth required pam_permit.so\naccount required pam_deny.so\n");
    dir.Write("pam.d/password", "auth required pam_exec.so expose_authtok quiet " + check +
                                    "\naccount required pam_permit.so\n");
  }

  OwnerAuthResult Authenticate(const std::string& service) {
    OwnerAuthConversation conversation;
    conversation.ask = [this](const std::string& prompt, bool echo) {
      prompts.push_back(prompt);
      echoes.push_back(echo);
      return answer;
    };
    conversation.tell = [this](const std::string& message) { messages.push_back(message); };
    return AuthenticateOwnerWith({service, (dir.path() / "pam.d").string()}, conversation);
  }

  Testing::TempDir dir;
  std::optional<std::string> answer;  // what the user types; nothing is end of input
  std::vector<std::string> prompts;
  std::vector<bool> echoes;
  std::vector<std::string> messages;
};

TEST_F(OwnerAuthTest, TheStackDecidesAndATypedAnswerIsPassedOn) {
  struct Case {
    std::string service;
    std::optional<std::string> typed;
    OwnerAuthResult expected;
    bool prompted;
  };
  const std::vector<Case> cases = {
      {"permit", std::nullopt, OwnerAuthResult::kGranted, false},
      {"deny", std::nullopt, OwnerAuthResult::kFailed, false},
      // Authenticated, but the account check refuses.
      {"expired", std::nullopt, OwnerAuthResult::kFailed, false},
      {"password", kTestPassword, OwnerAuthResult::kGranted, true},
      {"password", "open sesame ", OwnerAuthResult::kFailed, true},
      {"password", "wrong", OwnerAuthResult::kFailed, true},
      // An empty answer and the end of input (Ctrl-D) cancel.
      {"password", "", OwnerAuthResult::kCanceled, true},
      {"password", std::nullopt, OwnerAuthResult::kCanceled, true},
      // No such service: not installed, so not offered.
      {"missing", kTestPassword, OwnerAuthResult::kUnavailable, false},
      {"../pam.d/permit", kTestPassword, OwnerAuthResult::kUnavailable, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service + " / " + c.typed.value_or("<end of input>"));
    answer = c.typed;
    prompts.clear();
    echoes.clear();
    EXPECT_EQ(Authenticate(c.service), c.expected);
    if (c.prompted) {
      ASSERT_EQ(prompts.size(), 1u);
      // A password is never shown as it is typed.
      EXPECT_EQ(echoes, std::vector<bool>{false});
    } else {
      EXPECT_TRUE(prompts.empty());
    }
  }
}

TEST_F(OwnerAuthTest, AvailableOnlyWithTheServiceFile) {
  const std::string testDir = (dir.path() / "pam.d").string();
  EXPECT_TRUE(OwnerAuthAvailable({"permit", testDir}));
  EXPECT_FALSE(OwnerAuthAvailable({"missing", testDir}));
  EXPECT_FALSE(OwnerAuthAvailable({"", testDir}));
  EXPECT_FALSE(OwnerAuthAvailable({"corvane", (dir.path() / "nowhere").string()}));
}

}  // namespace
}  // namespace Corvane::Platform
