// What a record's field key says about its value. In JSON, YAML and
// "key = value" lines a string value is often capitalised like a name
// ("venue": "Allianz Arena", "brand": "Hoodie Classic") or hexadecimal like
// a token ("head_sha": "4f9c1a27..."), and only its key tells what it is.
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Corvane {

// The key of the field whose value is [start, end) of `text`: a quoted
// string after `"key":`, `key:` or `key =` (or an element of an array that
// is such a value), or an unquoted value that runs to the end of its
// `key: value` line. Blanks inside the quotes around the span are allowed.
// Returns an empty string when the span is not one whole value.
std::wstring FieldKeyOfValue(std::wstring_view text, size_t start, size_t end);

// Returns true when a field named `key` does not hold a value of `type`, so
// that a model's finding of that type filling it is a look-alike: things
// and places for private_person ("title", "venue", "brand"), hashes
// ("commit", "sha256"; hexadecimal values only) and order, flight and
// request references for secret (never a password's or key's field), order,
// ticket and request numbers for
// account_number, and the dates of records and releases for private_date.
// A key that also names a person, account or life event ("customer_city",
// "birth_date") rules out nothing.
bool KeyRulesOutType(std::wstring_view key, std::wstring_view type, std::wstring_view value);

// Returns true when [start, end) of `text` is (or is within) the digest of
// a key fingerprint written as "SHA256:...", "SHA1:..." or "MD5:...", which
// the guidelines keep.
bool IsKeyFingerprint(std::wstring_view text, size_t start, size_t end);

// Whether the words just before `start` on its line label a business
// reference ("RECEIPT No. ", "Order #", "Rechnungsnummer: "): the number
// after them is no phone or account.
bool ReferenceLabelBefore(std::wstring_view text, size_t start);

// Whether the words just before `start` say that what follows is today's
// date ("Today's date is ", "Current date: ", "Heute ist der "): an
// assistant's context, no one's life event.
bool TodayBefore(std::wstring_view text, size_t start);

}  // namespace Corvane
