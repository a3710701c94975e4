// The scans behind the built-in recognizer table, one per file
// (recognizer_<kind>.cc), and the small character tests they share. Internal
// to detect/; stateless and safe from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detect/label_decoding.h"

namespace Corvane::RecognizerScan {

void Emails(std::wstring_view text, std::vector<PIIEntity>& out);
void Phones(std::wstring_view text, std::vector<PIIEntity>& out);
void AccountNumbers(std::wstring_view text, std::vector<PIIEntity>& out);
void Secrets(std::wstring_view text, std::vector<PIIEntity>& out);
void PrivateUrls(std::wstring_view text, std::vector<PIIEntity>& out);
void LifeDates(std::wstring_view text, std::vector<PIIEntity>& out);
void PersonNames(std::wstring_view text, std::vector<PIIEntity>& out);
void Addresses(std::wstring_view text, std::vector<PIIEntity>& out);

// Part of the secret scan: a password or code named in running text at
// `start`. Returns the end of the value emitted, or 0. MayStartProseWord
// is the cheap test of `start`'s character.
size_t TryProseSecret(std::wstring_view text, size_t start, std::vector<PIIEntity>& out);
bool MayStartProseWord(wchar_t c);

// Part of the secret scan: a wallet's recovery phrase after its name, and
// passwords on command lines ("mysql -pS3cret", "curl -u admin:S3cret").
void PhraseAndCommandSecrets(std::wstring_view text, std::vector<PIIEntity>& out);

inline bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
inline bool IsUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }
inline bool IsLower(wchar_t c) { return c >= L'a' && c <= L'z'; }
inline bool IsAsciiAlpha(wchar_t c) { return IsUpper(c) || IsLower(c); }
inline bool IsAsciiAlnum(wchar_t c) { return IsDigit(c) || IsAsciiAlpha(c); }
inline bool IsHex(wchar_t c) {
  return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}
inline wchar_t LowerAscii(wchar_t c) { return IsUpper(c) ? static_cast<wchar_t>(c + 32) : c; }
// A letter of a Latin-script word: ASCII, Latin-1 and Latin Extended-A and B.
inline bool IsLatinLetter(wchar_t c) {
  return IsAsciiAlpha(c) || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}
// A letter or digit of any script (the UTF-16 units of non-ASCII text count
// as such, which keeps tokens of other scripts whole).
inline bool IsWordUnit(wchar_t c) { return IsAsciiAlnum(c) || c == L'_' || c >= 0x80; }

// Cells of tables under a header that names what they hold (delimited
// exports with a header line, Markdown tables, SQL INSERT rows). `header`
// tags a header cell's text, 0 for a column of no interest; `sink` gets every
// non-empty cell of a tagged column (blanks and quotes trimmed) with its tag.
// Headers are also tried as words ("FName" as "F Name", "Geb.-Dat." as "Geb
// Dat"). With `companion`, only delimited tables count in which some header
// cell also passes it (a city column in a register of people).
using ColumnHeaderTest = int (*)(std::wstring_view header);
using ColumnCellSink = std::function<void(size_t start, size_t end, int tag)>;
void ColumnCells(std::wstring_view text, ColumnHeaderTest header, const ColumnCellSink& sink,
                 ColumnHeaderTest companion = nullptr);
// Whether a header is one of `labels` (as compared by PhraseAt).
bool HeaderIsOneOf(std::wstring_view header, std::span<const std::wstring_view> labels);
// Tags with a meaning across tests: a generic column ("Name") beside a
// column of one part of the same thing ("First name") is tagged as specific.
constexpr int kSpecificColumn = 1;
constexpr int kGenericColumn = 2;
constexpr int kPartColumn = 3;
// Whether a national number of a country is reserved for fiction.
bool IsFictionalNational(int countryCode, const std::string& national);
// The header test of person columns (names, first names, surnames).
int PersonColumn(std::wstring_view header);

// Returns the first position at or after `pos` that is not a blank.
size_t SkipSpaces(std::wstring_view text, size_t pos);

// Returns whether `pos` starts a line's content: only blanks, a list bullet
// or a table bar stand before it on its line.
bool AtLineStart(std::wstring_view text, size_t pos);

// Returns whether `text` at `pos` starts with `prefix`, ignoring ASCII case
// when `foldCase` is set.
bool StartsWithAt(std::wstring_view text, size_t pos, std::wstring_view prefix,
                  bool foldCase = false);

// Returns the end of `phrase` (lower case) at `pos`, or 0: its ASCII letters
// match either case, its spaces a blank, an underscore or a dash
// (date_of_birth, full-name), and a phrase ending in a Latin letter must end
// a word.
size_t PhraseAt(std::wstring_view text, size_t pos, std::wstring_view phrase);

// Returns whether `needle` occurs in `haystack`, ignoring ASCII case.
bool ContainsFolded(std::wstring_view haystack, std::wstring_view needle);

// Returns the Shannon entropy of the characters of `value`, in bits per character.
double EntropyBitsPerChar(std::wstring_view value);

// Returns whether a credential-like value is a placeholder or a vendor's
// documented sample rather than a real value: "your-api-key-here",
// "changeme", "xxxx", "<token>", "${VAR}", "...EXAMPLE...", one repeated
// character, and the like.
bool IsPlaceholderValue(std::wstring_view value);

// Whether `pos` is inside a JSON object whose "name" or "title" is a
// place's or a business's ("Elizabeth Tower (Big Ben)"): its address and
// phone are no one's.
bool InRecordOfAPlace(std::wstring_view text, size_t pos);

// Whether [start, end) sits in a business's letterhead: on a short line
// that names a company by its legal form or registration ("Elektro
// Brandhuber GmbH", "USt-IdNr.", "ABN"), or next to one, and that no
// customer or mobile label opens. Callers also ask that no person was found
// in its paragraph: a person's signature under a company stays private.
bool InLetterhead(std::wstring_view text, size_t start, size_t end);

// The paragraph around `pos`: between blank lines. One that reaches more
// than `limit` characters away from `pos` is returned as the whole text.
std::pair<size_t, size_t> ParagraphAround(std::wstring_view text, size_t pos,
                                          size_t limit = std::wstring_view::npos);

// Drops the phones and addresses of `found` that stand in a letterhead
// whose paragraph holds no person of `found`.
void DropLetterheadContacts(std::wstring_view text, std::vector<PIIEntity>& found);

// Drops the values of `found` that fill the fields of a sample record: a
// block that names a placeholder ("Erika Mustermann"), holds an address at
// an example domain or is headed as a sample. Its people go only where they
// are a placeholder's name or part of one.
void DropSampleRecordValues(std::wstring_view text, std::vector<PIIEntity>& found);

// Whether the name at [start, end) is an e-mail's sender name before a role
// or no-reply address that spells it out, or a team's ("SNCF Connect
// <noreply@confirmation.sncf-connect.com>", "Bestellservice <noreply@...>").
bool OrganisationSender(std::wstring_view text, size_t start, size_t end);

// Whether a record's name plainly names a place or a business: brackets,
// digits, a company, place or public figure, or a venue's word at its end
// ("Harbour Bakery", "\u6a2a\u6d5c\u5e97"). A person's record may be named "Home", so an
// ordinary word is no evidence.
bool NamesAPlaceOrBusiness(std::wstring_view name);

// The second date of a period whose first date ends at `end` ("vom
// 03.03.2025 bis 09.03.2025", "14 to 18 April"), added to `out` if there is
// one: the two ends of one stay are as private as each other.
void SecondDateOfPeriod(std::wstring_view text, size_t end, std::vector<PIIEntity>& out);

// Adds to `found` the names written right before one of its phone numbers
// ("primary on-call: Rajesh (mobile +91 ...)", "Call Dale on 0438 ...").
void NamesBeforePhones(std::wstring_view text, std::vector<PIIEntity>& found);

// Drops the people and dates of `found` that a table of public figures
// lists, the names that a public role introduces ("Prime Minister Keir
// Starmer") and the dates on a line that names a public figure.
void DropPublicFigureFindings(std::wstring_view text, std::vector<PIIEntity>& found);

// The bounds of the line around `pos`, without its line break.
std::pair<size_t, size_t> LineAround(std::wstring_view text, size_t pos);

// Adds a finding of `type` for [start, end) of `text`.
void Emit(std::vector<PIIEntity>& out, std::wstring_view text, size_t start, size_t end,
          std::wstring_view type);

}  // namespace Corvane::RecognizerScan
