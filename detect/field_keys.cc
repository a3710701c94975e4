#include "detect/field_keys.h"

#include <algorithm>
#include <vector>

#include "detect/recognizer_scanners.h"

namespace Corvane {
namespace {

using namespace RecognizerScan;

constexpr size_t kMaxKeyChars = 48;     // longer "keys" are prose
constexpr size_t kMaxArrayScan = 2000;  // how far back an array's opening bracket is sought

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Kana and Han: keys of Japanese and Chinese records ("商品名", "城市").
bool IsCjk(wchar_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF); }

bool IsKeyLetter(wchar_t c) {
  return IsAsciiAlnum(c) || (c >= 0xC0 && c < 0x250 && c != 0xD7 && c != 0xF7) || IsCjk(c);
}

bool IsKeyChar(wchar_t c) { return IsKeyLetter(c) || c == L'_' || c == L'-' || c == L'.'; }

// Lower case of an ASCII or Latin-1 capital; other letters as they are
// (the lists write Latin Extended-A letters in lower case).
wchar_t LowerKeyLetter(wchar_t c) {
  if (IsUpper(c) || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<wchar_t>(c + 32);
  if (c >= 0x100 && c < 0x180 && c % 2 == 0 && c != 0x130 && c != 0x138) return c + 1;
  return c;
}

// The key that ends just before the separator at `sep` (":" or "="), as
// written, or empty. A bare key must open its line (after indentation or a
// list's "- "), so that prose such as "Note: Anna" gives none.
std::wstring KeyEndingAt(std::wstring_view text, size_t sep) {
  size_t end = sep;
  while (end > 0 && IsBlank(text[end - 1])) --end;
  bool quoted = false;
  if (end > 0 && (text[end - 1] == L'"' || text[end - 1] == L'\'')) {
    quoted = true;
    --end;
  }
  size_t begin = end;
  while (begin > 0 && end - begin < kMaxKeyChars && IsKeyChar(text[begin - 1])) --begin;
  if (begin == end) return {};
  if (quoted) {
    if (begin == 0 || (text[begin - 1] != L'"' && text[begin - 1] != L'\'')) return {};
  } else {
    size_t lead = begin;
    while (lead > 0 && IsBlank(text[lead - 1])) --lead;
    if (lead > 0 && text[lead - 1] == L'-') {
      --lead;
      while (lead > 0 && IsBlank(text[lead - 1])) --lead;
    }
    if (lead > 0 && text[lead - 1] != L'\n' && text[lead - 1] != L'{' && text[lead - 1] != L',') {
      return {};
    }
  }
  return std::wstring(text.substr(begin, end - begin));
}

// The separator before an array opened at `open`, or npos.
size_t SeparatorBefore(std::wstring_view text, size_t pos) {
  while (pos > 0 && (IsBlank(text[pos - 1]) || text[pos - 1] == L'\n' || text[pos - 1] == L'\r'))
    --pos;
  if (pos > 0 && (text[pos - 1] == L':' || text[pos - 1] == L'=')) return pos - 1;
  return std::wstring_view::npos;
}

// The "[" that opens the array in which the element before `pos` (just
// after a "," or "[") stands, or npos when `pos` is not inside an array of
// plain values.
size_t ArrayOpening(std::wstring_view text, size_t pos) {
  const size_t floor = pos > kMaxArrayScan ? pos - kMaxArrayScan : 0;
  while (pos > floor) {
    const wchar_t c = text[--pos];
    if (c == L'[') return pos;
    if (c == L'"' || c == L'\'') {
      // Skip the earlier element back to its opening quote.
      while (pos > floor && text[pos - 1] != c) --pos;
      if (pos == floor) return std::wstring_view::npos;
      --pos;
      continue;
    }
    if (c == L',' || IsBlank(c) || c == L'\n' || c == L'\r' || IsAsciiAlnum(c) || c == L'.' ||
        c == L'-') {
      continue;
    }
    return std::wstring_view::npos;  // a "{", ":" or "]": not a flat array
  }
  return std::wstring_view::npos;
}

// The words of a key, lower case: split at punctuation and where a
// lower-case letter meets a capital ("editor.fontFamily" -> editor, font,
// family; "head_sha" -> head, sha).
std::vector<std::wstring> KeyWords(std::wstring_view key) {
  std::vector<std::wstring> words(1);
  for (size_t i = 0; i < key.size(); ++i) {
    const wchar_t c = key[i];
    if (!IsKeyLetter(c)) {
      if (!words.back().empty()) words.emplace_back();
      continue;
    }
    if (IsUpper(c) && i > 0 && IsLower(key[i - 1]) && !words.back().empty()) words.emplace_back();
    words.back().push_back(LowerKeyLetter(c));
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// Japanese and Chinese write a key as one run ("注文番号"), so a listed word
// of theirs counts anywhere inside it.
template <size_t N>
bool AnyWordIn(const std::vector<std::wstring>& words, const std::wstring_view (&list)[N]) {
  return std::any_of(words.begin(), words.end(), [&](const std::wstring& w) {
    return std::any_of(std::begin(list), std::end(list), [&w](std::wstring_view entry) {
      return entry == w || (IsCjk(entry.front()) && w.find(entry) != std::wstring::npos);
    });
  });
}

// Fields that hold a thing, a place or a category, never a private person.
constexpr std::wstring_view kThingWords[] = {
    L"title",
    L"product",
    L"products",
    L"brand",
    L"brands",
    L"venue",
    L"team",
    L"teams",
    L"club",
    L"league",
    L"city",
    L"cities",
    L"country",
    L"countries",
    L"region",
    L"capital",
    L"font",
    L"fonts",
    L"publisher",
    L"company",
    L"companies",
    L"organization",
    L"organisation",
    L"org",
    L"label",
    L"labels",
    L"category",
    L"categories",
    L"genre",
    L"genres",
    L"museum",
    L"model",
    L"manufacturer",
    L"sku",
    L"color",
    L"colour",
    L"icon",
    L"theme",
    L"language",
    L"languages",
    L"framework",
    L"library",
    L"package",
    L"packages",
    L"repo",
    L"repository",
    L"project",
    L"app",
    L"application",
    L"service",
    L"mission",
    L"missions",
    L"planet",
    L"moons",
    L"agency",
    L"stadium",
    L"arena",
    L"university",
    L"station",
    L"airport",
    L"airline",
    L"aircraft",
    L"hotel",
    L"restaurant",
    L"store",
    L"event",
    L"song",
    L"album",
    L"track",
    L"movie",
    L"film",
    L"book",
    L"series",
    L"game",
    L"course",
    L"dish",
    L"cuisine",
    L"recipe",
    L"ingredient",
    L"ingredients",
    L"species",
    L"breed",
    L"award",
    L"awards",
    L"topic",
    L"topics",
    L"tag",
    L"tags",
    L"keyword",
    L"keywords",
    L"department",
    L"workspace",
    L"environment",
    L"cluster",
    L"currency",
    L"timezone",
    L"locale",
    L"status",
    L"vehicle",
    L"element",
    L"industry",
    L"headquarters",
    L"branch",
    L"channel",
    L"plan",
    L"tier",
    L"version",
    L"component",
    L"module",
    L"database",
    L"device",
    L"browser",
    L"platform",
    L"format",
    L"unit",
    L"units",
    L"painting",
    L"artwork",
    L"ship",
    L"river",
    L"mountain",
    L"lake",
    L"winner",
    L"champion",
    L"nationality",
    L"home",
    L"away",
    L"opponent",
    // Other languages.
    L"produkt",
    L"produktname",
    L"artikel",
    L"hersteller",
    L"marke",
    L"farbe",
    L"kategorie",
    L"titel",
    L"verlag",
    L"verein",
    L"mannschaft",
    L"stadion",
    L"stadt",
    L"firma",
    L"unternehmen",
    L"sprache",
    L"abteilung",
    L"produit",
    L"titre",
    L"marque",
    L"couleur",
    L"cat\u00e9gorie",
    L"\u00e9diteur",
    L"\u00e9quipe",
    L"stade",
    L"ville",
    L"pays",
    L"entreprise",
    L"soci\u00e9t\u00e9",
    L"langue",
    L"producto",
    L"t\u00edtulo",
    L"color",
    L"categor\u00eda",
    L"editorial",
    L"equipo",
    L"estadio",
    L"ciudad",
    L"pa\u00eds",
    L"pais",
    L"empresa",
    L"idioma",
    L"prodotto",
    L"titolo",
    L"marca",
    L"colore",
    L"categoria",
    L"editore",
    L"squadra",
    L"stadio",
    L"citt\u00e0",
    L"paese",
    L"azienda",
    L"lingua",
    L"merk",
    L"kleur",
    L"categorie",
    L"uitgever",
    L"ploeg",
    L"stad",
    L"bedrijf",
    L"taal",
    L"produto",
    L"cor",
    L"editora",
    L"equipe",
    L"equipa",
    L"est\u00e1dio",
    L"cidade",
    L"tytu\u0142",
    L"kolor",
    L"kategoria",
    L"wydawca",
    L"dru\u017cyna",
    L"miasto",
    L"kraj",
    L"\u00fcr\u00fcn",
    L"ba\u015fl\u0131k",
    L"renk",
    L"kategori",
    L"yay\u0131nevi",
    L"tak\u0131m",
    L"rakip",
    L"stadyum",
    L"\u015fehir",
    L"\u00fclke",
    L"\u015firket",
    L"\u5546\u54c1",
    L"\u88fd\u54c1",
    L"\u5e97\u8217",
    L"\u5e97\u540d",
    L"\u4f1a\u793e",
    L"\u90fd\u5e02",
    L"\u30ab\u30c6\u30b4\u30ea",
    L"\u30d6\u30e9\u30f3\u30c9",
    L"\u30bf\u30a4\u30c8\u30eb",
    L"\u4ea7\u54c1",
    L"\u54c1\u724c",
    L"\u57ce\u5e02",
    L"\u56fd\u5bb6",
    L"\u516c\u53f8",
    L"\u666f\u70b9",
    L"\u7c7b\u522b",
    L"\u5206\u7c7b",
    L"\u6807\u9898",
    L"\u989c\u8272",
    L"\u5b63\u8282",
    L"\u9879\u76ee",
    L"\u7403\u961f",
    L"\u7403\u573a",
};

// Words of keys that name a person or a person's place: what fills them may
// be private.
constexpr std::wstring_view kPersonWords[] = {
    L"owner",
    L"user",
    L"username",
    L"customer",
    L"client",
    L"contact",
    L"person",
    L"people",
    L"author",
    L"assignee",
    L"reviewer",
    L"manager",
    L"employee",
    L"member",
    L"patient",
    L"passenger",
    L"guest",
    L"recipient",
    L"sender",
    L"signer",
    L"holder",
    L"cardholder",
    L"contributor",
    L"maintainer",
    L"creator",
    L"created",
    L"updated",
    L"by",
    L"lead",
    L"emergency",
    L"spouse",
    L"parent",
    L"child",
    L"kin",
    L"doctor",
    L"physician",
    L"nurse",
    L"driver",
    L"teacher",
    L"student",
    L"tenant",
    L"landlord",
    L"buyer",
    L"seller",
    L"agent",
    L"attendee",
    L"speaker",
    L"address",
    L"street",
    L"addr",
    L"residence",
    L"birth",
    L"birthplace",
    L"surname",
    L"nickname",
    // Other languages.
    L"kunde",
    L"kundin",
    L"besitzer",
    L"eigent\u00fcmer",
    L"propri\u00e9taire",
    L"cliente",
    L"paciente",
    L"paziente",
    L"propietario",
    L"proprietario",
    L"klant",
    L"eigenaar",
    L"w\u0142a\u015bciciel",
    L"klient",
    L"m\u00fc\u015fteri",
    L"hasta",
    L"sahibi",
    L"\u6c0f\u540d",
    L"\u59d3\u540d",
    L"\u9867\u5ba2",
    L"\u987e\u5ba2",
    L"\u5ba2\u6237",
    L"\u60a3\u8005",
    L"\u62c5\u5f53",
};

// Fields that hold a content hash.
constexpr std::wstring_view kHashWords[] = {
    L"sha",         L"sha1", L"sha256", L"sha512",   L"commit", L"digest",
    L"checksum",    L"etag", L"rev",    L"revision", L"oid",    L"integrity",
    L"fingerprint", L"tree", L"md5",    L"crc",      L"blob",
};

// Words that make a hash field a credential's.
constexpr std::wstring_view kCredentialWords[] = {
    L"password", L"passwd", L"pass",       L"pwd",         L"secret", L"token", L"key",
    L"api",      L"auth",   L"credential", L"credentials", L"pin",    L"otp",   L"salt",
};

// Fields that hold a business reference, which the guidelines keep.
constexpr std::wstring_view kReferenceWords[] = {
    // Postcodes are no phone or account either ("CEP: 01310-100").
    L"cep",
    L"plz",
    L"zip",
    L"zipcode",
    L"postcode",
    L"postleitzahl",
    L"order",
    L"invoice",
    L"ticket",
    L"case",
    L"booking",
    L"reservation",
    L"transaction",
    L"txn",
    L"request",
    L"req",
    L"trace",
    L"span",
    L"run",
    L"build",
    L"job",
    L"issue",
    L"sku",
    L"isbn",
    L"version",
    L"event",
    L"message",
    L"msg",
    L"session",
    L"correlation",
    L"tracking",
    L"shipment",
    L"parcel",
    L"flight",
    L"item",
    L"incident",
    L"receipt",
    L"confirmation",
    L"quote",
    L"commit",
    L"workflow",
    L"product",
    // Other languages.
    L"bestellung",
    L"bestellnummer",
    L"auftrag",
    L"auftragsnummer",
    L"rechnung",
    L"rechnungsnummer",
    L"commande",
    L"facture",
    L"pedido",
    L"factura",
    L"ordine",
    L"fattura",
    L"bestelling",
    L"factuur",
    L"encomenda",
    L"zam\u00f3wienie",
    L"sipari\u015f",
    L"fatura",
    L"\u6ce8\u6587",
    L"\u8ba2\u5355",
    L"\u4f1d\u7968",
};

// Fields of references that are never secret ("order_id", "flight");
// unlike a session's or a message's id, none of them grants access.
constexpr std::wstring_view kPublicReferenceWords[] = {
    // Ids that a service stamps on each request ("x-amz-id-2", "X-Request-Id").
    L"request",
    L"amz",
    L"correlation",
    L"ray",
    L"order",
    L"invoice",
    L"ticket",
    L"booking",
    L"reservation",
    L"transaction",
    L"trace",
    L"span",
    L"build",
    L"job",
    L"issue",
    L"sku",
    L"isbn",
    L"version",
    L"tracking",
    L"shipment",
    L"parcel",
    L"flight",
    L"gate",
    L"item",
    L"incident",
    L"receipt",
    L"workflow",
    L"product",
    L"request",
    L"correlation",
    // Other languages.
    L"bestellung",
    L"bestellnummer",
    L"rechnung",
    L"commande",
    L"facture",
    L"pedido",
    L"factura",
    L"ordine",
    L"fattura",
    L"bestelling",
    L"factuur",
    L"encomenda",
    L"zam\u00f3wienie",
    L"sipari\u015f",
    L"\u6ce8\u6587",
    L"\u8ba2\u5355",
};

// Words that make a number a person's account.
constexpr std::wstring_view kAccountWords[] = {
    L"customer",
    L"member",
    L"patient",
    L"account",
    L"acct",
    L"policy",
    L"iban",
    L"card",
    L"insurance",
    L"loyalty",
    L"client",
    L"bank",
    L"sort",
    L"bsb",
    L"mrn",
    L"user",
    L"subscriber",
    L"merchant",
    L"tax",
    L"ssn",
    L"passport",
    // Other languages.
    L"kundennummer",
    L"konto",
    L"compte",
    L"cuenta",
    L"conto",
    L"rekening",
    L"conta",
    L"hesap",
    L"\u53e3\u5ea7",
    L"\u8d26\u53f7",
    L"\u8d26\u6237",
    L"\u4f1a\u54e1",
    L"\u4f1a\u5458",
};

// Fields that hold when a record or release happened.
constexpr std::wstring_view kRecordDateWords[] = {
    L"created", L"updated",   L"modified",  L"deleted",  L"published", L"released",  L"release",
    L"landed",  L"launched",  L"founded",   L"merged",   L"closed",    L"committed", L"deployed",
    L"built",   L"generated", L"timestamp", L"ts",       L"fetched",   L"synced",    L"indexed",
    L"expires", L"scheduled", L"due",       L"deadline",
};

// Fields that hold a moment as a count of seconds or milliseconds.
constexpr std::wstring_view kClockWords[] = {
    L"time", L"sunrise", L"sunset", L"epoch", L"iat",  L"exp",     L"nbf",
    L"at",   L"since",   L"until",  L"start", L"end",  L"started", L"ended",
    L"last", L"seen",    L"login",  L"dt",    L"date",
};

// Ten or thirteen digits from 2001 to 2038: a Unix time in seconds or
// milliseconds.
bool IsEpochValue(std::wstring_view value) {
  if (value.size() != 10 && value.size() != 13) return false;
  if (!std::all_of(value.begin(), value.end(), [](wchar_t c) { return IsDigit(c); })) return false;
  return value[0] == L'1' || (value[0] == L'2' && value[1] <= L'1');
}

// Words of a person's life event.
constexpr std::wstring_view kLifeDateWords[] = {
    L"birth",       L"dob",     L"born",        L"birthday",   L"death",     L"died",
    L"hire",        L"hired",   L"admission",   L"admitted",   L"discharge", L"visit",
    L"appointment", L"wedding", L"anniversary", L"employment", L"joined",    L"start",
};

bool IsHashValue(std::wstring_view value) {
  for (std::wstring_view sri : {L"sha256-", L"sha384-", L"sha512-"}) {
    if (value.starts_with(sri)) return true;
  }
  if (value.size() < 7) return false;
  return std::all_of(value.begin(), value.end(), [](wchar_t c) {
    return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
  });
}

}  // namespace

std::wstring FieldKeyOfValue(std::wstring_view text, size_t start, size_t end) {
  if (start >= end || end > text.size()) return {};
  size_t a = start;
  size_t b = end;
  while (a > 0 && IsBlank(text[a - 1])) --a;
  while (b < text.size() && IsBlank(text[b])) ++b;
  const bool quoted = a > 0 && b < text.size() && (text[a - 1] == L'"' || text[a - 1] == L'\'') &&
                      text[b] == text[a - 1];
  if (quoted) {
    size_t sep = SeparatorBefore(text, a - 1);
    if (sep == std::wstring_view::npos) {
      size_t before = a - 1;
      while (before > 0 && (IsBlank(text[before - 1]) || text[before - 1] == L'\n')) --before;
      if (before == 0 || (text[before - 1] != L',' && text[before - 1] != L'[')) return {};
      const size_t open = ArrayOpening(text, before);
      if (open == std::wstring_view::npos) return {};
      sep = SeparatorBefore(text, open);
      if (sep == std::wstring_view::npos) return {};
    }
    return KeyEndingAt(text, sep);
  }
  // Unquoted: "key: value" to the end of the line (a trailing comma allowed),
  // or a JSON number or literal under a quoted key ("sunrise": 1733988412, ...).
  if (a == 0 || (text[a - 1] != L':' && text[a - 1] != L'=')) return {};
  size_t keyEnd = a - 1;
  while (keyEnd > 0 && IsBlank(text[keyEnd - 1])) --keyEnd;
  const bool jsonKey = text[a - 1] == L':' && keyEnd > 0 && text[keyEnd - 1] == L'"';
  if (jsonKey && b < text.size() && (text[b] == L',' || text[b] == L'}' || text[b] == L']'))
    return KeyEndingAt(text, a - 1);
  if (b < text.size() && text[b] == L',') ++b;
  while (b < text.size() && IsBlank(text[b])) ++b;
  if (b < text.size() && text[b] != L'\n' && text[b] != L'\r') return {};
  return KeyEndingAt(text, a - 1);
}

bool KeyRulesOutType(std::wstring_view key, std::wstring_view type, std::wstring_view value) {
  if (key.empty()) return false;
  const std::vector<std::wstring> words = KeyWords(key);
  if (type == L"private_person") {
    return AnyWordIn(words, kThingWords) && !AnyWordIn(words, kPersonWords);
  }
  if (type == L"secret") {
    if (AnyWordIn(words, kCredentialWords)) return false;
    return (IsHashValue(value) && AnyWordIn(words, kHashWords)) ||
           AnyWordIn(words, kPublicReferenceWords);
  }
  if ((type == L"account_number" || type == L"private_phone") && IsEpochValue(value) &&
      (AnyWordIn(words, kRecordDateWords) || AnyWordIn(words, kClockWords))) {
    return true;  // "sunrise": 1733988412, "iat": 1733990012
  }
  if (type == L"account_number") {
    return AnyWordIn(words, kReferenceWords) && !AnyWordIn(words, kAccountWords);
  }
  if (type == L"private_date") {
    return AnyWordIn(words, kRecordDateWords) && !AnyWordIn(words, kLifeDateWords);
  }
  if (type == L"private_url") {
    // A package's or project's own pages ("repository", "homepage", "bugs").
    static constexpr std::wstring_view kProjectWords[] = {
        L"repository", L"repo",      L"homepage", L"bugs",    L"documentation",
        L"docs",       L"changelog", L"funding",  L"license", L"issues"};
    return AnyWordIn(words, kProjectWords) && !AnyWordIn(words, kPersonWords);
  }
  return false;
}

bool IsKeyFingerprint(std::wstring_view text, size_t start, size_t end) {
  constexpr size_t kReach = 8;  // the longest prefix, "SHA256:", and a little
  if (start >= end || end > text.size()) return false;
  const size_t from = start > kReach ? start - kReach : 0;
  const std::wstring_view around = text.substr(from, std::min(end, start + kReach) - from);
  for (std::wstring_view prefix : {L"SHA256:", L"SHA1:", L"MD5:"}) {
    const size_t at = around.find(prefix);
    if (at == std::wstring_view::npos) continue;
    const size_t digest = from + at + prefix.size();
    const std::wstring_view rest = text.substr(digest, end > digest ? end - digest : 0);
    if (rest.find_first_of(L" \t\r\n") == std::wstring_view::npos) return true;
  }
  return false;
}

bool ReferenceLabelBefore(std::wstring_view text, size_t start) {
  constexpr size_t kReach = 32;  // "Order confirmation no.: " and a little
  if (start > text.size()) return false;
  size_t from = start > kReach ? start - kReach : 0;
  const size_t newline = text.substr(from, start - from).rfind(L'\n');
  if (newline != std::wstring_view::npos) from += newline + 1;
  std::wstring_view before = text.substr(from, start - from);
  // The punctuation and the words for "number" between the label and the value.
  static constexpr std::wstring_view kNumberWords[] = {L"no",     L"nr",  L"n\u00b0", L"n\u00ba",
                                                       L"number", L"num", L"id"};
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    while (!before.empty() &&
           (IsBlank(before.back()) || before.back() == L':' || before.back() == L'#' ||
            before.back() == L'.' || before.back() == L'=' || before.back() == L'"')) {
      before.remove_suffix(1);
      trimmed = true;
    }
    for (std::wstring_view word : kNumberWords) {
      if (before.size() <= word.size()) continue;
      const std::wstring_view tail = before.substr(before.size() - word.size());
      const wchar_t prior = before[before.size() - word.size() - 1];
      bool same = true;
      for (size_t i = 0; i < word.size() && same; ++i)
        same = (tail[i] >= L'A' && tail[i] <= L'Z' ? tail[i] + 32 : tail[i]) == word[i];
      if (same && (IsBlank(prior) || prior == L'_' || prior == L'-')) {
        before.remove_suffix(word.size() + 1);
        trimmed = true;
      }
    }
  }
  size_t wordStart = before.size();
  while (wordStart > 0 && !IsBlank(before[wordStart - 1]) && before[wordStart - 1] != L'(' &&
         before[wordStart - 1] != L'"' && before[wordStart - 1] != L',') {
    --wordStart;
  }
  const std::vector<std::wstring> words = KeyWords(before.substr(wordStart));
  // "Cep" is Brazil's postcode and a Turkish mobile: a postcode has 8 digits.
  if (words.size() == 1 && words[0] == L"cep") {
    constexpr size_t kPostcodeDigits = 8;
    size_t digits = 0;
    for (size_t i = start; i < text.size() && text[i] != L'\n' && i < start + kReach; ++i) {
      if (text[i] >= L'0' && text[i] <= L'9') ++digits;
    }
    if (digits > kPostcodeDigits) return false;
  }
  return !words.empty() && AnyWordIn(words, kReferenceWords) && !AnyWordIn(words, kAccountWords) &&
         !AnyWordIn(words, kPersonWords);
}

bool TodayBefore(std::wstring_view text, size_t start) {
  // Lower case; the text is compared with ASCII letters folded.
  static constexpr std::wstring_view kToday[] = {L"today's date is",
                                                 L"today\u2019s date is",
                                                 L"today's date:",
                                                 L"today is",
                                                 L"current date:",
                                                 L"current date is",
                                                 L"the date today is",
                                                 L"date today:",
                                                 L"heute ist der",
                                                 L"heutiges datum:",
                                                 L"aujourd'hui nous sommes le",
                                                 L"nous sommes le",
                                                 L"date du jour :",
                                                 L"hoy es",
                                                 L"la fecha de hoy es",
                                                 L"oggi \u00e8 il",
                                                 L"data odierna:",
                                                 L"vandaag is het",
                                                 L"hoje \u00e9",
                                                 L"dzisiaj jest",
                                                 L"bug\u00fcn\u00fcn tarihi",
                                                 L"\u4eca\u65e5\u306f",
                                                 L"\u4eca\u5929\u662f"};
  size_t end = start;
  while (end > 0 && (text[end - 1] == L' ' || text[end - 1] == L'\t' || text[end - 1] == L'*' ||
                     text[end - 1] == L'`')) {
    --end;
  }
  for (std::wstring_view phrase : kToday) {
    if (end < phrase.size()) continue;
    bool same = true;
    for (size_t i = 0; i < phrase.size() && same; ++i) {
      const wchar_t c = text[end - phrase.size() + i];
      same = (c >= L'A' && c <= L'Z' ? c + 32 : c) == phrase[i];
    }
    // A phrase of its own, not the end of a longer word.
    const size_t at = end - phrase.size();
    if (same && (at == 0 || phrase[0] >= 0x3000 || !IsKeyLetter(text[at - 1]))) return true;
  }
  return false;
}

}  // namespace Corvane
