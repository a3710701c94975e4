// Links that open something private or point at a person: presigned storage
// links, share links to documents and folders, magic-login, reset and invite
// links, meeting and scheduling links and personal profile pages.
// Documentation and public project pages match none of these rules and are
// kept. URLs that carry a password or a webhook token are the secret
// recognizer's.

#include <algorithm>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "detect/common_words.h"
#include "detect/recognizer_scanners.h"

namespace Corvane::RecognizerScan {

namespace {

constexpr size_t kMaxUrlChars = 2048;     // longest URL read
constexpr size_t kMinQueryToken = 20;     // shortest token in a login or invite link
constexpr double kMinTokenEntropy = 3.3;  // bits per character of such a token

// A host (itself or any subdomain) and a path prefix after which at least
// `minRest` characters must follow.
struct UrlRule {
  std::wstring_view host;
  std::wstring_view path;
  size_t minRest;
  bool oneSegment = false;  // only a single path segment follows (a user's page, not a project's)
};

constexpr UrlRule kUrlRules[] = {
    // Meetings.
    {L"zoom.us", L"/j/", 9},
    {L"zoom.us", L"/my/", 3},
    {L"zoom.us", L"/w/", 9},
    {L"zoom.us", L"/s/", 9},
    {L"meet.google.com", L"/", 10},
    {L"teams.microsoft.com", L"/l/meetup-join/", 10},
    {L"teams.live.com", L"/meet/", 8},
    {L"webex.com", L"/meet/", 3},
    {L"webex.com", L"/join/", 3},
    {L"whereby.com", L"/", 3},
    {L"meet.jit.si", L"/", 3},
    {L"gotomeet.me", L"/", 3},
    {L"gotomeeting.com", L"/join/", 6},
    {L"chime.aws", L"/", 6},
    // Scheduling pages carry a person's name.
    {L"calendly.com", L"/", 2},
    {L"cal.com", L"/", 2},
    {L"savvycal.com", L"/", 2},
    {L"tidycal.com", L"/", 2},
    {L"zcal.co", L"/", 2},
    // Share links to documents, folders and files.
    {L"docs.google.com", L"/document/d/", 20},
    {L"docs.google.com", L"/spreadsheets/d/", 20},
    {L"docs.google.com", L"/presentation/d/", 20},
    {L"docs.google.com", L"/forms/d/", 20},
    {L"drive.google.com", L"/file/d/", 20},
    {L"drive.google.com", L"/drive/folders/", 20},
    {L"drive.google.com", L"/open", 10},
    {L"photos.google.com", L"/share/", 10},
    {L"photos.app.goo.gl", L"/", 6},
    {L"dropbox.com", L"/s/", 8},
    {L"dropbox.com", L"/scl/", 8},
    {L"dropbox.com", L"/sh/", 8},
    {L"1drv.ms", L"/", 6},
    {L"onedrive.live.com", L"/", 6},
    {L"sharepoint.com", L"/:", 6},
    {L"sharepoint.com", L"/personal/", 6},
    {L"box.com", L"/s/", 10},
    {L"wetransfer.com", L"/downloads/", 10},
    {L"we.tl", L"/", 6},
    {L"icloud.com", L"/iclouddrive/", 6},
    {L"icloud.com", L"/share/", 6},
    {L"figma.com", L"/file/", 10},
    {L"figma.com", L"/design/", 10},
    {L"airtable.com", L"/shr", 6},
    {L"loom.com", L"/share/", 10},
    {L"mega.nz", L"/file/", 6},
    {L"mega.nz", L"/folder/", 6},
    // Signing links open the signer's envelope.
    {L"docusign.net", L"/signing/", 6},
    {L"docusign.com", L"/signing/", 6},
    {L"na2.docusign.net", L"/member/", 6},
    // Personal profile pages.
    {L"linkedin.com", L"/in/", 3},
    {L"facebook.com", L"/profile.php", 4},
    {L"tiktok.com", L"/@", 2},
    {L"xing.com", L"/profile/", 3},
    {L"about.me", L"/", 3},
    {L"linktr.ee", L"/", 3},
    {L"github.com", L"/", 2, true},
    {L"gitlab.com", L"/", 2, true},
    {L"dribbble.com", L"/", 2, true},
    {L"behance.net", L"/", 2, true},
    {L"instagram.com", L"/", 2, true},
    {L"facebook.com", L"/", 2, true},
    {L"twitter.com", L"/", 2, true},
    {L"x.com", L"/", 2, true},
    {L"medium.com", L"/@", 2, true},
    {L"youtube.com", L"/@", 2, true},
    {L"threads.net", L"/@", 2, true},
    {L"pan.baidu.com", L"/s/", 6},
    {L"weibo.com", L"/u/", 4},
};

// Sections of a provider's own site that sit where a name would.
constexpr std::wstring_view kSiteSections[] = {
    L"pricing",      L"features",
    L"about",        L"blog",
    L"docs",         L"help",
    L"login",        L"signup",
    L"integrations", L"resources",
    L"careers",      L"legal",
    L"privacy",      L"terms",
    L"enterprise",   L"solutions",
    L"pages",        L"app",
    L"download",     L"support",
    L"product",      L"contact",
    L"security",     L"developers",
    L"api",          L"customers",
    L"partners",     L"press",
    L"jobs",         L"company",
    L"home",         L"features",
    L"orgs",         L"settings",
    L"marketplace",  L"explore",
    L"topics",       L"sponsors",
    L"join",         L"collections",
    L"trending",     L"notifications",
    L"new",          L"organizations",
    L"apps",         L"search",
    L"site",         L"explore",
    L"discover",     L"watch",
    L"results",      L"shorts",
    L"reel",         L"p",
    L"stories",      L"i",
    L"intent",       L"share",
    L"hashtag",      L"groups",
    L"events",       L"marketplace",
    L"gaming",       L"watch",
    L"shots",        L"tags",
    L"users",        L"dashboard",
    L"projects",     L"readme",
    L"status",       L"user",
    L"repos",        L"graphql",
    L"gists",        L"codespaces",
    L"issues",       L"pulls",
};

// Query parameters of presigned storage links.
constexpr std::wstring_view kPresignedMarkers[] = {
    L"x-amz-signature=",   L"x-amz-credential=", L"x-amz-security-token=", L"x-goog-signature=",
    L"x-goog-credential=", L"googleaccessid=",   L"key-pair-id=",          L"awsaccesskeyid=",
};

// Query parameters that carry a login, reset, invite or access token.
constexpr std::wstring_view kTokenParameters[] = {
    L"token",
    L"access_token",
    L"auth",
    L"auth_token",
    L"code",
    L"key",
    L"otp",
    L"magic",
    L"ticket",
    L"invite",
    L"invitation",
    L"sig",
    L"signature",
    L"hash",
    L"t",
    L"k",
    L"login_token",
    L"reset_token",
    L"confirmation_token",
    L"verification_token",
    L"session",
    L"sid",
    L"pwd",
};

bool IsUrlUnit(wchar_t c) {
  return !(c <= L' ' || c == L'"' || c == L'\'' || c == L'<' || c == L'>' || c == L'`' ||
           c == L'\\' || c == L'{' || c == L'}' || c == L'|' || c == L'^' || c >= 0x3000);
}

bool HostMatches(std::wstring_view host, std::wstring_view rule) {
  if (host.size() == rule.size()) return StartsWithAt(host, 0, rule, true);
  return host.size() > rule.size() && host[host.size() - rule.size() - 1] == L'.' &&
         StartsWithAt(host, host.size() - rule.size(), rule, true);
}

bool IsRandomToken(std::wstring_view value) {
  if (value.size() < kMinQueryToken) return false;
  bool letter = false;
  bool digit = false;
  for (wchar_t c : value) {
    letter = letter || IsAsciiAlpha(c);
    digit = digit || IsDigit(c);
  }
  return letter && digit && EntropyBitsPerChar(value) >= kMinTokenEntropy &&
         !IsPlaceholderValue(value);
}

bool QueryCarriesToken(std::wstring_view query) {
  size_t pos = 0;
  while (pos < query.size()) {
    size_t amp = query.find(L'&', pos);
    if (amp == std::wstring_view::npos) amp = query.size();
    std::wstring_view pair = query.substr(pos, amp - pos);
    const size_t eq = pair.find(L'=');
    if (eq != std::wstring_view::npos) {
      std::wstring_view name = pair.substr(0, eq);
      std::wstring_view value = pair.substr(eq + 1);
      for (std::wstring_view p : kTokenParameters) {
        if (name.size() == p.size() && StartsWithAt(name, 0, p, true) && IsRandomToken(value))
          return true;
      }
    }
    pos = amp + 1;
  }
  return false;
}

// Paths of login, reset, invite and confirmation links, whose last segment
// may be the token itself.
bool IsMagicPath(std::wstring_view path) {
  static constexpr std::wstring_view kWords[] = {
      L"magic",  L"verify",  L"reset",        L"invite",      L"confirm", L"activate", L"login",
      L"signin", L"sign-in", L"passwordless", L"unsubscribe", L"accept",  L"join",     L"share"};
  for (std::wstring_view w : kWords) {
    if (ContainsFolded(path, w)) return true;
  }
  return false;
}

bool IsPrivateUrl(std::wstring_view host, std::wstring_view path, std::wstring_view query) {
  for (std::wstring_view m : kPresignedMarkers) {
    if (ContainsFolded(query, m)) return true;
  }
  // Azure shared access signatures: a signature with a service version.
  if ((query.starts_with(L"sig=") || ContainsFolded(query, L"&sig=")) &&
      ContainsFolded(query, L"sv=")) {
    return true;
  }
  for (const UrlRule& rule : kUrlRules) {
    if (!HostMatches(host, rule.host) || !StartsWithAt(path, 0, rule.path, true)) continue;
    std::wstring_view rest = path.substr(rule.path.size());
    const size_t slash = rest.find(L'/');
    std::wstring_view first = rest.substr(0, slash);
    bool section = false;
    for (std::wstring_view s : kSiteSections) {
      section = section || (first.size() == s.size() && StartsWithAt(first, 0, s, true));
    }
    if (section) continue;
    // "github.com/jdoe" is a person's page; "github.com/org/project" a project's,
    // and "api.github.com/user" an endpoint.
    if (rule.oneSegment && StartsWithAt(host, 0, L"api.", true)) continue;
    if (rule.oneSegment &&
        (first.empty() || (slash != std::wstring_view::npos && slash + 1 < rest.size()))) {
      continue;
    }
    if (rest.size() + query.size() < rule.minRest) continue;
    // A company's own page ("github.com/facebook") is public.
    if (rule.oneSegment && !first.empty()) {
      std::wstring org(first);
      org[0] = static_cast<wchar_t>(std::towupper(org[0]));
      if (IsOrganization(first) || IsOrganization(org)) continue;
    }
    if (IsPlaceholderValue(rest) && !rest.empty() && rest.find(L'<') != std::wstring_view::npos)
      continue;
    if (ContainsFolded(rest, L"example") || ContainsFolded(rest, L"your-") ||
        ContainsFolded(rest, L"xxx")) {
      continue;
    }
    return true;
  }
  if (QueryCarriesToken(query)) return true;
  if (IsMagicPath(path)) {
    const size_t lastSlash = path.rfind(L'/');
    std::wstring_view last = path.substr(lastSlash + 1);
    if (IsRandomToken(last)) return true;
  }
  return false;
}

}  // namespace

namespace {

// Trims the sentence's punctuation off a URL's end.
size_t TrimUrlEnd(std::wstring_view text, size_t from, size_t end) {
  while (end > from && (text[end - 1] == L'.' || text[end - 1] == L',' || text[end - 1] == L')' ||
                        text[end - 1] == L';' || text[end - 1] == L']' || text[end - 1] == L'!' ||
                        text[end - 1] == L'?' || text[end - 1] == L':')) {
    --end;
  }
  return end;
}

// Words that make a link someone's own ("my portfolio:", "her site is",
// "mein Blog"): a personal site identifies its owner. Lower case. "our" is
// left out: a team's repository is a public project's.
constexpr std::wstring_view kOwners[] = {
    L"my",  L"her",  L"his",      L"mein", L"meine", L"meinen", L"sein", L"seine",
    L"ihr", L"ihre", L"mon",      L"ma",   L"son",   L"sa",     L"mi",   L"su",
    L"mio", L"mia",  L"suo",      L"mijn", L"zijn",  L"haar",   L"meu",  L"minha",
    L"seu", L"sua",  L"m\u00f3j", L"moja", L"moje",  L"jego",   L"jej",  L"benim"};
constexpr std::wstring_view kOwnPages[] = {
    L"site",       L"website",   L"homepage", L"blog",    L"portfolio", L"page",        L"repo",
    L"repository", L"profile",   L"cv",       L"resume",  L"github",    L"gitlab",      L"webseite",
    L"seite",      L"profil",    L"sitio",    L"web",     L"pagina",    L"p\u00e1gina", L"strona",
    L"sito",       L"instagram", L"linkedin", L"channel", L"kanal",     L"cha\u00eene"};

bool IsUrlWordChar(wchar_t c) { return IsAsciiAlpha(c) || (c >= 0xC0 && c < 0x250); }

// Whether the words just before `begin` on its line say whose the link is.
bool OwnedLinkBefore(std::wstring_view text, size_t begin) {
  constexpr size_t kReach = 48;
  size_t from = begin > kReach ? begin - kReach : 0;
  const size_t lineStart = text.substr(from, begin - from).rfind(L'\n');
  if (lineStart != std::wstring_view::npos) from += lineStart + 1;
  // The last words before the link, nearest last.
  std::vector<std::wstring> words;
  size_t pos = from;
  while (pos < begin) {
    while (pos < begin && !IsUrlWordChar(text[pos])) ++pos;
    const size_t start = pos;
    while (pos < begin && IsUrlWordChar(text[pos])) ++pos;
    if (pos == start) break;
    std::wstring word;
    for (size_t k = start; k < pos; ++k) word.push_back(LowerAscii(text[k]));
    words.push_back(std::move(word));
  }
  constexpr size_t kLastWords = 4;  // "my site is at", "meine Webseite:"
  const size_t first = words.size() > kLastWords ? words.size() - kLastWords : 0;
  const auto in = [](const std::wstring& w, auto& list) {
    return std::any_of(std::begin(list), std::end(list),
                       [&](std::wstring_view entry) { return w == entry; });
  };
  for (size_t i = first; i < words.size(); ++i) {
    if (!in(words[i], kOwners)) continue;
    for (size_t j = i + 1; j < words.size() && j <= i + 2; ++j) {
      if (in(words[j], kOwnPages)) return true;
    }
  }
  return false;
}

// Hosts of reference pages that someone may call their favourite page.
bool IsReferenceHost(std::wstring_view host) {
  return host.starts_with(L"docs.") || host.starts_with(L"developer.") ||
         host.find(L"wikipedia.org") != std::wstring_view::npos ||
         host.find(L"stackoverflow.com") != std::wstring_view::npos;
}

// Emits [begin, end) when the host and path after `hostStart` make a private
// link.
void CheckUrl(std::wstring_view text, size_t begin, size_t hostStart, size_t end,
              std::vector<PIIEntity>& out) {
  std::wstring_view rest = text.substr(hostStart, end - hostStart);
  size_t hostEnd = 0;
  while (hostEnd < rest.size() && rest[hostEnd] != L'/' && rest[hostEnd] != L'?' &&
         rest[hostEnd] != L'#') {
    ++hostEnd;
  }
  std::wstring_view authority = rest.substr(0, hostEnd);
  if (authority.find(L'@') != std::wstring_view::npos) return;  // carries credentials: a secret
  std::wstring_view host = authority.substr(0, authority.find(L':'));
  std::wstring_view afterHost = rest.substr(hostEnd);
  const size_t q = afterHost.find(L'?');
  std::wstring_view path = afterHost.substr(0, q);
  const size_t hash = path.find(L'#');
  if (hash != std::wstring_view::npos) path = path.substr(0, hash);
  std::wstring_view query =
      q == std::wstring_view::npos ? std::wstring_view() : afterHost.substr(q + 1);
  if (path.empty()) path = L"/";
  if (IsPrivateUrl(host, path, query) || (OwnedLinkBefore(text, begin) && !IsReferenceHost(host)))
    Emit(out, text, begin, end, L"private_url");
}

}  // namespace

void PrivateUrls(std::wstring_view text, std::vector<PIIEntity>& out) {
  size_t i = 0;
  while (i + 2 < text.size()) {
    const size_t sep = text.find(L"://", i);
    if (sep == std::wstring_view::npos) break;
    size_t begin = sep;
    while (begin > 0 && sep - begin < 12 && IsAsciiAlpha(text[begin - 1])) --begin;
    std::wstring_view scheme = text.substr(begin, sep - begin);
    const bool web = (scheme.size() == 4 && StartsWithAt(scheme, 0, L"http", true)) ||
                     (scheme.size() == 5 && StartsWithAt(scheme, 0, L"https", true));
    size_t end = sep + 3;
    while (end < text.size() && end - begin < kMaxUrlChars && IsUrlUnit(text[end])) ++end;
    i = std::max(end, sep + 3);
    if (!web) continue;
    CheckUrl(text, begin, sep + 3, TrimUrlEnd(text, sep + 3, end), out);
  }
  // The same links written without a scheme ("linkedin.com/in/anna-weber",
  // "www.calendly.com/anna"): a host of the rules that opens a word.
  for (const UrlRule& rule : kUrlRules) {
    for (size_t at = text.find(rule.host); at != std::wstring_view::npos;
         at = text.find(rule.host, at + 1)) {
      size_t begin = at;
      if (begin >= 4 && text.substr(begin - 4, 4) == L"www.") begin -= 4;
      if (begin > 0 && (IsUrlUnit(text[begin - 1]) || text[begin - 1] == L'/')) continue;
      const size_t afterHost = at + rule.host.size();
      if (afterHost >= text.size() || text[afterHost] != L'/') continue;
      size_t end = afterHost;
      while (end < text.size() && end - begin < kMaxUrlChars && IsUrlUnit(text[end])) ++end;
      CheckUrl(text, begin, begin, TrimUrlEnd(text, afterHost, end), out);
    }
  }
}

}  // namespace Corvane::RecognizerScan
