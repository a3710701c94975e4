#include "common/localization.h"

#include <gtest/gtest.h>

namespace Corvane {
namespace {

TEST(Localization, LookupAndFormatting) {
  EXPECT_EQ(LocString(L"MatchType_Regex"), L"Regex");
  EXPECT_EQ(LocString(L"No_Such_Key"), L"No_Such_Key");
  EXPECT_EQ(LocFormat(L"ProxyLog_Request", {L"POST", L"/chat/completions"}),
            L"Request: POST /chat/completions");
  EXPECT_EQ(LocFormat(L"ProxyLog_PII", {}), L"PII: {0}");
  // A later index is searched in the whole text again, inserted text included.
  EXPECT_EQ(LocFormat(L"ProxyLog_Request", {L"a{1}", L"b"}), L"Request: ab b");
  // Replacement text is not rescanned for its own token.
  EXPECT_EQ(LocFormat(L"ProxyLog_PII", {L"{0}{0}"}), L"PII: {0}{0}");
}

TEST(Localization, StaticTables) {
  ASSERT_EQ(DEFAULT_PII_TYPES.size(), 8u);
  EXPECT_EQ(DEFAULT_PII_TYPES.front(), L"account_number");
  EXPECT_EQ(DEFAULT_PII_TYPES.back(), L"secret");
  ASSERT_EQ(SUPPORTED_LANGUAGES.size(), 53u);
  EXPECT_EQ(SUPPORTED_LANGUAGES[31].code, L"zh-CN");
  EXPECT_EQ(SUPPORTED_LANGUAGES[52].code, L"ha-Latn");
}

}  // namespace
}  // namespace Corvane
