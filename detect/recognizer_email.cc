// E-mail addresses of people, plain or URL-encoded ("name%40mail.com").
// Role addresses of organisations and reserved example domains are kept.

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <string>

#include "detect/recognizer_scanners.h"
#include "detect/recognizers.h"

namespace Corvane::RecognizerScan {

namespace {

// Caps the backward walk over the local part in TryAddress; a run of local units that goes on past
// this length drops the whole candidate instead of cutting it short.
constexpr size_t kMaxLocalPart = 64;  // longest local part an address may have
// Caps the forward scan over the domain: it takes at most kMaxDomain + 1 units and then stops, so
// a longer run is cut rather than rejected.
constexpr size_t kMaxDomain = 253;    // longest domain name

// Accepts '%' so that earlier "%xx" escapes stay inside an encoded local part, and accepts
// non-ASCII letters from U+00C0 up to but not including U+2000, where general punctuation begins.
bool IsLocalUnit(wchar_t c) {
  return IsAsciiAlnum(c) || c == L'.' || c == L'_' || c == L'+' || c == L'-' || c == L'%' ||
         c == L'\'' || (c >= 0xC0 && c < 0x2000);
}
// Narrower than IsLocalUnit: '_', '+', '%' and the apostrophe end a domain, which lets TryAddress
// look at the unit that stopped the scan.
bool IsDomainUnit(wchar_t c) {
  return IsAsciiAlnum(c) || c == L'.' || c == L'-' || (c >= 0xC0 && c < 0x2000);
}

// Local parts that name a function of an organisation, not a person.
constexpr std::wstring_view kRoleLocalParts[] = {
    L"noreply",
    L"no-reply",
    L"no_reply",
    L"donotreply",
    L"do-not-reply",
    L"do_not_reply",
    L"support",
    L"info",
    L"billing",
    L"sales",
    L"contact",
    L"admin",
    L"administrator",
    L"webmaster",
    L"postmaster",
    L"hostmaster",
    L"abuse",
    L"security",
    L"help",
    L"helpdesk",
    L"hello",
    L"team",
    L"office",
    L"privacy",
    L"legal",
    L"press",
    L"media",
    L"marketing",
    L"careers",
    L"jobs",
    L"hr",
    L"feedback",
    L"newsletter",
    L"news",
    L"notifications",
    L"notification",
    L"alerts",
    L"alert",
    L"mailer-daemon",
    L"root",
    L"accounts",
    L"accounting",
    L"service",
    L"services",
    L"customerservice",
    L"customer.service",
    L"enquiries",
    L"inquiries",
    L"orders",
    L"invoices",
    L"invoice",
    L"bounce",
    L"bounces",
    L"nobody",
    L"git",
    L"devnull",
    L"dev-null",
    L"mail",
    L"email",
    L"kontakt",
    L"bestellung",
    L"rechnung",
    L"datenschutz",
    L"impressum",
    L"contacto",
    L"ventas",
    L"soporte",
    L"ayuda",
    L"facturacion",
    L"assistance",
    L"commercial",
    L"contatto",
    L"assistenza",
    L"vendite",
    L"amministrazione",
    L"klantenservice",
    L"atendimento",
    L"suporte",
    L"contato",
    L"biuro",
    L"kontakt",
    L"pomoc",
    L"destek",
    L"iletisim",
    L"bilgi",
    L"reply",
    L"unsubscribe",
    L"compliance",
    L"partners",
    L"partnerships",
    L"investors",
    L"ir",
    L"dpo",
    L"gdpr",
    L"it",
    L"ops",
    L"devops",
    L"engineering",
    L"dev",
    L"build",
    L"ci",
    L"bot",
    L"robot",
    L"github-actions",
    L"copilot",  // the coding assistant's attribution address
    L"dependabot",
    L"renovate",
    L"reception",
    L"frontdesk",
    L"booking",
    L"bookings",
    L"reservations",
    L"hiring",
    L"recruiting",
    L"talent",
    L"payroll",
    L"finance",
    L"purchasing",
    L"procurement",
    L"shop",
    L"store",
    L"orders",
    L"customercare",
    L"care",
    L"welcome",
    L"community",
    L"events",
    L"membership",
    L"members",
    L"office",
    L"secretariat",
    L"lettings",
    L"rentals",
    L"bookings",
    L"booking",
    L"reservations",
    L"reception",
    L"frontdesk",
    L"events",
    L"partners",
    L"payroll",
    L"payments",
    L"returns",
    L"shop",
    L"store",
    L"studio",
    L"dev",
    L"ops",
    L"it",
    L"compliance",
    L"investors",
    L"recruitment",
    L"admissions",
    L"appointments",
    L"opensource",
    L"oss",
    L"bugs",
    L"backup",
    L"backups",
    L"reports",
    L"reporting",
    L"ap",
    L"ar",
    L"complaints",
    L"logistics",
    L"warehouse",
    L"lager",
    L"versand",
    L"buchhaltung",
    L"verwaltung",
    L"administracion",
    L"administration",
    L"compta",
    L"comptabilite",
    L"facturation",
    L"contabilidad",
    L"administratie",
    L"boekhouding",
    L"financeiro",
    L"sac",  // Brazil's customer service
};

// Reports whether the address belongs to a function rather than a person, by several tests in
// turn: exact role name, role word among the parts, automated-sender markers in the local part,
// and a no-reply domain.
bool IsRoleAddress(std::wstring_view local, std::wstring_view domain) {
  std::wstring lower;
  for (wchar_t c : local) {
    // Example: "Support+tickets" becomes "support", which matches the list below; only ASCII
    // letters are lowered, other units are kept as they are.
    if (c == L'+') break;  // sub-addressing: the part before "+" is the mailbox
    lower.push_back(LowerAscii(c));
  }
  // Exact match against the whole lowered mailbox, so "info" matches but "infos" does not.
  for (std::wstring_view role : kRoleLocalParts) {
    if (lower == role) return true;
  }
  // Compound role names: "accounts-payable", "cto-office", "phishing".
  static constexpr std::wstring_view kRoleWords[] = {L"office",
                                                     L"payable",
                                                     L"receivable",
                                                     L"phishing",
                                                     L"recruit",
                                                     L"recruiting",
                                                     L"recruitment",
                                                     L"rejestracja",
                                                     L"sekretariat",
                                                     L"support",
                                                     L"billing",
                                                     L"noreply",
                                                     L"helpdesk",
                                                     L"service",
                                                     L"team",
                                                     L"info",
                                                     L"kontakt",
                                                     L"contact",
                                                     L"sales",
                                                     L"orders",
                                                     L"invoices",
                                                     L"admin",
                                                     L"fatture",
                                                     L"fattura",
                                                     L"rechnungen",
                                                     L"factures",
                                                     L"facturas",
                                                     L"faturas",
                                                     L"faktury",
                                                     L"fatura",
                                                     L"facturacion",
                                                     L"boekhouding",
                                                     L"administratie",
                                                     L"ksiegowosc",
                                                     L"klantendienst",
                                                     L"klantenservice",
                                                     L"geral",
                                                     L"kundenservice",
                                                     L"kundendienst",
                                                     L"servizioclienti",
                                                     L"atencionalcliente",
                                                     L"servicioalcliente",
                                                     L"obslugaklienta",
                                                     L"musterihizmetleri",
                                                     L"secretaria",
                                                     L"recepcion",
                                                     L"recepcao",
                                                     L"segreteria",
                                                     L"verwaltung",
                                                     L"vendas",
                                                     L"ventes",
                                                     L"vertrieb",
                                                     L"sprzedaz",
                                                     L"notificaciones",
                                                     L"notificacoes",
                                                     L"notifiche",
                                                     L"benachrichtigung",
                                                     L"benachrichtigungen",
                                                     L"powiadomienia",
                                                     L"bildirim",
                                                     L"avisos",
                                                     L"obsluga",
                                                     L"atendimento"};
  // Splits the mailbox on '-', '.' and '_' and tests each part: "accounts-payable" gives
  // "accounts" and "payable", and "payable" is a role word, so the address is kept.
  size_t tokenStart = 0;
  // Runs to i == size so that the last part, which has no separator after it, is also tested.
  for (size_t i = 0; i <= lower.size(); ++i) {
    if (i == lower.size() || lower[i] == L'-' || lower[i] == L'.' || lower[i] == L'_') {
      std::wstring_view token = std::wstring_view(lower).substr(tokenStart, i - tokenStart);
      for (std::wstring_view w : kRoleWords) {
        if (token == w) return true;
      }
      tokenStart = i + 1;
    }
  }
  if (lower == L"rh" || lower == L"recruit") return true;
  // Automated senders: "noreply-123@", "no.reply@", GitHub's
  // "123+name@users.noreply.github.com".
  if (lower.find(L"noreply") != std::wstring::npos ||
      lower.find(L"no-reply") != std::wstring::npos ||
      lower.find(L"no.reply") != std::wstring::npos ||
      lower.find(L"donotreply") != std::wstring::npos) {
    return true;
  }
  // Falls back to the domain, so any mailbox on a host whose name holds "noreply" or "no-reply"
  // counts as a role address.
  return ContainsFolded(domain, L"noreply") || ContainsFolded(domain, L"no-reply");
}

// Checks the size first so that s.size() - suffix.size() cannot wrap around as size_t, then
// compares the tail with StartsWithAt, passing true as ContainsFolded's sibling helpers do.
bool EndsWithFolded(std::wstring_view s, std::wstring_view suffix) {
  return s.size() >= suffix.size() && StartsWithAt(s, s.size() - suffix.size(), suffix, true);
}

// The addresses of the users of a public fake REST API that tutorials and
// tests paste everywhere ("Leanne Graham", "Sincere@april.biz"): sample data.
bool IsSampleDataAddress(std::wstring_view local, std::wstring_view domain) {
  static constexpr std::wstring_view kSamples[] = {
      L"sincere@april.biz",         L"shanna@melissa.tv",        L"nathan@yesenia.net",
      L"julianne.oconner@kory.org", L"lucio_hettinger@annie.ca", L"karley_dach@jasper.info",
      L"telly.hoeger@billy.biz",    L"sherwood@rosamond.me",     L"chaim_mcdermott@dana.io",
      L"rey.padberg@karina.biz",
  };
  // Rebuilds "local@domain" in ASCII lower case so that one exact comparison against the table
  // covers any capitalisation.
  std::wstring address;
  for (wchar_t c : local) address.push_back(LowerAscii(c));
  address.push_back(L'@');
  for (wchar_t c : domain) address.push_back(LowerAscii(c));
  return std::find(std::begin(kSamples), std::end(kSamples), address) != std::end(kSamples);
}

// Reserved for documentation and testing, so no person receives mail there.
bool IsExampleDomain(std::wstring_view domain) {
  // example.com, example.org, and their counterparts under country domains
  // ("example.jp", "example.co.uk"), with any subdomain.
  size_t labelStart = 0;
  // Walks each label that has a dot after it; the last label is never tested here, which leaves a
  // bare final "example" to the reserved-suffix check below.
  while (labelStart < domain.size()) {
    size_t dot = domain.find(L'.', labelStart);
    if (dot == std::wstring_view::npos) break;
    std::wstring_view label = domain.substr(labelStart, dot - labelStart);
    std::wstring_view rest = domain.substr(dot + 1);
    // Example: for "mail.example.co.uk" the label "example" is followed by "co.uk", five units, so
    // it matches; for "example.com.other.net" the rest has dots and is longer than six units, so
    // it does not.
    if (label.size() == 7 && StartsWithAt(label, 0, L"example", true) &&
        (rest.find(L'.') == std::wstring_view::npos || rest.size() <= 6)) {
      return true;
    }
    labelStart = dot + 1;
  }
  // Each suffix starts with a dot, so a domain ending in "contest" does not match ".test"; only a
  // whole final label does.
  static constexpr std::wstring_view kReservedTlds[] = {L".test",      L".example", L".invalid",
                                                        L".localhost", L".local",   L".internal"};
  for (std::wstring_view tld : kReservedTlds) {
    if (EndsWithFolded(domain, tld)) return true;
  }
  return false;
}

// File extensions that look like a top-level domain after "@" in asset
// names ("icon@2x.png") and decorators.
bool IsFileExtension(std::wstring_view tld) {
  static constexpr std::wstring_view kExtensions[] = {
      L"png",   L"jpg",  L"jpeg", L"gif",  L"svg", L"webp", L"ico",  L"pdf",  L"js",   L"mjs",
      L"cjs",   L"ts",   L"tsx",  L"jsx",  L"css", L"scss", L"json", L"yaml", L"yml",  L"md",
      L"txt",   L"html", L"htm",  L"py",   L"rb",  L"go",   L"rs",   L"java", L"kt",   L"cc",
      L"cpp",   L"hpp",  L"lock", L"toml", L"xml", L"zip",  L"gz",   L"tar",  L"tgz",  L"wasm",
      L"map",   L"vue",  L"php",  L"sh",   L"log", L"csv",  L"mp4",  L"mp3",  L"avif", L"woff",
      L"woff2", L"ttf",  L"otf",  L"eot",  L"bmp", L"tiff", L"heic", L"mov",  L"webm", L"sql"};
  for (std::wstring_view e : kExtensions) {
    // The size check plus a match at offset 0 means equality of the whole label, not a prefix
    // match.
    if (tld.size() == e.size() && StartsWithAt(tld, 0, e, true)) return true;
  }
  return false;
}

// Checks the address whose separator ("@" or "%40", `sepLength` units) is
// at `at`, and emits it.
void TryAddress(std::wstring_view text, size_t at, size_t sepLength, std::vector<PIIEntity>& out) {
  // Starts at the separator and walks left; with "%40" the separator begins at '%', so the local
  // part ends just before the escape.
  size_t begin = at;
  while (begin > 0 && at - begin < kMaxLocalPart + 1 && IsLocalUnit(text[begin - 1])) --begin;
  if (begin > 0 && IsLocalUnit(text[begin - 1])) return;  // local part too long
  // "mailto:" and URL query prefixes are not part of the address; an encoded
  // address in a query keeps its own "%xx" escapes only.
  while (begin < at && (text[begin] == L'.' || text[begin] == L'-' || text[begin] == L'\''))
    ++begin;
  // Nothing but dots, hyphens or apostrophes stood before the separator, so there is no mailbox to
  // report.
  if (begin == at) return;
  // The user part of a URL ("https://key@o1.ingest.sentry.io") is no address.
  if (begin >= 3 && text.substr(begin - 3, 3) == L"://") return;
  std::wstring_view local = text.substr(begin, at - begin);
  if (local.back() == L'.') return;

  // Skips the whole separator, one unit for '@' or U+FF20 and three for "%40".
  size_t domainStart = at + sepLength;
  size_t end = domainStart;
  while (end < text.size() && end - domainStart <= kMaxDomain && IsDomainUnit(text[end])) ++end;
  while (end > domainStart && (text[end - 1] == L'.' || text[end - 1] == L'-')) --end;
  if (end == domainStart) return;
  std::wstring_view domain = text.substr(domainStart, end - domainStart);
  const size_t lastDot = domain.rfind(L'.');
  // Needs a dot and needs something before it, so "a@com" and "a@.com" are both rejected.
  if (lastDot == std::wstring_view::npos || lastDot == 0) return;
  std::wstring_view tld = domain.substr(lastDot + 1);
  if (tld.size() < 2 || !std::all_of(tld.begin(), tld.end(),
                                     [](wchar_t c) { return IsAsciiAlpha(c) || c >= 0xC0; })) {
    return;
  }
  // Empty labels such as "b..com" mean the run is not a host name.
  if (domain.find(L"..") != std::wstring_view::npos) return;
  if (IsFileExtension(tld)) return;
  // An address glued to more word characters is part of something else.
  if (end < text.size() && (text[end] == L'_' || text[end] == L'@')) return;
  // Kept addresses are skipped without a trace: no entity is emitted for role, example or
  // sample-data addresses.
  if (IsRoleAddress(local, domain) || IsExampleDomain(domain) || IsSampleDataAddress(local, domain))
    return;
  // The span runs from the first local unit through the trimmed domain and includes the separator,
  // so an encoded match covers its "%40".
  Emit(out, text, begin, end, L"private_email");
}

}  // namespace

}  // namespace Corvane::RecognizerScan

namespace Corvane {

// Answers whether a single address would be kept by the same three filters TryAddress applies,
// without TryAddress's length caps, trimming or domain-shape checks.
bool IsKeptEmailAddress(std::wstring_view text) {
  using namespace RecognizerScan;
  size_t at = text.find(L'@');
  size_t sepLength = 1;
  // Looks for a fullwidth '@' only when there is no ASCII '@', and for "%40" only when neither is
  // present; the first hit of the chosen kind is used.
  if (at == std::wstring_view::npos) at = text.find(L'\uff20');
  if (at == std::wstring_view::npos) {
    at = text.find(L"%40");
    sepLength = 3;
  }
  // A separator at position 0 leaves no local part.
  if (at == std::wstring_view::npos || at == 0) return false;
  size_t begin = at;
  while (begin > 0 && IsLocalUnit(text[begin - 1])) --begin;
  size_t end = at + sepLength;
  while (end < text.size() && IsDomainUnit(text[end])) ++end;
  const std::wstring_view local = text.substr(begin, at - begin);
  // The domain is taken exactly as scanned, so trailing dots or hyphens stay in it.
  const std::wstring_view domain = text.substr(at + sepLength, end - at - sepLength);
  if (local.empty() || domain.empty()) return false;
  return IsRoleAddress(local, domain) || IsExampleDomain(domain) ||
         IsSampleDataAddress(local, domain);
}

}  // namespace Corvane

namespace Corvane::RecognizerScan {

// Tries every separator position independently, so one text can yield several addresses and an
// address glued to another is handled by TryAddress's checks.
void Emails(std::wstring_view text, std::vector<PIIEntity>& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'@') {
      TryAddress(text, i, 1, out);
    } else if (c == L'%' && i + 2 < text.size() && text[i + 1] == L'4' && text[i + 2] == L'0') {
      TryAddress(text, i, 3, out);
    } else if (c == 0xFF20) {  // fullwidth "@" in Japanese and Chinese text
      TryAddress(text, i, 1, out);
    }
  }
}

// Decides whether the display name in [start, end) belongs to a team or service: the address that
// follows in angle brackets or parentheses must be kept by IsKeptEmailAddress, and every word of
// the name must either show up in that address or end in a team word.
bool OrganisationSender(std::wstring_view text, size_t start, size_t end) {
  // An address bracket that is longer than this, counting from the opening bracket to the closing
  // one, is not taken as the sender's address.
  constexpr size_t kMaxAddress = 120;
  size_t pos = end;
  // Skips the spaces, straight quotes, U+201D and U+00BB that may close a quoted display name
  // before the bracket.
  while (pos < text.size() &&
         (text[pos] == L' ' || text[pos] == L'"' || text[pos] == 0x201D || text[pos] == 0xBB)) {
    ++pos;
  }
  if (pos >= text.size() || (text[pos] != L'<' && text[pos] != L'(')) return false;
  // The closing bracket must match the opening one: '<' pairs with '>' and '(' pairs with ')'.
  const wchar_t close = text[pos] == L'<' ? L'>' : L')';
  const size_t closeAt = text.find(close, pos + 1);
  if (closeAt == std::wstring_view::npos || closeAt - pos > kMaxAddress) return false;
  const std::wstring_view address = text.substr(pos + 1, closeAt - pos - 1);
  // Needs an ASCII '@' inside the brackets, so a bracketed address with only a fullwidth sign or
  // "%40" returns false here.
  if (address.find(L'@') == std::wstring_view::npos || !IsKeptEmailAddress(address)) return false;
  std::wstring folded;
  // Keeps only ASCII letters and digits in lower case, so "support@acme-corp.com" folds to
  // "supportacmecorpcom" and name words are searched in that single string.
  for (wchar_t c : address) {
    if (IsAsciiAlnum(c)) folded.push_back(LowerAscii(c));
  }
  // Words a team or a service signs with ("Bestellservice", "Equipo").
  static constexpr std::wstring_view kTeamWords[] = {
      L"team",   L"service", L"services",         L"support",      L"equipo",   L"\u00e9quipe",
      L"equipe", L"squadra", L"servizio",         L"servi\u00e7o", L"servicio", L"dienst",
      L"destek", L"ekibi",   L"zesp\u00f3\u0142", L"obs\u0142uga", L"helpdesk", L"info"};
  const std::wstring_view name = text.substr(start, end - start);
  size_t words = 0;
  // Splits the name on space, '-', '.' and '&'; empty parts and parts made only of digits are
  // skipped and not counted.
  for (size_t at = 0; at < name.size();) {
    size_t stop = name.find_first_of(L" -.&", at);
    if (stop == std::wstring_view::npos) stop = name.size();
    std::wstring word;
    for (wchar_t c : name.substr(at, stop - at))
      word.push_back(static_cast<wchar_t>(std::towlower(c)));
    at = stop + 1;
    if (word.empty() || std::all_of(word.begin(), word.end(), IsDigit)) continue;
    ++words;
    constexpr size_t kMinWord = 3;
    // Words shorter than three units never count as found in the address, so "Al" cannot match by
    // chance.
    const bool inAddress = word.size() >= kMinWord && folded.find(word) != std::wstring::npos;
    const bool teamWord = std::any_of(std::begin(kTeamWords), std::end(kTeamWords),
                                      [&](std::wstring_view team) { return word.ends_with(team); });
    if (!inAddress && !teamWord) return false;
  }
  // A name with no counted words, for example one made only of digits or separators, is not taken
  // as an organisation.
  return words > 0;
}

}  // namespace Corvane::RecognizerScan
