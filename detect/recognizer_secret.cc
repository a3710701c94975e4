// Credentials: a table of the formats that providers publish for their keys
// and tokens, JSON web tokens, PEM private key blocks, password hashes,
// connection strings and URLs that carry a password, webhook URLs with their
// token, and the values of assignments to credential-named keys
// ("password=", "api_key:", "\"token\": \"...\"", "Authorization: Bearer
// ...") that pass a length and entropy test. Passwords and codes named in
// running text are recognizer_prose.cc's. Placeholders and the vendors'
// documented samples are kept.
//
// One pass over the text: a token start is looked up by its first character
// in the format table; "$", "-----", "://", "=", ":" and "Bearer" send the
// scan to the rule that owns them. Every rule reads a bounded stretch of the
// text, so the scan is linear.

#include <algorithm>
#include <array>
#include <string>

#include "detect/recognizer_scanners.h"

namespace Corvane::RecognizerScan {

namespace {

constexpr size_t kMaxKeyChars = 64;            // longest key name an assignment rule reads back
constexpr size_t kMaxAssignedValue = 512;      // longest assigned value considered
constexpr size_t kMinTokenValue = 16;          // shortest value of a key or token assignment
constexpr size_t kMinPasswordValue = 6;        // shortest value of a password assignment
constexpr double kMinTokenEntropy = 3.0;       // bits per character of a random-looking token
constexpr double kMinPasswordEntropy = 2.3;    // bits per character of a password
constexpr size_t kMaxPemChars = 16384;         // longest PEM block (a 8192-bit RSA key is ~6.5 KB)
constexpr size_t kMinCodeDigits = 3;           // shortest PIN, CVV or one-time code
constexpr size_t kMaxCodeDigits = 8;           // longest one
constexpr size_t kMaxPemLabel = 48;            // longest label of a BEGIN or END line
constexpr size_t kMaxUrlChars = 2048;          // longest URL read
constexpr size_t kMaxConnectionString = 1024;  // longest "Key=Value;..." connection string

enum class Body {
  kAlnum,       // [A-Za-z0-9]
  kWord,        // [A-Za-z0-9_]
  kUrlSafe,     // [A-Za-z0-9_-]
  kUrlSafeDot,  // [A-Za-z0-9_.-]
  kHexLower,    // [0-9a-f]
  kUpperAlnum,  // [A-Z0-9]
};

bool InBody(Body body, wchar_t c) {
  switch (body) {
    case Body::kAlnum:
      return IsAsciiAlnum(c);
    case Body::kWord:
      return IsAsciiAlnum(c) || c == L'_';
    case Body::kUrlSafe:
      return IsAsciiAlnum(c) || c == L'_' || c == L'-';
    case Body::kUrlSafeDot:
      return IsAsciiAlnum(c) || c == L'_' || c == L'-' || c == L'.';
    case Body::kHexLower:
      return IsDigit(c) || (c >= L'a' && c <= L'f');
    case Body::kUpperAlnum:
      return IsUpper(c) || IsDigit(c);
  }
  return false;
}

// A credential format: a fixed prefix, then a body of one character class
// and a length range. Written from each provider's public documentation of
// its key and token formats.
struct SecretFormat {
  std::string_view name;
  std::wstring_view prefix;
  Body body;
  uint16_t minBody;
  uint16_t maxBody;
};

// Longer prefixes first where one extends another ("sk-ant-" before "sk-").
constexpr SecretFormat kSecretFormats[] = {
    // Cloud providers.
    {"aws-access-key-id", L"AKIA", Body::kUpperAlnum, 16, 16},
    {"aws-temporary-key-id", L"ASIA", Body::kUpperAlnum, 16, 16},
    {"google-api-key", L"AIza", Body::kUrlSafe, 35, 35},
    {"google-oauth-secret", L"GOCSPX-", Body::kUrlSafe, 28, 28},
    {"google-oauth-token", L"ya29.", Body::kUrlSafeDot, 30, 2048},
    {"alibaba-access-key-id", L"LTAI", Body::kAlnum, 12, 30},
    {"digitalocean-token", L"dop_v1_", Body::kHexLower, 64, 64},
    {"digitalocean-oauth", L"doo_v1_", Body::kHexLower, 64, 64},
    {"digitalocean-refresh", L"dor_v1_", Body::kHexLower, 64, 64},
    {"supabase-token", L"sbp_", Body::kHexLower, 40, 40},
    // Source hosting and package registries.
    {"github-pat", L"ghp_", Body::kAlnum, 36, 36},
    {"github-oauth", L"gho_", Body::kAlnum, 36, 36},
    {"github-user-to-server", L"ghu_", Body::kAlnum, 36, 36},
    {"github-server-to-server", L"ghs_", Body::kAlnum, 36, 36},
    {"github-refresh", L"ghr_", Body::kAlnum, 36, 36},
    {"github-fine-grained-pat", L"github_pat_", Body::kWord, 60, 100},
    {"gitlab-pat", L"glpat-", Body::kUrlSafeDot, 20, 80},
    {"gitlab-pipeline-trigger", L"glptt-", Body::kUrlSafe, 20, 64},
    {"gitlab-deploy-token", L"gldt-", Body::kUrlSafe, 20, 64},
    {"gitlab-runner-token", L"glrt-", Body::kUrlSafeDot, 20, 80},
    {"npm-token", L"npm_", Body::kAlnum, 36, 36},
    {"pypi-token", L"pypi-AgEIcHlwaS5vcmc", Body::kUrlSafe, 50, 300},
    {"docker-hub-pat", L"dckr_pat_", Body::kUrlSafe, 27, 40},
    {"postman-key", L"PMAK-", Body::kUrlSafe, 59, 59},
    // Payments.
    {"stripe-secret-live", L"sk_live_", Body::kAlnum, 24, 247},
    {"stripe-secret-test", L"sk_test_", Body::kAlnum, 24, 247},
    {"stripe-restricted-live", L"rk_live_", Body::kAlnum, 24, 247},
    {"stripe-restricted-test", L"rk_test_", Body::kAlnum, 24, 247},
    {"stripe-webhook-secret", L"whsec_", Body::kAlnum, 32, 64},
    {"square-access-token", L"sq0atp-", Body::kUrlSafe, 22, 22},
    {"square-oauth-secret", L"sq0csp-", Body::kUrlSafe, 43, 43},
    {"shopify-access-token", L"shpat_", Body::kHexLower, 32, 32},
    {"shopify-custom-app", L"shpca_", Body::kHexLower, 32, 32},
    {"shopify-private-app", L"shppa_", Body::kHexLower, 32, 32},
    {"shopify-shared-secret", L"shpss_", Body::kHexLower, 32, 32},
    // Chat, mail and messaging.
    {"slack-bot-token", L"xoxb-", Body::kUrlSafe, 20, 255},
    {"slack-user-token", L"xoxp-", Body::kUrlSafe, 20, 255},
    {"slack-app-token", L"xapp-", Body::kUrlSafe, 20, 255},
    {"slack-legacy-token", L"xoxa-", Body::kUrlSafe, 20, 255},
    {"slack-refresh-token", L"xoxe-", Body::kUrlSafe, 20, 255},
    {"slack-config-token", L"xoxe.xoxp-", Body::kUrlSafe, 20, 255},
    {"sendgrid-key", L"SG.", Body::kUrlSafeDot, 66, 66},
    {"twilio-api-key", L"SK", Body::kHexLower, 32, 32},
    {"mailgun-key", L"key-", Body::kHexLower, 32, 32},
    {"resend-key", L"re_", Body::kWord, 24, 40},
    {"linear-key", L"lin_api_", Body::kAlnum, 40, 40},
    {"notion-token", L"ntn_", Body::kAlnum, 40, 50},
    {"notion-secret", L"secret_", Body::kAlnum, 43, 43},
    // LLM providers.
    {"anthropic-key", L"sk-ant-", Body::kUrlSafe, 80, 200},
    {"openrouter-key", L"sk-or-v1-", Body::kHexLower, 64, 64},
    {"openai-project-key", L"sk-proj-", Body::kUrlSafe, 40, 250},
    {"openai-service-key", L"sk-svcacct-", Body::kUrlSafe, 40, 250},
    {"openai-admin-key", L"sk-admin-", Body::kUrlSafe, 40, 250},
    {"openai-key", L"sk-", Body::kAlnum, 32, 100},
    {"huggingface-token", L"hf_", Body::kAlnum, 34, 40},
    {"groq-key", L"gsk_", Body::kAlnum, 52, 52},
    {"xai-key", L"xai-", Body::kAlnum, 70, 90},
    {"perplexity-key", L"pplx-", Body::kAlnum, 40, 60},
    {"replicate-token", L"r8_", Body::kAlnum, 37, 40},
    {"tavily-key", L"tvly-", Body::kUrlSafe, 32, 40},
    {"langsmith-key", L"lsv2_", Body::kWord, 40, 50},
    // Others.
    {"age-secret-key", L"AGE-SECRET-KEY-1", Body::kUpperAlnum, 58, 58},
    {"sentry-user-token", L"sntryu_", Body::kHexLower, 64, 64},
    {"grafana-service-account", L"glsa_", Body::kWord, 40, 41},
    {"doppler-token", L"dp.pt.", Body::kAlnum, 40, 50},
    {"pulumi-token", L"pul-", Body::kHexLower, 40, 40},
};

// A token is random: its body mixes letters and digits, and no placeholder
// or sample marker is in it.
bool LooksRandom(std::wstring_view body) {
  bool letter = false;
  bool digit = false;
  for (wchar_t c : body) {
    letter = letter || IsAsciiAlpha(c);
    digit = digit || IsDigit(c);
  }
  return letter && digit && !IsPlaceholderValue(body);
}

bool TokenBoundaryBefore(std::wstring_view text, size_t pos) {
  return pos == 0 || !(IsAsciiAlnum(text[pos - 1]) || text[pos - 1] == L'_' ||
                       text[pos - 1] == L'-' || text[pos - 1] == L'.');
}

// Returns the end of a token of `format` at `start`, or 0.
size_t MatchFormat(std::wstring_view text, size_t start, const SecretFormat& format) {
  if (!StartsWithAt(text, start, format.prefix)) return 0;
  const size_t bodyStart = start + format.prefix.size();
  size_t end = bodyStart;
  while (end < text.size() && end - bodyStart <= format.maxBody && InBody(format.body, text[end]))
    ++end;
  const size_t length = end - bodyStart;
  if (length < format.minBody || length > format.maxBody) return 0;
  // A sentence may end right after a token.
  if (end < text.size() && (IsAsciiAlnum(text[end]) || text[end] == L'_')) return 0;
  std::wstring_view body = text.substr(bodyStart, length);
  if (!LooksRandom(body)) return 0;
  return end;
}

// "eyJ" header "." "eyJ" payload "." signature; a header alone is kept.
size_t MatchJwt(std::wstring_view text, size_t start) {
  if (!StartsWithAt(text, start, L"eyJ")) return 0;
  size_t pos = start;
  size_t parts[3] = {0, 0, 0};
  for (int part = 0; part < 3; ++part) {
    const size_t partStart = pos;
    while (pos < text.size() && pos - start < kMaxAssignedValue * 16 &&
           InBody(Body::kUrlSafe, text[pos]))
      ++pos;
    parts[part] = pos - partStart;
    if (part < 2) {
      if (pos >= text.size() || text[pos] != L'.') return 0;
      ++pos;
    }
  }
  if (parts[0] < 10 || parts[1] < 10 || parts[2] < 16) return 0;
  if (!StartsWithAt(text, start + parts[0] + 1, L"eyJ")) return 0;
  // jwt.io's documented sample.
  std::wstring_view signature = text.substr(pos - parts[2], parts[2]);
  if (signature == L"SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c") return 0;
  return pos;
}

// "$id$fields...$hash" of crypt(3) and its successors, and the Django-style
// "algorithm$iterations$salt$hash".
size_t MatchPasswordHash(std::wstring_view text, size_t start) {
  static constexpr std::wstring_view kIds[] = {
      L"$2a$",
      L"$2b$",
      L"$2y$",
      L"$2x$",
      L"$1$",
      L"$5$",
      L"$6$",
      L"$y$",
      L"$gy$",
      L"$7$",
      L"$apr1$",
      L"$argon2id$",
      L"$argon2i$",
      L"$argon2d$",
      L"$scrypt$",
      L"$pbkdf2-sha256$",
      L"$pbkdf2-sha512$",
      L"$pbkdf2$",
      L"pbkdf2_sha256$",
      L"pbkdf2_sha1$",
      L"argon2$argon2id$",
      L"bcrypt_sha256$$2b$",
      L"bcrypt$$2b$",
      L"scrypt$",
  };
  size_t idLength = 0;
  for (std::wstring_view id : kIds) {
    if (StartsWithAt(text, start, id)) {
      idLength = id.size();
      break;
    }
  }
  if (idLength == 0) return 0;
  size_t pos = start + idLength;
  size_t lastField = 0;
  size_t fieldStart = pos;
  size_t fields = 0;
  while (pos < text.size() && pos - start < kMaxAssignedValue) {
    const wchar_t c = text[pos];
    if (c == L'$') {
      lastField = pos - fieldStart;
      ++fields;
      fieldStart = pos + 1;
    } else if (!(IsAsciiAlnum(c) || c == L'.' || c == L'/' || c == L'+' || c == L'=' || c == L',' ||
                 c == L'-' || c == L'_')) {
      break;
    }
    ++pos;
  }
  lastField = pos - fieldStart;
  ++fields;
  if (fields < 2 || lastField < 22) return 0;
  return pos;
}

// "-----BEGIN ... PRIVATE KEY-----" through its END line. `nextEnd` is a
// cursor over "-----END " marks shared by the calls of one scan, so each
// mark is searched once.
size_t MatchPem(std::wstring_view text, size_t start, size_t& nextEnd) {
  constexpr std::wstring_view kBegin = L"-----BEGIN ";
  if (!StartsWithAt(text, start, kBegin)) return 0;
  const size_t labelStart = start + kBegin.size();
  const size_t labelEnd =
      text.substr(0, std::min(text.size(), labelStart + kMaxPemLabel)).find(L"-----", labelStart);
  if (labelEnd == std::wstring_view::npos) return 0;
  std::wstring_view label = text.substr(labelStart, labelEnd - labelStart);
  if (label.find(L"PRIVATE KEY") == std::wstring_view::npos) return 0;
  const size_t bodyStart = labelEnd + 5;
  if (nextEnd != std::wstring_view::npos && nextEnd < bodyStart) {
    nextEnd = text.find(L"-----END ", bodyStart);
  }
  if (nextEnd != std::wstring_view::npos && nextEnd - start <= kMaxPemChars) {
    const size_t close = text.substr(0, std::min(text.size(), nextEnd + 9 + kMaxPemLabel))
                             .find(L"-----", nextEnd + 9);
    if (close != std::wstring_view::npos) return close + 5;
  }
  // No END line (the block was cut): the key body still goes.
  size_t pos = bodyStart;
  while (pos < text.size() && pos - start < kMaxPemChars) {
    const wchar_t c = text[pos];
    if (!(IsAsciiAlnum(c) || c == L'+' || c == L'/' || c == L'=' || c == L'\n' || c == L'\r' ||
          c == L' ' || c == L'\\' || c == L':' || c == L',' || c == L'-')) {
      break;
    }
    ++pos;
  }
  while (pos > bodyStart &&
         (text[pos - 1] == L'\n' || text[pos - 1] == L' ' || text[pos - 1] == L'\r'))
    --pos;
  return pos - bodyStart >= 64 ? pos : 0;
}

bool IsUrlUnit(wchar_t c) {
  return !(c <= L' ' || c == L'"' || c == L'\'' || c == L'<' || c == L'>' || c == L'`' ||
           c == L'\\' || c == L'{' || c == L'}' || c == L'|' || c == L'^');
}

// URLs whose path is itself the credential: incoming webhooks.
constexpr std::wstring_view kWebhookPrefixes[] = {
    L"hooks.slack.com/services/",
    L"hooks.slack.com/workflows/",
    L"hooks.slack.com/triggers/",
    L"discord.com/api/webhooks/",
    L"discordapp.com/api/webhooks/",
    L"ptb.discord.com/api/webhooks/",
    L"outlook.office.com/webhook/",
    L"chat.googleapis.com/v1/spaces/",
    L"api.telegram.org/bot",
    L"oapi.dingtalk.com/robot/send?access_token=",
    L"qyapi.weixin.qq.com/cgi-bin/webhook/send?key=",
    L"open.feishu.cn/open-apis/bot/v2/hook/",
};

// Returns the end of a URL that carries a password or a webhook token,
// whose "://" is at `sep`, and its start in `urlStart`; 0 if none.
size_t MatchCredentialUrl(std::wstring_view text, size_t sep, size_t& urlStart) {
  size_t begin = sep;
  while (begin > 0 && sep - begin < 20 &&
         (IsAsciiAlnum(text[begin - 1]) || text[begin - 1] == L'+' || text[begin - 1] == L'.' ||
          text[begin - 1] == L'-')) {
    --begin;
  }
  if (begin == sep || !IsAsciiAlpha(text[begin])) return 0;
  const size_t hostStart = sep + 3;
  size_t end = hostStart;
  while (end < text.size() && end - begin < kMaxUrlChars && IsUrlUnit(text[end])) ++end;
  while (end > hostStart &&
         (text[end - 1] == L'.' || text[end - 1] == L',' || text[end - 1] == L')' ||
          text[end - 1] == L';' || text[end - 1] == L']' || text[end - 1] == L'!' ||
          text[end - 1] == L'?')) {
    --end;
  }
  std::wstring_view rest = text.substr(hostStart, end - hostStart);
  // Webhooks: the host and path prefix name them; a bare prefix is documentation.
  for (std::wstring_view prefix : kWebhookPrefixes) {
    size_t at = 0;
    if (StartsWithAt(rest, 0, prefix, true)) {
      at = prefix.size();
    } else if (prefix.starts_with(L"outlook.office.com") &&
               rest.find(L".webhook.office.com/webhookb2/") != std::wstring_view::npos) {
      at = rest.find(L"/webhookb2/") + 11;
    } else {
      continue;
    }
    std::wstring_view token = rest.substr(at);
    if (token.size() < 16 || IsPlaceholderValue(token)) return 0;
    urlStart = begin;
    return end;
  }
  // user:password@host. The authority ends at the first "/", "?" or "#".
  // A password may hold "#" or "?" unescaped; the host after the last "@"
  // before the first "/" still ends the authority.
  size_t authorityEnd = 0;
  while (authorityEnd < rest.size() && rest[authorityEnd] != L'/') ++authorityEnd;
  std::wstring_view authority = rest.substr(0, authorityEnd);
  const size_t at = authority.rfind(L'@');
  if (at == std::wstring_view::npos) return 0;
  std::wstring_view userinfo = authority.substr(0, at);
  const size_t colon = userinfo.find(L':');
  if (colon == std::wstring_view::npos) {
    // A token alone before the host ("https://ghp_...@github.com/acme/app.git"),
    // as git remotes carry one; a login name is short or plain.
    constexpr size_t kMinUserToken = 20;
    constexpr double kMinUserTokenEntropy = 3.5;
    bool digit = false;
    bool letter = false;
    for (wchar_t c : userinfo) {
      digit = digit || IsDigit(c);
      letter = letter || IsAsciiAlpha(c);
    }
    // A Sentry DSN's key is public: browsers send it.
    if (userinfo.size() < kMinUserToken || !digit || !letter || IsPlaceholderValue(userinfo) ||
        EntropyBitsPerChar(userinfo) < kMinUserTokenEntropy ||
        authority.find(L"sentry") != std::wstring_view::npos) {
      return 0;
    }
    urlStart = begin;
    return end;
  }
  std::wstring_view password = userinfo.substr(colon + 1);
  if (password.size() < 3 || IsPlaceholderValue(password)) return 0;
  static constexpr std::wstring_view kPlaceholders[] = {L"pass",  L"pwd",   L"pw",    L"secret",
                                                        L"user",  L"admin", L"root",  L"postgres",
                                                        L"guest", L"test",  L"mysql", L"redis"};
  for (std::wstring_view p : kPlaceholders) {
    if (password.size() == p.size() && StartsWithAt(password, 0, p, true)) return 0;
  }
  urlStart = begin;
  return end;
}

// "Server=...;User Id=...;Password=...;" and "AccountName=...;AccountKey=..."
// strings: the whole string is the secret. `keyStart` is where the
// password-like key begins.
bool MatchKeyValueConnectionString(std::wstring_view text, size_t keyStart, size_t valueStart,
                                   size_t& outStart, size_t& outEnd) {
  auto stops = [](wchar_t c) {
    return c == L'"' || c == L'\'' || c == L'`' || c == L'\n' || c == L'\r';
  };
  size_t begin = keyStart;
  while (begin > 0 && keyStart - begin < kMaxConnectionString && !stops(text[begin - 1])) --begin;
  size_t end = valueStart;
  while (end < text.size() && end - keyStart < kMaxConnectionString && !stops(text[end])) ++end;
  std::wstring_view whole = text.substr(begin, end - begin);
  // At least one other "Key=Value;" pair of a connection string.
  static constexpr std::wstring_view kCompanions[] = {L"server=",
                                                      L"data source=",
                                                      L"host=",
                                                      L"user id=",
                                                      L"uid=",
                                                      L"username=",
                                                      L"user=",
                                                      L"accountname=",
                                                      L"endpoint=",
                                                      L"database=",
                                                      L"initial catalog=",
                                                      L"defaultendpointsprotocol="};
  bool companion = false;
  for (std::wstring_view c : kCompanions) companion = companion || ContainsFolded(whole, c);
  if (!companion || whole.find(L';') == std::wstring_view::npos) return false;
  // Trim an outer "NAME=" of an unquoted .env line and surrounding spaces.
  const size_t firstEq = whole.find(L'=');
  const size_t secondEq = whole.find(L'=', firstEq + 1);
  const size_t firstSemi = whole.find(L';');
  if (secondEq != std::wstring_view::npos && secondEq < firstSemi) {
    std::wstring_view head = whole.substr(0, firstEq);
    if (head.find(L' ') == std::wstring_view::npos) begin += firstEq + 1;
  }
  while (begin < end && (text[begin] == L' ' || text[begin] == L'\t' || text[begin] == L':'))
    ++begin;
  while (end > begin && (text[end - 1] == L' ' || text[end - 1] == L'\t' || text[end - 1] == L','))
    --end;
  outStart = begin;
  outEnd = end;
  return true;
}

enum class KeyKind { kNone, kPassword, kToken, kCode, kAuthorization };

// The kind of credential a key names, from the end of its normalised name
// ("DB_PASSWORD", "stripeApiKey", "x-api-key", "client_secret").
KeyKind KindOfKey(std::wstring_view normalized) {
  struct Suffix {
    std::wstring_view text;
    KeyKind kind;
  };
  static constexpr Suffix kSuffixes[] = {
      {L"password", KeyKind::kPassword},
      {L"passwd", KeyKind::kPassword},
      {L"pwd", KeyKind::kPassword},
      {L"passphrase", KeyKind::kPassword},
      {L"pass", KeyKind::kPassword},
      {L"passwort", KeyKind::kPassword},
      {L"motdepasse", KeyKind::kPassword},
      {L"contrasena", KeyKind::kPassword},
      {L"contrase\u00f1a", KeyKind::kPassword},
      {L"senha", KeyKind::kPassword},
      {L"haslo", KeyKind::kPassword},
      {L"has\u0142o", KeyKind::kPassword},
      {L"wachtwoord", KeyKind::kPassword},
      {L"parola", KeyKind::kPassword},
      {L"sifre", KeyKind::kPassword},
      {L"\u015fifre", KeyKind::kPassword},
      {L"secret", KeyKind::kToken},
      {L"secretkey", KeyKind::kToken},
      {L"apikey", KeyKind::kToken},
      {L"apisecret", KeyKind::kToken},
      {L"accesskey", KeyKind::kToken},
      {L"privatekey", KeyKind::kToken},
      {L"token", KeyKind::kToken},
      {L"apitoken", KeyKind::kToken},
      {L"authkey", KeyKind::kToken},
      {L"encryptionkey", KeyKind::kToken},
      {L"signingkey", KeyKind::kToken},
      {L"masterkey", KeyKind::kToken},
      {L"accountkey", KeyKind::kToken},
      {L"sharedaccesskey", KeyKind::kToken},
      {L"credential", KeyKind::kToken},
      {L"credentials", KeyKind::kToken},
      {L"licensekey", KeyKind::kToken},
      {L"subscriptionkey", KeyKind::kToken},
      {L"authorization", KeyKind::kAuthorization},
      {L"sessionid", KeyKind::kToken},
      {L"csrftoken", KeyKind::kToken},
      {L"pin", KeyKind::kCode},
      {L"pincode", KeyKind::kCode},
      {L"cvv", KeyKind::kCode},
      {L"cvc", KeyKind::kCode},
      {L"cvv2", KeyKind::kCode},
      {L"otp", KeyKind::kCode},
  };
  static constexpr std::wstring_view kNotCredentials[] = {
      L"pagetoken",  L"nexttoken", L"continuationtoken", L"synctoken", L"cursortoken", L"maxtoken",
      L"tokentype",  L"bypass",    L"compass",           L"subclass",  L"superclass",  L"firstpass",
      L"secondpass", L"onepass",   L"renderpass",        L"overpass",  L"surpass",     L"trespass",
      L"encompass",  L"publickey", L"idtoken",
  };
  for (std::wstring_view n : kNotCredentials) {
    if (normalized.ends_with(n)) return KeyKind::kNone;
  }
  for (const Suffix& s : kSuffixes) {
    if (normalized.ends_with(s.text)) return s.kind;
  }
  return KeyKind::kNone;
}

// Code, not a literal: a call, a member path or a bare lower-case name.
bool LooksLikeCode(std::wstring_view value) {
  for (wchar_t c : value) {
    if (c == L'(' || c == L'[') return true;
  }
  bool identifierPath = IsAsciiAlpha(value.front()) || value.front() == L'_';
  bool dot = false;
  bool upperOrDigit = false;
  for (wchar_t c : value) {
    if (c == L'.') dot = true;
    if (IsUpper(c) || IsDigit(c)) upperOrDigit = true;
    if (!(IsAsciiAlnum(c) || c == L'_' || c == L'.')) identifierPath = false;
  }
  if (identifierPath && dot) return true;
  if (identifierPath && !upperOrDigit) return true;  // "password = user_input"
  static constexpr std::wstring_view kKeywords[] = {L"true", L"false",     L"null",    L"none",
                                                    L"nil",  L"undefined", L"string",  L"str",
                                                    L"bool", L"required",  L"optional"};
  for (std::wstring_view k : kKeywords) {
    if (value.size() == k.size() && StartsWithAt(value, 0, k, true)) return true;
  }
  return false;
}

// 8-4-4-4-12 hexadecimal digits: an identifier, not a credential.
bool IsUuid(std::wstring_view v) {
  if (v.size() != 36) return false;
  for (size_t i = 0; i < v.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? v[i] != L'-' : !IsHex(v[i])) return false;
  }
  return true;
}

bool AcceptValue(KeyKind kind, std::wstring_view value, bool quoted) {
  if (value.empty() || value.size() > kMaxAssignedValue) return false;
  if (IsUuid(value)) return false;
  if (IsPlaceholderValue(value)) return false;
  if (!quoted && LooksLikeCode(value)) return false;
  const bool spaces = value.find(L' ') != std::wstring_view::npos;
  if (kind == KeyKind::kCode) {
    return value.size() >= kMinCodeDigits && value.size() <= kMaxCodeDigits &&
           std::all_of(value.begin(), value.end(), [](wchar_t c) { return IsDigit(c); });
  }
  if (kind == KeyKind::kPassword) {
    if (value.size() < kMinPasswordValue) return false;
    return EntropyBitsPerChar(value) >= kMinPasswordEntropy;
  }
  if (spaces || value.size() < kMinTokenValue) return false;
  bool letter = false;
  bool digit = false;
  for (wchar_t c : value) {
    letter = letter || IsAsciiAlpha(c);
    digit = digit || IsDigit(c);
  }
  return letter && digit && EntropyBitsPerChar(value) >= kMinTokenEntropy;
}

// The key that ends just before `sep` (an "=" or ":"), normalised: lower
// case, without "_", "-", "." and quotes. Sets `keyStart`.
std::wstring KeyBefore(std::wstring_view text, size_t sep, size_t& keyStart) {
  size_t end = sep;
  while (end > 0 && (text[end - 1] == L' ' || text[end - 1] == L'\t')) --end;
  if (end > 0 && (text[end - 1] == L'"' || text[end - 1] == L'\'')) --end;
  size_t begin = end;
  while (begin > 0 && end - begin < kMaxKeyChars &&
         (IsAsciiAlnum(text[begin - 1]) || text[begin - 1] == L'_' || text[begin - 1] == L'-' ||
          text[begin - 1] == L'.' || (text[begin - 1] >= 0xC0 && text[begin - 1] < 0x250))) {
    --begin;
  }
  keyStart = begin;
  std::wstring key;
  for (size_t i = begin; i < end; ++i) {
    const wchar_t c = text[i];
    if (c == L'_' || c == L'-' || c == L'.') continue;
    key.push_back(c < 0x80 ? LowerAscii(c) : c);
  }
  return key;
}

// Tries an assignment whose separator starts at `sep`.
void TryAssignment(std::wstring_view text, size_t sep, std::vector<PIIEntity>& out,
                   size_t& resume) {
  // Cheap test on the last letters before the whole key is read.
  size_t last = sep;
  while (last > 0 && (text[last - 1] == L' ' || text[last - 1] == L'"' || text[last - 1] == L'\''))
    --last;
  if (last == 0) return;
  const wchar_t tail = LowerAscii(text[last - 1]);
  if (tail != L'd' && tail != L's' && tail != L'e' && tail != L't' && tail != L'y' &&
      tail != L'n' && tail != L'a' && tail != L'o' && tail != L'l' && tail != 0x00F1 &&
      tail != L'v' && tail != L'c' && tail != L'p' && tail != L'2') {
    return;
  }
  size_t keyStart = 0;
  std::wstring key = KeyBefore(text, sep, keyStart);
  // Prose: "my password is: ...", "das Passwort ist: ...".
  static constexpr std::wstring_view kCopulas[] = {
      L"is", L"ist", L"est", L"es", L"was", L"lautet", L"era", L"è", L"is", L"jest", L"é"};
  for (std::wstring_view copula : kCopulas) {
    if (key == copula && keyStart > 1 && text[keyStart - 1] == L' ') {
      key = KeyBefore(text, keyStart - 1, keyStart);
      break;
    }
  }
  const KeyKind kind = KindOfKey(key);
  if (kind == KeyKind::kNone) return;

  size_t pos = sep;
  // "=", ":", ":=", "=>", "==" and friends.
  while (pos < text.size() && pos - sep < 3 &&
         (text[pos] == L'=' || text[pos] == L':' || text[pos] == L'>')) {
    ++pos;
  }
  while (pos < text.size() && (text[pos] == L' ' || text[pos] == L'\t')) ++pos;
  if (pos >= text.size()) return;
  // The shell's PWD is the working directory ("PWD=/srv/app" in sudo logs).
  if (key == L"pwd" && (text[pos] == L'/' || text[pos] == L'~')) return;

  if (kind == KeyKind::kAuthorization) {
    // The scheme word stays; the Bearer rule takes what follows it.
    return;
  }
  const size_t valueKeyPos = pos;
  bool quoted = false;
  size_t valueStart = pos;
  size_t valueEnd = pos;
  const wchar_t open = text[pos];
  if (open == L'"' || open == L'\'' || open == L'`') {
    quoted = true;
    valueStart = pos + 1;
    valueEnd = valueStart;
    while (valueEnd < text.size() && valueEnd - valueStart <= kMaxAssignedValue &&
           text[valueEnd] != open && text[valueEnd] != L'\n') {
      if (text[valueEnd] == L'\\') ++valueEnd;  // an escaped quote stays inside
      ++valueEnd;
    }
    if (valueEnd >= text.size() || text[valueEnd] != open) return;
  } else {
    // In a URL query "&" starts the next parameter; elsewhere it is part of
    // a password.
    const bool inQuery = keyStart > 0 && (text[keyStart - 1] == L'?' || text[keyStart - 1] == L'&');
    while (valueEnd < text.size() && valueEnd - valueStart <= kMaxAssignedValue) {
      const wchar_t c = text[valueEnd];
      if (c <= L' ' || c == L',' || c == L';' || (c == L'&' && inQuery) || c == L'"' ||
          c == L'\'' || c == L')' || c == L']' || c == L'}' || c == L'<' || c == L'`') {
        break;
      }
      ++valueEnd;
    }
  }
  // Connection strings keep the whole "Key=Value;..." string together.
  if (!quoted && text[sep] == L'=' &&
      (kind == KeyKind::kPassword || key.ends_with(L"accountkey") ||
       key.ends_with(L"sharedaccesskey"))) {
    size_t cs = 0;
    size_t ce = 0;
    std::wstring_view value = text.substr(valueStart, valueEnd - valueStart);
    if (!value.empty() && !IsPlaceholderValue(value) &&
        MatchKeyValueConnectionString(text, keyStart, valueKeyPos, cs, ce)) {
      Emit(out, text, cs, ce, L"secret");
      resume = std::max(resume, ce);
      return;
    }
  }
  if (valueEnd <= valueStart) return;
  // A value cut mid-way by the length cap is no literal.
  if (!quoted && valueEnd - valueStart > kMaxAssignedValue) return;
  std::wstring_view value = text.substr(valueStart, valueEnd - valueStart);
  // Trailing sentence punctuation of prose ("my password is: hunter22.").
  while (!quoted && !value.empty() &&
         (value.back() == L'.' || value.back() == L'!' || value.back() == L'?')) {
    value.remove_suffix(1);
    --valueEnd;
  }
  if (!AcceptValue(kind, value, quoted)) return;
  Emit(out, text, valueStart, valueEnd, L"secret");
  resume = std::max(resume, valueEnd);
}

// "Bearer <token>" and "Basic <base64>" after an Authorization key or alone.
size_t TryAuthScheme(std::wstring_view text, size_t start, std::vector<PIIEntity>& out) {
  size_t pos = start;
  bool basic = false;
  if (StartsWithAt(text, pos, L"bearer ", true)) {
    pos += 7;
  } else if (StartsWithAt(text, pos, L"basic ", true)) {
    pos += 6;
    basic = true;
  } else {
    return 0;
  }
  while (pos < text.size() && text[pos] == L' ') ++pos;
  const size_t valueStart = pos;
  while (pos < text.size() && pos - valueStart <= kMaxAssignedValue * 8 &&
         (IsAsciiAlnum(text[pos]) || text[pos] == L'-' || text[pos] == L'_' || text[pos] == L'.' ||
          text[pos] == L'~' || text[pos] == L'+' || text[pos] == L'/' || text[pos] == L'=')) {
    ++pos;
  }
  std::wstring_view value = text.substr(valueStart, pos - valueStart);
  if (value.size() < (basic ? 8u : kMinTokenValue) || IsPlaceholderValue(value)) return 0;
  if (!basic && EntropyBitsPerChar(value) < kMinTokenEntropy) return 0;
  if (basic && value.back() != L'=' && value.size() % 4 != 0) return 0;
  Emit(out, text, valueStart, pos, L"secret");
  return pos;
}

}  // namespace

void Secrets(std::wstring_view text, std::vector<PIIEntity>& out) {
  // Formats indexed by the first character of their prefix.
  static const std::array<std::vector<const SecretFormat*>, 128> kByFirst = [] {
    std::array<std::vector<const SecretFormat*>, 128> table;
    for (const SecretFormat& f : kSecretFormats) {
      table[static_cast<size_t>(f.prefix[0])].push_back(&f);
    }
    return table;
  }();

  size_t pemEnd = 0;  // cursor over "-----END " marks (see MatchPem)
  size_t resume = 0;  // text before this offset is already taken by a finding
  for (size_t i = 0; i < text.size(); ++i) {
    if (i < resume) i = resume;
    if (i >= text.size()) break;
    const wchar_t c = text[i];
    if (MayStartProseWord(c) && (c >= 0x3000 || TokenBoundaryBefore(text, i))) {
      const size_t end = TryProseSecret(text, i, out);
      if (end != 0) {
        resume = end;
        continue;
      }
    }
    if (static_cast<uint32_t>(c) >= 128) continue;
    const bool boundary = TokenBoundaryBefore(text, i);
    if (boundary) {
      size_t end = 0;
      for (const SecretFormat* f : kByFirst[static_cast<size_t>(c)]) {
        end = MatchFormat(text, i, *f);
        if (end != 0) break;
      }
      if (end == 0 && c == L'e') end = MatchJwt(text, i);
      const wchar_t next = i + 1 < text.size() ? text[i + 1] : L'\0';
      if (end == 0 && (c == L'$' || (c == L'p' && next == L'b') || (c == L'a' && next == L'r') ||
                       ((c == L'b' || c == L's') && next == L'c'))) {
        end = MatchPasswordHash(text, i);
      }
      if (end == 0 && (c == L'B' || c == L'b')) {
        const size_t authEnd = TryAuthScheme(text, i, out);
        if (authEnd != 0) {
          resume = authEnd;
          continue;
        }
      }
      if (end != 0) {
        Emit(out, text, i, end, L"secret");
        resume = end;
        continue;
      }
    }
    if (c == L'-' && StartsWithAt(text, i, L"-----BEGIN ")) {
      const size_t end = MatchPem(text, i, pemEnd);
      if (end != 0) {
        Emit(out, text, i, end, L"secret");
        resume = end;
        continue;
      }
    } else if (c == L':' && i + 2 < text.size() && text[i + 1] == L'/' && text[i + 2] == L'/') {
      size_t urlStart = 0;
      const size_t end = MatchCredentialUrl(text, i, urlStart);
      if (end != 0) {
        // Anything emitted from the scheme on belongs to this URL.
        while (!out.empty() && out.back().start >= urlStart) out.pop_back();
        Emit(out, text, urlStart, end, L"secret");
        resume = end;
        continue;
      }
    }
    if (c == L'=' || c == L':') TryAssignment(text, i, out, resume);
  }
  PhraseAndCommandSecrets(text, out);
}

}  // namespace Corvane::RecognizerScan
