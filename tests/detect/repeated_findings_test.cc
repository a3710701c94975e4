// Repeats of found values in the same text, and a person's name by its parts.
#include "detect/repeated_findings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Corvane {
namespace {

using Found = std::vector<std::pair<std::wstring, std::wstring>>;  // type, text

PIIEntity At(std::wstring_view text, std::wstring_view value, const wchar_t* type,
             float confidence = 0.95f) {
  const size_t start = text.find(value);
  return {type, std::wstring(value), start, start + value.size(), confidence};
}

Found Repeated(std::wstring_view text, std::vector<PIIEntity> found) {
  Found out;
  for (const PIIEntity& e : WithRepeats(text, std::move(found))) {
    EXPECT_EQ(std::wstring(text.substr(e.start, e.end - e.start)), e.text);
    out.emplace_back(e.type, e.text);
  }
  return out;
}

TEST(WithRepeats, ValuesAndNamePartsElsewhereInTheText) {
  const std::wstring_view note =
      L"Pt Gerald Finch, 71M. Wife reports that Gerald is confused; Finch's GP is away. "
      L"Call 07700 912554. Gerald Finch again; 07700 912554 too.";
  EXPECT_EQ(Repeated(note, {At(note, L"Gerald Finch", L"private_person"),
                            At(note, L"07700 912554", L"private_phone")}),
            (Found{{L"private_person", L"Gerald Finch"},
                   {L"private_person", L"Gerald"},
                   {L"private_person", L"Finch"},
                   {L"private_phone", L"07700 912554"},
                   {L"private_person", L"Gerald Finch"},
                   {L"private_phone", L"07700 912554"}}));
}

TEST(WithRepeats, PartsThatCouldBeOtherWords) {
  const struct {
    const char* name;
    std::wstring text;
    std::wstring person;
    Found expected;
  } rows[] = {
      {"a part opening a sentence",
       L"Patient: Anna Haverford\nAnna called. Ask Haverford?",
       L"Anna Haverford",
       {{L"private_person", L"Anna Haverford"}, {L"private_person", L"Haverford"}}},
      {"a name that is also a word",
       L"Will Haverford: can Will and Haverford come?",
       L"Will Haverford",
       {{L"private_person", L"Will Haverford"}, {L"private_person", L"Haverford"}}},
      {"inside a longer word",
       L"Anna Weber uses Weberstr and AnnaLise",
       L"Anna Weber",
       {{L"private_person", L"Anna Weber"}}},
      {"lower case and titles",
       L"Dr. Weber said weber is fine, Dr. Weber",
       L"Dr. Weber",
       {{L"private_person", L"Dr. Weber"}, {L"private_person", L"Dr. Weber"}}},
      {"short parts and lower case",
       L"Al Okafor met us. the okafor road, Al and Okafor",
       L"Al Okafor",
       {{L"private_person", L"Al Okafor"}, {L"private_person", L"Okafor"}}},
      {"acronyms",
       L"Cyrus SASL docs: see SASL and McKay",
       L"Cyrus SASL",
       {{L"private_person", L"Cyrus SASL"}}},
      {"common words",
       L"Read Moore first. Read it; Moore",
       L"Read Moore",
       {{L"private_person", L"Read Moore"}, {L"private_person", L"Moore"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Repeated(row.text, {At(row.text, row.person, L"private_person")}), row.expected);
  }
}

TEST(WithRepeats, ShortValuesAndConfidences) {
  const std::wstring_view text = L"PIN 4821, again 4821; code 12 and 12";
  const auto found =
      WithRepeats(text, {At(text, L"4821", L"secret", 0.7f), At(text, L"12", L"secret")});
  ASSERT_EQ(found.size(), 3u);  // "12" is too short to repeat
  EXPECT_EQ(found[1].text, L"4821");
  EXPECT_EQ(found[1].start, 16u);
  EXPECT_EQ(found[1].confidence, 0.7f);
  EXPECT_TRUE(WithRepeats(text, {}).empty());
}

}  // namespace
}  // namespace Corvane
