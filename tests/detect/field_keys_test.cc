// A record's key tells what fills it: the key of a whole value is read from
// JSON, YAML and assignments, and the key's words rule a model's look-alike
// finding out only when no word names a person, account or life event.
#include "detect/field_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace Corvane {
namespace {

struct KeyCase {
  std::wstring text;
  std::wstring value;  // first occurrence in text
  std::wstring key;    // expected; empty: not one whole value
};

TEST(FieldKeys, ReadsTheKeyOfAWholeValue) {
  const KeyCase cases[] = {
      {LR"({"venue": "Allianz Arena", "round": 24})", L"Allianz Arena", L"venue"},
      {LR"({"moons": ["Phobos", "Deimos"]})", L"Deimos", L"moons"},
      {LR"({"moons": [ "Phobos" ,"Deimos" ]})", L"Phobos", L"moons"},
      {L"brand: Hoodie Classic\ncolor: Black", L"Hoodie Classic", L"brand"},
      {L"  - team: Sevilla,\n", L"Sevilla", L"team"},
      {L"publisher = 'Ace Books'", L"Ace Books", L"publisher"},
      {LR"({"editor.fontFamily": " Menlo "})", L"Menlo", L"editor.fontFamily"},
      {LR"({"sys": {"sunrise": 1733988412, "sunset": 1734018311}})", L"1734018311", L"sunset"},
      // Part of a value, prose after a colon, an object's key, nested arrays.
      {LR"({"venue": "Allianz Arena, Munich"})", L"Allianz Arena", L""},
      {L"Note: Anna Weber called", L"Anna Weber", L""},
      {L"We met Anna Weber: she called", L"Anna Weber", L""},
      {LR"({"a": 1, "Anna Weber": 2})", L"Anna Weber", L""},
      {LR"({"x": [{"n": 1}, "Anna Weber"]})", L"Anna Weber", L""},
      {L"\"Anna Weber\"", L"Anna Weber", L""},
  };
  for (const KeyCase& c : cases) {
    const size_t at = c.text.find(c.value);
    ASSERT_NE(at, std::wstring::npos);
    EXPECT_EQ(FieldKeyOfValue(c.text, at, at + c.value.size()), c.key) << c.text;
  }
}

struct RuleCase {
  std::wstring key;
  std::wstring type;
  std::wstring value;
  bool rulesOut;
};

TEST(FieldKeys, KeyWordsRuleOutLookAlikesOnly) {
  const RuleCase cases[] = {
      {L"venue", L"private_person", L"Allianz Arena", true},
      {L"product_name", L"private_person", L"Hoodie Classic", true},
      {L"editor.fontFamily", L"private_person", L"Menlo", true},
      {L"customer_city", L"private_person", L"Anna", false},
      {L"sunrise", L"account_number", L"1733988412", true},
      {L"iat", L"private_phone", L"1733990012000", true},
      {L"sunrise", L"account_number", L"DE44500105175407324931", false},
      {L"account", L"account_number", L"1733988412", false},
      {L"owner", L"private_person", L"Anna Weber", false},
      {L"teamLead", L"private_person", L"Anna Weber", false},
      {L"", L"private_person", L"Anna Weber", false},
      {L"head_sha", L"secret", L"4f9c1a27be0d3e85a1c6f0b7d92e4a3c5b8f1e60", true},
      {L"integrity", L"secret", L"sha512-Xk9LmQ2vRt7PbN4sYd3Hc", true},
      {L"password_sha256", L"secret", L"5e884898da28047151d0e56f8dc6292773603d0d", false},
      {L"commit", L"secret", L"ghp_Xk9LmQ2vRt7PbN4sYd3HcJf6GuE1aRoVi5Wt", false},
      {L"api_key", L"secret", L"4f9c1a27be0d3e85a1c6f0b7d92e4a3c", false},
      {L"flight", L"secret", L"TZ8511", true},
      {L"session_id", L"secret", L"s3ss10nT0k3nQ8x", false},
      {L"order_token", L"secret", L"tok_8HqA2fLmK0", false},
      {L"orderId", L"account_number", L"ORD-2025-118204", true},
      {L"customer_order_no", L"account_number", L"C-118204", false},
      {L"iban", L"account_number", L"DE44500105175407324931", false},
      {L"created_at", L"private_date", L"2025-01-17", true},
      {L"birth_date", L"private_date", L"1961-08-23", false},
      {L"venue", L"private_email", L"anna@example.org", false},
      {L"hersteller", L"private_person", L"Melitta", true},
      {L"\u00e9diteur", L"private_person", L"Gallimard", true},
      {L"\u5546\u54c1\u540d", L"private_person", L"\u84dd\u7259\u8033\u673a", true},
      {L"sipari\u015f_no", L"account_number", L"TR-99120", true},
      {L"homepage", L"private_url", L"https://github.com/pd4d10/vite-plugin-svgr", true},
      {L"calendly_link", L"private_url", L"https://calendly.com/anna-weber/30min", false},
      {L"\u4f1a\u54e1\u6ce8\u6587\u756a\u53f7", L"account_number", L"A-1", false},
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(KeyRulesOutType(c.key, c.type, c.value), c.rulesOut) << c.key << " " << c.value;
  }
}

TEST(FieldKeys, ReferenceLabelsBeforeANumber) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"RECEIPT No. 20250311-07", true},
      {L"Order #: 4471220983", true},
      {L"Rechnungsnummer: 2025-0419", true},
      {L"invoice_no=88123", true},
      {L"Phone No. 07911 123456", false},
      {L"Customer no.: 4471220983", false},
      {L"call me on 07911 123456", false},
      {L"Order shipped.\n07911 123456", false},
      {L"CEP: 01310-100", true},
      {L"Cep: 0543 209 71 84", false},  // a Turkish mobile
      {L"PLZ 80331", true},
  };
  for (const auto& [text, reference] : rows) {
    const std::wstring_view t(text);
    const size_t value = t.find_first_of(L"0123456789");
    EXPECT_EQ(ReferenceLabelBefore(t, value), reference) << testing::PrintToString(std::wstring(t));
  }
}

TEST(FieldKeys, TodaysDateIsAnAssistantsContext) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"Today's date is 2025-04-03.", true},
      {L"<env>\nToday\u2019s date is **2025-04-03**", true},
      {L"Current date: 2025-04-03", true},
      {L"Heute ist der 3. April 2025.", true},
      {L"\u4eca\u5929\u662f2025\u5e744\u67083\u65e5", true},
      {L"Her surgery is 2025-04-03", false},
      {L"my birthday today is not 2025-04-03", false},
      {L"Birthday: 2025-04-03", false},
  };
  for (const auto& [text, today] : rows) {
    const std::wstring_view t(text);
    const size_t value = t.find_first_of(L"0123456789");
    EXPECT_EQ(TodayBefore(t, value), today) << testing::PrintToString(std::wstring(t));
  }
}

TEST(FieldKeys, KeyFingerprintsAreDigestsNotSecrets) {
  const std::wstring log = L"Accepted publickey for deploy: ED25519 SHA256:Jx3k9Tq2vWf8aLp0ZrY6";
  const size_t digest = log.find(L"Jx3k");
  EXPECT_TRUE(IsKeyFingerprint(log, digest, log.size()));
  EXPECT_TRUE(IsKeyFingerprint(log, digest - 2, log.size()));  // "56:Jx3k..."
  const std::wstring env = L"API_KEY=Jx3k9Tq2vWf8aLp0ZrY6 # SHA256:";
  EXPECT_FALSE(IsKeyFingerprint(env, 8, 28));
}

}  // namespace
}  // namespace Corvane
