// The secret store and the protection secret against a real Secret Service.
// These tests run through tests/platform/with_secret_service.sh (a private
// session bus and keyring, see tests/CMakeLists.txt); elsewhere they are
// skipped, because a desktop's own keyring must not be touched by tests.
#include "platform/secret_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "settings/cli_native_auth.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

using Platform::SecretStoreStatus;

// Every test in this fixture uses this service and account pair, and SetUp deletes the secret
// under it first, so no test starts with a value left by an earlier run.
constexpr char kService[] = "com.brindlecove.corvane";
constexpr char kAccount[] = "master-password";

// Only the exact value "1" counts; an unset variable or any other value, such as "true", leaves
// every test in this fixture skipped.
bool InPrivateSession() {
  const char* flag = std::getenv("CORVANE_TEST_SECRET_SERVICE");
  return flag != nullptr && std::string(flag) == "1";
}

class SecretStoreTest : public ::testing::Test {
 protected:
  // The configuration directory is pointed at the temporary directory before anything runs, so the
  // legacy protection.key file is looked for there; CORVANE_DISABLE_KEYRING is removed because a
  // value such as "1" keeps calls away from the store.
  void SetUp() override {
    if (!InPrivateSession()) {
      GTEST_SKIP() << "runs only on the private Secret Service of "
                      "tests/platform/with_secret_service.sh (ctest: SecretServiceStore)";
    }
    ASSERT_TRUE(Platform::SecretStoreAvailable()) << "the private Secret Service did not start";
    setenv("CORVANE_CONFIG_DIR", dataDir.path().c_str(), 1);
    unsetenv("CORVANE_DISABLE_KEYRING");
    Platform::DeleteSecret(kService, kAccount);
  }
  // Both variables are cleared so later tests in the same process do not inherit this fixture's
  // directory or a disabled keyring.
  void TearDown() override {
    unsetenv("CORVANE_DISABLE_KEYRING");
    unsetenv("CORVANE_CONFIG_DIR");
  }

  Testing::TempDir dataDir;
};

TEST_F(SecretStoreTest, StoresReplacesReadsAndDeletesOneSecretPerServiceAndAccount) {
  std::string data = "stale";
  // A read that finds nothing empties its output, so "stale" becomes an empty string.
  EXPECT_EQ(Platform::FindSecret(kService, kAccount), SecretStoreStatus::kNotFound);
  EXPECT_EQ(Platform::ReadSecret(kService, kAccount, data), SecretStoreStatus::kNotFound);
  EXPECT_EQ(data, "");

  ASSERT_EQ(Platform::StoreSecret(kService, kAccount, "first"), SecretStoreStatus::kOk);
  ASSERT_EQ(Platform::StoreSecret(kService, "other-account", "neighbour"), SecretStoreStatus::kOk);
  // Storing "second" under the same pair replaces "first" rather than adding a second item, while
  // the other account's item stays separate.
  ASSERT_EQ(Platform::StoreSecret(kService, kAccount, "second"), SecretStoreStatus::kOk);
  EXPECT_EQ(Platform::FindSecret(kService, kAccount), SecretStoreStatus::kOk);
  ASSERT_EQ(Platform::ReadSecret(kService, kAccount, data), SecretStoreStatus::kOk);
  EXPECT_EQ(data, "second");

  ASSERT_EQ(Platform::DeleteSecret(kService, kAccount), SecretStoreStatus::kOk);
  EXPECT_EQ(Platform::FindSecret(kService, kAccount), SecretStoreStatus::kNotFound);
  // Deleting what is not there is not an error, and the neighbour stays.
  EXPECT_EQ(Platform::DeleteSecret(kService, kAccount), SecretStoreStatus::kOk);
  ASSERT_EQ(Platform::ReadSecret(kService, "other-account", data), SecretStoreStatus::kOk);
  EXPECT_EQ(data, "neighbour");
  // SetUp removes only kAccount, so the neighbour is deleted here.
  Platform::DeleteSecret(kService, "other-account");
}

// Another program's item with the same attribute values is not ours to read.
TEST_F(SecretStoreTest, IgnoresItemsOfOtherProgramsWithTheSameAttributes) {
  // secret-tool writes an item with the same attribute values straight into the keyring; a nonzero
  // exit is taken to mean the tool is missing.
  const Testing::RunResult stored = Testing::RunProgramWithInput(
      {"/usr/bin/secret-tool", "store", "--label=foreign", "service", kService, "account",
       kAccount},
      {}, "foreign-secret");
  if (stored.exitCode != 0) GTEST_SKIP() << "secret-tool (libsecret-tools) is not installed";
  std::string data;
  EXPECT_EQ(Platform::FindSecret(kService, kAccount), SecretStoreStatus::kNotFound);
  EXPECT_EQ(Platform::ReadSecret(kService, kAccount, data), SecretStoreStatus::kNotFound);
  // DeleteSecret must leave the foreign item alone, which the lookup below confirms by still
  // reading it.
  Platform::DeleteSecret(kService, kAccount);
  const Testing::RunResult foreign = Testing::RunProgram(
      {"/usr/bin/secret-tool", "lookup", "service", kService, "account", kAccount}, {});
  EXPECT_EQ(foreign.out, "foreign-secret");
  // The foreign item is cleared so it cannot affect later tests.
  Testing::RunProgram({"/usr/bin/secret-tool", "clear", "service", kService, "account", kAccount},
                      {});
}

// The protection secret over the real store, with the owner's answer given
// directly (the authentication stack has its own tests).
TEST_F(SecretStoreTest, ProtectionSecretNeedsTheOwnersConsent) {
  // asked counts how often the owner is consulted, and ownerAnswer sets what each consultation
  // returns.
  int asked = 0;
  Platform::OwnerAuthResult ownerAnswer = Platform::OwnerAuthResult::kGranted;
  auto authenticate = [&] {
    ++asked;
    return ownerAnswer;
  };
  std::string secret = "stale";
  // Nothing stored: the owner is never asked.
  EXPECT_EQ(CliNativeAuth::ReadProtectionSecret(secret, authenticate), CliNativeAuth::kNoSecret);
  EXPECT_EQ(asked, 0);

  // A legacy protection.key file is removed when a new protection secret is created.
  dataDir.Write("protection.key", "legacy");
  std::string first;
  std::string second;
  ASSERT_TRUE(CliNativeAuth::CreateAndStoreProtectionSecret(first));
  EXPECT_FALSE(std::filesystem::exists(dataDir.path() / "protection.key"));
  ASSERT_TRUE(CliNativeAuth::CreateAndStoreProtectionSecret(second));
  // 32 random bytes in Base64; a second one replaces the first.
  EXPECT_EQ(second.size(), 44u);
  // 32 bytes are ten full three-byte groups plus two bytes, so eleven groups of four characters
  // give 44, and the last group ends in one '='.
  EXPECT_EQ(second.back(), '=');
  EXPECT_NE(first, second);

  struct Case {
    Platform::OwnerAuthResult answer;
    int result;
    std::string secret;
  };
  // Each answer consults the owner exactly once; only kGranted yields the secret, which is the
  // second one because it replaced the first, and kUnavailable is reported as kFailed rather than
  // kCanceled.
  const std::vector<Case> cases = {
      {Platform::OwnerAuthResult::kGranted, CliNativeAuth::kSecretRead, second},
      {Platform::OwnerAuthResult::kCanceled, CliNativeAuth::kCanceled, ""},
      {Platform::OwnerAuthResult::kFailed, CliNativeAuth::kFailed, ""},
      {Platform::OwnerAuthResult::kUnavailable, CliNativeAuth::kFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    ownerAnswer = c.answer;
    asked = 0;
    EXPECT_EQ(CliNativeAuth::ReadProtectionSecret(secret, authenticate), c.result);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(secret, c.secret);
  }

  // An empty stored value is a failure, not a secret.
  ASSERT_EQ(Platform::StoreSecret(kService, kAccount, ""), SecretStoreStatus::kOk);
  ownerAnswer = Platform::OwnerAuthResult::kGranted;
  EXPECT_EQ(CliNativeAuth::ReadProtectionSecret(secret, authenticate), CliNativeAuth::kFailed);

  // DeleteProtectionSecret removes both the stored item and the legacy file, after which a read
  // reports kNoSecret without asking the owner.
  dataDir.Write("protection.key", "legacy");
  CliNativeAuth::DeleteProtectionSecret();
  EXPECT_EQ(Platform::FindSecret(kService, kAccount), SecretStoreStatus::kNotFound);
  EXPECT_FALSE(std::filesystem::exists(dataDir.path() / "protection.key"));
  asked = 0;
  EXPECT_EQ(CliNativeAuth::ReadProtectionSecret(secret, authenticate), CliNativeAuth::kNoSecret);
  EXPECT_EQ(asked, 0);
}

TEST_F(SecretStoreTest, DisablingTheKeyringKeepsEveryCallAwayFromTheStore) {
  ASSERT_EQ(Platform::StoreSecret(kService, kAccount, "kept"), SecretStoreStatus::kOk);
  int asked = 0;
  auto authenticate = [&asked] {
    ++asked;
    return Platform::OwnerAuthResult::kGranted;
  };
  struct Case {
    const char* value;
    bool allowed;
  };
  // Of these values only "0" leaves the store in use; "00" disables it even though it equals zero
  // as a number.
  const std::vector<Case> cases = {{"1", false}, {"true", false}, {"00", false}, {"0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("CORVANE_DISABLE_KEYRING", c.value, 1);
    std::string secret;
    asked = 0;
    // While disabled, the read reports kNoSecret and never asks the owner, even though "kept" is
    // stored.
    EXPECT_EQ(CliNativeAuth::ReadProtectionSecret(secret, authenticate),
              c.allowed ? CliNativeAuth::kSecretRead : CliNativeAuth::kNoSecret);
    EXPECT_EQ(asked, c.allowed ? 1 : 0);
    if (c.allowed) continue;
    // Creating a secret fails while the keyring is disabled.
    EXPECT_FALSE(CliNativeAuth::CreateAndStoreProtectionSecret(secret));
    dataDir.Write("protection.key", "legacy");
    CliNativeAuth::DeleteProtectionSecret();
    // Only the legacy file goes; the stored secret stays untouched.
    EXPECT_FALSE(std::filesystem::exists(dataDir.path() / "protection.key"));
    std::string data;
    ASSERT_EQ(Platform::ReadSecret(kService, kAccount, data), SecretStoreStatus::kOk);
    EXPECT_EQ(data, "kept");
  }
  // The variable is removed and the secret deleted so neither outlasts this test.
  unsetenv("CORVANE_DISABLE_KEYRING");
  Platform::DeleteSecret(kService, kAccount);
}

}  // namespace
}  // namespace Corvane
