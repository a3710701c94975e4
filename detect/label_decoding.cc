/*
 * Turns a token classifier's per-token label scores into character spans of detected types, and
 * judges spans or texts that only look like private data. ViterbiDecode picks the best label
 * sequence that obeys the O/B/I/E/S scheme, LabelsToEntities groups that sequence into entities
 * with a mean confidence, and ResolveOverlaps keeps one span wherever spans overlap. Label names
 * come from the id2label table, and an id without a usable name parses to kNone, which no
 * transition reaches. The remaining predicates are independent checks: code literals, structured
 * lines, URLs without a real password or token, provider object ids, public or content blobs, and
 * UUIDs with no credential word before them.
 */
#include "detect/label_decoding.h"

#include <algorithm>
#include <optional>

#include "common/logging.h"
#include "common/utils.h"

namespace Corvane {

namespace {

// Every unreachable label holds this score, and kDeadPathBound lies halfway to it, so real score
// sums stay above the bound while unreachable predecessors fall below it and are skipped.
constexpr double kUnreachable = -1e9;      // path score of a label no allowed path reaches
constexpr double kDeadPathBound = -5e8;    // predecessors at or below this are not extended
constexpr size_t kDebugListedLabels = 40;  // tokens listed in the per-window debug line

// kNone marks a missing or malformed name, and kOther marks a well-formed name whose first letter
// is outside the scheme; neither opens or continues a path.
enum class Prefix { kNone, kO, kB, kI, kE, kS, kOther };

struct LabelInfo {
  Prefix prefix = Prefix::kNone;
  std::wstring type;
};

// Reads a label name: "O", or a letter, a hyphen and a type.
LabelInfo ParseLabel(const std::wstring* name) {
  LabelInfo info;
  if (name == nullptr) return info;
  if (*name == L"O") {
    info.prefix = Prefix::kO;
    return info;
  }
  // Names shorter than three characters or without a hyphen second stay kNone with an empty type;
  // for example "B-PER" gives kB with type "PER", and "X-PER" gives kOther with type "PER".
  if (name->size() < 3 || (*name)[1] != L'-') return info;
  switch ((*name)[0]) {
    case L'B':
      info.prefix = Prefix::kB;
      break;
    case L'I':
      info.prefix = Prefix::kI;
      break;
    case L'E':
      info.prefix = Prefix::kE;
      break;
    case L'S':
      info.prefix = Prefix::kS;
      break;
    default:
      info.prefix = Prefix::kOther;
      break;
  }
  info.type = name->substr(2);
  return info;
}

// Returns a pointer into the table, or null when the id has no name; the pointer is valid only
// while the table is unchanged.
const std::wstring* FindName(const LabelTable& id2label, int32_t id) {
  auto it = id2label.find(id);
  return it == id2label.end() ? nullptr : &it->second;
}

bool Opens(Prefix p) { return p == Prefix::kO || p == Prefix::kB || p == Prefix::kS; }

bool Allowed(const LabelInfo& from, const LabelInfo& to) {
  switch (from.prefix) {
    case Prefix::kO:
    case Prefix::kE:
    case Prefix::kS:
      return Opens(to.prefix);
    case Prefix::kB:
    case Prefix::kI:
      return (to.prefix == Prefix::kI || to.prefix == Prefix::kE) && from.type == to.type;
    default:
      return false;
  }
}

bool IsEnabled(const std::vector<std::wstring>& enabledTypes, const std::wstring& type) {
  return std::find(enabledTypes.begin(), enabledTypes.end(), type) != enabledTypes.end();
}

}  // namespace

std::vector<int32_t> ViterbiDecode(std::span<const float> scores, int32_t tokens, int32_t labels,
                                   const LabelTable& id2label) {
  // Scores are row-major, T rows of L labels, so the score of label j at token t is scores[t * L +
  // j].
  if (tokens < 1 || labels < 1) return {};
  const size_t T = static_cast<size_t>(tokens);
  const size_t L = static_cast<size_t>(labels);
  // Dividing instead of multiplying T by L cannot overflow; extra trailing scores are ignored.
  if (scores.size() / L < T) return {};

  std::vector<LabelInfo> info(L);
  for (size_t j = 0; j < L; ++j) info[j] = ParseLabel(FindName(id2label, static_cast<int32_t>(j)));
  // Allowed predecessors of each label, ascending, so that the smaller
  // predecessor wins a tie exactly as a full scan would.
  std::vector<std::vector<int32_t>> predecessors(L);
  // Building the lists costs O(L²) once, so each token step scans only the allowed predecessors
  // instead of all L labels.
  for (size_t j = 0; j < L; ++j) {
    for (size_t i = 0; i < L; ++i) {
      if (Allowed(info[i], info[j])) predecessors[j].push_back(static_cast<int32_t>(i));
    }
  }

  // Path scores are accumulated in double so that long windows keep the
  // precision that ranks near-equal paths; only two rows are needed.
  std::vector<double> previous(L, kUnreachable), current(L, kUnreachable);
  std::vector<int32_t> back(T * L, 0);
  for (size_t j = 0; j < L; ++j) {
    // Only O, B and S may start a path, so I, E and unnamed labels stay unreachable at the first
    // token.
    if (Opens(info[j].prefix)) previous[j] = scores[j];
  }
  for (size_t t = 1; t < T; ++t) {
    const float* row = scores.data() + t * L;
    for (size_t j = 0; j < L; ++j) {
      double best = kUnreachable;
      int32_t bestFrom = 0;
      for (int32_t i : predecessors[j]) {
        const double p = previous[static_cast<size_t>(i)];
        // Skipping dead predecessors keeps an unreachable label from seeding a path through an
        // otherwise allowed transition.
        if (p <= kDeadPathBound) continue;
        const double candidate = p + static_cast<double>(row[j]);
        // The strict comparison keeps the first, and so smallest, predecessor when two candidates
        // tie.
        if (candidate > best) best = candidate, bestFrom = i;
      }
      // When no predecessor is live, the label stays at kUnreachable and its back pointer stays 0.
      current[j] = best;
      back[t * L + j] = bestFrom;
    }
    std::swap(previous, current);
  }

  // The end label is the one with the highest final score, with ties going to the smaller id.
  double best = kUnreachable;
  int32_t last = 0;
  for (size_t j = 0; j < L; ++j) {
    if (previous[j] > best) best = previous[j], last = static_cast<int32_t>(j);
  }
  std::vector<int32_t> path(T);
  path[T - 1] = last;
  // Backtracking walks the stored pointers; for T = 3 it sets path[2] = last, path[1] = back[2L +
  // path[2]] and path[0] = back[L + path[1]]. When T is 1 the loop does not run.
  for (size_t t = T - 1; t >= 1; --t) {
    path[t - 1] = back[t * L + static_cast<size_t>(path[t])];
  }
  return path;
}

std::vector<PIIEntity> LabelsToEntities(std::span<const int32_t> labels, const LabelTable& id2label,
                                        std::wstring_view text, std::span<const size_t> charStarts,
                                        std::span<const size_t> charEnds,
                                        const std::vector<std::wstring>& enabledTypes,
                                        std::span<const float> confidences, size_t tokenOffset,
                                        size_t tokenLimit) {
  // An open entity runs from its first token's start to the end of the latest token joined to it,
  // and keeps the sum and count of their confidences for the mean.
  struct OpenEntity {
    std::wstring type;
    size_t start = 0;
    size_t end = 0;
    double sum = 0.0;
    size_t count = 0;
    size_t firstToken = 0;  // absolute token index
  };
  std::vector<PIIEntity> entities;
  std::optional<OpenEntity> open;
  // A token without a confidence adds 0 to the sum but still counts toward the mean.
  auto confidence = [&](size_t i) { return i < confidences.size() ? confidences[i] : 0.0f; };
  auto hasSpan = [&](size_t i) { return i < charStarts.size() && i < charEnds.size(); };
  // Spans that are empty or reach past the text are dropped without a message.
  auto emit = [&](const std::wstring& type, size_t start, size_t end, float conf) {
    if (start < end && end <= text.size()) {
      entities.push_back(
          PIIEntity{type, std::wstring(text.substr(start, end - start)), start, end, conf});
    }
  };
  auto close = [&] {
    // The limit is tested against the absolute index of the entity's first token only. With
    // tokenOffset 100 and tokenLimit 150, an entity opened at local token 49 (absolute 149) is
    // kept whole even if it runs on, while one opened at local token 50 is dropped.
    if (open && IsEnabled(enabledTypes, open->type) && open->firstToken < tokenLimit) {
      emit(open->type, open->start, open->end,
           static_cast<float>(open->sum / static_cast<double>(open->count)));
    }
    open.reset();
  };
  auto openAt = [&](size_t i, const std::wstring& type) {
    if (IsEnabled(enabledTypes, type) && hasSpan(i)) {
      open = OpenEntity{type, charStarts[i], charEnds[i], confidence(i), 1, tokenOffset + i};
    }
  };

  for (size_t i = 0; i < labels.size(); ++i) {
    const std::wstring* name = FindName(id2label, labels[i]);
    // Skipping an unnamed id leaves any open entity open, so it can still join the tokens on
    // either side.
    if (name == nullptr) continue;  // an unnamed label does not break an entity
    const LabelInfo label = ParseLabel(name);
    switch (label.prefix) {
      case Prefix::kO:
        close();
        break;
      case Prefix::kS:
        close();
        if (IsEnabled(enabledTypes, label.type) && hasSpan(i) && tokenOffset + i < tokenLimit) {
          emit(label.type, charStarts[i], charEnds[i], confidence(i));
        }
        break;
      case Prefix::kB:
        close();
        openAt(i, label.type);
        break;
      case Prefix::kI:
      case Prefix::kE:
        if (open && open->type == label.type) {
          if (i < charEnds.size()) open->end = charEnds[i];
          open->sum += confidence(i);
          open->count += 1;
        } else {
          close();
          openAt(i, label.type);
        }
        // An E closes right after joining, so an E with nothing before it still yields a one-token
        // entity.
        if (label.prefix == Prefix::kE) close();
        break;
      default:
        break;  // not in the scheme
    }
  }
  // This emits an entity that is still open when the labels run out.
  close();

  // The debug log lists at most the first kDebugListedLabels labels, and a "?" marks an id without
  // a name.
  if (Utils::IsFileLoggingEnabled()) {
    std::wstring message =
        L"[LabelsToEntities] Labels (count=" + std::to_wstring(labels.size()) + L"):\n";
    for (size_t i = 0; i < labels.size() && i < kDebugListedLabels; ++i) {
      const std::wstring* name = FindName(id2label, labels[i]);
      message += L"  [" + std::to_wstring(i) + L"] label=" + (name ? *name : L"?") + L" (id=" +
                 std::to_wstring(labels[i]) + L")\n";
    }
    message += L"[LabelsToEntities] Raw entities: " + std::to_wstring(entities.size());
    Utils::LogMessage(message);
  }
  return entities;
}

std::vector<PIIEntity> ResolveOverlaps(std::vector<PIIEntity> entities) {
  // Sorting by start, and by longer span first at an equal start, means that at any start the
  // first span seen is the widest.
  std::stable_sort(entities.begin(), entities.end(), [](const PIIEntity& a, const PIIEntity& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  // `kept` stays sorted by start and disjoint, and every entity still to come
  // starts at or after all of its starts; so only its last entry can overlap
  // the next entity, and a replacement keeps both properties.
  std::vector<PIIEntity> kept;
  for (PIIEntity& e : entities) {
    // The overlap test uses half-open spans, so [0,5) and [5,9) are both kept. Given [0,5), the
    // span [3,12) is longer (9 > 5) and replaces it; [4,6) then overlaps [3,12), is shorter, and
    // is dropped.
    if (kept.empty() || !(e.start < kept.back().end && kept.back().start < e.end)) {
      kept.push_back(std::move(e));
    } else if (e.end - e.start > kept.back().end - kept.back().start) {
      kept.back() = std::move(e);
    }
  }
  return kept;
}

// Blanks, tabs and quotes are trimmed from both ends, and the rest is compared with ASCII case
// folding. For example "\"NULL\"" trims to NULL and matches null, while a text that is empty after
// trimming matches nothing.
bool IsCodeLiteral(std::wstring_view text) {
  auto isTrimmed = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'"' || c == L'\''; };
  while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
  // "nil" and "nan" are left out: Nil and Nan are also given names.
  static constexpr std::wstring_view kLiterals[] = {L"true", L"false", L"null", L"none",
                                                    L"undefined"};
  for (std::wstring_view literal : kLiterals) {
    if (text.size() != literal.size()) continue;
    bool same = true;
    for (size_t i = 0; i < text.size() && same; ++i) {
      const wchar_t c = text[i];
      same = (c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c) == literal[i];
    }
    if (same) return true;
  }
  return false;
}

// Words are maximal runs of non-blank characters. "host = db port = 5432 user" has 7 words and an
// "=", so it counts; any text that holds "-----BEGIN" never does.
bool IsStructuredLine(std::wstring_view text) {
  constexpr size_t kMinWords = 6;
  if (text.find(L"-----BEGIN") != std::wstring_view::npos) return false;
  size_t words = 0;
  bool structured = false;
  bool inWord = false;
  for (wchar_t c : text) {
    const bool blank = c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
    if (!blank && !inWord) ++words;
    inWord = !blank;
    structured = structured || c == L'=' || c == L':' || c == L'/';
  }
  return words >= kMinWords && structured;
}

// Returns true only when the scheme is a non-empty run of letters, digits, "+", "." or "-" and
// neither a real password nor a token-like run follows it.
bool IsUrlWithoutSecret(std::wstring_view text) {
  const size_t scheme = text.find(L"://");
  if (scheme == std::wstring_view::npos || scheme == 0) return false;
  for (size_t i = 0; i < scheme; ++i) {
    const wchar_t c = text[i];
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
          c == L'+' || c == L'.' || c == L'-')) {
      return false;
    }
  }
  const std::wstring_view rest = text.substr(scheme + 3);
  // Passwords hold "#" or "/" unescaped often enough: the user part runs to
  // the last "@" before the query.
  const size_t at = rest.substr(0, rest.find(L'?')).rfind(L'@');
  const size_t hostStart = at == std::wstring_view::npos ? 0 : at + 1;
  const size_t authorityEnd = std::min(rest.find_first_of(L"/?#", hostStart), rest.size());
  const std::wstring_view authority = rest.substr(0, authorityEnd);
  if (at != std::wstring_view::npos) {
    // at indexes into rest, and authority begins at rest's start and ends after the host, so the
    // user part is authority cut at at.
    const std::wstring_view user = authority.substr(0, at);
    const size_t colon = user.find(L':');
    if (colon != std::wstring_view::npos) {
      std::wstring password;
      for (wchar_t c : user.substr(colon + 1))
        password.push_back(c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c);
      static constexpr std::wstring_view kStockPasswords[] = {
          L"password", L"pass", L"postgres", L"root", L"admin", L"secret", L"changeme", L"guest",
      };
      const bool stock = user.substr(0, colon) == user.substr(colon + 1) ||
                         std::find(std::begin(kStockPasswords), std::end(kStockPasswords),
                                   password) != std::end(kStockPasswords);
      if (!stock) return false;
    }
  }
  // A token in the path or query: a long run of letters and digits with both.
  constexpr size_t kMinTokenRun = 16;
  // Only the path, query and fragment after the authority are scanned. A run counts letters,
  // digits, "_" and "-" and is reset by any other character, so "/v1/abc123def456ghi7" fails at
  // its 16-character run, which holds both letters and digits.
  size_t run = 0;
  bool letter = false;
  bool digit = false;
  for (wchar_t c : rest.substr(authorityEnd)) {
    const bool isLetter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    const bool isDigit = c >= L'0' && c <= L'9';
    if (isLetter || isDigit || c == L'_' || c == L'-') {
      ++run;
      letter = letter || isLetter;
      digit = digit || isDigit;
      if (run >= kMinTokenRun && letter && digit) return false;
    } else {
      run = 0;
      letter = false;
      digit = false;
    }
  }
  return true;
}

bool IsProviderObjectId(std::wstring_view text) {
  static constexpr std::wstring_view kPrefixes[] = {
      L"price_", L"prod_", L"pi_",  L"ch_", L"in_",   L"ii_",  L"il_",   L"sub_", L"si_",
      L"evt_",   L"req_",  L"txn_", L"cs_", L"seti_", L"pm_",  L"re_",   L"po_",  L"plan_",
      L"tr_",    L"py_",   L"dp_",  L"cn_", L"src_",  L"tok_", L"card_", L"inv_", L"ord_",
  };
  constexpr size_t kMinBody = 6;
  // The first prefix that matches with a long enough body decides the result, and no other prefix
  // is tried. For example "pi_3Nabc12" has the body "3Nabc12" and passes, while "pi_abc-def1"
  // fails on its "-".
  for (std::wstring_view prefix : kPrefixes) {
    if (!text.starts_with(prefix) || text.size() < prefix.size() + kMinBody) continue;
    return std::all_of(
        text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), text.end(), [](wchar_t c) {
          return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
        });
  }
  return false;
}

bool IsPublicOrContentBlob(std::wstring_view text, size_t start, size_t end) {
  if (start >= end || end > text.size()) return false;
  const auto inToken = [](wchar_t c) {
    return c != L' ' && c != L'\t' && c != L'\n' && c != L'\r' && c != L'"' && c != L'\'' &&
           c != L'<' && c != L'>' && c != L'(' && c != L')';
  };
  // The span is widened to the whole token around it, which is bounded by blanks, quotes, angle
  // brackets and parentheses, so digest and data prefixes are found even when the span starts
  // mid-token.
  size_t tokenStart = start;
  while (tokenStart > 0 && inToken(text[tokenStart - 1])) --tokenStart;
  size_t tokenEnd = end;
  while (tokenEnd < text.size() && inToken(text[tokenEnd])) ++tokenEnd;
  const std::wstring_view token = text.substr(tokenStart, tokenEnd - tokenStart);
  const std::wstring_view span = text.substr(start, end - start);
  static constexpr std::wstring_view kDigestPrefixes[] = {L"sha512-", L"sha384-", L"sha256-",
                                                          L"sha1-"};
  for (std::wstring_view prefix : kDigestPrefixes) {
    if (token.starts_with(prefix)) return true;
  }
  // The data-URL case holds only when ";base64," begins at or before the span's start, so the span
  // lies in the encoded part.
  if (const size_t data = token.find(L";base64,"); data != std::wstring_view::npos &&
                                                   token.starts_with(L"data:") &&
                                                   tokenStart + data < start + 1) {
    return true;
  }
  // A JWT's header alone: base64 of '{"alg"', '{"typ"' or '{"kid"', no dot.
  static constexpr std::wstring_view kJwtHeaders[] = {L"eyJhbGci", L"eyJ0eXAi", L"eyJraWQi"};
  for (std::wstring_view header : kJwtHeaders) {
    // Neither the span nor its token may hold a dot.
    if (span.starts_with(header) && span.find(L'.') == std::wstring_view::npos &&
        token.find(L'.') == std::wstring_view::npos) {
      return true;
    }
  }
  // SSH public keys, by their algorithm's name and its encoded form.
  static constexpr std::wstring_view kSshKeys[] = {L"ssh-rsa",     L"ssh-ed25519", L"ssh-dss",
                                                   L"ecdsa-sha2-", L"AAAAB3NzaC1", L"AAAAC3NzaC1",
                                                   L"AAAAE2VjZHNh"};
  // An SSH key name or encoded form may appear either at the span's start or at its token's start.
  for (std::wstring_view key : kSshKeys) {
    if (span.starts_with(key) || token.starts_with(key)) return true;
  }
  // Publishable keys go to every browser ("pk_live_...").
  if (span.starts_with(L"pk_live_") || span.starts_with(L"pk_test_")) return true;
  return false;
}

bool IsUuidOutsideACredential(std::wstring_view text, size_t start, size_t end) {
  if (start >= end || end > text.size()) return false;
  const auto hexOrDash = [](wchar_t c) {
    return c == L'-' || (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') ||
           (c >= L'A' && c <= L'F');
  };
  // The token grows only over hexadecimal digits and dashes, so a UUID that runs on into more hex
  // characters fails the length check.
  size_t tokenStart = start;
  while (tokenStart > 0 && hexOrDash(text[tokenStart - 1])) --tokenStart;
  size_t tokenEnd = end;
  while (tokenEnd < text.size() && hexOrDash(text[tokenEnd])) ++tokenEnd;
  const std::wstring_view token = text.substr(tokenStart, tokenEnd - tokenStart);
  // 8-4-4-4-12 hexadecimal digits.
  constexpr size_t kUuidLength = 36;
  if (token.size() != kUuidLength || token[8] != L'-' || token[13] != L'-' || token[18] != L'-' ||
      token[23] != L'-' || !std::all_of(token.begin(), token.end(), hexOrDash)) {
    return false;
  }
  // A key or token that takes a UUID's form is still one ("POSTNL_API_KEY:").
  constexpr size_t kKeyReach = 40;
  // Only the last kKeyReach characters before the token on its own line are searched, lowercased,
  // so "POSTNL_API_KEY: " followed by a UUID returns false on "key" and "api".
  size_t from = tokenStart > kKeyReach ? tokenStart - kKeyReach : 0;
  const size_t line = text.substr(from, tokenStart - from).rfind(L'\n');
  if (line != std::wstring_view::npos) from += line + 1;
  std::wstring before;
  for (wchar_t c : text.substr(from, tokenStart - from))
    before.push_back(c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c);
  for (std::wstring_view word :
       {L"key", L"token", L"secret", L"passw", L"pwd", L"auth", L"credential", L"api"}) {
    if (before.find(word) != std::wstring::npos) return false;
  }
  return true;
}

}  // namespace Corvane
