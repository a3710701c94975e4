#include "detect/recognizers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "detect/common_words.h"
#include "detect/field_keys.h"
#include "detect/recognizer_scanners.h"

namespace Corvane {

namespace {

constexpr std::array<Recognizer, 8> kRecognizers = {{
    {"email", L"private_email", &RecognizerScan::Emails},
    {"phone", L"private_phone", &RecognizerScan::Phones},
    {"account", L"account_number", &RecognizerScan::AccountNumbers},
    {"secret", L"secret", &RecognizerScan::Secrets},
    {"url", L"private_url", &RecognizerScan::PrivateUrls},
    {"date", L"private_date", &RecognizerScan::LifeDates},
    {"person", L"private_person", &RecognizerScan::PersonNames},
    {"address", L"private_address", &RecognizerScan::Addresses},
}};

}  // namespace

std::span<const Recognizer> BuiltInRecognizers() { return kRecognizers; }

void TrimPersonSpan(PIIEntity& e) {
  // Punctuation the model ran on into is the sentence's ("\u2013 Priya",
  // "(Aoife)").
  constexpr std::wstring_view kLeading = L" \t-\u2013\u2014\u2022*\u00b7\"'\u00ab\u201e\u201c(";
  constexpr std::wstring_view kTrailing = L" \t-\u2013\u2014,;:\"'\u00bb\u201d)";
  const size_t lead = e.text.find_first_not_of(kLeading);
  if (lead != std::wstring::npos && lead > 0) {
    e.start += lead;
    e.text.erase(0, lead);
  }
  const size_t last = e.text.find_last_not_of(kTrailing);
  if (last != std::wstring::npos && last + 1 < e.text.size()) {
    e.end -= e.text.size() - last - 1;
    e.text.resize(last + 1);
  }
  // A common word or a title before the name ("\u00e9tait Victor Hugo",
  // "Atendente J\u00e9ssica") is not the name's.
  const size_t skip = CommonWordsPrefix(e.text);
  e.start += skip;
  e.text.erase(0, skip);
  // One cut may bare the next ("\u94b1\u603b\u76d1\u3000\u5ba1" -> "\u94b1\u603b\u76d1" ->
  // "\u94b1").
  constexpr int kMaxCuts = 4;
  for (int cut = 0; cut < kMaxCuts; ++cut) {
    const size_t tail = NonNameSuffix(e.text);
    if (tail == 0 || tail >= e.text.size()) break;
    e.end -= tail;
    e.text.resize(e.text.size() - tail);
  }
}

RecognizerResult RunRecognizers(std::wstring_view text,
                                const std::vector<std::wstring>& enabledTypes,
                                std::span<const Recognizer> recognizers) {
  RecognizerResult result;
  for (const Recognizer& recognizer : recognizers) {
    if (std::find(enabledTypes.begin(), enabledTypes.end(), recognizer.type) ==
        enabledTypes.end()) {
      continue;
    }
    // A recognizer that cannot finish leaves its part of the text unexamined;
    // the caller fails the request rather than send it.
    try {
      std::vector<PIIEntity> found;
      recognizer.scan(text, found);
      for (PIIEntity& e : found) {
        // One recognizer may emit a companion type (an account id from the
        // secret table); it counts only when that type is enabled too.
        if (std::find(enabledTypes.begin(), enabledTypes.end(), e.type) == enabledTypes.end()) {
          continue;
        }
        // Public and fictional figures keep their names wherever the form
        // puts them ("Mr. Darcy"), and so do companies ("Customer: Siemens")
        // and words written as no name is. (A sample name in a form's field
        // may be the person's own: the form decides. Split over a first
        // and a last name field it is a template's.)
        if (e.type == L"private_person") {
          TrimPersonSpan(e);
          if (e.text.empty()) continue;
        }
        if (e.type == L"private_person" &&
            (IsPublicFigure(e.text) || IsOrganization(e.text) || IsPlace(e.text) ||
             NotShapedLikeAName(e.text) || PlaceholderWithNextWord(text, e.start, e.end) ||
             FollowedByRegnalNumber(text, e.end) || IsEponym(text, e.start, e.end) ||
             RecognizerScan::OrganisationSender(text, e.start, e.end))) {
          continue;
        }
        // A free or shared-cost line is a business's, whichever recognizer
        // read it.
        if (e.type == L"private_phone" && IsServiceNumber(e.text)) continue;
        // "Receipt No. 20250311-07" is a reference, whatever its digits look like.
        if ((e.type == L"private_phone" || e.type == L"account_number") &&
            ReferenceLabelBefore(text, e.start)) {
          continue;
        }
        result.entities.push_back(std::move(e));
      }
    } catch (const std::exception&) {
      result.ok = false;
      result.failedRecognizer = std::string(recognizer.name);
      return result;
    } catch (...) {
      result.ok = false;
      result.failedRecognizer = std::string(recognizer.name);
      return result;
    }
  }
  if (std::find(enabledTypes.begin(), enabledTypes.end(), L"private_person") != enabledTypes.end())
    RecognizerScan::NamesBeforePhones(text, result.entities);
  // A business's own address and switchboard head its invoices and letters.
  RecognizerScan::DropLetterheadContacts(text, result.entities);
  RecognizerScan::DropSampleRecordValues(text, result.entities);
  RecognizerScan::DropPublicFigureFindings(text, result.entities);
  return result;
}

namespace RecognizerScan {

bool StartsWithAt(std::wstring_view text, size_t pos, std::wstring_view prefix, bool foldCase) {
  if (pos > text.size() || text.size() - pos < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    wchar_t a = text[pos + i];
    wchar_t b = prefix[i];
    if (foldCase) {
      a = LowerAscii(a);
      b = LowerAscii(b);
    }
    if (a != b) return false;
  }
  return true;
}

size_t PhraseAt(std::wstring_view text, size_t pos, std::wstring_view phrase) {
  if (pos > text.size() || text.size() - pos < phrase.size() || phrase.empty()) return 0;
  for (size_t i = 0; i < phrase.size(); ++i) {
    const wchar_t c = text[pos + i];
    if (phrase[i] == L' ') {
      if (c != L' ' && c != L'\u00a0' && c != L'_' && c != L'-') return 0;
    } else if (LowerAscii(c) != phrase[i]) {
      return 0;
    }
  }
  const size_t end = pos + phrase.size();
  if (IsLatinLetter(phrase.back()) && end < text.size() && IsLatinLetter(text[end])) return 0;
  return end;
}

bool ContainsFolded(std::wstring_view haystack, std::wstring_view needle) {
  if (needle.empty()) return true;
  if (haystack.size() < needle.size()) return false;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (StartsWithAt(haystack, i, needle, true)) return true;
  }
  return false;
}

double EntropyBitsPerChar(std::wstring_view value) {
  if (value.empty()) return 0.0;
  std::array<unsigned, 128> counts{};
  unsigned other = 0;
  for (wchar_t c : value) {
    if (static_cast<uint32_t>(c) < 128) {
      ++counts[static_cast<uint32_t>(c)];
    } else {
      ++other;
    }
  }
  const double n = static_cast<double>(value.size());
  double bits = 0.0;
  auto add = [&](unsigned k) {
    if (k == 0) return;
    const double p = k / n;
    bits -= p * std::log2(p);
  };
  for (unsigned k : counts) add(k);
  add(other);
  return bits;
}

bool IsPlaceholderValue(std::wstring_view value) {
  if (value.empty()) return true;
  // Templates, our own labels and references to other variables.
  for (wchar_t c : value) {
    if (c == L'<' || c == L'>' || c == L'{' || c == L'}' || c == L'*' || c == L'[' || c == L']') {
      return true;
    }
  }
  if (value.front() == L'$' && value.size() > 1 &&
      (value[1] == L'{' || value[1] == L'(' || IsAsciiAlpha(value[1]) || value[1] == L'_')) {
    return true;
  }
  if (value.front() == L'%' && value.back() == L'%') return true;
  // The cloud vendors mark their published samples with EXAMPLE.
  if (value.find(L"EXAMPLE") != std::wstring_view::npos) return true;
  // Other vendors' documented samples.
  static constexpr std::wstring_view kDocumentedSamples[] = {
      L"4eC39HqLyjWDarjtT1zdp7dc",  // the test key of Stripe's API reference
  };
  for (std::wstring_view sample : kDocumentedSamples) {
    if (value.find(sample) != std::wstring_view::npos) return true;
  }
  if (value.find(L"123456789") != std::wstring_view::npos) return true;
  static constexpr std::wstring_view kWords[] = {
      L"your", L"example", L"xxxx", L"changeme", L"change_me", L"change-me", L"placeholder",
      L"replace", L"insert", L"dummy", L"sample", L"redacted", L"todo", L"fixme", L"secret_here",
      L"key_here", L"token_here", L"here", L"...", L"0000000", L"1234567", L"abcdef", L"fake",
      L"mock", L"foobar", L"lorem", L"enter_", L"enter-", L"my_", L"my-", L"not-a-real", L"notreal",
      L"not_real", L"test-key", L"test_key", L"testtoken", L"password", L"passw0rd", L"p@ssw0rd",
      L"secret123", L"qwerty", L"letmein", L"hunter2", L"none", L"null", L"undefined",
      L"process.env", L"os.environ", L"getenv", L"env(", L"env[", L"vault:", L"ssm:", L"arn:aws",
      // "your password here" in the other languages.
      L"aqu\u00ed", L"aqui", L"contrase\u00f1a", L"votre-", L"votre_", L"dein-", L"dein_", L"ihr-",
      L"seu-", L"sua-", L"tuo-", L"tua-"};
  for (std::wstring_view w : kWords) {
    if (ContainsFolded(value, w)) return true;
  }
  // Development defaults that every tutorial's compose file uses.
  static constexpr std::wstring_view kDefaults[] = {L"postgres", L"root",  L"admin", L"guest",
                                                    L"test",     L"mysql", L"pass",  L"secret"};
  for (std::wstring_view d : kDefaults) {
    if (value.size() == d.size() && StartsWithAt(value, 0, d, true)) return true;
  }
  // One character repeated ("xxxxxxxx", "--------").
  const wchar_t first = LowerAscii(value.front());
  if (std::all_of(value.begin(), value.end(),
                  [first](wchar_t c) { return LowerAscii(c) == first; })) {
    return true;
  }
  return false;
}

size_t SkipSpaces(std::wstring_view text, size_t pos) {
  while (pos < text.size() && (text[pos] == L' ' || text[pos] == L'\t' || text[pos] == L'\u00a0' ||
                               text[pos] == L'\u3000')) {
    ++pos;
  }
  return pos;
}

bool AtLineStart(std::wstring_view text, size_t pos) {
  size_t at = pos;
  while (at > 0) {
    const wchar_t c = text[at - 1];
    if (c == L'\n') return true;
    if (c != L' ' && c != L'\t' && c != L'-' && c != L'*' && c != L'|' && c != L'>' &&
        c != L'\u2022') {
      return false;
    }
    --at;
  }
  return true;
}

void Emit(std::vector<PIIEntity>& out, std::wstring_view text, size_t start, size_t end,
          std::wstring_view type) {
  if (start >= end || end > text.size()) return;
  PIIEntity e;
  e.type = std::wstring(type);
  e.text = std::wstring(text.substr(start, end - start));
  e.start = start;
  e.end = end;
  e.confidence = 1.0f;
  out.push_back(std::move(e));
}

}  // namespace RecognizerScan

}  // namespace Corvane
