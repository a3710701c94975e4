// The built-in recognizers: every rule with a row it must find and a row it
// must leave alone, the coding-agent scaffolding they must stay quiet on,
// and inputs that would make a backtracking matcher explode.
#include "detect/recognizers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/localization.h"
#include "common/utils.h"
#include "detect/recognizer_scanners.h"

namespace Corvane {
namespace {

using Found = std::vector<std::pair<std::wstring, std::wstring>>;  // type, text

Found Recognize(std::wstring_view text) {
  RecognizerResult result = RunRecognizers(text, DEFAULT_PII_TYPES);
  EXPECT_TRUE(result.ok);
  Found found;
  for (const PIIEntity& e : ResolveOverlaps(std::move(result.entities))) {
    EXPECT_EQ(std::wstring(text.substr(e.start, e.end - e.start)), e.text);
    found.emplace_back(e.type, e.text);
  }
  return found;
}

struct Row {
  const char* rule;
  std::wstring text;
  Found expected;
};

void CheckRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(Recognize(row.text), row.expected);
  }
}

const std::wstring kEmail = L"private_email";
const std::wstring kPhone = L"private_phone";
const std::wstring kAccount = L"account_number";
const std::wstring kSecret = L"secret";
const std::wstring kUrl = L"private_url";
const std::wstring kDate = L"private_date";
const std::wstring kPerson = L"private_person";
const std::wstring kAddress = L"private_address";

TEST(RecognizersTest, Emails) {
  CheckRows({
      {"plain address",
       L"Write to jane.doe+x@gmail.com today.",
       {{kEmail, L"jane.doe+x@gmail.com"}}},
      {"work address in a header",
       L"From: Lukas M\u00fcller <l.mueller@firma-gmbh.de>",
       {{kPerson, L"Lukas M\u00fcller"}, {kEmail, L"l.mueller@firma-gmbh.de"}}},
      {"url-encoded",
       L"GET /unsubscribe?email=maria.garcia%40outlook.es&x=1",
       {{kEmail, L"maria.garcia%40outlook.es"}}},
      {"role address", L"Questions: support@acme.io or noreply@anthropic.com", {}},
      {"github noreply",
       L"Co-Authored-By: Claude <noreply@anthropic.com>\n"
       L"Author: 4123+dev@users.noreply.github.com",
       {}},
      {"example domain", L"user@example.com, a@mail.example.org, bob@site.test", {}},
      {"asset and decorator", L"icon@2x.png and @Override and npm i @scope/pkg", {}},
      {"scp-like git remote", L"git clone git@github.com:corvane/corvane.git", {}},
  });
}

TEST(RecognizersTest, Phones) {
  CheckRows({
      {"service lines and postcodes",
       L"Call 0800 111 0 111 or 1-800-273-8255 (free). Write to 51 Franklin St, Boston, MA "
       L"02110-1301.",
       {}},
      {"bare digits under a phone column, not under another",
       L"gonderi_no,telefon,tutar\nYK4418820207,05427183306,1289.00\n",
       {{kPhone, L"05427183306"}}},
      {"number in brackets",
       L"Angeh\u00f6rige: Janosch (+43 664 6986626).",
       {{kPerson, L"Janosch"}, {kPhone, L"+43 664 6986626"}}},
      {"international", L"Call me on +49 151 28471935 tomorrow", {{kPhone, L"+49 151 28471935"}}},
      {"national German", L"Handy: 0151 2847193.", {{kPhone, L"0151 2847193"}}},
      {"national French", L"Mon portable : 06 71 38 42 95", {{kPhone, L"06 71 38 42 95"}}},
      {"national US", L"reach me at (415) 555-2671 after 5", {{kPhone, L"(415) 555-2671"}}},
      {"national Japanese", L"\u96fb\u8a71\uff1a03-3581-4729", {{kPhone, L"03-3581-4729"}}},
      {"a mobile in one region, a premium line in another",
       L"\u96fb\u8a71\u756a\u53f7: 090-4821-6637",
       {{kPhone, L"090-4821-6637"}}},
      {"a business number after a hotline word",
       L"Vragen? Bel onze klantenservice op 088 868 6161.",
       {}},
      {"a name that holds a tax word",
       L"mio zio Salvatore (+39 339 712 4406) per ricordargli",
       {{kPerson, L"Salvatore"}, {kPhone, L"+39 339 712 4406"}}},
      {"a name right before its number, not a label",
       L"# primary on-call: Rajesh (mobile +91 99401 27735)\nQuestions? Call Dale on 0438 115 "
       L"902.\nCelular: (11) 97421-3386\n",
       {{kPerson, L"Rajesh"},
        {kPhone, L"+91 99401 27735"},
        {kPerson, L"Dale"},
        {kPhone, L"0438 115 902"},
        {kPhone, L"(11) 97421-3386"}}},
      {"read whole with its area code",
       L"Celular: (11) 97421-3386",
       {{kPhone, L"(11) 97421-3386"}}},
      {"German with a spaced subscriber number",
       L"Angeh\u00f6rige: Sohn Jens, Tel. 0541 66 81 927",
       {{kPerson, L"Jens"}, {kPhone, L"0541 66 81 927"}}},
      {"bare digits need a phone word", L"order 4155552671 shipped", {}},
      {"dates times and addresses", L"at 2024-01-15 10:23:45 from 192.168.100.200 v10.2.3.4", {}},
      {"ids and amounts", L"id a716-446655440000 ref #20240115 total 1.234.567", {}},
  });
}

TEST(RecognizersTest, AccountNumbers) {
  CheckRows({
      {"member numbers under an abbreviated header, health and bank labels",
       L"nro_socio;nombre\nCBV-1184;Valentino\nNHS no: 602 118 9347\n",
       {{kAccount, L"CBV-1184"}, {kAccount, L"602 118 9347"}}},
      {"IBAN", L"IBAN: DE82370400440532013999", {{kAccount, L"DE82370400440532013999"}}},
      {"IBAN in groups",
       L"Konto FR84 2004 1010 0505 0001 3M02 607 bitte",
       {{kAccount, L"FR84 2004 1010 0505 0001 3M02 607"}}},
      {"IBAN wrong check digits", L"DE83370400440532013999 and GB02NWBK6016133192682", {}},
      {"national ids that check themselves: a Chinese resident's, an Indian PAN",
       L"idcard=330106199604082125 result=MISMATCH; Buyer PAN: AOTPD3318H",
       {{kAccount, L"330106199604082125"}, {kAccount, L"AOTPD3318H"}}},
      {"the same shapes failing their checks: a wrong check digit, a company's PAN",
       L"idcard=330106199604082126 and AOTCD3318H, 3301061996040821250",
       {}},
      {"a South African id under its label",
       L"ID number: 9203145412088",
       {{kAccount, L"9203145412088"}}},
      {"IBAN failing its check, printed in groups or labelled",
       L"Konto ES63 2100 4427 1102 0018 5734, iban=NL37RABO0318462791",
       {{kAccount, L"ES63 2100 4427 1102 0018 5734"}, {kAccount, L"NL37RABO0318462791"}}},
      {"IBAN in groups a few characters short, and Polish account numbers",
       L"mon IBAN est FR58 3000 4000 2837 0001 0472 19. Zwrot na rachunek 73 1140 2004 0000 "
       L"3702 7784 1925, a nie na kart\u0119.",
       {{kAccount, L"FR58 3000 4000 2837 0001 0472 19"},
        {kAccount, L"73 1140 2004 0000 3702 7784 1925"}}},
      {"published sample IBAN", L"e.g. DE89370400440532013000 or GB82WEST12345698765432", {}},
      {"Visa", L"card 4787 7893 2879 2170 exp 09/27", {{kAccount, L"4787 7893 2879 2170"}}},
      {"Mastercard 2-series", L"pan=2221100339075795", {{kAccount, L"2221100339075795"}}},
      {"Amex", L"Amex 373834701746811", {{kAccount, L"373834701746811"}}},
      {"card failing Luhn or range", L"4787789328792171 and 9787789328792170", {}},
      {"published test card", L"use 4242 4242 4242 4242 or 4111111111111111", {}},
      {"payment-provider customer",
       L"customer cus_NffrFeUfNV2Hib was charged",
       {{kAccount, L"cus_NffrFeUfNV2Hib"}}},
      {"payment-provider placeholder", L"customer: cus_xxxxxxxxxxxxxx", {}},
      {"labelled customer number",
       L"Kundennummer 4471 2209 83, Vertrag",
       {{kAccount, L"4471 2209 83"}}},
      {"labelled member id", L"{\"member_no\": \"GYM-004417\"}", {{kAccount, L"GYM-004417"}}},
      {"customer ref and patient no",
       L"Customer ref: HS-C-10284\nPatient no.: BSD-003917",
       {{kAccount, L"HS-C-10284"}, {kAccount, L"BSD-003917"}}},
      {"labelled id in Chinese",
       L"\u5ba2\u6237\u7f16\u53f7 KH00382910",
       {{kAccount, L"KH00382910"}}},
      {"bank details as statements print them: a sort code is no date",
       L"Sort code: 60-72-48   Account no: 31560947\nBSB 062-118   Acc 1047 2261\n"
       L"A/c no: 50200041837265",
       {{kAccount, L"60-72-48"},
        {kAccount, L"31560947"},
        {kAccount, L"062-118"},
        {kAccount, L"1047 2261"},
        {kAccount, L"50200041837265"}}},
      {"national numbers with letters between their digit groups",
       L"National Insurance no: JK 41 77 20 C\nSV-Nummer: 12 150384 H 513   PPS number: 7716249WA",
       {{kAccount, L"JK 41 77 20 C"}, {kAccount, L"12 150384 H 513"}, {kAccount, L"7716249WA"}}},
      {"short ids with letters, after a number sign",
       L"Client n\u00b0 CL-004719, Cliente n.\u00ba C-7734; Client ID: JA-CL-0388, customer 48213 "
       L"I think",
       {{kAccount, L"CL-004719"},
        {kAccount, L"C-7734"},
        {kAccount, L"JA-CL-0388"},
        {kAccount, L"48213"}}},
      {"a short bare number is no labelled id", L"Client ID: 0388, Kunde 1234", {}},
      {"short ids under an id column, a header naming two ids",
       L"N\u00ba socio,Apellidos,DNI/NIE\n1187,Etxeberria,72541683W\n1203,Mbaye,Y4710238K\n",
       {{kAccount, L"1187"},
        {kPerson, L"Etxeberria"},
        {kAccount, L"72541683W"},
        {kAccount, L"1203"},
        {kPerson, L"Mbaye"},
        {kAccount, L"Y4710238K"}}},
      {"order and invoice numbers", L"order number 4471220983, invoice no. INV-2025-00417", {}},
      {"labelled placeholder and date", L"cpf: \"000.000.000-00\", Kunde seit 11.02.1949", {}},
  });
}

TEST(RecognizersTest, SecretFormats) {
  CheckRows({
      {"aws key id",
       L"aws_access_key_id = AKIAI0GK1XJD0SJ3K735",
       {{kSecret, L"AKIAI0GK1XJD0SJ3K735"}}},
      {"aws documented sample", L"aws_access_key_id = AKIAIOSFODNN7EXAMPLE", {}},
      {"github token",
       L"export GH_TOKEN=ghp_NqVwYS81VP7Hb1DX8pPd5khxE3pyIgKpaUnA",
       {{kSecret, L"ghp_NqVwYS81VP7Hb1DX8pPd5khxE3pyIgKpaUnA"}}},
      {"github token placeholder", L"GH_TOKEN=ghp_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", {}},
      {"github fine-grained",
       L"github_pat_rl63XykWZeiNNCiia3anXn_"
       L"9k3ksu9mI4ROnl89Sm995ytbxAk7jqevt0MLaMRTvetw0tESulEETldq8b8",
       {{kSecret,
         L"github_pat_rl63XykWZeiNNCiia3anXn_"
         L"9k3ksu9mI4ROnl89Sm995ytbxAk7jqevt0MLaMRTvetw0tESulEETldq8b8"}}},
      {"gitlab token",
       L"token glpat-Vw2zbJYAxyL1aCcTlN99 works",
       {{kSecret, L"glpat-Vw2zbJYAxyL1aCcTlN99"}}},
      {"gitlab too short", L"glpat-abc123", {}},
      {"stripe secret",
       L"Stripe::api_key = sk_live_mhWp708DwGw5HqXDgLVXZx3s",
       {{kSecret, L"sk_live_mhWp708DwGw5HqXDgLVXZx3s"}}},
      {"stripe publishable key is public", L"pk_live_mhWp708DwGw5HqXDgLVXZx3s", {}},
      {"slack bot token",
       L"SLACK=xoxb-061358952548-1454212472019-I7zcpVMw0qDPAjd6OcZFv1ni",
       {{kSecret, L"xoxb-061358952548-1454212472019-I7zcpVMw0qDPAjd6OcZFv1ni"}}},
      {"slack webhook",
       L"curl https://hooks.slack.com/services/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",
       {{kSecret,
         L"https://hooks.slack.com/services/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"}}},
      {"slack webhook docs", L"see https://api.slack.com/messaging/webhooks", {}},
      {"google api key",
       L"key=AIzaO9JL8ZsoWw_Rxl-IUiTeNUJ-HLRwb8GPJ7K",
       {{kSecret, L"AIzaO9JL8ZsoWw_Rxl-IUiTeNUJ-HLRwb8GPJ7K"}}},
      {"anthropic key",
       L"ANTHROPIC_API_KEY=sk-ant-api03-"
       L"TSJS0Sw5UQsvzU9Kk1v1MIdzu4xCxf8CvgroOx9ye17SWjAEVaSZJ0oVeMmLRLTq10V7suW9zrlSaWnPsPW23C_"
       L"L9WXuHAA",
       {{kSecret,
         L"sk-ant-api03-"
         L"TSJS0Sw5UQsvzU9Kk1v1MIdzu4xCxf8CvgroOx9ye17SWjAEVaSZJ0oVeMmLRLTq10V7suW9zrlSaWnPsPW23C_"
         L"L9WXuHAA"}}},
      {"openai project key",
       L"\"sk-proj-M_G1cON-Ks9dp4FLfrYb9JF8eF-ItKL_8pcqMKRLd7SUqeaG\"",
       {{kSecret, L"sk-proj-M_G1cON-Ks9dp4FLfrYb9JF8eF-ItKL_8pcqMKRLd7SUqeaG"}}},
      {"openai key placeholder", L"OPENAI_API_KEY=sk-your-key-here", {}},
      {"hugging face",
       L"hf_JDR6g4RImaBXZBMKST9OPE261yEzR2Um5s",
       {{kSecret, L"hf_JDR6g4RImaBXZBMKST9OPE261yEzR2Um5s"}}},
      {"npm token",
       L"//registry/:_authToken=npm_D1Wet1aSXBLsPXE6tjkESJ4FvIjBLIZdeUor",
       {{kSecret, L"npm_D1Wet1aSXBLsPXE6tjkESJ4FvIjBLIZdeUor"}}},
      {"sendgrid",
       L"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",
       {{kSecret, L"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"}}},
      {"groq key",
       L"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",
       {{kSecret, L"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"}}},
      {"prefix inside a word", L"task_live_mhWp708DwGw5HqXDgLVXZx3s disk-ant-thing", {}},
  });
}

TEST(RecognizersTest, SecretStructures) {
  const std::wstring jwt =
      L"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTQyIiwiZXhwIjoxNzM0MDAwMDAwfQ."
      L"Qm9ndXNTaWduYXR1cmVGb3JUZXN0czEyMw";
  const std::wstring pem =
      L"-----BEGIN RSA PRIVATE "
      L"KEY-----\nMIIEpAIBAAKCAQEA1c2V5X2tleV9mb3JfdGVzdHNfb25seV9ub3RfcmVhbF9rZXk\n"
      L"-----END RSA PRIVATE KEY-----";
  const std::wstring bcrypt = L"$2b$12$R9h/cIPz0gi.URNNX3kh2OPST9/PgBkqquzi.Ss7KIUgO2t0jWMUW";
  const std::wstring argon =
      L"$argon2id$v=19$m=65536,t=3,p=4$c29tZXNhbHRzYWx0$RdescudvJCsgt3ub+b+dWRWJTmaaJObG";
  CheckRows({
      {"jwt", L"Authorization token: " + jwt, {{kSecret, jwt}}},
      {"jwt header alone", L"header eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9 only", {}},
      {"a git remote with a token for its user; a Sentry DSN's public key",
       L"git remote set-url origin "
       L"https://ghp_8fKq2LmZx9TvB4nWc7YpR1sD3hJ6gE0aU5iO@github.com/a/b.git"
       L"\nSENTRY_DSN=https://4c1d8e7b2a9f4d0e8b3c6a5f7e2d1b0c@o441207.ingest.sentry.io/4501128",
       {{kSecret, L"https://ghp_8fKq2LmZx9TvB4nWc7YpR1sD3hJ6gE0aU5iO@github.com/a/b.git"}}},
      {"passwords on command lines",
       L"mysql -u root -pS3cr3tPa55 -h db\nmysql -u root -p -h db\nsshpass -p 'Wq8zR2mK' ssh h\n"
       L"curl -u admin:n0tS0S3cret https://ci/api\ncurl -u admin:$PASS https://ci\ngrep -pattern x",
       {{kSecret, L"S3cr3tPa55"}, {kSecret, L"Wq8zR2mK"}, {kSecret, L"n0tS0S3cret"}}},
      {"a recovery phrase, an app password, a login call's password",
       L"recovery phrase: ladder glove orbit sunny wealth velvet pepper cabin stable moral eager "
       L"flame\nspring.mail.password=xjqp mvrt hwlc zkba\n"
       L"server.login(\"k.oyelaran@harwood.com\", \"Harwood#Spring25\")\nlogin(\"u\", "
       L"\"<password>\")",
       {{kSecret, L"ladder glove orbit sunny wealth velvet pepper cabin stable moral eager flame"},
        {kSecret, L"xjqp mvrt hwlc zkba"},
        {kEmail, L"k.oyelaran@harwood.com"},
        {kSecret, L"Harwood#Spring25"}}},
      {"keypad and card codes",
       L"door code is 4821# and the key box code 0613; le code du portail c'est le A2580. "
       L"CVV 318 exp 09/27. Use code SUMMER25 at checkout, error code 5030.",
       {{kSecret, L"4821#"}, {kSecret, L"0613"}, {kSecret, L"A2580"}, {kSecret, L"318"}}},
      {"pem private key", L"key:\n" + pem + L"\nend", {{kSecret, pem}}},
      {"pem public key",
       L"-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA\n-----END PUBLIC "
       L"KEY-----",
       {}},
      {"bcrypt hash", L"hash: " + bcrypt, {{kSecret, bcrypt}}},
      {"argon2 hash", L"'" + argon + L"'", {{kSecret, argon}}},
      {"shell variable", L"echo $2b is $HOME", {}},
      {"postgres url",
       L"DATABASE_URL=postgres://app:Zx9vLq2Wm7@db.internal:5432/prod",
       {{kSecret, L"postgres://app:Zx9vLq2Wm7@db.internal:5432/prod"}}},
      {"url with placeholder password",
       L"postgres://user:password@localhost/db and mysql://root:${DB_PASS}@db/x",
       {}},
      {"key-value connection string",
       L"\"Server=tcp:sql1.corp.net;Database=crm;User Id=svc;Password=Q8m!vX2rT9;\"",
       {{kSecret, L"Server=tcp:sql1.corp.net;Database=crm;User Id=svc;Password=Q8m!vX2rT9;"}}},
  });
}

TEST(RecognizersTest, Assignments) {
  CheckRows({
      {"env password keeps its symbols", L"DB_PASSWORD=Tr0ub4dor&3x", {{kSecret, L"Tr0ub4dor&3x"}}},
      {"query parameter ends at the next one",
       L"/login?user=jd&password=Tr0ub4dor3x&next=/",
       {{kSecret, L"Tr0ub4dor3x"}}},
      {"prose password in German",
       L"Mein Passwort f\u00fcr das VPN ist Hagebutte!77.",
       {{kSecret, L"Hagebutte!77"}}},
      {"prose password in Chinese",
       L"\u516c\u53f8\u90ae\u7bb1\u7684\u5bc6\u7801\u662fMei1Hua!2024",
       {{kSecret, L"Mei1Hua!2024"}}},
      {"prose without a value", L"I forgot my password is there a reset link for jdoe42", {}},
      {"one-time code", L"Your verification code is 583920.", {{kSecret, L"583920"}}},
      {"zip code and sample code", L"zip code 10969; codes look like 123456", {}},
      {"pin and cvv keys",
       L"{\"pin\": \"7720\", \"cvv\": \"431\"}",
       {{kSecret, L"7720"}, {kSecret, L"431"}}},
      {"session uuid is an id", L"session_id=6f1e3a9c-2b7d-4c58-8e0f-a1b2c3d4e5f6", {}},
      {"quoted password keeps its symbols",
       L"DB_PASSWORD=\"Tr0ub4dor&3x\"",
       {{kSecret, L"Tr0ub4dor&3x"}}},
      {"json token",
       L"{\"token\": \"a8Fj2kLq9Zx7Vb3Nm5Pw1Rt6\"}",
       {{kSecret, L"a8Fj2kLq9Zx7Vb3Nm5Pw1Rt6"}}},
      {"yaml api key",
       L"api_key: 9f8e7d6c5b4a39281706f5e4d3c2b1a0",
       {{kSecret, L"9f8e7d6c5b4a39281706f5e4d3c2b1a0"}}},
      {"prose password", L"My password is: Sommer2024!x", {{kSecret, L"Sommer2024!x"}}},
      {"bearer header",
       L"Authorization: Bearer 7Hk2pQ9xVz4mB8nR1tL6wY3c",
       {{kSecret, L"7Hk2pQ9xVz4mB8nR1tL6wY3c"}}},
      {"placeholders",
       L"password=changeme\napi_key: \"your-api-key-here\"\ntoken=<TOKEN>\nsecret=${SECRET}",
       {}},
      {"code references",
       L"password = request.form.password\napi_key=os.environ[\"KEY\"]\ntoken: string",
       {}},
      {"low-entropy token", L"api_key=aaaaaaaabbbbbbbb1", {}},
      {"not a credential key",
       L"max_tokens: 4096\nnext_page_token: \"CiAKGjBpNDd2Nmp2Zml2cXRyNTIwMBgB\"",
       {}},
      {"bearer placeholder", L"Authorization: Bearer $TOKEN", {}},
      {"working directory in a sudo log",
       L"sudo:   deploy : TTY=pts/0 ; PWD=/srv/app ; USER=root ; COMMAND=/usr/bin/id",
       {}},
      {"odbc password",
       L"Driver={ODBC};Server=db1;UID=app;PWD=Qx7!mT2vR9;",
       {{kSecret, L"Driver={ODBC};Server=db1;UID=app;PWD=Qx7!mT2vR9;"}}},
  });
}

TEST(RecognizersTest, PrivateUrls) {
  CheckRows({
      {"profile and signing links without a scheme, and with one",
       L"dana@callo.com\nlinkedin.com/in/dana-whitcombe-ruiz\nwww.calendly.com/anna-weber/30min. "
       L"Sign: https://na3.docusign.net/Signing/EmailStart.aspx?a=5e2b7c91-3d4f&er=a7c4e2f1\n"
       L"See mylinkedin.com/in/x and https://www.linkedin.com/company/acme",
       {{kEmail, L"dana@callo.com"},
        {kUrl, L"linkedin.com/in/dana-whitcombe-ruiz"},
        {kUrl, L"www.calendly.com/anna-weber/30min"},
        {kUrl, L"https://na3.docusign.net/Signing/EmailStart.aspx?a=5e2b7c91-3d4f&er=a7c4e2f1"}}},
      {"an api's endpoints and a site's sections",
       L"curl https://api.github.com/user and https://github.com/notifications",
       {}},
      {"a company's own page", L"\"html_url\": \"https://github.com/facebook\"", {}},
      {"presigned s3",
       L"https://bucket.s3.amazonaws.com/"
       L"scan.pdf?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Signature=9a8b7c",
       {{kUrl,
         L"https://bucket.s3.amazonaws.com/"
         L"scan.pdf?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Signature=9a8b7c"}}},
      {"plain s3 object", L"https://bucket.s3.amazonaws.com/public/logo.png", {}},
      {"drive share",
       L"see https://drive.google.com/file/d/1AbCdEfGhIjKlMnOpQrStUvWxYz/view.",
       {{kUrl, L"https://drive.google.com/file/d/1AbCdEfGhIjKlMnOpQrStUvWxYz/view"}}},
      {"google docs help", L"https://support.google.com/docs/answer/123", {}},
      {"zoom meeting",
       L"Join: https://us02web.zoom.us/j/81234567890?pwd=aBcD",
       {{kUrl, L"https://us02web.zoom.us/j/81234567890?pwd=aBcD"}}},
      {"zoom pricing", L"https://zoom.us/pricing", {}},
      {"magic login",
       L"https://app.acme.io/auth/magic?token=Zk3v9QpL2mX8rT4wB7nY1cF6",
       {{kUrl, L"https://app.acme.io/auth/magic?token=Zk3v9QpL2mX8rT4wB7nY1cF6"}}},
      {"docs page", L"https://docs.python.org/3/library/re.html?highlight=token", {}},
      {"a link its owner calls their site or repository",
       L"My portfolio: https://janekowalczyk.dev and my repo is "
       L"https://github.com/jkowalczyk/dots\n"
       L"Her site https://sofiabianchi.it; our repo https://github.com/acme/api; my favourite "
       L"page https://docs.python.org/3/; https://kubernetes.io/docs/ is my site of choice",
       {{kUrl, L"https://janekowalczyk.dev"},
        {kUrl, L"https://github.com/jkowalczyk/dots"},
        {kUrl, L"https://sofiabianchi.it"}}},
      {"profile page",
       L"(https://www.linkedin.com/in/jan-kowalski-123/)",
       {{kUrl, L"https://www.linkedin.com/in/jan-kowalski-123/"}}},
      {"company page", L"https://www.linkedin.com/company/acme/", {}},
  });
}

// Dates named as dates of a person's life, in each language's forms; dates
// without such a word, and history, are left alone.
TEST(RecognizersTest, LifeDates) {
  CheckRows({
      {"dob numeric", L"Patient DOB: 14.03.1961, seen today.", {{kDate, L"14.03.1961"}}},
      {"clinic, leave and wedding words",
       L"Seen in clinic on 12 March 2025. Next review 9 April 2025. Ich bin ab 3. Januar in "
       L"Elternzeit. Elif 12 Mart 2027 tarihinde evleniyor.",
       {{kDate, L"12 March 2025"},
        {kDate, L"9 April 2025"},
        {kDate, L"3. Januar"},
        {kDate, L"12 Mart 2027"}}},
      {"CJK dates printed with blanks",
       L"\u5165\u804c\u65e5\u671f\uff1a2023 \u5e74 7 \u6708 3 \u65e5",
       {{kDate, L"2023 \u5e74 7 \u6708 3 \u65e5"}}},
      {"clinical shorthand and joining",
       L"adm 12/01/2025, d/c 15/01/2025. Joined on 3 March 2021, admitted request 2024-03-14.",
       {{kDate, L"12/01/2025"}, {kDate, L"15/01/2025"}, {kDate, L"3 March 2021"}}},
      {"dotted date ends the sentence",
       L"Sie ist geboren am 14.03.1961. Version 1.2.2024.5 geboren",
       {{kDate, L"14.03.1961"}}},
      {"identifier", L"date_of_birth = 1985-07-02", {{kDate, L"1985-07-02"}}},
      {"iso after words", L"Date of birth: 1985-07-02", {{kDate, L"1985-07-02"}}},
      {"us slashes", L"born 03/14/61 in Ohio", {{kDate, L"03/14/61"}}},
      {"english words", L"She was born on March 3rd, 1961.", {{kDate, L"March 3rd, 1961"}}},
      {"english day first", L"died on 3 March 2019 at home", {{kDate, L"3 March 2019"}}},
      {"day and month only", L"My birthday is on 14 July, remind me.", {{kDate, L"14 July"}}},
      {"ages turned and birthdays, the word before or after the date",
       L"He turns 70 on 14 August. Nonna compie 88 anni il 20 aprile. Faz 75 anos no dia 9 de "
       L"maio. Sie hat am 3. Mai Geburtstag. \u6bcd\u304c6\u67089\u65e5\u3067\u9084\u66a6"
       L"\u3092\u8fce\u3048\u307e\u3059\u3002",
       {{kDate, L"14 August"},
        {kDate, L"20 aprile"},
        {kDate, L"9 de maio"},
        {kDate, L"3. Mai"},
        {kDate, L"6\u67089\u65e5"}}},
      {"no birthday without a date", L"the page turns on 3 tabs; it turns out fine", {}},
      {"both days of leave named after them",
       L"\u6211\u9810\u8a08\u65bc5\u67086\u65e5\u81f35\u67089\u65e5\u8acb\u7279\u4f11\u56db\u5929",
       {{kDate, L"5\u67086\u65e5"}, {kDate, L"5\u67089\u65e5"}}},
      {"appointments, leave and surgery named after the date, with a suffix",
       L"Sanne heeft op 14 maart om 10:40 een afspraak. 28 Nisan Pazartesi ameliyat\u0131m var. "
       L"\u4f11\u6687\u7533\u8acb\u3042\u308a\uff087\u670812\u65e5\u301c7\u670827\u65e5\uff09",
       {{kDate, L"14 maart"},
        {kDate, L"28 Nisan"},
        {kDate, L"7\u670812\u65e5"},
        {kDate, L"7\u670827\u65e5"}}},
      {"record abbreviations, clinical reviews without a year, the start of service",
       L"Doente: DN 23/11/1955. Admitted: 02/03/2025. R/v 10/04 or sooner. In dienst per 1 maart "
       L"2019. Meeting 10/04 at noon.",
       {{kDate, L"23/11/1955"},
        {kDate, L"02/03/2025"},
        {kDate, L"10/04"},
        {kDate, L"1 maart 2019"}}},
      {"a birthday column with month and day, a join-date column",
       L"\u4f1a\u5458\u5361\u53f7,\u751f\u65e5,\u5165\u4f1a\u65e5\u671f\nGYM01,03-18,2023-09-02\n",
       {{kDate, L"03-18"}, {kDate, L"2023-09-02"}}},
      {"a French birth header, a member's month of joining, a visit with a doctor",
       L"Nom;Pr\u00e9nom;N\u00e9(e) le;Alta\nKerbrat;Yannick;14/02/1957;03/2015\n\nOH review with "
       L"Dr "
       L"Okafor on 24 March.\n",
       {{kPerson, L"Kerbrat"},
        {kPerson, L"Yannick"},
        {kDate, L"14/02/1957"},
        {kDate, L"03/2015"},
        {kPerson, L"Okafor"},
        {kDate, L"24 March"}}},
      {"a birth column written with underscores",
       L"cognome,nome,data_nascita\nEsposito,Carmela,1984-09-11\n",
       {{kPerson, L"Esposito"}, {kPerson, L"Carmela"}, {kDate, L"1984-09-11"}}},
      {"bare year", L"my father, born in 1948, needs", {{kDate, L"1948"}}},
      {"bare year needs a birth word", L"appointment in 1948", {}},
      {"german",
       L"Frau Weber, geboren am 3. M\u00e4rz 1961",
       {{kPerson, L"Weber"}, {kDate, L"3. M\u00e4rz 1961"}}},
      {"french",
       L"Mme Durand, n\u00e9e le 14 mars 1961 \u00e0 Lyon",
       {{kPerson, L"Durand"}, {kDate, L"14 mars 1961"}}},
      {"spanish", L"Fecha de nacimiento: 3 de marzo de 1961", {{kDate, L"3 de marzo de 1961"}}},
      {"italian", L"ricoverato il 12/05/2023 per", {{kDate, L"12/05/2023"}}},
      {"dutch", L"geboren op 3 maart 1961", {{kDate, L"3 maart 1961"}}},
      {"portuguese", L"nascida em 5 de junho de 1990", {{kDate, L"5 de junho de 1990"}}},
      {"polish", L"ur. 3 marca 1961 r.", {{kDate, L"3 marca 1961"}}},
      {"turkish", L"Do\u011fum tarihi: 14 Mart 1961", {{kDate, L"14 Mart 1961"}}},
      {"japanese",
       L"\u751f\u5e74\u6708\u65e5\uff1a1961\u5e743\u670814\u65e5",
       {{kDate, L"1961\u5e743\u670814\u65e5"}}},
      {"chinese",
       L"\u51fa\u751f\u65e5\u671f 1990\u5e745\u67082\u65e5",
       {{kDate, L"1990\u5e745\u67082\u65e5"}}},
      {"japanese era years; an era's name alone is none",
       L"\u751f\u5e74\u6708\u65e5\uff1a\u5e73\u62109\u5e747\u670823\u65e5\n"
       L"\u751f\u5e74\u6708\u65e5\uff1a\u662d\u548c\u5143\u5e74\n\u662d\u548c\u306e\u3053\u308d"
       L"\u306e\u8a71",
       {{kDate, L"\u5e73\u62109\u5e747\u670823\u65e5"}, {kDate, L"\u662d\u548c\u5143\u5e74"}}},
      {"oracle style", L"DOB 14-MAR-1961", {{kDate, L"14-MAR-1961"}}},
      {"appointments and hearings",
       L"Arzttermin am 12.05.2025 um 9 Uhr. Randevu: 3 Haziran 2025. Court hearing on March 4, "
       L"2025.",
       {{kDate, L"12.05.2025"}, {kDate, L"3 Haziran 2025"}, {kDate, L"March 4, 2025"}}},
      {"events of a patient's life",
       L"Hospitalised at St Mary's on 12 March 2024, operiert am 14.03.2024; admitted request "
       L"2024-03-14.",
       {{kDate, L"12 March 2024"}, {kDate, L"14.03.2024"}}},
      {"hr dates",
       L"Start date: 01.09.2021; probation ends 28 February 2022.",
       {{kDate, L"01.09.2021"}, {kDate, L"28 February 2022"}}},
      {"appointment", L"Your appointment is on 12 June 2025 at 10:30.", {{kDate, L"12 June 2025"}}},
      {"a Polish invoice's due date", L"Termin p\u0142atno\u015bci: 26.05.2025", {}},
      {"title before the date",
       L"Appointment with Dr. Okafor on 12 June 2025",
       {{kPerson, L"Okafor"}, {kDate, L"12 June 2025"}}},
      {"word after the date",
       L"Meine Mutter ist am 3. Mai 1950 in Graz geboren und wurde am 12.03.2024 operiert. "
       L"Babam 14 Mart 2024 tarihinde ameliyat oldu. Opa is in 1931 overleden.",
       {{kDate, L"3. Mai 1950"},
        {kDate, L"12.03.2024"},
        {kDate, L"14 Mart 2024"},
        {kDate, L"1931"}}},
      {"cjk word after the date",
       L"\u7236\u306f2024\u5e743\u670814\u65e5\u306b\u5165\u9662\u3057\u307e\u3057\u305f\u3002"
       L"\u6211\u6bcd\u4eb21950\u5e745\u67083\u65e5\u51fa\u751f\u3002",
       {{kDate, L"2024\u5e743\u670814\u65e5"}, {kDate, L"1950\u5e745\u67083\u65e5"}}},
      {"word after another sentence",
       L"Release am 14.03.2024. Geboren ist die Idee im Team. Meeting 12.05.2025, operiert wird "
       L"morgen.",
       {}},
      {"leave periods and visits",
       L"Sick leave from 03/02/2025 to 21/02/2025. Elternzeit: 01.03.2025 - 31.08.2025. "
       L"Visit date: 12 June 2025. Promoted on 1 July 2024.",
       {{kDate, L"03/02/2025"},
        {kDate, L"21/02/2025"},
        {kDate, L"01.03.2025"},
        {kDate, L"31.08.2025"},
        {kDate, L"12 June 2025"},
        {kDate, L"1 July 2024"}}},
      {"camel-case keys, form fields and periods in more languages",
       L"{\"dateOfBirth\": \"1992-01-27\", \"memberSince\": \"2018-09-14\"}\n"
       L"Ingreso: 2 de marzo de 2025   Alta: 9 de marzo de 2025\n"
       L"Zwangerschapsverlof: 28 april 2025 t/m 18 augustus 2025\n"
       L"\u68ee\u4e0b\u3055\u3093\u304c\u80b2\u4f115\u670812\u65e5\u304b\u308911\u670830\u65e5"
       L"\u307e\u3067",
       {{kDate, L"1992-01-27"},
        {kDate, L"2018-09-14"},
        {kDate, L"2 de marzo de 2025"},
        {kDate, L"9 de marzo de 2025"},
        {kDate, L"28 april 2025"},
        {kDate, L"18 augustus 2025"},
        {kPerson, L"\u68ee\u4e0b"},
        {kDate, L"5\u670812\u65e5"},
        {kDate, L"11\u670830\u65e5"}}},
      {"dates of joining, leaving and warnings",
       L"Sofia Rossi joins Monday 3 March as Data Analyst. Mitarbeiter Jan Becker, Eintritt "
       L"01.04.2021, K\u00fcndigung zum 30.06.2025. He received a written warning on 12 May 2024.",
       {{kDate, L"Monday 3 March"},
        {kPerson, L"Jan Becker"},
        {kDate, L"01.04.2021"},
        {kDate, L"30.06.2025"},
        {kDate, L"12 May 2024"}}},
      {"a sentence's dot is not the month's",
       L"El t\u00edo no puede porque lo operan el 9 de mayo. Date of birth: 3 Feb. 1950",
       {{kDate, L"9 de mayo"}, {kDate, L"3 Feb. 1950"}}},
      {"word before the next line's sentence or field",
       L"since her husband died.\nBloods sent, results expected 11/12/2024.\n"
       L"Subject: Fwd: Termin\nDate: 2023-09-05 22:30:43",
       {}},
      {"history", L"Albert Einstein was born on 14 March 1879 in Ulm.", {}},
      {"release date", L"Version 2.4 was released on 14 March 2024.", {}},
      {"log timestamp", L"2024-03-14T09:12:44Z INFO admitted request 14.03.2024", {}},
      {"time ends the search", L"appointment at 10:30, room 4", {}},
      {"long digit runs", L"DOB 1.2.123456789012 or 1961-3-99999999999", {}},
      {"word inside a word", L"unborn 1961, reborn 2001", {}},
      {"too far",
       L"born in a small village near the river that runs past the old mill, in 1961",
       {}},
  });
}

// Names where the text's form says a name stands; titles stay outside, and
// the same words elsewhere are left alone.
TEST(RecognizersTest, PersonNames) {
  CheckRows({
      {"a name before a credential, a buddy",
       L"Provider: Kwabena Asante, MD\nBuddy: Marcy from AP\nSee Dr. Lena Fischer, PhD.\n",
       {{kPerson, L"Kwabena Asante"}, {kPerson, L"Marcy"}, {kPerson, L"Lena Fischer"}}},
      {"speakers of a chat app in kana, not the writer's mother",
       L"\u3086\u3044: \u4e8c\u6b21\u4f1a\u3001\u3046\u3061\u3067\u3084\u308b\uff1f\n"
       L"\u305f\u304f\u307f: \u884c\u304d\u305f\u3044\uff01\n\u3086\u3044: \u4e86\u89e3\n"
       L"\u6bcd\u3055\u3093: \u306f\u3044\n\u305f\u304f\u307f: \u3042\u308a\u304c\u3068\u3046\n"
       L"\u6bcd\u3055\u3093: \u3058\u3083\u3042\u306d\n",
       {{kPerson, L"\u3086\u3044"},
        {kPerson, L"\u305f\u304f\u307f"},
        {kPerson, L"\u3086\u3044"},
        {kPerson, L"\u305f\u304f\u307f"}}},
      {"fictional figure after a title", L"Why does Mr. Darcy dislike Wickham?", {}},
      {"a manager's field",
       L"Employee: n/a\nManager: Kevin Draper\n",
       {{kPerson, L"Kevin Draper"}}},
      {"an addressee under a block heading, a buyer, an assignee, a patient with a blank",
       L"Herrn\nGunnar Vosskamp\nAm Kirchkamp 5, 49090 Osnabr\u00fcck\n\nBuyer: Vikram "
       L"Deshpande\nAssigned to Dana "
       L"Whitfield.\n\u60a3\u8005: \u77f3\u5ddd \u591a\u6075\u5b50 \u69d8\n",
       {{kPerson, L"Gunnar Vosskamp"},
        {kAddress, L"Am Kirchkamp 5, 49090 Osnabr\u00fcck"},
        {kPerson, L"Vikram Deshpande"},
        {kPerson, L"Dana Whitfield"},
        {kPerson, L"\u77f3\u5ddd \u591a\u6075\u5b50"}}},
      {"a label that opens a sentence of a note, customers joined by an ampersand",
       L"Samantha (employee since 2019). Manager: Kevin Draper. Rating: good.\nCustomer: Declan "
       L"Fitzgerald & Mei-Ling Chow\n",
       {{kDate, L"2019"},
        {kPerson, L"Kevin Draper"},
        {kPerson, L"Declan Fitzgerald"},
        {kPerson, L"Mei-Ling Chow"}}},
      {"a business where a buyer stands, a role after a name",
       L"Bill to: Accounts Payable, Kestrel Marine BV\nPrepared by: Sinead Boyle, HR Business "
       L"Partner\n",
       {{kPerson, L"Sinead Boyle"}}},
      {"patient shorthand and a sign-off over a blank line",
       L"Pt Agnes Holloway, 79F, admitted today.\n\nKind regards,\n\nEwan McCrindle\nEngineer",
       {{kPerson, L"Agnes Holloway"}, {kPerson, L"Ewan McCrindle"}}},
      {"the people around the writer by what they said",
       L"Yesterday Hannah told me she moves. Agnes Holloway said that. So Marcus and I left. "
       L"Luc\u00eda me ha dicho que no. Everyone told me so. Docker told me nothing.",
       {{kPerson, L"Hannah"},
        {kPerson, L"Agnes Holloway"},
        {kPerson, L"Marcus"},
        {kPerson, L"Luc\u00eda"}}},
      {"a chat transcript's speakers; a label on one line is none",
       L"Customer: Jarrah Mitchell\n[10:02] Jarrah: hi the parcel went to my old place\n"
       L"[10:03] Agent (Bianca): Hi! Which address?\n[10:04] Jarrah: the new one\n"
       L"Note: call back\nSummary: resolved\nKubernetes: 1.29\n",
       {{kPerson, L"Jarrah Mitchell"},
        {kPerson, L"Jarrah"},
        {kPerson, L"Bianca"},
        {kPerson, L"Jarrah"}}},
      {"a pasted e-mail's recipients, whose message is passed on, who stands in, sign-offs",
       L"To: Tom Reilly\nCc: Priya Natarajan\nTo: all staff\n\nJe te transf\u00e8re le message de "
       L"Karim. Vertretung hat Katrin Wolff.\nBonne journ\u00e9e,\nLucas\n",
       {{kPerson, L"Tom Reilly"},
        {kPerson, L"Priya Natarajan"},
        {kPerson, L"Karim"},
        {kPerson, L"Katrin Wolff"},
        {kPerson, L"Lucas"}}},
      {"labels after a field separator, two people under one label, a Portuguese title",
       L"Kanal: Telefon \u00b7 Bearbeiter: Lukas Brandt (2nd Level)\n"
       L"Tenant(s): Ioana Dumitrescu and Ravindra Perera\nM\u00e9dica: Dr.\u00aa In\u00eas Pacheco",
       {{kPerson, L"Lukas Brandt"},
        {kPerson, L"Ioana Dumitrescu"},
        {kPerson, L"Ravindra Perera"},
        {kPerson, L"In\u00eas Pacheco"}}},
      {"stacked titles",
       L"Kontrolltermin mit Prof. Dr. Hartmann; Befund von Dr. med. Kern",
       {{kPerson, L"Hartmann"}, {kPerson, L"Kern"}}},
      {"ticket fields",
       L"Assignee: Priya Raman\nReporter: Tom\u00e1\u0161 Nov\u00e1k\nCustomer: ACME GmbH\nKunde: "
       L"Jonas Weber",
       {{kPerson, L"Priya Raman"},
        {kPerson, L"Tom\u00e1\u0161 Nov\u00e1k"},
        {kPerson, L"Jonas Weber"}}},
      {"form label", L"Patient: Anna Schmidt\nDOB: unknown", {{kPerson, L"Anna Schmidt"}}},
      {"json key", L"{\"full_name\": \"Priya Raman\", \"age\": 41}", {{kPerson, L"Priya Raman"}}},
      {"generic label",
       L"Name: Jean-Luc O'Brien-Dupont\n",
       {{kPerson, L"Jean-Luc O'Brien-Dupont"}}},
      {"yaml name is config", L"jobs:\n  build:\n    name: Build\n  - name: Checkout Code", {}},
      {"one word after name", L"Name: Release", {}},
      {"particles and title", L"Naam: dhr. Jan van der Berg", {{kPerson, L"Jan van der Berg"}}},
      {"polish",
       L"Imi\u0119 i nazwisko: \u0141ukasz \u017bak",
       {{kPerson, L"\u0141ukasz \u017bak"}}},
      {"turkish",
       L"Ad\u0131 Soyad\u0131: Ay\u015fe Y\u0131lmaz",
       {{kPerson, L"Ay\u015fe Y\u0131lmaz"}}},
      {"chinese label",
       L"\u59d3\u540d\uff1a\u738b\u4f1f\uff0c\u7537",
       {{kPerson, L"\u738b\u4f1f"}}},
      {"japanese label",
       L"\u6c0f\u540d\uff1a\u5c71\u7530 \u592a\u90ce",
       {{kPerson, L"\u5c71\u7530 \u592a\u90ce"}}},
      {"the sender of a quoted e-mail, and a sign-off among friends",
       L"-----Original Message-----\nFrom: Grace Liu\nSent: 03 March 2025\n\nCiao Giulia,\n"
       L"ti giro il contratto.\nUn abbraccio,\nFrancesca\n\nfrom,to\nLondon,Paris\n",
       {{kPerson, L"Grace Liu"}, {kPerson, L"Giulia"}, {kPerson, L"Francesca"}}},
      {"the heading of a record about one person",
       L"Absence record \u2013 Daniel Osei: sick 03/02-07/02\n"
       L"Performance review 2024 \u2013 Aisha Khan (Senior Engineer)\n"
       L"Release notes - Project Phoenix\nMeeting notes - Tuesday Standup\n",
       {{kPerson, L"Daniel Osei"}, {kPerson, L"Aisha Khan"}}},
      {"labels of letters, contracts and forms",
       L"Customer: Ciar\u00e1n \u00d3 D\u00e1laigh\nLandlord: Graham Featherstonehaugh\n"
       L"Salari\u00e9e : In\u00e8s Bouaziz, matricule "
       L"40218\n\u7533\u8bf7\u4eba\uff1a\u97e9\u68a6\u742a",
       {{kPerson, L"Ciar\u00e1n \u00d3 D\u00e1laigh"},
        {kPerson, L"Graham Featherstonehaugh"},
        {kPerson, L"In\u00e8s Bouaziz"},
        {kPerson, L"\u97e9\u68a6\u742a"}}},
      {"chinese label before the next field",
       L"\u59d3\u540d\uff1a\u4f55\u4e3d\u5a1f\u3000\u6027\u522b\uff1a\u5973",
       {{kPerson, L"\u4f55\u4e3d\u5a1f"}}},
      {"salutation", L"Hi Sarah,\nthe build is green.", {{kPerson, L"Sarah"}}},
      {"salutation with title", L"Sehr geehrte Frau Weber,\nanbei", {{kPerson, L"Weber"}}},
      {"salutation with titles in a row and forms of address",
       L"Sehr geehrte Frau Kollegin Dr. Y\u0131lmaz,\nanbei\n\nBonjour Madame Fontaine,\nvoici\n\n"
       L"Say\u0131n G\u00f6k\u00e7e Han\u0131m,\nnotlar",
       {{kPerson, L"Y\u0131lmaz"}, {kPerson, L"Fontaine"}, {kPerson, L"G\u00f6k\u00e7e"}}},
      {"greeting a group", L"Hi Team,\nHello World!\nDear Customer,\nHey Claude, fix it", {}},
      {"greeting in prose", L"She said hi Sarah, then left", {}},
      {"sign-off",
       L"Thanks for the quick fix.\n\nKind regards,\nMarta Kowalczyk\n",
       {{kPerson, L"Marta Kowalczyk"}}},
      {"sign-off then a sentence", L"Thanks,\nLet me know if it works", {}},
      {"placeholder", L"Name: John Doe\nName: Max Mustermann", {}},
      {"japanese honorific",
       L"\u4f50\u85e4\u3055\u3093\u3001\u7530\u4e2d\u69d8\u3078",
       {{kPerson, L"\u4f50\u85e4"}, {kPerson, L"\u7530\u4e2d"}}},
      {"titles in running text",
       L"I saw Dr. Linda Haverford today; Frau Weber called, and M. Dupont too.",
       {{kPerson, L"Linda Haverford"}, {kPerson, L"Weber"}, {kPerson, L"Dupont"}}},
      {"title-like words that are none",
       L"It is 3 m. Long, the pan Fried it, Mr. Bean and Dr. Who are on TV, Drive to Dr",
       {}},
      {"turkish form of address",
       L"D\u00fcn Ay\u015fe Han\u0131m ile Mehmet Bey geldi, Beyaz ev",
       {{kPerson, L"Ay\u015fe"}, {kPerson, L"Mehmet"}}},
      {"chinese form of address",
       L"\u8bf7\u8054\u7cfb\u738b\u5148\u751f\uff0c\u5f20\u4f1f\u533b\u751f\u4e5f\u5728\u3002"
       L"\u5173\u4e8e\u5148\u751f\u7684\u4e8b",
       {{kPerson, L"\u738b"}, {kPerson, L"\u5f20\u4f1f"}}},
      {"japanese not names",
       L"\u7686\u3055\u3093\u3001\u62c5\u5f53\u8005\u69d8\u3001\u6280\u8853\u4ed5\u69d8\u3001\u304a"
       L"\u5ba2\u69d8",
       {}},
  });
}

// Addresses where a label says one stands: on the label's line, as a quoted
// value, or on the short lines below an empty label; network addresses,
// versions and templates under the same labels are left alone.
TEST(RecognizersTest, Addresses) {
  CheckRows({
      {"a heading in capitals over the name is no name line",
       L"BILL TO\nMarisol Quintanilla-Reyes\n8834 SW Canyon Ridge Dr, Beaverton, OR 97007\n"
       L"marisol.q@gmail.com\n",
       {{kPerson, L"Marisol Quintanilla-Reyes"},
        {kAddress, L"8834 SW Canyon Ridge Dr, Beaverton, OR 97007"},
        {kEmail, L"marisol.q@gmail.com"}}},
      {"a service or delivery label, and a residence said in running text",
       L"Service address: 47 Hounslow Road, Feltham TW14 9AH\nDie Wohnung ist in der "
       L"Lindenstra\u00dfe 14, 80331 M\u00fcnchen.\n",
       {{kAddress, L"47 Hounslow Road, Feltham TW14 9AH"},
        {kAddress, L"Lindenstra\u00dfe 14, 80331 M\u00fcnchen"}}},
      {"postal block over lines of street, town and postcode",
       L"Billed to:\nMr Desmond Achebe\n41 Cotham Vale\nBristol\nBS6 6HS\n\n"
       L"Mme Sol\u00e8ne Abitbol-Marty\nR\u00e9sidence Les Acacias, b\u00e2t. B\n14 all\u00e9e des "
       L"Demoiselles\n31400 Toulouse\n",
       {{kPerson, L"Desmond Achebe"},
        {kAddress, L"41 Cotham Vale\nBristol\nBS6 6HS"},
        {kPerson, L"Sol\u00e8ne Abitbol-Marty"},
        {kAddress,
         L"R\u00e9sidence Les Acacias, b\u00e2t. B\n14 all\u00e9e des Demoiselles\n31400 "
         L"Toulouse"}}},
      {"fields of a form on one line, apart by a gap",
       L"Residenza: Via Saragozza 44      CAP: 40123      Citt\u00e0: Bologna\n"
       L"Current address: 9 Church Lane, Leeds LS6 4NP\tTime at address: 2 yrs\n",
       {{kAddress, L"Via Saragozza 44"},
        {kAddress, L"40123"},
        {kAddress, L"Bologna"},
        {kAddress, L"9 Church Lane, Leeds LS6 4NP"}}},
      {"postal block under a person's name, not a company's",
       L"Spett.le Sig.ra Graziella Montanari\nVia Saragozza 112, 40135 Bologna\n"
       L"C.F. MNTGZL71B52A944K\n\n"
       L"Thibault Lemaire-Dubois\nAppartement 12, 38 avenue Jean-Jaur\u00e8s, 69007 Lyon\n\n"
       L"Hartley Plumbing Ltd\n6 Brookside Road, Warrington WA5 3UJ\n",
       {{kPerson, L"Graziella Montanari"},
        {kAddress, L"Via Saragozza 112, 40135 Bologna"},
        {kAccount, L"MNTGZL71B52A944K"},
        {kAddress, L"Appartement 12, 38 avenue Jean-Jaur\u00e8s, 69007 Lyon"}}},
      {"form label",
       L"Address: Flat 3, 27 Marlowe Road, Leeds LS6 2QA\nPhone: none",
       {{kAddress, L"Flat 3, 27 Marlowe Road, Leeds LS6 2QA"}}},
      {"json key and its record's city",
       L"{\"home_address\": \"Calle Mayor 5, 28013 Madrid\", \"city\": \"Madrid\"}",
       {{kAddress, L"Calle Mayor 5, 28013 Madrid"}, {kAddress, L"Madrid"}}},
      {"a record's separate fields",
       L"{\"zip\": \"80331\", \"street\": \"Lindenstra\u00dfe 14\", \"city\": \"M\u00fcnchen\", "
       L"\"country\": \"DE\"}\n"
       L"Street: 27 Marlowe Road\nCity: Leeds\nPostcode: LS6 2QA",
       {{kAddress, L"80331"},
        {kAddress, L"Lindenstra\u00dfe 14"},
        {kAddress, L"M\u00fcnchen"},
        {kAddress, L"27 Marlowe Road"},
        {kAddress, L"Leeds"},
        {kAddress, L"LS6 2QA"}}},
      {"a city field without a street",
       L"{\"city\": \"Madrid\", \"zip\": \"28013\"}\nCity: Leeds",
       {}},
      {"lines below the label",
       L"Anschrift:\n  Hauptstra\u00dfe 12\n  10115 Berlin\n\nBetreff: Termin",
       {{kAddress, L"Hauptstra\u00dfe 12\n  10115 Berlin"}}},
      {"japanese",
       L"\u4f4f\u6240\uff1a\u6771\u4eac\u90fd\u65b0\u5bbf\u533a\u897f\u65b0\u5bbf2-8-1",
       {{kAddress, L"\u6771\u4eac\u90fd\u65b0\u5bbf\u533a\u897f\u65b0\u5bbf2-8-1"}}},
      {"after the Japanese postal mark, to a particle or a form's next field",
       L"\u3054\u4f4f\u6240\uff1a\u3012812-0011 "
       L"\u798f\u5ca1\u770c\u798f\u5ca1\u5e02\u535a\u591a\u533a"
       L"\u535a\u591a\u99c5\u524d4-9-2 \u30b3\u30fc\u30dd\u535a\u591a301\n"
       L"\u3012330-0854\u3000\u3055\u3044\u305f\u307e\u5e02\u5927\u5bae\u533a1-"
       L"2\u306b\u9001\u3063\u3066"
       L"\u3000\u3012123 \u3012 \u30c6\u30b9\u30c8",
       {{kAddress,
         L"\u3012812-0011 "
         L"\u798f\u5ca1\u770c\u798f\u5ca1\u5e02\u535a\u591a\u533a\u535a\u591a\u99c5\u524d4-9-2 "
         L"\u30b3\u30fc\u30dd\u535a\u591a301"},
        {kAddress, L"\u3012330-0854\u3000\u3055\u3044\u305f\u307e\u5e02\u5927\u5bae\u533a1-2"}}},
      {"an address's first line as a record's key",
       L"{\"name\": \"Ingrid Blake\", \"line1\": \"Flat 9, 112 Leith Walk\", \"city\": "
       L"\"Edinburgh\"}"
       L"\naddress_line_1: 4 Elm Row",
       {{kPerson, L"Ingrid Blake"},
        {kAddress, L"Flat 9, 112 Leith Walk"},
        {kAddress, L"Edinburgh"},
        {kAddress, L"4 Elm Row"}}},
      {"the address and phone of a place's or a business's record",
       L"[{\"name\": \"Elizabeth Tower (Big Ben)\", \"address\": \"Bridge Street, London SW1A "
       L"0AA\", \"tel\": \"+44 20 7219 4272\"},\n {\"name\": \"Harbour Bakery\", \"address\": \"12 "
       L"Quay Street, Cork\"},\n {\"name\": \"Home\", \"address\": \"12 Elm Street, Leeds\"},\n "
       L"{\"name\": \"Peter Hall\", \"address\": \"3 Ash Road, York\"}]",
       {{kAddress, L"12 Elm Street, Leeds"},
        {kPerson, L"Peter Hall"},
        {kAddress, L"3 Ash Road, York"}}},
      {"network and memory addresses",
       L"address: 0.0.0.0:8080\nAddress: 10.0.0.1 (gateway)\nbind_address: eth0 port 80\n"
       L"Address: 0x7ffe5a3c in libfoo\nmac address: 00:1a:2b:3c:4d:5e",
       {}},
      {"no house number or no street", L"Address: unknown\nStreet: 12345\naddress: {{ addr }}", {}},
      {"label inside prose", L"My email address: sent 3 times to the office", {}},
      {"where the writer lives",
       L"I live at 27 Marlowe Road, Leeds LS6 2QA. Ich wohne in der Hauptstra\u00dfe 12, 10115 "
       L"Berlin. "
       L"J'habite au 12 rue de la Paix, 75002 Paris; vivo en Calle Mayor 5.",
       {{kAddress, L"27 Marlowe Road, Leeds LS6 2QA"},
        {kAddress, L"Hauptstra\u00dfe 12, 10115 Berlin"},
        {kAddress, L"12 rue de la Paix, 75002 Paris"},
        {kAddress, L"Calle Mayor 5"}}},
      {"where but no street",
       L"I live at 5 minutes from the station. Ich wohne in Berlin seit 2019. "
       L"Ich wohne in der N\u00e4he. I live on the 3rd floor. Vivo en Madrid 2024.",
       {}},
  });
}

// The test the model's e-mail findings pass through.
TEST(RecognizersTest, KeptEmailAddresses) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"noreply@github.com", true},
      {L"<support@acme.io>", true},
      {L"jane.doe@example.com", true},
      {L"ops%40corp.test", true},
      {L"anna.weber@posteo.de", false},
      {L"mailto:j.smith@gmail.com.", false},
      {L"no address here", false},
      {L"@handle", false},
      {L"Copilot <copilot@github.com>", true},
      {L"\"email\": \"Sincere@april.biz\"", true},  // a fake API's sample user
      {L"sincere@april.biz.com", false},
      {L"bugs@tidewater.dev", true},
      {L"ap@callowayfreight.com", true},
  };
  for (const auto& [text, kept] : rows) {
    EXPECT_EQ(IsKeptEmailAddress(text), kept) << testing::PrintToString(std::wstring(text));
  }
}

// The test the model's phone findings pass through: ranges reserved for
// fiction, in the forms people write them, and nothing else.
TEST(RecognizersTest, FictionalPhoneNumbers) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"+442079460958", true},  {L"020 7946 0123", true},   {L"07700 900461", true},
      {L"(415) 555-0132", true}, {L"+1 415 555 0199", true}, {L"+44 7468 205 913", false},
      {L"020 7123 4567", false}, {L"(415) 555-2671", false}, {L"+49 30 79460958", false},
      {L"045-000-1101", false},
  };
  for (const auto& [text, fictional] : rows) {
    EXPECT_EQ(IsFictionalPhoneNumber(text), fictional)
        << testing::PrintToString(std::wstring(text));
  }
}

// A business's letterhead: its address and switchboard stay; the customer's
// below it, a signature's and a company named in prose do not.
TEST(RecognizersTest, Letterheads) {
  CheckRows({
      {"seller block and customer block",
       L"Elektro Brandhuber GmbH\nAm Anger 7, 80637 M\u00fcnchen\nTel. +49 89 1588204\n\n"
       L"Rechnung Nr. 2025-0418\nKunde: Theresa Obermaier\nHandy: +49 151 28471935",
       {{kPerson, L"Theresa Obermaier"}, {kPhone, L"+49 151 28471935"}}},
      {"registration on the phone's line",
       L"Rua Sacadura Cabral 48 \u00b7 NIPC 509 338 127 \u00b7 Tel. +351 214 862 300",
       {}},
      {"a person's signature under the company",
       L"Best,\nTheresa Obermaier\nBrandhuber Ltd\nTel. +44 7468 205 913",
       {{kPerson, L"Theresa Obermaier"}, {kPhone, L"+44 7468 205 913"}}},
      {"mobile label beside the company",
       L"Brandhuber Ltd \u00b7 Mobile: +44 7468 205 913",
       {{kPhone, L"+44 7468 205 913"}}},
      {"company in a long sentence",
       L"My landlord, Harbour Lettings Ltd, never fixed the boiler, and now they want me to pay "
       L"for it myself before the end of the month, call me on +44 7468 205 913 please, it is "
       L"urgent",
       {{kPhone, L"+44 7468 205 913"}}},
  });
}

// The filter as the model's findings meet it: an address that opens with a
// company's name is the company's, and a letterhead's address may run over
// two lines.
TEST(RecognizersTest, LetterheadFindings) {
  const std::wstring text =
      L"Ship to: Kestrel Marine BV, Havenstraat 12, 3011 Rotterdam\n"
      L"Ship to: Anna Weber, Havenstraat 14, 3011 Rotterdam\n\n"
      L"SPARKLINE ELECTRICAL PTY LTD\nABN 41 603 772 918\nUnit 4, 18 Enterprise Drive,\n"
      L"Rowville VIC 3178\n\n"
      L"I work at Brandhuber GmbH.\nAm Anger 7, 80637 M\u00fcnchen\n";
  const auto at = [&](std::wstring_view value) {
    const size_t start = text.find(value);
    return PIIEntity{L"private_address", std::wstring(value), start, start + value.size(), 1.0f};
  };
  std::vector<PIIEntity> found = {at(L"Kestrel Marine BV, Havenstraat 12, 3011 Rotterdam"),
                                  at(L"Havenstraat 14, 3011 Rotterdam"),
                                  at(L"Unit 4, 18 Enterprise Drive,\nRowville VIC 3178"),
                                  at(L"Am Anger 7, 80637 M\u00fcnchen")};
  RecognizerScan::DropLetterheadContacts(text, found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].text, L"Havenstraat 14, 3011 Rotterdam");
  // The writer speaks of the company they work for: the address is theirs.
  EXPECT_EQ(found[1].text, L"Am Anger 7, 80637 M\u00fcnchen");
}

// The fields of a sample record stay; a real record beside it, or a real
// record that a sentence calls a sample of the data, does not.
// Tables of public figures and names after a public role keep their people
// and dates; a register of private people beside them does not.
TEST(RecognizersTest, PublicFigures) {
  CheckRows({
      {"a table headed by an office",
       L"| Prime Minister | Born | Took office |\n|---|---|---|\n| Gordon Brown | 20 February 1951 "
       L"| 27 June 2007 |\n\nname,party,born,took_office\nJacinda Ardern,Labour,26 July "
       L"1980,26 October 2017\n",
       {}},
      {"a table headed by a weak word needs a known figure in a row",
       L"athlete,team,date of birth\nMargaret Thatcher,Tories,13 October 1925\n\nname,team,date "
       L"of birth\nAnna Kowalczyk,Blue,3 May 1990\n",
       {{kPerson, L"Anna Kowalczyk"}, {kDate, L"3 May 1990"}}},
      {"a name after a public role, and the dates of its sentence",
       L"Bundeskanzler Olaf Scholz wurde am 14. Juni 1958 geboren. My dad Tom was born on 3 May "
       L"1961.",
       {{kPerson, L"Tom"}, {kDate, L"3 May 1961"}}},
      {"a known figure's birth date",
       L"Tony Blair, born 6 May 1953. My dad, born 6 May 1953.",
       {{kDate, L"6 May 1953"}}},
  });
}

TEST(RecognizersTest, SampleRecords) {
  CheckRows({
      {"placeholder name and example domain",
       L"{\"name\": \"Jane Doe\", \"email\": \"jane.doe@example.com\",\n"
       L" \"phone\": \"+44 7468 205 913\",\n"
       L" \"address\": {\"street\": \"14 Wren Lane\", \"city\": \"Leeds\", "
       L"\"postcode\": \"LS6 2QA\"}}",
       {}},
      {"a real record beside a placeholder's",
       L"users = [\n  {name: \"Farah Siddiqui\", phone: \"+44 7468 205 913\"},\n"
       L"  {name: \"Max Mustermann\", phone: \"+49 151 28471935\"},\n]",
       {{kPhone, L"+44 7468 205 913"}}},
      {"a form headed as a sample, split placeholder name",
       L"MODULO DI ADESIONE \u2013 FAC-SIMILE\nCognome: ROSSI   Nome: MARIO\n"
       L"Telefono: +39 347 218 5530\nFirma: Mario Rossi",
       {}},
      {"a sentence about a sample of real data",
       L"Here is a sample of our customer list, can you clean it?\nName: Farah Siddiqui\n"
       L"Phone: +44 7468 205 913",
       {{kPerson, L"Farah Siddiqui"}, {kPhone, L"+44 7468 205 913"}}},
  });
}

// What a person's finding ran on into is cut off, whichever source found it.
TEST(RecognizersTest, TrimPersonSpans) {
  const std::pair<const wchar_t*, const wchar_t*> rows[] = {
      {L"\u2013 Priya", L"Priya"},
      {L"Atendente J\u00e9ssica", L"J\u00e9ssica"},
      {L"Grandad Albert", L"Albert"},
      {L"Panie Zdzis\u0142awie", L"Zdzis\u0142awie"},
      {L"Mme Ginette Perrault", L"Ginette Perrault"},
      {L"Anna Weber", L"Anna Weber"},
  };
  for (const auto& [found, name] : rows) {
    PIIEntity e{L"private_person", found, 10, 10 + std::wstring_view(found).size(), 1.0f};
    TrimPersonSpan(e);
    EXPECT_EQ(e.text, name);
    EXPECT_EQ(e.end - e.start, e.text.size());
  }
}

// Free and shared-cost lines are businesses'; a number that is an ordinary
// line in any of the regions it could be written for stays withheld.
TEST(RecognizersTest, ServiceNumbers) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"0800 723 1188", true},    // German or British freephone
      {L"1800 008 540", true},     // Australian freecall
      {L"0120-118-440", true},     // Japanese free dial
      {L"1-800-882-4410", true},   // North American toll-free
      {L"+49 800 7231188", true},  // the same, international
      {L"(888) 882-4410", true},
      {L"900 123 456", true},        // Spanish freephone
      {L"0345 600 4410", false},     // British non-geographic, but also Halle's area code
      {L"01 20 11 84 40", false},    // Paris
      {L"877-123-4567", false},      // bare: may be an Indian mobile
      {L"07911 123456", false},      // a mobile
      {L"+44 7468 205 913", false},  // the same, international
      {L"088-822-4410", false},      // a Japanese landline (also a Dutch company number)
      {L"(415) 555-2671", false},    // an ordinary North American line
      {L"abc", false},
  };
  for (const auto& [text, service] : rows) {
    EXPECT_EQ(IsServiceNumber(text), service) << testing::PrintToString(std::wstring(text));
  }
}

TEST(RecognizersTest, ScoreLines) {
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"7-5 4-6 7-6", true},     {L"6-7(4) 6-3, 7-6", true}, {L"7-5", false},
      {L"06-12-34-56-78", false}, {L"12-34 56-78", false},    {L"7-5 4-6 7", false},
  };
  for (const auto& [text, score] : rows) {
    EXPECT_EQ(IsScoreLine(text), score) << testing::PrintToString(std::wstring(text));
  }
}

// A name right after a word for someone close to the writer.
TEST(RecognizersTest, CloseOnes) {
  CheckRows({
      {"english",
       L"Can you help me write a card for my sister Sarah's birthday?",
       {{kPerson, L"Sarah"}}},
      {"comma and full name",
       L"Ich habe mit meiner Chefin gesprochen; mein Kollege, Jonas Weber, nicht.",
       {{kPerson, L"Jonas Weber"}}},
      {"turkish and polish",
       L"E\u015fim Ay\u015fe yar\u0131n geliyor. Moja \u017cona Kasia te\u017c.",
       {{kPerson, L"Ay\u015fe"}, {kPerson, L"Kasia"}}},
      {"no name after it", L"my friend I met in Paris; my boss said no; my wife Team lead", {}},
      {"in-laws, forms of address, a Turkish suffix and a place after the name",
       L"meine Schwiegermutter Gisela kommt mit meinem Mann, Lennart. Minha sogra, Dona Cida, "
       L"faz 75. Ev sahibim Mustafa Kaya'ya yaz; kuzenim Emre \u0130zmir'den gelecek.",
       {{kPerson, L"Gisela"},
        {kPerson, L"Lennart"},
        {kPerson, L"Cida"},
        {kPerson, L"Mustafa Kaya"},
        {kPerson, L"Emre"}}},
      {"Japanese kin, の and a name; given names with くん",
       L"\u6bcd\u306e\u6075\u5b50\u304c\u6765\u307e\u3059\u3002\u53cb\u4eba\u306e\u4e2d"
       L"\u6751 \u7f8e\u54b2\u3055\u3093\u3068\u3001\u62d3\u6d77\u304f\u3093\u3002\u6bcd"
       L"\u306e\u8a95\u751f\u65e5\u304c\u8fd1\u3044\u3002\u7236\u306e\u4f1a\u793e\u306b",
       {{kPerson, L"\u6075\u5b50"},
        {kPerson, L"\u4e2d\u6751 \u7f8e\u54b2"},
        {kPerson, L"\u62d3\u6d77"}}},
      {"a department before a name",
       L"\u8cfc\u8cb7\u90e8 \u4e2d\u897f\u69d8",
       {{kPerson, L"\u4e2d\u897f"}}},
      {"Chinese kin and a name, and forms of address after one",
       L"\u623f\u4e1c\u5218\u5efa\u56fd\u5199\uff0c\u540c\u4e8b\u9648\u9759\u4e0b\u4e2a"
       L"\u6708\uff0c\u8868\u5f1f\u5c0f\u6770\u548c\u90bb\u5c45\u738b\u963f\u59e8\u3002"
       L"\u6211\u670b\u53cb\u8bf4\u597d\uff0c\u6211\u8001\u677f\u660e\u5929\u6765\u3002",
       {{kPerson, L"\u5218\u5efa\u56fd"},
        {kPerson, L"\u9648\u9759"},
        {kPerson, L"\u5c0f\u6770"},
        {kPerson, L"\u738b"}}},
      {"Japanese forms of address in Latin letters, an account's holder",
       L"Meine Kollegin Yuki-san kommt. Un pot pour Sat\u014d-san. Bonifico intestato a "
       L"Salvatore Caruso.",
       {{kPerson, L"Yuki"}, {kPerson, L"Sat\u014d"}, {kPerson, L"Salvatore Caruso"}}},
      {"a writer with their age, a landlord who is called so, a quoted greeting",
       L"I'm Gabe, 29, and I'm Fine, thanks. Mein Vermieter hei\u00dft Klaus Obermeier. Rewrite: "
       L"\"hey Marco, can't make it\". Help me reply to Grace Okafor.",
       {{kPerson, L"Gabe"},
        {kPerson, L"Klaus Obermeier"},
        {kPerson, L"Marco"},
        {kPerson, L"Grace Okafor"}}},
      {"two people joined after one word, and a name given",
       L"and the neighbours Ifeoma and Gareth Pugh. Mum's name is Despina; el se\u00f1or "
       L"Ben\u00edtez tambi\u00e9n.",
       {{kPerson, L"Ifeoma"},
        {kPerson, L"Gareth Pugh"},
        {kPerson, L"Despina"},
        {kPerson, L"Ben\u00edtez"}}},
      {"kin without 'my', and asking a colleague to involve another",
       L"guests: aunty Phyllis, uncle Derek and Oma Gerda. Ask Priya in finance, loop in "
       L"Deshawn; el t\u00edo Ferm\u00edn no puede.",
       {{kPerson, L"Phyllis"},
        {kPerson, L"Derek"},
        {kPerson, L"Gerda"},
        {kPerson, L"Priya"},
        {kPerson, L"Deshawn"},
        {kPerson, L"Ferm\u00edn"}}},
      {"no person after the same words",
       L"Ask Claude. Ask Google. Ping Berlin. Loop in Jira. Ask Albert Einstein.",
       {}},
      {"someone else's family",
       L"Sua moglie Chiara ha appena avuto un bambino; his wife Nadia sent flowers.",
       {{kPerson, L"Chiara"}, {kPerson, L"Nadia"}}},
      {"family in clinical notes, and gossip about a third person",
       L"Daughter Niamh present. Mum (Aoife) reports pain. Chiara mi ha detto che Filippo "
       L"compie quarant'anni; Hannah told me that Priyanka is moving.",
       {{kPerson, L"Niamh"},
        {kPerson, L"Aoife"},
        {kPerson, L"Chiara"},
        {kPerson, L"Filippo"},
        {kPerson, L"Hannah"},
        {kPerson, L"Priyanka"}}},
      {"who is away",
       L"Tom\u00e1s is off 14-18 April; Bianca is on leave.",
       {{kPerson, L"Tom\u00e1s"}, {kPerson, L"Bianca"}}},
  });
}

// The display name of a mailbox: people, not the tools and bots that sign
// commits the same way.
TEST(RecognizersTest, MailboxNames) {
  CheckRows({
      {"git author",
       L"commit 3f2a9c1\nAuthor: Anna van der Berg <anna.berg@posteo.de>\n",
       {{kPerson, L"Anna van der Berg"}, {kEmail, L"anna.berg@posteo.de"}}},
      {"quoted display name",
       L"From: \"Jonas Schmidt\" <jonas.schmidt@gmx.net>",
       {{kPerson, L"Jonas Schmidt"}, {kEmail, L"jonas.schmidt@gmx.net"}}},
      {"tools and bots",
       L"Co-Authored-By: Claude Opus 4.5 <noreply@anthropic.com>\n"
       L"Co-authored-by: Claude <noreply@anthropic.com>\n"
       L"Author: dependabot[bot] <49699333+dependabot[bot]@users.noreply.github.com>\n"
       L"Signed-off-by: Build Bot <ci-no-reply@corp.io>",
       {}},
      {"placeholder and no address",
       L"Max Mustermann <max.mustermann@example.com>\nvector<Anna Weber> x;",
       {}},
      {"a company or a team before its own no-reply or role address",
       L"De : SNCF Connect <noreply@confirmation.sncf-connect.com>\n"
       L"Von: Bestellservice <noreply@versand.buecherwurm-shop.de>\n"
       L"De: Equipo Mercado Libre <notificaciones@mercadolibre.com.ar>",
       {}},
      {"a person before a role address of their own business",
       L"From: Anna Schmidt <info@schmidt-design.de>",
       {{kPerson, L"Anna Schmidt"}}},
  });
}

// Field keys of records and log lines that hold a name, in any spelling,
// and the same keys in code, where a type or a call follows them.
TEST(RecognizersTest, KeyedNames) {
  CheckRows({
      {"json camelCase",
       L"{\"id\": 7, \"firstName\": \"Anna\", \"lastName\": \"Weber\"}",
       {{kPerson, L"Anna"}, {kPerson, L"Weber"}}},
      {"a template's sample name split over two fields",
       L"Customer(first_name=\"Jane\", last_name=\"Doe\")\n{\"vorname\": \"Max\", \"nachname\": "
       L"\"Mustermann\"}",
       {}},
      {"prefixed snake case",
       L"{\"billing_full_name\":\"Jonas van Dijk\"}",
       {{kPerson, L"Jonas van Dijk"}}},
      {"log key=value",
       L"2024-05-03 INFO order placed customer.last_name=Kowalski qty=2",
       {{kPerson, L"Kowalski"}}},
      {"quoted value", L"update: cardholder='Marta Nowak' status=ok", {{kPerson, L"Marta Nowak"}}},
      {"lower-case name keys",
       L"customer:\n  name: Anna Weber\n  email: x\n{\"id\": 3, \"name\": \"Jonas van Dijk\"}",
       {{kPerson, L"Anna Weber"}, {kPerson, L"Jonas van Dijk"}}},
      {"lower-case name keys of other things",
       L"jobs:\n  - name: Build Tools\n  - name: Release Bot\n{\"name\": \"Angela Merkel\"} name: "
       L"Anna Weber's fork\n"
       L"{\"name\": \"Acme\"}\nname: Joe Bloggs\nrefund for customer John Smith",
       {}},
      {"git settings",
       L"git config --global user.name \"Anna Weber\"\nGIT_AUTHOR_NAME=Jonas Schmidt git commit",
       {{kPerson, L"Anna Weber"}, {kPerson, L"Jonas Schmidt"}}},
      {"japanese value", L"{\"familyName\": \"\u5c71\u7530\"}", {{kPerson, L"\u5c71\u7530"}}},
      {"code and types",
       L"data class User(val firstName: String?, val lastName: String)\n"
       L"first_name = Column(String(50))\nlastName: String!\nfull_name = User.FullName\n"
       L"type Person { firstName: Optional<Text> }",
       {}},
      {"form prompts and other keys",
       L"first_name: \"First Name\"\nusername=Anna\nhost_name=Build01\nfile_name=Report.pdf\n"
       L"display_name: Release Bot",
       {}},
  });
}

// A role before a full name in running text: names of two words, none of
// them common words, and not titles, teams or famous people after a role.
TEST(RecognizersTest, RoleNames) {
  CheckRows({
      {"log line",
       L"WARN refund issued to customer Anna Weber (order 88213)",
       {{kPerson, L"Anna Weber"}}},
      {"german note",
       L"Aufnahme der Patientin Maria Schulz auf Station 3",
       {{kPerson, L"Maria Schulz"}}},
      {"title after role",
       L"ticket from client Dr. Jonas van Dijk",
       {{kPerson, L"Jonas van Dijk"}}},
      {"not names",
       L"see the user Interface Design guide; the customer Success Team; patient Safety Report;\n"
       L"a customer Anna; guest Wi-Fi; member Angela Merkel spoke",
       {}},
  });
}

TEST(RecognizersTest, DocumentFileNames) {
  CheckRows({
      {"tax form", L"attached W2_Huang_2024.pdf and the rest", {{kPerson, L"Huang"}}},
      {"cv in camel case",
       L"see ~/Downloads/LebenslaufMariaSchulz.docx",
       {{kPerson, L"Maria"}, {kPerson, L"Schulz"}}},
      {"payslip",
       L"upload Payslip-Jonas-van-Dijk-March.pdf",
       {{kPerson, L"Jonas"}, {kPerson, L"Dijk"}}},
      {"no personal document",
       L"open Kubernetes_Guide.pdf, Invoice_Acme_2024.pdf, Resume_Template.docx and "
       L"resume_anna.pdf; "
       L"CV_Final_Draft.pdf; cv.Weber",
       {}},
  });
}

TEST(RecognizersTest, BlameAuthors) {
  CheckRows({
      {"blame lines",
       L"^3f2a9c1 (Anna Weber     2024-03-01 10:00:00 +0100 12) int x = 0;\n"
       L"8b7e6d5c src/a.c (Jonas van Dijk 2023-11-20 09:15:42 +0100 13) return x;",
       {{kPerson, L"Anna Weber"}, {kPerson, L"Jonas van Dijk"}}},
      {"not blame",
       L"See the note (Anna Weber 2024-03-01) in the wiki.\ncall(Widget 2024-03-01)",
       {}},
  });
}

// Tables whose header names the column: each cell of the right form, in
// every row, and nothing in columns of products or in rows of another shape.
TEST(RecognizersTest, TableColumns) {
  CheckRows({
      {"csv export",
       L"id,full_name,date_of_birth,home_address\n"
       L"17,Anna Weber,1984-03-12,\"Hauptstra\u00dfe 12, 10115 Berlin\"\n"
       L"18,\"Okafor, Chidi\",02/11/1990,\"27 Marlowe Road, Leeds\"\n",
       {{kPerson, L"Anna Weber"},
        {kDate, L"1984-03-12"},
        {kAddress, L"Hauptstra\u00dfe 12, 10115 Berlin"},
        {kPerson, L"Okafor, Chidi"},
        {kDate, L"02/11/1990"},
        {kAddress, L"27 Marlowe Road, Leeds"}}},
      {"markdown and semicolons",
       L"| Nachname | Vorname |\n|---|---|\n| Schmidt | Jonas |\n\nAnsprechpartner;Ort\nJan "
       L"Kowalski;Gdynia",
       {{kPerson, L"Schmidt"}, {kPerson, L"Jonas"}, {kPerson, L"Jan Kowalski"}}},
      {"sql insert",
       L"INSERT INTO patients (id, `first_name`, last_name, dob) VALUES\n"
       L"  (1, 'Mar\u00eda', 'Garc\u00eda', '1975-06-30'),\n  (2, 'Sean', 'Byrne', NULL);",
       {{kPerson, L"Mar\u00eda"},
        {kPerson, L"Garc\u00eda"},
        {kDate, L"1975-06-30"},
        {kPerson, L"Sean"},
        {kPerson, L"Byrne"}}},
      {"generic header needs a full name",
       L"name,score\nWidget,9.99\nAnna Weber,0\nname;version\nMax Mustermann;1.0",
       {{kPerson, L"Anna Weber"}}},
      {"a spouse's name and a health card",
       L"first_name,spouse,health_card\nLuis,Marisol Ocampo,4821-377-962-JK\n",
       {{kPerson, L"Luis"}, {kPerson, L"Marisol Ocampo"}, {kAccount, L"4821-377-962-JK"}}},
      {"japanese name parts and their readings",
       L"\u59d3,\u540d,\u30bb\u30a4,\u30e1\u30a4\n\u6e21\u5609\u6577,\u52dd\u7537,"
       L"\u30c8\u30ab\u30b7\u30ad,\u30ab\u30c4\u30aa\n",
       {{kPerson, L"\u6e21\u5609\u6577"},
        {kPerson, L"\u52dd\u7537"},
        {kPerson, L"\u30c8\u30ab\u30b7\u30ad"},
        {kPerson, L"\u30ab\u30c4\u30aa"}}},
      {"a generic name beside a price names goods; a customer's name does not",
       L"sku,name,price_aud\nLMP-01,Tesla Coil Desk Lamp,89.00\nKIT-02,Ada Lovelace Mug,12.00\n\n"
       L"order,customer_name,price\n1041,Anna Weber,89.00\n",
       {{kPerson, L"Anna Weber"}}},
      {"psql output under its ruling",
       L"prod=> SELECT * FROM payers;\n id  | customer_no |   full_name   |    dob\n"
       L"-----+-------------+---------------+------------\n"
       L" 311 | CU-0087142  | Priyanka Rao  | 1988-04-17\n(1 row)\n",
       {{kAccount, L"CU-0087142"}, {kPerson, L"Priyanka Rao"}, {kDate, L"1988-04-17"}}},
      {"mysql borders and id columns in other languages",
       L"+-----------+--------+\n| num_socio | nombre |\n+-----------+--------+\n"
       L"| S-10442   | Iker   |\n+-----------+--------+\n"
       L"\u6c0f\u540d,\u4f1a\u54e1\u756a\u53f7\n\u5c0f\u91ce\u5bfa\u5343\u5c0b,M-0048812\n",
       {{kAccount, L"S-10442"}, {kAccount, L"M-0048812"}}},
      {"sql assignments and comparisons",
       L"UPDATE customers SET phone = '+44 7468 205 913', address_line1 = '27 Willowbrook Lane'\n"
       L"WHERE last_name = 'Pemberton' AND date_of_birth = '1967-03-15' AND id = 4;\n"
       L"SELECT * FROM users WHERE status = 'Active Member';",
       {{kPhone, L"+44 7468 205 913"},
        {kAddress, L"27 Willowbrook Lane"},
        {kPerson, L"Pemberton"},
        {kDate, L"1967-03-15"}}},
      {"a row with an unquoted separator is skipped, not the table",
       L"name,street,zip\nAnna Weber,Flat 2, 8 Novar Drive,G12\nJonas Berg,27 Marlowe Road,LS6\n",
       {{kPerson, L"Jonas Berg"}, {kAddress, L"27 Marlowe Road"}, {kAddress, L"LS6"}}},
      {"abbreviated headers: every part of a person's record",
       L"CustID,LName,FName,Addr1,City,Prov,PostCd,Since\n"
       L"C-20881,Tremblay,Jos\u00e9e,1187 Rue Beaubien E,Montr\u00e9al,QC,H2S 1T2,2016-05-11\n",
       {{kAccount, L"C-20881"},
        {kPerson, L"Tremblay"},
        {kPerson, L"Jos\u00e9e"},
        {kAddress, L"1187 Rue Beaubien E"},
        {kAddress, L"Montr\u00e9al"},
        {kAddress, L"QC"},
        {kAddress, L"H2S 1T2"},
        {kDate, L"2016-05-11"}}},
      {"a generic name beside a first name is the surname",
       L"Mitgl.-Nr.;Name;Vorname;Geb.-Dat.;PLZ\n88041;Rautenberg;Kai-Uwe;21.11.1968;82031\n",
       {{kAccount, L"88041"},
        {kPerson, L"Rautenberg"},
        {kPerson, L"Kai-Uwe"},
        {kDate, L"21.11.1968"},
        {kAddress, L"82031"}}},
      {"a town without a street or a postcode without a person stays",
       L"Name;Geburtsdatum;Ort\nSabine Kr\u00f6ger;12.03.1979;Hamburg\n\n"
       L"store,zip\nNorth Mall,75206\n",
       {{kPerson, L"Sabine Kr\u00f6ger"}, {kDate, L"12.03.1979"}}},
      {"amounts are no table of addresses", L"4 x Gemini  166,81\nTotal: 895,44 EUR\n", {}},
      {"register dates under verbs",
       L"name | joined | left\nLukas Wojcik | 2017-05-15 | 2025-03-21\n",
       {{kPerson, L"Lukas Wojcik"}, {kDate, L"2017-05-15"}, {kDate, L"2025-03-21"}}},
      {"rows of another shape and values of another form",
       L"name,email\nnot a table row\nfirst_name,dob\n<first>,unknown\n",
       {}},
  });
}

// What coding agents send on their own: attribution lines, the environment
// block, session metadata, tool ids and timestamps. None of it is personal.
TEST(RecognizersTest, QuietOnAgentScaffolding) {
  const std::wstring lines[] = {
      L"Co-Authored-By: Claude <noreply@anthropic.com>",
      L"\U0001F916 Generated with Claude Code\n\nCo-Authored-By: Claude <noreply@anthropic.com>",
      L"<env>\nWorking directory: /home/dev/project\nIs directory a git repo: Yes\nPlatform: "
      L"linux\n"
      L"OS Version: Linux 6.1.0-28-amd64\nToday's date: 2026-12-13\n</env>",
      L"{\"metadata\":{\"user_id\":\"user_"
      L"4f8a2c1e9b7d3a6f5e0c8b2a1d9e7f3c6b5a4d2e1f0c9b8a7d6e5f4c3b2a1d0e_account__session_"
      L"550e8400-e29b-41d4-a716-446655440000\"}}",
      L"\"session_id\": \"0193b6a2-7c4e-7d21-9f3b-2a6c8e1d4f57\", \"request_id\": "
      L"\"req_011CUzA8mQx6h2P4\"",
      L"{\"timestamp\": 1765584000123, \"created\": 1765584000, \"ts\": \"1765584000123\"}",
      L"tool_use_id: toolu_01A09q90qw90lq917835lq9  call_id: call_8f3a2b1c9d7e6f5a",
      L"commit 3f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a\nAuthor: dev "
      L"<dev@users.noreply.github.com>",
      L"sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 integrity "
      L"sha512-z4PhNX7vuL3xVChQ1m2AB9Yg5AULVxXcg/"
      L"SpIdNs6c5H0NE8XYXysP+DGNKHfuwvY7kxvUdBeoGlODJ6+SfaPg==",
      L"x-stainless-retry-count: 0\nanthropic-version: 2023-06-01\nuser-agent: claude-cli/2.0.14 "
      L"(external, cli)",
      L"Model: claude-sonnet-4-5-20250929, max_tokens: 32000, temperature 1, budget 31999",
      L"PID 48213 exited at 17:42:03.118 after 1234567 ms; port 8737; pages 1-1000",
  };
  for (const std::wstring& line : lines) {
    SCOPED_TRACE(std::string(line.begin(), line.end()));
    EXPECT_EQ(Recognize(line), Found{});
  }
}

TEST(RecognizersTest, OnlyEnabledTypesAreReported) {
  const std::wstring text =
      L"mail jan.novak@seznam.cz, key ghp_NqVwYS81VP7Hb1DX8pPd5khxE3pyIgKpaUnA";
  RecognizerResult result = RunRecognizers(text, {L"secret"});
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.entities.size(), 1u);
  EXPECT_EQ(result.entities[0].type, L"secret");
  EXPECT_TRUE(RunRecognizers(text, {}).entities.empty());
}

// Failing scans are reported, not thrown: the stage then fails the request.
// The end of a period whose start another detector found.
// A date in a sentence about a doctor or a clinic is a patient's visit; an
// invoice's date there, an address's digits and other sentences are not.
TEST(RecognizersTest, MedicalVisitDates) {
  CheckRows({
      {"german, without a year, a time after it",
       L"Meine Mutter hat am Donnerstag, 17. April um 9:40 einen Termin beim Kardiologen.",
       {{kDate, L"17. April"}}},
      {"spanish and dutch",
       L"Mi abuela tiene cita en el IMSS el 24 de abril a las 10:30.\n"
       L"Mijn vader moet op 6 mei naar de geriater.",
       {{kDate, L"24 de abril"}, {kDate, L"6 mei"}}},
      {"another sentence, an invoice date, an address",
       L"The clinic is lovely. We open on 3 March. Invoice date 12/03/2025 from the clinic.\n"
       L"jdbc:postgresql://10.1.2.30:5432/przychodnia",
       {}},
  });
}

TEST(RecognizersTest, SecondDateOfAPeriod) {
  const std::pair<std::wstring, std::wstring> rows[] = {
      {L"in Behandlung vom 03.03.2025| bis 09.03.2025.", L"09.03.2025"},
      {L"off 14 April| to 18 April for a wedding", L"18 April"},
      {L"du 3 mars 2025| au 7 mars 2025", L"7 mars 2025"},
      {L"since 14 April| to 18 people", L""},
      {L"on 14 April|. To 18 April we go", L""},
  };
  for (const auto& [marked, second] : rows) {
    SCOPED_TRACE(Utils::WideToUtf8(marked));
    std::wstring text = marked;
    const size_t end = text.find(L'|');
    text.erase(end, 1);
    std::vector<PIIEntity> found;
    RecognizerScan::SecondDateOfPeriod(text, end, found);
    if (second.empty()) {
      EXPECT_TRUE(found.empty());
    } else {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].text, second);
      EXPECT_EQ(found[0].type, L"private_date");
    }
  }
}

TEST(RecognizersTest, FailureIsReportedWithTheRecognizersName) {
  const Recognizer failing[] = {
      {"broken", L"secret",
       [](std::wstring_view, std::vector<PIIEntity>&) { throw std::bad_alloc(); }},
  };
  RecognizerResult result = RunRecognizers(L"text", {L"secret"}, failing);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failedRecognizer, "broken");
}

// Inputs that make backtracking matchers take quadratic or exponential time
// finish here in one pass (the test would hang otherwise).
TEST(RecognizersTest, LongInputsWithoutSpaces) {
  // A quarter of a million characters: linear scans take milliseconds, a
  // backtracking one would not finish.
  constexpr size_t n = 1 << 18;
  // Each piece is repeated to the length above.
  const std::wstring_view pieces[] = {
      L"a",
      L"1",
      L"a.b@",
      L"password=",
      L"-----BEGIN RSA PRIVATE KEY-----",
      L"+1 (2",
      L"eyJhbGciOiJ.",
      L"\"address\": 12 ",
      L"Address:\n",
      L"born 3 March 1961-12-1 de ",
      L"name,dob\n",
      L"insert into t (name",
  };
  for (std::wstring_view piece : pieces) {
    std::wstring input;
    while (input.size() < n) input += piece;
    RecognizerResult result = RunRecognizers(input, DEFAULT_PII_TYPES);
    EXPECT_TRUE(result.ok);
  }
}

}  // namespace
}  // namespace Corvane
