// Built-in recognizers: exact rules for values with a fixed form (e-mail
// addresses, phone numbers, IBANs and card numbers, credentials in their
// providers' published formats, private links), dates named as dates of a
// person's life, and names where the text's form says a name stands. Each recognizer emits one PII
// type; the PII stage merges their findings with the model's. The table is
// immutable and every function here is safe from any thread. Each scan is
// linear in the text: a character or keyword prefilter finds the few places
// worth a closer look, and no rule backtracks.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "detect/label_decoding.h"

namespace Corvane {

// One built-in recognizer: a name for diagnostics and evaluation, the PII type
// it emits and its scan, which appends findings (UTF-16 offsets into the
// text, confidence 1) in any order and may throw only on memory exhaustion or
// a failure inside a library it wraps.
struct Recognizer {
  std::string_view name;
  std::wstring_view type;
  void (*scan)(std::wstring_view text, std::vector<PIIEntity>& out);
};

// What the recognizers found. `ok` is false when one of them failed; the
// findings are then incomplete and the text must be treated as unsafe.
struct RecognizerResult {
  std::vector<PIIEntity> entities;
  bool ok = true;
  std::string failedRecognizer;  // when !ok: the name of the recognizer that failed
};

// The built-in recognizers, in the order they run.
std::span<const Recognizer> BuiltInRecognizers();

// Returns the findings of the given recognizers whose type is in
// `enabledTypes`, unordered and possibly overlapping (the caller resolves
// overlaps together with the model's entities). Never throws.
RecognizerResult RunRecognizers(std::wstring_view text,
                                const std::vector<std::wstring>& enabledTypes,
                                std::span<const Recognizer> recognizers = BuiltInRecognizers());

// Returns true when `text` holds an e-mail address that is kept: a role
// address of an organisation (noreply@, support@) or one under a domain
// reserved for examples (example.com, .test). The model's e-mail findings
// pass the same test as the recognizer's.
bool IsKeptEmailAddress(std::wstring_view text);

// Trims what a person's finding ran on into: punctuation of the sentence,
// common words and titles before the name, ranks and kin words after it.
void TrimPersonSpan(PIIEntity& e);

// Returns true when `text` is a phone number reserved for fiction and
// documentation (UK drama ranges, 555-01xx).
bool IsFictionalPhoneNumber(std::wstring_view text);

// Returns true when `text` is a free, premium-rate or shared-cost service
// line ("0800 723 1188", "1800 008 540") and no ordinary line anywhere: a
// business's or hotline's number, never a person's.
bool IsServiceNumber(std::wstring_view text);

// Returns true when `text` is a list of set scores ("7-5 4-6 7-6(4)"),
// which the model may take for a phone number's groups.
bool IsScoreLine(std::wstring_view text);

}  // namespace Corvane
