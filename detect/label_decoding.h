// Turns the per-token label scores of the PII model into entities: a
// constrained Viterbi search over the BIOES label scheme ("O", or a prefix
// letter B, I, E or S, a hyphen and an entity type), then entity building
// with character spans and confidences, and the overlap resolution applied to
// the entities of all windows. Stateless functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Corvane {

// One finding of the model.
struct PIIEntity {
  std::wstring type;        // entity type, as in the label name (for example private_email)
  std::wstring text;        // the characters [start, end) of the input
  size_t start = 0;         // first UTF-16 code unit (inclusive)
  size_t end = 0;           // one past the last (exclusive)
  float confidence = 0.0f;  // mean per-token probability of the chosen labels
};

// Label id -> label name, from the model's "config.json".
using LabelTable = std::unordered_map<int32_t, std::wstring>;

// Returns the best-scoring label sequence (one id per token) among those
// that start with O, B or S and follow the allowed transitions: after O, E or
// S comes O, B or S; after B or I comes I or E of the same type. `scores` is
// the tokens x labels matrix in token-major order. Returns an empty list when
// tokens or labels is below 1 or the matrix is smaller than tokens x labels.
std::vector<int32_t> ViterbiDecode(std::span<const float> scores, int32_t tokens, int32_t labels,
                                   const LabelTable& id2label);

// Returns the entities of one window's labels. `charStarts`, `charEnds` and
// `confidences` hold one value per window token; `tokenOffset` is the index
// of the window's first token in the whole input, and no entity whose first
// token has an absolute index at or after `tokenLimit` is produced. Only
// types in `enabledTypes` are reported.
std::vector<PIIEntity> LabelsToEntities(std::span<const int32_t> labels, const LabelTable& id2label,
                                        std::wstring_view text, std::span<const size_t> charStarts,
                                        std::span<const size_t> charEnds,
                                        const std::vector<std::wstring>& enabledTypes,
                                        std::span<const float> confidences, size_t tokenOffset,
                                        size_t tokenLimit);

// Returns the entities ordered by start (equal starts: longer first) with
// overlaps removed: of two overlapping entities the longer one stays, and on
// equal length the one that comes first. The result is disjoint.
std::vector<PIIEntity> ResolveOverlaps(std::vector<PIIEntity> entities);

// Returns true when `text`, without surrounding blanks and quotes, is one of
// the literals of programming languages and data formats (true, false, null,
// None, undefined, in any case): a word that holds nothing personal whatever
// a model makes of it in an agent's tool definitions.
bool IsCodeLiteral(std::wstring_view text);

// Returns true when `text` is a line of structured text rather than one
// secret: six blank-separated words or more, one of them with "=", ":" or
// "/" ("sudo: deploy : TTY=pts/0 ; PWD=/srv/app ; ..."). A passphrase or
// recovery phrase is words alone, and a private key block is never caught.
bool IsStructuredLine(std::wstring_view text);

// Returns true when `text` is a URL that holds nothing secret: no password
// in its user part (or the user's own name or a stock default again, as in
// "postgres://postgres:postgres@localhost/app") and no run of letters and
// digits long enough to be a token in its path or query
// ("redis://localhost:6379/0").
bool IsUrlWithoutSecret(std::wstring_view text);

// Returns true when `text` is the id of a payment provider's object that
// opens nothing by itself: a price, product, charge, intent, invoice, event
// or request ("price_1PqR2s...", "pi_3Nx...", "evt_..."). Secret keys
// ("sk_live_...", "rk_...", "whsec_...") are not among them.
bool IsProviderObjectId(std::wstring_view text);

// Returns true when [start, end) of `text` lies in a blob that the guidelines
// keep: a subresource-integrity digest ("sha512-..."), the payload of a data
// URI, a JWT header alone or an SSH public key. The whole token around the
// span is read, since the model may take only part of one.
bool IsPublicOrContentBlob(std::wstring_view text, size_t start, size_t end);

// Whether [start, end) of `text` is (part of) a UUID that no key, token or
// password's name stands before on its line ("session=4e1f0c2a-..."): an
// identifier, which the guidelines keep.
bool IsUuidOutsideACredential(std::wstring_view text, size_t start, size_t end);

}  // namespace Corvane
