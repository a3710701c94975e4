// Names of people where the text's form says a name stands: after a form
// label at the start of a line ("Patient: Anna Schmidt", "氏名：山田太郎"),
// after a salutation ("Dear Mr. Okafor,", "Sehr geehrte Frau Weber,"),
// alone on the line after a sign-off ("Best regards,\nPriya Raman"), after
// a title written as one ("Dr. Haverford", "Frau Weber"), before a Turkish
// form of address ("Ayşe Hanım"), before a Japanese or Chinese one
// ("佐藤さん", "王先生") or a bracketed e-mail address ("Anna Weber
// <anna@weber.de>"), after a word for someone close ("my sister Sarah",
// "meine Kollegin Jana"), after a role in records and logs ("for customer
// Anna Weber"), after a field key of records and log lines
// ("lastName": "Weber", first_name=Anna), as the author of a `git blame`
// line, in the names of a person's own documents ("W2_Huang_2024.pdf"), and
// in the columns of tables whose header names a person. Names
// without such a form are left to the model.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwctype>
#include <map>
#include <string_view>
#include <vector>

#include "detect/common_words.h"
#include "detect/recognizer_scanners.h"

namespace Corvane::RecognizerScan {

namespace {

constexpr size_t kMaxNameWords = 4;

// Form labels that introduce a person's name. `generic` labels ("Name")
// also head configuration keys (YAML "name: Build"), so they count only as
// typed with a capital and before a name of two words or more.
struct NameLabel {
  std::wstring_view label;
  bool generic;
};
constexpr NameLabel kNameLabels[] = {
    {L"name", true},
    {L"full name", false},
    {L"first name", false},
    {L"last name", false},
    {L"surname", false},
    {L"patient", false},
    {L"patient name", false},
    {L"employee", false},
    {L"employee name", false},
    {L"manager", false},
    {L"line manager", false},
    {L"supervisor", false},
    {L"customer name", false},
    {L"contact person", false},
    {L"applicant", false},
    {L"candidate", false},
    {L"tenant", false},
    {L"guest", false},
    {L"passenger", false},
    {L"recipient", false},
    {L"emergency contact", false},
    {L"next of kin", false},
    {L"spouse", false},
    {L"spouse name", false},
    {L"parent name", false},
    {L"guardian name", false},
    {L"contact name", false},
    {L"child name", false},
    {L"ehepartner", false},
    {L"conjoint", false},
    {L"c\u00f3nyuge", false},
    {L"coniuge", false},
    {L"echtgenoot", false},
    {L"c\u00f4njuge", false},
    {L"ma\u0142\u017conek", false},
    {L"al\u0131c\u0131", false},  // an e-invoice's buyer (tr)
    {L"vorname", false},
    {L"nachname", false},
    {L"patientin", false},
    {L"mitarbeiter", false},
    {L"mitarbeiterin", false},
    {L"ansprechpartner", false},
    {L"ansprechpartnerin", false},
    {L"nom", true},
    {L"pr\u00e9nom", false},
    {L"nom complet", false},
    {L"patiente", false},
    {L"employ\u00e9", false},
    {L"employ\u00e9e", false},
    {L"nombre", true},
    {L"nombre completo", false},
    {L"apellidos", false},
    {L"paciente", false},
    {L"doente", false},
    {L"utente", false},
    {L"empleado", false},
    {L"empleada", false},
    {L"nome", true},
    {L"cognome", false},
    {L"nome e cognome", false},
    {L"nome completo", false},
    {L"paziente", false},
    {L"dipendente", false},
    {L"naam", true},
    {L"volledige naam", false},
    {L"voornaam", false},
    {L"achternaam", false},
    {L"pati\u00ebnt", false},
    {L"medewerker", false},
    {L"funcion\u00e1rio", false},
    {L"funcion\u00e1ria", false},
    {L"imi\u0119", false},
    {L"nazwisko", false},
    {L"imi\u0119 i nazwisko", false},
    {L"pacjent", false},
    {L"pacjentka", false},
    {L"pracownik", false},
    {L"ad soyad", false},
    {L"ad\u0131 soyad\u0131", false},
    {L"ad soyad\u0131", false},
    {L"isim", true},
    {L"hasta", false},
    {L"hasta ad\u0131", false},
    {L"\u00e7al\u0131\u015fan", false},
    {L"\u6c0f\u540d", false},
    {L"\u540d\u524d", false},
    {L"\u60a3\u8005\u540d", false},
    {L"\u59d3\u540d", false},
    {L"\u60a3\u8005\u59d3\u540d", false},
    {L"\u8054\u7cfb\u4eba", false},
    {L"\u806f\u7d61\u4eba", false},
    // The people of tickets and HR records.
    {L"practitioner", false},
    {L"landlord", false},
    {L"tenants", false},
    {L"tenant(s)", false},
    {L"parent/guardian", false},
    {L"guardian", false},
    {L"first name(s)", false},
    {L"agente", false},
    {L"atendente", false},
    {L"konsultant", false},
    {L"konsultantka", false},
    {L"colaborador", false},
    {L"colaboradora", false},
    {L"salari\u00e9", false},
    {L"salari\u00e9e", false},
    {L"pracownica", false},
    {L"personel", false},
    {L"m\u00e9dica", false},
    {L"m\u00e9dico", false},
    {L"\u7533\u8bf7\u4eba", false},              // 申请人
    {L"\u4ea4\u63a5\u4eba", false},              // 交接人
    {L"\u5de5\u4f5c\u4ea4\u63a5\u4eba", false},  // 工作交接人
    {L"\u30d5\u30ea\u30ac\u30ca", false},        // フリガナ
    {L"\u304a\u540d\u524d", false},              // お名前
    // The sender of a forwarded or quoted e-mail ("From: Grace Liu").
    {L"from", false},
    // Recipients in a pasted e-mail's header: a full name only.
    {L"to", true},
    {L"cc", true},
    {L"bcc", true},
    {L"von", false},
    {L"de", false},
    {L"da", false},
    {L"van", false},
    {L"od", false},
    {L"kimden", false},
    {L"\u5dee\u51fa\u4eba", false},  // 差出人
    {L"\u5bc4\u4ef6\u8005", false},  // 寄件者
    {L"\u62c5\u5f53", false},        // 担当
    {L"\u62c5\u5f53\u533b", false},  // 担当医
    {L"\u540d\u7fa9", false},        // 名義
    {L"\u540d\u7fa9\u4eba", false},  // 名義人
    {L"haz\u0131rlayan", false},
    {L"attending", false},
    {L"buddy", false},
    {L"onboarding buddy", false},
    {L"mentor", false},
    {L"nom de l'enfant", false},
    {L"pr\u00e9nom de l'enfant", false},
    {L"nombre del ni\u00f1o", false},
    {L"attending physician", false},
    {L"treating physician", false},
    {L"referring physician", false},
    {L"\u5bc4\u4ef6\u4eba", false},  // 寄件人
    {L"\u6536\u4ef6\u8005", false},  // 收件者
    {L"\u53d1\u4ef6\u4eba", false},  // 发件人
    {L"assignee", false},
    {L"assigned to", false},
    {L"reporter", false},
    {L"requester", false},
    {L"requested by", false},
    {L"approved by", false},
    {L"line manager", false},
    {L"supervisor", false},
    {L"client", false},
    {L"customer", false},
    {L"vorgesetzter", false},
    {L"vorgesetzte", false},
    {L"kunde", false},
    {L"kundin", false},
    {L"bearbeiter", false},
    {L"responsable", false},
    {L"cliente", false},
    {L"responsabile", false},
    {L"leidinggevende", false},
    {L"klant", false},
    {L"prze\u0142o\u017cony", false},
    {L"klient", false},
    {L"y\u00f6netici", false},
    {L"m\u00fc\u015fteri", false},
    {L"\u62c5\u5f53\u8005", false},  // 担当者
    {L"\u8d1f\u8d23\u4eba", false},  // 负责人
    // Buyers, account holders and the people named in clinical and
    // support records.
    {L"prepared by", false},
    {L"buyer", false},
    {L"bill to", false},
    {L"billed to", false},
    {L"invoice to", false},
    {L"sold to", false},
    {L"account holder", false},
    {L"cardholder", false},
    {L"card holder", false},
    {L"alt contact", false},
    {L"alternative contact", false},
    {L"medico referente", false},
    {L"medico curante", false},
    {L"lekarz prowadz\u0105cy", false},
    {L"osoba upowa\u017cniona", false},
    {L"osoba kontaktowa", false},
    {L"vervanging", false},
    {L"agent", false},
    {L"kontoinhaber", false},
    {L"kontoinhaberin", false},
    {L"titulaire", false},
    {L"titulaire du compte", false},
    {L"titular", false},
    {L"titular da conta", false},
    {L"intestatario", false},
    {L"rekeninghouder", false},
    {L"w\u0142a\u015bciciel rachunku", false},
    {L"hesap sahibi", false},
    {L"k\u00e4ufer", false},
    {L"acheteur", false},
    {L"comprador", false},
    {L"acquirente", false},
    {L"koper", false},
    {L"kupuj\u0105cy", false},
    {L"\u60a3\u8005", false},
    {L"\u5b9b\u5148", false},
    {L"\u6536\u4ef6\u4eba", false},
    {L"\u30ad\u30fc\u30d1\u30fc\u30bd\u30f3", false},
    {L"\u4ed8\u304d\u6dfb\u3044", false},
    {L"\u7d27\u6025\u8054\u7cfb\u4eba", false},
    {L"\u7dca\u6025\u9023\u7d61\u5148", false},
};

// Salutations that a name follows, closed by a comma or a line end.
constexpr std::wstring_view kSalutations[] = {
    L"dear",
    L"hi",
    L"hello",
    L"hey",
    L"hallo",
    L"liebe",
    L"lieber",
    L"sehr geehrte",
    L"sehr geehrter",
    L"guten tag",
    L"bonjour",
    L"cher",
    L"ch\u00e8re",
    L"hola",
    L"estimado",
    L"estimada",
    L"querido",
    L"querida",
    L"buongiorno",
    L"caro",
    L"cara",
    L"gentile",
    L"beste",
    L"geachte",
    L"hoi",
    L"ol\u00e1",
    L"prezado",
    L"prezada",
    L"szanowny",
    L"szanowna",
    L"drogi",
    L"droga",
    L"cze\u015b\u0107",
    L"dzie\u0144 dobry",
    L"say\u0131n",
    L"merhaba",
    L"sevgili",
    L"ciao",
    L"salve",
    L"salut",
    L"coucou",
    L"buenos d\u00edas",
    L"buenas",
    L"moin",
    L"servus",
    L"gr\u00fc\u00df dich",
    L"hej",
    L"oi",
    L"szanowna pani",
    L"szanowny panie",
    L"good morning",
    L"good afternoon",
    L"morning",
};

// Sign-offs after which a line holding only a name is the writer's.
constexpr std::wstring_view kSignOffs[] = {
    L"best regards",
    L"kind regards",
    L"bonne journ\u00e9e",
    L"bonne soir\u00e9e",
    L"belle journ\u00e9e",
    L"merci",
    L"merci d'avance",
    L"buona giornata",
    L"grazie",
    L"buen d\u00eda",
    L"gracias",
    L"muchas gracias",
    L"sch\u00f6nen tag",
    L"danke",
    L"vielen dank",
    L"fijne dag",
    L"bedankt",
    L"obrigado",
    L"obrigada",
    L"dzi\u0119kuj\u0119",
    L"te\u015fekk\u00fcrler",
    L"regards",
    L"best",
    L"thanks",
    L"thank you",
    L"cheers",
    L"sincerely",
    L"yours sincerely",
    L"mit freundlichen gr\u00fc\u00dfen",
    L"viele gr\u00fc\u00dfe",
    L"beste gr\u00fc\u00dfe",
    L"cordialement",
    L"bien cordialement",
    L"saludos",
    L"un saludo",
    L"atentamente",
    L"cordiali saluti",
    L"distinti saluti",
    L"met vriendelijke groet",
    L"groeten",
    L"atenciosamente",
    L"abra\u00e7os",
    L"z powa\u017caniem",
    L"pozdrawiam",
    L"sayg\u0131lar\u0131mla",
    L"iyi \u00e7al\u0131\u015fmalar",
    L"many thanks",
    L"thanks again",
    L"best wishes",
    L"all the best",
    L"warm regards",
    L"warmly",
    L"take care",
    L"talk soon",
    L"love",
    L"xoxo",
    L"yours",
    L"liebe gr\u00fc\u00dfe",
    L"herzliche gr\u00fc\u00dfe",
    L"lg",
    L"gru\u00df",
    L"bisous",
    L"bises",
    L"\u00e0 bient\u00f4t",
    L"amiti\u00e9s",
    L"un abrazo",
    L"abrazos",
    L"besos",
    L"un beso",
    L"un abbraccio",
    L"a presto",
    L"un caro saluto",
    L"saluti",
    L"baci",
    L"groetjes",
    L"groet",
    L"hartelijke groet",
    L"met vriendelijke groeten",
    L"beijos",
    L"um abra\u00e7o",
    L"cumprimentos",
    L"pozdrowienia",
    L"\u015bciskam",
    L"buziaki",
    L"sevgiler",
    L"selamlar",
    L"sayg\u0131lar",
};

// Titles that may stand between a salutation or label and the name; they
// stay outside the span.
constexpr std::wstring_view kTitles[] = {
    L"mr.",
    L"mrs.",
    L"ms.",
    L"mr",
    L"mrs",
    L"ms",
    L"dr.",
    L"dr",
    L"prof.",
    L"herr",
    L"frau",
    L"m.",
    L"mme",
    L"mlle",
    L"sr.",
    L"sra.",
    L"srta.",
    L"dr.\u00aa",
    L"sr.\u00aa",
    L"eng.\u00aa",
    L"sig.",
    L"sig.ra",
    L"dott.",
    L"dott.ssa",
    L"dhr.",
    L"mevr.",
    L"heer",
    L"mevrouw",
    L"pan",
    L"pani",
    L"bay",
    L"bayan",
    L"sn.",
    L"med.",
    L"phil.",
    L"jur.",
    L"ing.",
    L"dipl.-ing.",
    L"mag.",
    // Forms of address that stand with the titles in letters' salutations
    // ("Frau Kollegin Dr.", "Exma. Sra. D.", "Bonjour Madame").
    L"madame",
    L"monsieur",
    L"mademoiselle",
    L"kollegin",
    L"kollege",
    L"herrn",
    L"d.",
    L"exma.",
    L"exmo.",
    L"se\u00f1or",
    L"se\u00f1ora",
    L"senhor",
    L"senhora",
    L"signora",
    L"signor",
    L"dra.",
    L"say\u0131n",
    L"dona",
    L"do\u00f1a",
    L"doktor",
    L"docteur",
};

// Titles that mark the capitalised words after them as a person's name
// anywhere in a text, matched as written (the lower-case "m." or "pan" of
// running text are no titles).
constexpr std::wstring_view kNameTitles[] = {
    L"Mr.",        L"Mrs.",   L"Ms.",     L"Mr",        L"Mrs",
    L"Ms",         L"Dr.",    L"Dr",      L"Prof.",     L"Herr",
    L"Frau",       L"M.",     L"Mme",     L"Mlle",      L"Madame",
    L"Monsieur",   L"Sr.",    L"Sra.",    L"Srta.",     L"Dra.",
    L"Sig.",       L"Sig.ra", L"Dott.",   L"Dott.ssa",  L"Signora",
    L"dhr.",       L"mevr.",  L"Dhr.",    L"Mevr.",     L"Pan",
    L"Pani",       L"Sn.",    L"Senhora", L"Senhor",    L"Se\u00f1ora",
    L"Se\u00f1or", L"Herrn",  L"Dona",    L"Do\u00f1a", L"Signor",
    L"Pt",         L"Pt.",  // a patient in clinical shorthand: "Pt Agnes Holloway,
                            // 79F"
};

// The people around the writer, named by how they relate to them ("my
// wife", "meine Kollegin", "eşim"): a capitalised name right after one of
// these is a private person's. Lower case; ASCII letters match either case.
constexpr std::wstring_view kCloseOnes[] = {
    L"my wife",
    L"my husband",
    L"my partner",
    L"my son",
    L"my daughter",
    L"my mother",
    L"my father",
    L"my mom",
    L"my mum",
    L"my dad",
    L"my brother",
    L"my sister",
    L"my friend",
    L"my best friend",
    L"my girlfriend",
    L"my boyfriend",
    L"my colleague",
    L"my coworker",
    L"my co-worker",
    L"my boss",
    L"my manager",
    L"my neighbour",
    L"my neighbor",
    L"my cousin",
    L"my aunt",
    L"my uncle",
    L"my grandmother",
    L"my grandfather",
    L"my grandma",
    L"my grandpa",
    L"my nephew",
    L"my niece",
    L"my flatmate",
    L"my roommate",
    L"my landlord",
    L"my landlady",
    L"my tenant",
    L"my client",
    L"my patient",
    L"my student",
    L"my teacher",
    L"our nanny",
    L"our son",
    L"our daughter",
    L"our neighbour",
    L"our neighbor",
    L"meine frau",
    L"mein mann",
    L"mein sohn",
    L"meine tochter",
    L"meine mutter",
    L"mein vater",
    L"mein bruder",
    L"meine schwester",
    L"mein freund",
    L"meine freundin",
    L"mein kollege",
    L"meine kollegin",
    L"mein chef",
    L"meine chefin",
    L"mein nachbar",
    L"meine nachbarin",
    L"unser sohn",
    L"unsere tochter",
    L"ma femme",
    L"mon mari",
    L"mon fils",
    L"ma fille",
    L"ma m\u00e8re",
    L"mon p\u00e8re",
    L"mon fr\u00e8re",
    L"ma s\u0153ur",
    L"mon ami",
    L"mon amie",
    L"mon coll\u00e8gue",
    L"ma coll\u00e8gue",
    L"mon voisin",
    L"ma voisine",
    L"mon patron",
    L"ma patronne",
    L"mi esposa",
    L"mi esposo",
    L"mi mujer",
    L"mi marido",
    L"mi hijo",
    L"mi hija",
    L"mi madre",
    L"mi padre",
    L"mi hermano",
    L"mi hermana",
    L"mi amigo",
    L"mi amiga",
    L"mi compa\u00f1ero",
    L"mi compa\u00f1era",
    L"mi jefe",
    L"mi jefa",
    L"mi vecino",
    L"mi vecina",
    L"mia moglie",
    L"mio marito",
    L"mio figlio",
    L"mia figlia",
    L"mia madre",
    L"mio padre",
    L"mio fratello",
    L"mia sorella",
    L"il mio amico",
    L"la mia amica",
    L"il mio collega",
    L"la mia collega",
    L"il mio capo",
    L"mijn vrouw",
    L"mijn man",
    L"mijn zoon",
    L"mijn dochter",
    L"mijn moeder",
    L"mijn vader",
    L"mijn broer",
    L"mijn zus",
    L"mijn vriend",
    L"mijn vriendin",
    L"mijn collega",
    L"mijn baas",
    L"mijn buurman",
    L"mijn buurvrouw",
    L"minha esposa",
    L"meu marido",
    L"minha mulher",
    L"meu filho",
    L"minha filha",
    L"minha m\u00e3e",
    L"meu pai",
    L"meu irm\u00e3o",
    L"minha irm\u00e3",
    L"meu amigo",
    L"minha amiga",
    L"meu colega",
    L"minha colega",
    L"meu chefe",
    L"minha chefe",
    L"moja \u017cona",
    L"m\u00f3j m\u0105\u017c",
    L"m\u00f3j syn",
    L"moja c\u00f3rka",
    L"moja mama",
    L"m\u00f3j tata",
    L"m\u00f3j brat",
    L"moja siostra",
    L"m\u00f3j przyjaciel",
    L"moja przyjaci\u00f3\u0142ka",
    L"m\u00f3j kolega",
    L"moja kole\u017canka",
    L"m\u00f3j szef",
    L"moja szefowa",
    L"e\u015fim",
    L"arkada\u015f\u0131m",
    L"karde\u015fim",
    L"o\u011flum",
    L"k\u0131z\u0131m",
    L"annem",
    L"babam",
    L"patronum",
    L"meslekta\u015f\u0131m",
    L"kom\u015fum",
    L"his wife",
    L"her husband",
    L"his son",
    L"her son",
    L"his daughter",
    L"her daughter",
    L"their son",
    L"their daughter",
    L"his partner",
    L"her partner",
    L"seine frau",
    L"ihr mann",
    L"sein sohn",
    L"ihre tochter",
    L"seine tochter",
    L"ihr sohn",
    L"sa femme",
    L"son mari",
    L"son fils",
    L"sa fille",
    L"su hijo",
    L"su hija",
    L"su mujer",
    L"su marido",
    L"su esposa",
    L"su esposo",
    L"sua moglie",
    L"suo marito",
    L"suo figlio",
    L"sua figlia",
    // In-laws, wider family and the people of one's home, in each language.
    L"my mother-in-law",
    L"my father-in-law",
    L"my sister-in-law",
    L"my brother-in-law",
    L"my stepmother",
    L"my stepfather",
    L"my stepson",
    L"my stepdaughter",
    L"my fianc\u00e9",
    L"my fianc\u00e9e",
    L"my ex",
    L"my godmother",
    L"my godfather",
    L"my babysitter",
    L"my therapist",
    L"my carer",
    L"meine schwiegermutter",
    L"mein schwiegervater",
    L"meine schw\u00e4gerin",
    L"mein schwager",
    L"meine oma",
    L"mein opa",
    L"meine tante",
    L"mein onkel",
    L"mein cousin",
    L"meine cousine",
    L"mein neffe",
    L"meine nichte",
    L"mein enkel",
    L"meine enkelin",
    L"mein vermieter",
    L"meine vermieterin",
    L"meinem mann",
    L"meiner frau",
    L"meinem bruder",
    L"meiner schwester",
    L"meiner mutter",
    L"meinem vater",
    L"seiner freundin",
    L"ihrem freund",
    L"ma belle-m\u00e8re",
    L"mon beau-p\u00e8re",
    L"ma belle-s\u0153ur",
    L"mon beau-fr\u00e8re",
    L"ma grand-m\u00e8re",
    L"mon grand-p\u00e8re",
    L"mon cousin",
    L"ma cousine",
    L"ma tante",
    L"mon oncle",
    L"mon neveu",
    L"ma ni\u00e8ce",
    L"mon propri\u00e9taire",
    L"ma propri\u00e9taire",
    L"mi suegra",
    L"mi suegro",
    L"mi cu\u00f1ada",
    L"mi cu\u00f1ado",
    L"mi abuela",
    L"mi abuelo",
    L"mi abuelita",
    L"mi abuelito",
    L"mi primo",
    L"mi prima",
    L"mis primos",
    L"mi t\u00eda",
    L"mi t\u00edo",
    L"mi sobrino",
    L"mi sobrina",
    L"mi novio",
    L"mi novia",
    L"mi pareja",
    L"mi casero",
    L"mi casera",
    L"mia suocera",
    L"mio suocero",
    L"mia cognata",
    L"mio cognato",
    L"mia nonna",
    L"mio nonno",
    L"mio cugino",
    L"mia cugina",
    L"mia zia",
    L"mio zio",
    L"mio nipote",
    L"mia nipote",
    L"il mio ragazzo",
    L"la mia ragazza",
    L"il mio fidanzato",
    L"la mia fidanzata",
    L"la fidanzata",
    L"il fidanzato",
    L"mijn schoonmoeder",
    L"mijn schoonvader",
    L"mijn schoonzus",
    L"mijn zwager",
    L"mijn oma",
    L"mijn opa",
    L"mijn tante",
    L"mijn oom",
    L"mijn neef",
    L"mijn nicht",
    L"mijn zoontje",
    L"mijn dochtertje",
    L"mijn partner",
    L"mijn huisbaas",
    L"minha sogra",
    L"meu sogro",
    L"minha cunhada",
    L"meu cunhado",
    L"minha av\u00f3",
    L"meu av\u00f4",
    L"minha tia",
    L"meu tio",
    L"meu primo",
    L"minha prima",
    L"meu sobrinho",
    L"minha sobrinha",
    L"meu namorado",
    L"minha namorada",
    L"o meu senhorio",
    L"moja te\u015bciowa",
    L"m\u00f3j te\u015b\u0107",
    L"moja babcia",
    L"m\u00f3j dziadek",
    L"moja ciocia",
    L"m\u00f3j wujek",
    L"m\u00f3j kuzyn",
    L"moja kuzynka",
    L"moja bratowa",
    L"m\u00f3j szwagier",
    L"m\u00f3j narzeczony",
    L"moja narzeczona",
    L"teyzem",
    L"halam",
    L"amcam",
    L"day\u0131m",
    L"ablam",
    L"abim",
    L"eni\u015ftem",
    L"yengem",
    L"kuzenim",
    L"kom\u015fumuz",
    L"ev sahibim",
    L"kay\u0131nvalidem",
    L"kay\u0131npederim",
    L"ni\u015fanl\u0131m",
    L"sevgilim",
    L"zijn vrouw",
    L"haar man",
    L"zijn zoon",
    L"haar dochter",
    L"zijn dochter",
    L"haar zoon",
};

// The roles that records, logs and notes put before a person's full name
// in running text ("refund for customer Anna Weber", "Patientin Maria
// Schulz"). Only a name of two words or more, none of them a common word,
// counts, since such a role also heads titles ("user Interface Design").
// Lower case; ASCII letters match either case.
constexpr std::wstring_view kRoleNouns[] = {
    L"customer",
    L"client",
    L"patient",
    L"employee",
    L"user",
    L"tenant",
    L"applicant",
    L"candidate",
    L"member",
    L"guest",
    L"passenger",
    L"recipient",
    L"sender",
    L"driver",
    L"student",
    L"contact",
    L"cardholder",
    L"account holder",
    L"subscriber",
    L"buyer",
    L"caller",
    L"visitor",
    L"resident",
    L"claimant",
    L"policyholder",
    L"borrower",
    L"debtor",
    L"kunde",
    L"kundin",
    L"patientin",
    L"mitarbeiter",
    L"mitarbeiterin",
    L"mieter",
    L"mieterin",
    L"bewerber",
    L"bewerberin",
    L"mitglied",
    L"empf\u00e4nger",
    L"empf\u00e4ngerin",
    L"sch\u00fcler",
    L"sch\u00fclerin",
    L"cliente",
    L"patiente",
    L"employ\u00e9",
    L"employ\u00e9e",
    L"locataire",
    L"candidat",
    L"candidate",
    L"destinataire",
    L"adh\u00e9rent",
    L"abonn\u00e9",
    L"paciente",
    L"empleado",
    L"empleada",
    L"inquilino",
    L"inquilina",
    L"candidato",
    L"candidata",
    L"destinatario",
    L"usuario",
    L"usuaria",
    L"paziente",
    L"dipendente",
    L"utente",
    L"klant",
    L"pati\u00ebnt",
    L"medewerker",
    L"huurder",
    L"sollicitant",
    L"ontvanger",
    L"gebruiker",
    L"funcion\u00e1rio",
    L"funcion\u00e1ria",
    L"destinat\u00e1rio",
    L"utilizador",
    L"usu\u00e1rio",
    L"klient",
    L"klientka",
    L"pacjent",
    L"pacjentka",
    L"pracownik",
    L"najemca",
    L"kandydat",
    L"odbiorca",
    L"u\u017cytkownik",
    L"m\u00fc\u015fteri",
    L"hasta",
    L"\u00e7al\u0131\u015fan",
    L"kirac\u0131",
    L"aday",
    L"al\u0131c\u0131",
    L"kullan\u0131c\u0131",
};

// Turkish forms of address after a given name.
constexpr std::wstring_view kTurkishSuffixes[] = {L"Bey", L"Han\u0131m", L"Hanim"};

// Chinese forms of address after a family name, the family names they
// follow, and the characters that may stand just before such a name ("和",
// "找", "这位"); other characters before it make it part of a word (关于先生).
constexpr std::wstring_view kChineseSuffixes[] = {
    L"\u5148\u751f", L"\u5973\u58eb", L"\u5c0f\u59d0", L"\u8001\u5e08",
    L"\u533b\u751f", L"\u7ecf\u7406", L"\u963f\u59e8", L"\u53d4\u53d4",
    L"\u59d0",       L"\u54e5",       L"\u603b"};  // 阿姨 叔叔 姐 哥 总
constexpr std::wstring_view kChineseFamilyNames =
    L"\u738b\u674e\u5f20\u5218\u9648\u6768\u9ec4\u8d75\u5434\u5468\u5f90\u5b59\u9a6c\u6731"
    L"\u80e1\u90ed\u4f55\u9ad8\u6797\u7f57\u90d1\u6881\u8c22\u5b8b\u5510\u8bb8\u97e9\u51af"
    L"\u9093\u66f9\u5f6d\u66fe\u8096\u7530\u8463\u6f58\u848b\u8521\u4f59\u675c\u53f6\u7a0b"
    L"\u82cf\u9b4f\u5415\u4e01\u4efb\u6c88\u59da\u5362\u59dc\u5d14\u949f\u8c2d\u9646\u6c6a"
    L"\u8303\u91d1\u5ed6\u8d3e\u590f\u97e6\u65b9\u90b9\u5b5f\u718a\u79e6\u90b1\u6c5f\u5c39"
    L"\u859b\u95eb\u6bb5\u96f7\u4faf\u9f99\u9676\u9ece\u8d3a\u987e\u6bdb\u90dd\u9f9a\u90b5"
    L"\u94b1\u4e25\u8983\u6b66\u6234\u83ab\u5b54\u6c64"
    // The same names in traditional characters.
    L"\u5f35\u9673\u9ec3\u5289\u694a\u8d99\u5433\u5b6b\u99ac\u7f85\u912d\u8b1d\u8a31\u97d3\u99ae"
    L"\u9127\u856d\u8463\u6f58\u8523\u8449\u8607\u5442\u76e7\u937e\u8b5a\u9678\u8cc8\u97cb\u9112"
    L"\u95bb\u8cc0\u9867\u9f94\u9322\u56b4\u6e6f";
constexpr std::wstring_view kChineseBeforeName =
    L"\u548c\u4e0e\u8ddf\u7ed9\u627e\u95ee\u8bf7\u662f\u7684\u5bf9\u5411\u88ab\u8ba9\u53eb"
    L"\u4f4d\u540c\u544a\u8bc9\u8054\u7cfb";

// Words for the people around the writer that Chinese puts right before a
// name ("房东刘建国", "我同事陈静", "表弟小杰", "女朋友悦悦").
constexpr std::wstring_view kChineseKin[] = {
    L"\u623f\u4e1c",       L"\u623f\u6771", L"\u540c\u4e8b", L"\u5bfc\u5e08", L"\u5c0e\u5e2b",
    L"\u8868\u5f1f",       L"\u8868\u59b9", L"\u8868\u54e5", L"\u8868\u59d0", L"\u5802\u5f1f",
    L"\u5802\u59b9",       L"\u5802\u54e5", L"\u5802\u59d0", L"\u90bb\u5c45", L"\u9130\u5c45",
    L"\u8001\u677f",       L"\u8001\u95c6", L"\u670b\u53cb", L"\u5ba4\u53cb", L"\u7537\u670b\u53cb",
    L"\u5973\u670b\u53cb", L"\u7537\u53cb", L"\u5973\u53cb", L"\u8001\u516c", L"\u8001\u5a46",
    L"\u59bb\u5b50",       L"\u4e08\u592b", L"\u513f\u5b50", L"\u5152\u5b50", L"\u5973\u513f",
    L"\u5973\u5152",       L"\u5988\u5988", L"\u5abd\u5abd", L"\u7238\u7238", L"\u54e5\u54e5",
    L"\u59d0\u59d0",       L"\u5f1f\u5f1f", L"\u59b9\u59b9", L"\u540c\u5b66", L"\u540c\u5b78",
    L"\u5ba2\u6237",       L"\u5ba2\u6236", L"\u9886\u5bfc", L"\u9818\u5c0e", L"\u4e0a\u53f8",
    L"\u8205\u8205",       L"\u59d1\u59d1", L"\u53d4\u53d4", L"\u5a46\u5a46", L"\u5cb3\u6bcd",
    L"\u5cb3\u7236",       L"\u5916\u5a46", L"\u5976\u5976", L"\u7237\u7237", L"\u723a\u723a",
    L"\u5916\u516c",       L"\u4f84\u5b50", L"\u4f84\u5973", L"\u5916\u7525", L"\u95fa\u871c",
    L"\u95a8\u871c",       L"\u5e08\u5144", L"\u5e08\u59d0", L"\u5b78\u9577", L"\u5b66\u957f"};
// Characters that rather open the next word after a Chinese name: verbs,
// particles and time words ("陈静下个月", "刘建国写").
constexpr std::wstring_view kChineseAfterName =
    L"\u5199\u8bf4\u4e0b\u4e0a\u6765\u53bb\u7ed9\u8ddf\u548c\u7684\u4e86\u4e5f\u662f\u5728\u8981"
    L"\u4f1a\u90fd\u5c31\u8fd8\u53c8\u5f88\u628a\u88ab\u8ba9\u5bf9\u60f3\u95ee\u544a\u53d1\u6253"
    L"\u7ea6\u8bf7\u5e2e\u9001\u5e26\u521a\u6b63\u5df2\u8fc7\u6709\u6ca1\u4e0d\u4eca\u660e\u6628"
    L"\u8fd9\u90a3\u6bcf\u6700\u53eb\u53ca\u4e0e\u6216\u7b49\u4eec\u5bb6\u5403\u505a\u529e\u7ed3"
    L"\u4f4f\u56de\u5230\u4e70\u7528\u627e\u770b\u89c1\u542c\u62ff\u501f\u63a8\u559c\u7231\u751f"
    L"\u75c5\u5f00\u5de5\u6bd4\u8bb2\u7b54\u5e94\u540c\u4e3a\u56e0\u6240\u5982\u4f46\u800c\u624d"
    L"\u5148\u540e\u518d\u4e00\u4e8c\u4e09\u4e24\u51e0\u4e2a\u6b21\u5468\u6708\u5e74\u65e5\u5929"
    L"\u53f7\u70b9\u65f6\u5206\u5c81\u8aac\u7d66\u6703\u9084\u9019\u8b93\u5c0d\u554f\u767c\u7d04"
    L"\u8acb\u5e6b\u5e36\u525b\u904e\u6c92\u4f86\u5011\u8cb7\u807d\u898b\u958b\u70ba\u5f8c\u500b"
    L"\u5e7e\u5169\u9ede\u6642\u6b72\u5f9e\u4ece";

// Japanese words for the people around the writer that "の" and a name
// follow ("母の恵子が", "兄の健太と", "友人の中村 美咲さん").
constexpr std::wstring_view kJapaneseKin[] = {L"\u6bcd",
                                              L"\u7236",
                                              L"\u5144",
                                              L"\u59c9",
                                              L"\u5f1f",
                                              L"\u59b9",
                                              L"\u592b",
                                              L"\u59bb",
                                              L"\u606f\u5b50",
                                              L"\u5a18",
                                              L"\u7956\u6bcd",
                                              L"\u7956\u7236",
                                              L"\u53d4\u6bcd",
                                              L"\u4f2f\u6bcd",
                                              L"\u53d4\u7236",
                                              L"\u4f2f\u7236",
                                              L"\u7fa9\u6bcd",
                                              L"\u7fa9\u7236",
                                              L"\u7fa9\u5f1f",
                                              L"\u7fa9\u59b9",
                                              L"\u7fa9\u5144",
                                              L"\u7fa9\u59c9",
                                              L"\u53cb\u4eba",
                                              L"\u53cb\u9054",
                                              L"\u540c\u50da",
                                              L"\u4e0a\u53f8",
                                              L"\u90e8\u4e0b",
                                              L"\u5148\u8f29",
                                              L"\u5f8c\u8f29",
                                              L"\u5f7c\u6c0f",
                                              L"\u5f7c\u5973",
                                              L"\u4e3b\u4eba",
                                              L"\u5b6b",
                                              L"\u59ea",
                                              L"\u7525",
                                              L"\u3044\u3068\u3053",
                                              L"\u96a3\u4eba",
                                              L"\u5927\u5bb6",
                                              L"\u4e3b\u6cbb\u533b",
                                              L"\u9577\u7537",
                                              L"\u9577\u5973",
                                              L"\u6b21\u7537",
                                              L"\u6b21\u5973",
                                              L"\u4e09\u7537",
                                              L"\u4e09\u5973",
                                              L"\u5ac1",
                                              L"\u5a5a\u7d04\u8005",
                                              L"\u604b\u4eba",
                                              L"\u540c\u7d1a\u751f",
                                              L"\u5e7c\u306a\u3058\u307f"};
// Last characters of the nouns that also follow such a word ("母の誕生日",
// "父の会社"): no given name ends so.
constexpr std::wstring_view kJapaneseNounEnds =
    L"\u65e5\u5f0f\u4e8b\u5bb6\u5e97\u8a71\u4e2d\u6642\u5f8c\u524d\u65b9\u8eca\u7269\u75c5\u9662"
    L"\u6821\u793e\u4f1a\u90e8\u5c4b\u5ba4\u6240\u6599\u7406\u85ac\u670d\u91d1\u984d\u4ef6\u5206"
    L"\u69d8\u9054\u5074\u8ab2\u5c40\u79d1\u4fc2";

// Words that make a "name" something else: groups, roles, organisations,
// assistants, and the placeholder names of templates.
constexpr std::wstring_view kNotNames[] = {
    L"team",      L"all",        L"everyone", L"everybody",  L"world",   L"there",      L"folks",
    L"guys",      L"sir",        L"madam",    L"colleagues", L"friends", L"customer",   L"support",
    L"corp",      L"inc",        L"ltd",      L"gmbh",       L"llc",     L"ag",         L"company",
    L"group",     L"department", L"service",  L"services",   L"office",  L"claude",     L"chatgpt",
    L"assistant", L"copilot",    L"gemini",   L"bot",        L"manager", L"user",       L"admin",
    L"kollegen",  L"damen",      L"herren",   L"zusammen",   L"tous",    L"todos",      L"tutti",
    L"allemaal",  L"wszystkim",  L"herkese",  L"mustermann", L"doe",     L"musterfrau", L"unknown",
    L"n/a",       L"none",       L"null",     L"test",       L"example", L"bean",       L"robot",
    L"pepper",    L"oetker",     L"dre",      L"seuss",      L"who",     L"strange",    L"house",
    L"evil",
};

// Japanese forms of address that follow a name.
constexpr std::wstring_view kJapaneseSuffixes[] = {L"\u3055\u3093", L"\u69d8", L"\u3055\u307e",
                                                   L"\u304f\u3093",
                                                   L"\u3061\u3083\u3093"};  // くん ちゃん
// Characters that make a word with 様 rather than a name before it
// (仕様 requirements, 同様, 模様, 多様, 異様, 態様, 有様, 今様).
constexpr std::wstring_view kSamaCompounds = L"\u4ed5\u540c\u6a21\u591a\u7570\u614b\u6709\u4eca";
// Words that such a suffix also follows without being a name.
constexpr std::wstring_view kJapaneseNotNames[] = {
    L"\u62c5\u5f53\u8005", L"\u95a2\u4fc2\u8005", L"\u7686",
    L"\u5404\u4f4d",       L"\u304a\u5ba2",       L"\u5ba2",
    L"\u7686\u3055\u3093"};

bool IsHan(wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; }
bool IsKatakana(wchar_t c) { return c >= 0x30A1 && c <= 0x30FA; }

// An upper-case Latin letter (ASCII, Latin-1, Latin Extended-A).
bool IsUpperLatin(wchar_t c) {
  if (IsUpper(c)) return true;
  if (c >= 0xC0 && c <= 0xDE) return c != 0xD7;
  if (c >= 0x100 && c <= 0x137) return c % 2 == 0;
  if (c >= 0x139 && c <= 0x148) return c % 2 == 1;
  if (c >= 0x14A && c <= 0x177) return c % 2 == 0;
  if (c == 0x178) return true;
  if (c >= 0x179 && c <= 0x17E) return c % 2 == 1;
  return false;
}

// The first characters of a list's entries, so that the test made at every
// character of the text is one lookup, not a walk over the list.
class FirstChars {
 public:
  template <size_t N>
  explicit FirstChars(const std::wstring_view (&list)[N]) {
    for (std::wstring_view entry : list) {
      const wchar_t c = entry.front();
      if (static_cast<uint32_t>(c) < ascii_.size()) {
        ascii_[c] = true;
      } else {
        other_.push_back(c);
      }
    }
    std::sort(other_.begin(), other_.end());
  }
  bool Has(wchar_t c) const {
    return static_cast<uint32_t>(c) < ascii_.size()
               ? ascii_[c]
               : std::binary_search(other_.begin(), other_.end(), c);
  }

 private:
  std::array<bool, 128> ascii_{};
  std::vector<wchar_t> other_;
};

// The entries of `List` (lower case) whose first character is `c` folded,
// so that a position is compared with a few entries only.
template <const auto& List>
const std::vector<std::wstring_view>& EntriesOpeningWith(wchar_t c) {
  struct Buckets {
    std::array<std::vector<std::wstring_view>, 128> ascii;
    std::vector<std::wstring_view> other;
  };
  static const Buckets buckets = [] {
    Buckets b;
    for (std::wstring_view entry : List) {
      const wchar_t first = LowerAscii(entry.front());
      (static_cast<uint32_t>(first) < b.ascii.size() ? b.ascii[first] : b.other).push_back(entry);
    }
    return b;
  }();
  c = LowerAscii(c);
  return static_cast<uint32_t>(c) < buckets.ascii.size() ? buckets.ascii[c] : buckets.other;
}

// Whether one of `List` starts with `c`: the cheap test made at every
// character before the whole entries are compared.
template <const auto& List>
bool OpensOneOf(wchar_t c) {
  static const FirstChars firsts(List);
  return firsts.Has(c);
}

template <size_t N>
bool InList(std::wstring_view word, const std::wstring_view (&list)[N]) {
  return std::any_of(std::begin(list), std::end(list), [word](std::wstring_view entry) {
    return word.size() == entry.size() && StartsWithAt(word, 0, entry, true);
  });
}

// Japanese forms of address written in Latin letters after a name.
constexpr std::wstring_view kRomanisedHonorifics[] = {L"-san",  L"-sama",   L"-kun",
                                                      L"-chan", L"-sensei", L"-senpai"};

// Whether one of them stands at `pos`.
bool IsRomanisedHonorific(std::wstring_view text, size_t pos) {
  for (std::wstring_view honorific : kRomanisedHonorifics) {
    if (PhraseAt(text, pos, honorific) != 0) return true;
  }
  return false;
}

// One capitalised word of a name at `pos` ("Anna", "O'Brien", "Jean-Luc",
// "McKenzie", "ŁUKASZEWICZ", an initial "J."). Returns its end, or 0.
size_t NameWordAt(std::wstring_view text, size_t pos) {
  if (pos >= text.size() || !IsUpperLatin(text[pos])) return 0;
  size_t end = pos + 1;
  while (end < text.size()) {
    const wchar_t c = text[end];
    if (IsLatinLetter(c)) {
      ++end;
    } else if (c == L'-' && end + 1 < text.size() && IsLatinLetter(text[end + 1]) &&
               !IsRomanisedHonorific(text, end)) {
      end += 2;
    } else if ((c == L'\'' || c == L'\u2019') && end + 1 < text.size() &&
               IsUpperLatin(text[end + 1])) {
      // "O'Brien"; a lower-case letter after it starts a suffix ("Kaya'ya",
      // "Sarah's").
      end += 2;
    } else {
      break;
    }
  }
  if (end == pos + 1) {
    // An initial.
    return end < text.size() && text[end] == L'.' ? end + 1 : 0;
  }
  if (end < text.size() && (IsDigit(text[end]) || text[end] == L'_' || text[end] == L'@')) {
    return 0;  // an identifier or an address, not a name
  }
  return end;
}

constexpr std::wstring_view kParticles[] = {L"van", L"von", L"de", L"der", L"den", L"da", L"di",
                                            L"du", L"del", L"della", L"la", L"le", L"dos", L"das",
                                            L"bin", L"ibn", L"ter", L"ten", L"y",
                                            // Irish ("Ciarán Ó Dálaigh", "Áine Ní Bhriain").
                                            L"\u00d3", L"n\u00ed", L"nic", L"mhic"};

// A name of capitalised words at `pos` (particles allowed between them).
// Returns its end and sets `words`, or 0.
size_t LatinNameAt(std::wstring_view text, size_t pos, size_t& words) {
  words = 0;
  size_t end = 0;
  size_t at = pos;
  bool lastInitial = false;
  while (words < kMaxNameWords) {
    size_t wordStart = at;
    size_t wordEnd = NameWordAt(text, at);
    if (wordEnd == 0 && words > 0) {
      // Particles ("van der"), then a capitalised word.
      size_t next = at;
      for (size_t particles = 0; particles < 3 && wordEnd == 0; ++particles) {
        size_t particleEnd = 0;
        for (std::wstring_view particle : kParticles) {
          const size_t e = PhraseAt(text, next, particle);
          if (e != 0 && e < text.size() && text[e] == L' ') particleEnd = std::max(particleEnd, e);
        }
        if (particleEnd == 0) break;
        next = particleEnd + 1;
        wordStart = next;
        wordEnd = NameWordAt(text, next);
      }
    }
    if (wordEnd == 0) break;
    const std::wstring_view word = text.substr(wordStart, wordEnd - wordStart);
    if (InList(word, kNotNames)) return 0;
    lastInitial = word.back() == L'.';
    ++words;
    end = wordEnd;
    if (end >= text.size() || text[end] != L' ') break;
    at = end + 1;
  }
  // A name ends in a word, not in an initial.
  if (words == 0 || lastInitial) return 0;
  return end;
}

// A name in Han characters or katakana at `pos` (a family and a given name,
// perhaps with a space between). Returns its end, or 0.
size_t CjkNameAt(std::wstring_view text, size_t pos) {
  size_t at = pos;
  if (at < text.size() && IsKatakana(text[at])) {
    while (at < text.size() && (IsKatakana(text[at]) || text[at] == L'\u30fb' ||
                                ((text[at] == L'\u3000' || text[at] == L' ') &&
                                 at + 1 < text.size() && IsKatakana(text[at + 1])))) {
      ++at;
    }
    return at - pos >= 2 ? at : 0;
  }
  size_t han = 0;
  while (at < text.size() && IsHan(text[at]) && han < 4) {
    ++at;
    ++han;
  }
  if (han >= 1 && han <= 3 && at + 1 < text.size() && (text[at] == L' ' || text[at] == L'\u3000') &&
      IsHan(text[at + 1])) {
    size_t given = 0;
    size_t next = at + 1;
    while (next < text.size() && IsHan(text[next]) && given < 3) {
      ++next;
      ++given;
    }
    // What follows the blank is the next field's label ("何丽娟　性别：女") or
    // a title ("張志明 經理").
    static constexpr std::wstring_view kTitlesAfter[] = {
        L"\u7ecf\u7406", L"\u7d93\u7406", L"\u5148\u751f", L"\u5973\u58eb", L"\u5c0f\u59d0",
        L"\u8001\u5e08", L"\u8001\u5e2b", L"\u4e3b\u4efb", L"\u533b\u751f", L"\u91ab\u751f",
        L"\u90e8\u957f", L"\u90e8\u9577", L"\u8bfe\u957f", L"\u8ab2\u9577", L"\u793e\u957f",
        L"\u793e\u9577", L"\u69d8",       L"\u3055\u3093"};
    const std::wstring_view givenName = text.substr(at + 1, next - at - 1);
    if ((next < text.size() && (text[next] == L'\uff1a' || text[next] == L':')) ||
        std::find(std::begin(kTitlesAfter), std::end(kTitlesAfter), givenName) !=
            std::end(kTitlesAfter)) {
      return han >= 2 ? at : 0;
    }
    return next;
  }
  return han >= 2 ? at : 0;
}

// Skips a title at `pos` (and the blank after it).
size_t SkipTitle(std::wstring_view text, size_t pos) {
  // Titles come in a row ("Frau Kollegin Dr. Yılmaz").
  constexpr int kMaxTitles = 3;
  for (int n = 0; n < kMaxTitles; ++n) {
    size_t next = pos;
    for (std::wstring_view title : kTitles) {
      const size_t end = PhraseAt(text, pos, title);
      if (end != 0 && end < text.size() && text[end] == L' ') {
        next = end + 1;
        break;
      }
    }
    if (next == pos) break;
    pos = next;
  }
  return pos;
}

// What may close a salutation's name.
bool ClosesSalutation(std::wstring_view text, size_t end) {
  if (end >= text.size()) return true;
  const wchar_t c = text[end];
  return c == L',' || c == L'!' || c == L'\n' || c == L'\r' || c == L':' || c == L'\uff0c' ||
         c == L'\u3001';
}

// Words of the values that such keys take in code and in blank forms:
// types ("firstName: String"), and prompts ("First Name", "Your name").
constexpr std::wstring_view kKeyValueNotNames[] = {
    L"string", L"str",    L"text",     L"varchar",   L"char",    L"optional", L"option",   L"int",
    L"field",  L"column", L"required", L"any",       L"object",  L"value",    L"name",     L"type",
    L"true",   L"false",  L"nil",      L"undefined", L"default", L"first",    L"last",     L"your",
    L"enter",  L"full",   L"given",    L"family",    L"surname", L"vorname",  L"nachname",
};

bool IsKeyPlaceholder(std::wstring_view value) {
  size_t start = 0;
  while (start < value.size()) {
    size_t end = value.find(L' ', start);
    if (end == std::wstring_view::npos) end = value.size();
    if (InList(value.substr(start, end - start), kKeyValueNotNames)) return true;
    start = end + 1;
  }
  return false;
}

// Whether a word of `name` is a common word ("Build Tools", "Release Bot").
bool HasCommonWord(std::wstring_view name) {
  size_t wordStart = 0;
  while (wordStart < name.size()) {
    size_t wordEnd = name.find(L' ', wordStart);
    if (wordEnd == std::wstring_view::npos) wordEnd = name.size();
    if (AllCommonWords(name.substr(wordStart, wordEnd - wordStart))) return true;
    wordStart = wordEnd + 1;
  }
  return false;
}

// Whether `pos` follows the separator of fields on one line: "Kanal:
// Telefon \u00b7 Bearbeiter: Lukas", "Owner: Ana | Assignee: Ben", a form's
// column gap.
bool AfterFieldSeparator(std::wstring_view text, size_t pos) {
  if (pos >= 3 && text[pos - 1] == L' ' && text[pos - 3] == L' ' &&
      (text[pos - 2] == L'\u00b7' || text[pos - 2] == L'|' || text[pos - 2] == L'\u2022')) {
    return true;
  }
  return (pos >= 1 && text[pos - 1] == L'\t') ||
         (pos >= 3 && text[pos - 1] == L' ' && text[pos - 2] == L' ' && text[pos - 3] == L' ');
}

// Words joining two people under one label ("Tenant(s): Ioana Dumitrescu and
// Ravindra Perera").
constexpr std::wstring_view kNameJoiners[] = {L" and ", L" & ", L", ",   L" und ", L" et ",
                                              L" y ",   L" e ", L" en ", L" i ",   L" ve "};

// Whether a name opens with an abbreviation in capitals ("HR Business
// Partner", "İK İş Ortağı"): a department's role, not a person.
bool OpensWithAbbreviation(std::wstring_view name) {
  size_t letters = 0;
  while (letters < name.size() && IsUpperLatin(name[letters])) ++letters;
  return letters >= 2 && letters <= 3 && (letters == name.size() || name[letters] == L' ');
}

// A second full name after a labelled one at `end`; emits it and returns
// its end, or `end`.
size_t JoinedName(std::wstring_view text, size_t end, std::vector<PIIEntity>& out) {
  for (std::wstring_view joiner : kNameJoiners) {
    if (text.substr(end, joiner.size()) != joiner) continue;
    const size_t at = SkipTitle(text, end + joiner.size());
    size_t words = 0;
    const size_t next = LatinNameAt(text, at, words);
    if (next == 0 || words < 2 || IsKeyPlaceholder(text.substr(at, next - at)) ||
        HasCommonWord(text.substr(at, next - at)) ||
        OpensWithAbbreviation(text.substr(at, next - at))) {
      return end;
    }
    Emit(out, text, at, next, L"private_person");
    return next;
  }
  return end;
}

// Labels after which a business stands as often as a person.
bool TakesBusinesses(std::wstring_view label) {
  static constexpr std::wstring_view kLabels[] = {
      L"bill to",      L"billed to",
      L"invoice to",   L"sold to",
      L"buyer",        L"account holder",
      L"cardholder",   L"card holder",
      L"k\u00e4ufer",  L"acheteur",
      L"comprador",    L"acquirente",
      L"koper",        L"kupuj\u0105cy",
      L"titular",      L"titular da conta",
      L"titulaire",    L"titulaire du compte",
      L"kontoinhaber", L"kontoinhaberin",
      L"intestatario", L"rekeninghouder",
      L"hesap sahibi", L"w\u0142a\u015bciciel rachunku"};
  return std::find(std::begin(kLabels), std::end(kLabels), label) != std::end(kLabels);
}

// A form label at `pos` followed by a name; emits it and returns the end.
size_t LabelledName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  const bool quoted = pos > 0 && (text[pos - 1] == L'"' || text[pos - 1] == L'\'');
  // A label may also open a sentence of a note ("... since March 2019).
  // Manager: Kevin Draper.").
  const bool opensSentence =
      pos > 2 && text[pos - 1] == L' ' &&
      (text[pos - 2] == L'.' || text[pos - 2] == L'!' || text[pos - 2] == L'?');
  if (!quoted && !opensSentence && !AtLineStart(text, pos) && !AfterFieldSeparator(text, pos))
    return 0;
  for (const NameLabel& label : kNameLabels) {
    size_t at = PhraseAt(text, pos, label.label);
    if (at == 0) continue;
    // A generic label in lower case or as a quoted key heads settings and
    // records of every kind ("name: Build"): only a full name of uncommon
    // words counts after it.
    const bool strict = label.generic && (quoted || !IsUpperLatin(text[pos]));
    if (quoted) {
      if (at >= text.size() || text[at] != text[pos - 1]) continue;
      ++at;
    }
    at = SkipSpaces(text, at);
    if (at >= text.size() || (text[at] != L':' && text[at] != L'\uff1a')) continue;
    at = SkipSpaces(text, at + 1);
    if (at < text.size() && (text[at] == L'"' || text[at] == L'\'')) ++at;
    at = SkipTitle(text, at);
    if (at >= text.size()) return 0;
    if (IsHan(text[at]) || IsKatakana(text[at])) {
      const size_t end = strict ? 0 : CjkNameAt(text, at);
      if (end == 0) return 0;
      Emit(out, text, at, end, L"private_person");
      return end;
    }
    size_t words = 0;
    const size_t end = LatinNameAt(text, at, words);
    if (end == 0 || (label.generic && words < 2) || IsKeyPlaceholder(text.substr(at, end - at))) {
      return 0;
    }
    // Buyers and account holders are as often businesses ("Bill to:
    // Accounts Payable, Kestrel Marine BV").
    if (TakesBusinesses(label.label)) {
      const std::wstring_view name = text.substr(at, end - at);
      if (HasCommonWord(name) || NamesAPlaceOrBusiness(name)) return 0;
    }
    if (strict) {
      const std::wstring_view name = text.substr(at, end - at);
      const size_t after = end < text.size() ? text[end] : L'\n';
      // The whole value: "name: Anna Weber", not "name: Anna Weber's fork".
      const bool whole =
          after == L'\n' || after == L'\r' || after == L'"' || after == L'\'' || after == L',';
      if (!whole || HasCommonWord(name) || IsPublicFigure(name) || IsPlaceholderName(name, true) ||
          NamesAPlaceOrBusiness(name)) {
        return 0;
      }
    }
    Emit(out, text, at, end, L"private_person");
    return label.generic ? end : JoinedName(text, end, out);
  }
  return 0;
}

// Headings of an address block whose next line holds only the addressee's
// name ("Herrn\nGunnar Vosskamp", "BILL TO\nMarisol Quintanilla-Reyes").
// Lower case; ASCII letters match either case.
constexpr std::wstring_view kBlockHeads[] = {L"herrn",
                                             L"herr",
                                             L"frau",
                                             L"bill to",
                                             L"billed to",
                                             L"invoice to",
                                             L"sold to",
                                             L"ship to",
                                             L"deliver to",
                                             L"spett.le",
                                             L"spettabile",
                                             L"gentile",
                                             L"egregio",
                                             L"nabywca",
                                             L"odbiorca",
                                             L"kunde",
                                             L"kundin",
                                             L"rechnungsempf\u00e4nger",
                                             L"empf\u00e4nger",
                                             L"client",
                                             L"cliente",
                                             L"klant",
                                             L"m\u00fc\u015fteri",
                                             L"al\u0131c\u0131",
                                             L"destinatario",
                                             L"destinataire",
                                             L"recipient",
                                             L"customer",
                                             L"facturar a",
                                             L"factura a",
                                             L"fatturare a",
                                             L"madame",
                                             L"monsieur",
                                             L"mevrouw",
                                             L"de heer",
                                             L"sr.",
                                             L"sra."};

// The addressee's street and town on the lines after their name at `end`
// ("Herrn\nGunnar Vosskamp\nAm Kirchkamp 5, 49090 Osnabr\u00fcck"): a short line
// with a house number and a postcode before its town. Emitted as addresses.
void AddresseeLines(std::wstring_view text, size_t end, std::vector<PIIEntity>& out) {
  constexpr size_t kMaxAddressLine = 80;
  size_t line = text.find(L'\n', end);
  for (int n = 0; n < 2 && line != std::wstring_view::npos; ++n) {
    const size_t start = line + 1;
    size_t stop = text.find(L'\n', start);
    if (stop == std::wstring_view::npos) stop = text.size();
    size_t last = stop;
    while (last > start && (text[last - 1] == L'\r' || text[last - 1] == L' ')) --last;
    const std::wstring_view value = text.substr(start, last - start);
    if (value.empty() || value.size() > kMaxAddressLine || value.find(L'@') != value.npos ||
        value.find(L':') != value.npos) {
      return;
    }
    // A postcode of four or five digits before a capitalised town.
    bool postcode = false;
    for (size_t k = 0; k + 5 < value.size() && !postcode; ++k) {
      if (k > 0 && IsDigit(value[k - 1])) continue;
      size_t digits = 0;
      while (k + digits < value.size() && IsDigit(value[k + digits])) ++digits;
      postcode = (digits == 4 || digits == 5) && k + digits + 1 < value.size() &&
                 value[k + digits] == L' ' && IsUpperLatin(value[k + digits + 1]);
    }
    if (postcode) {
      Emit(out, text, start, last, L"private_address");
      return;
    }
    line = stop < text.size() ? stop : std::wstring_view::npos;
  }
}

// A block heading at `pos` (a line's start), perhaps with a colon, and a
// next line that is a name of two words or more; emits the name.
size_t BlockHeadName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  for (std::wstring_view head : EntriesOpeningWith<kBlockHeads>(text[pos])) {
    size_t at = PhraseAt(text, pos, head);
    if (at == 0) continue;
    if (at < text.size() && (text[at] == L':' || text[at] == L'\uff1a')) ++at;
    while (at < text.size() && (text[at] == L' ' || text[at] == L'\t')) ++at;
    if (at < text.size() && text[at] == L'\r') ++at;
    if (at >= text.size() || text[at] != L'\n') return 0;
    at = SkipTitle(text, SkipSpaces(text, at + 1));
    size_t words = 0;
    const size_t end = LatinNameAt(text, at, words);
    if (end == 0 || words < 2) return 0;
    if (end < text.size() && text[end] != L'\n' && text[end] != L'\r') return 0;
    const std::wstring_view name = text.substr(at, end - at);
    if (HasCommonWord(name) || IsPublicFigure(name) || IsPlaceholderName(name, true) ||
        NamesAPlaceOrBusiness(name)) {
      return 0;
    }
    Emit(out, text, at, end, L"private_person");
    AddresseeLines(text, end, out);
    return end;
  }
  return 0;
}

// A salutation at `pos` followed by a name and a comma; emits the name.
size_t SalutedName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  // At a line's start, or opening a quoted message ("Rewrite: \"hey Marco, ...").
  const bool quoted = pos > 0 && (text[pos - 1] == L'"' || text[pos - 1] == L'\u201c' ||
                                  text[pos - 1] == L'\u00ab' || text[pos - 1] == L'\u201e');
  if (!AtLineStart(text, pos) && !quoted) return 0;
  for (std::wstring_view salutation : kSalutations) {
    size_t at = PhraseAt(text, pos, salutation);
    if (at == 0 || at >= text.size() || text[at] != L' ') continue;
    at = SkipTitle(text, SkipSpaces(text, at));
    size_t words = 0;
    const size_t end = LatinNameAt(text, at, words);
    if (end == 0 || !ClosesSalutation(text, end)) return 0;
    // A Turkish form of address follows the name ("Sayın Gökçe Hanım").
    size_t nameEnd = end;
    for (std::wstring_view after : {std::wstring_view(L" Han\u0131m"), std::wstring_view(L" Hanim"),
                                    std::wstring_view(L" Bey")}) {
      if (end - at > after.size() && text.substr(end - after.size(), after.size()) == after) {
        nameEnd = end - after.size();
      }
    }
    Emit(out, text, at, nameEnd, L"private_person");
    return end;
  }
  return 0;
}

// A sign-off line at `pos`; the next line, when it holds only a name, is
// emitted.
size_t SignedName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  if (!AtLineStart(text, pos)) return 0;
  for (std::wstring_view signOff : kSignOffs) {
    size_t at = PhraseAt(text, pos, signOff);
    if (at == 0) continue;
    if (at < text.size() && (text[at] == L',' || text[at] == L'!' || text[at] == L'.')) ++at;
    at = SkipSpaces(text, at);
    if (at < text.size() && text[at] == L'\r') ++at;
    if (at >= text.size() || text[at] != L'\n') continue;
    at = SkipSpaces(text, at + 1);
    // One blank line may stand between the sign-off and the name.
    if (at < text.size() && text[at] == L'\r') ++at;
    if (at < text.size() && text[at] == L'\n') at = SkipSpaces(text, at + 1);
    size_t words = 0;
    const size_t end = LatinNameAt(text, at, words);
    if (end == 0) return 0;
    const size_t lineEnd = SkipSpaces(text, end);
    if (lineEnd < text.size() && text[lineEnd] != L'\n' && text[lineEnd] != L'\r') return 0;
    Emit(out, text, at, end, L"private_person");
    return end;
  }
  return 0;
}

// A name before a Japanese form of address written in Latin letters at
// `pos` ("Yuki-san", "Satō-sensei"); emits the name.
void RomanisedHonorific(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  for (std::wstring_view honorific : kRomanisedHonorifics) {
    const size_t end = PhraseAt(text, pos, honorific);
    if (end == 0) continue;
    size_t start = pos;
    while (start > 0 && IsLatinLetter(text[start - 1])) --start;
    if (!IsUpperLatin(text[start]) || pos - start < 2) return;
    const std::wstring_view name = text.substr(start, pos - start);
    if (HasCommonWord(name) || IsPublicFigure(name) || IsOrganization(name)) return;
    Emit(out, text, start, pos, L"private_person");
    return;
  }
}

// A Japanese name before a form of address at `pos` (the suffix's start).
void SuffixedName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  if (text[pos] == L'\u69d8' && pos > 0 &&
      kSamaCompounds.find(text[pos - 1]) != std::wstring_view::npos) {
    return;
  }
  size_t begin = pos;
  // "藤井 雅人 様": a blank may stand before the form of address.
  if (begin > 1 && (text[begin - 1] == L' ' || text[begin - 1] == L'\u3000') &&
      (IsHan(text[begin - 2]) || IsKatakana(text[begin - 2]))) {
    --begin;
    pos = begin;
  }
  if (begin > 0 && IsKatakana(text[begin - 1])) {
    while (begin > 0 && (IsKatakana(text[begin - 1]) || text[begin - 1] == L'\u30fb')) --begin;
  } else {
    while (begin > 0 && IsHan(text[begin - 1]) && pos - begin < 4) --begin;
    // Four or more Han characters run on from other words.
    if (begin > 0 && IsHan(text[begin - 1])) return;
    // A family name, a blank and the given name ("中村 美咲さん").
    if (pos - begin <= 3 && begin > 1 &&
        (text[begin - 1] == L' ' || text[begin - 1] == L'\u3000') && IsHan(text[begin - 2])) {
      size_t family = begin - 1;
      while (family > 0 && IsHan(text[family - 1]) && begin - 1 - family < 3) --family;
      // "購買部 中西様": a department before the name is no family name.
      if ((family == 0 || !IsHan(text[family - 1])) &&
          kJapaneseNounEnds.find(text[begin - 2]) == std::wstring_view::npos) {
        begin = family;
      }
    }
  }
  if (pos - begin < 2) return;
  const std::wstring_view name = text.substr(begin, pos - begin);
  for (std::wstring_view notName : kJapaneseNotNames) {
    if (name == notName ||
        (name.size() > notName.size() && name.substr(name.size() - notName.size()) == notName)) {
      return;
    }
  }
  Emit(out, text, begin, pos, L"private_person");
}

// A title as written at `pos` followed by a name; emits the name.
size_t TitledName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  for (std::wstring_view title : EntriesOpeningWith<kNameTitles>(text[pos])) {
    if (!StartsWithAt(text, pos, title)) continue;
    size_t at = pos + title.size();
    if (title.back() != L'.' && at < text.size() && IsLatinLetter(text[at])) continue;
    if (at >= text.size() || text[at] != L' ') continue;
    // Stacked titles: "Prof. Dr. Hartmann", "Dr. med. Kern".
    size_t start = at + 1;
    for (size_t more = 0; more < 3; ++more) {
      const size_t next = SkipTitle(text, start);
      if (next == start) break;
      start = next;
    }
    size_t words = 0;
    const size_t end = LatinNameAt(text, start, words);
    if (end == 0) continue;
    Emit(out, text, start, end, L"private_person");
    return end;
  }
  return 0;
}

// Words that stand right before a first name of someone the writer knows:
// kin without "my" ("aunty Phyllis", "Oma Gerda", "tío Fermín") and what one
// asks a colleague to do with another ("loop in Deshawn", "ask Priya").
// Lower case; ASCII letters match either case.
constexpr std::wstring_view kBeforeKnownName[] = {
    L"aunty",
    L"auntie",
    L"aunt",
    L"uncle",
    L"grandma",
    L"grandpa",
    L"granny",
    L"nana",
    L"oma",
    L"opa",
    L"tante",
    L"onkel",
    L"mamie",
    L"papi",
    L"tata",
    L"tonton",
    L"t\u00eda",
    L"t\u00edo",
    L"abuela",
    L"abuelo",
    L"zia",
    L"zio",
    L"nonna",
    L"nonno",
    L"tia",
    L"tio",
    L"av\u00f3",
    L"av\u00f4",
    L"ciocia",
    L"wujek",
    L"babcia",
    L"dziadek",
    L"sogra",
    L"sogro",
    L"suegra",
    L"suegro",
    L"loop in",
    L"looping in",
    L"ask",
    L"ping",
    L"remind",
    L"cc",
    L"frag",
    L"demande \u00e0",
    L"chiedi a",
    L"preg\u00fantale a",
    L"vraag",
    L"zapytaj",
    L"pergunte ao",
    L"pergunte \u00e0",
    L"daughter",
    L"son",
    L"wife",
    L"husband",
    L"mum",
    L"mom",
    L"dad",
    L"mother",
    L"father",
    L"sister",
    L"brother",
    L"team lead",
    L"review for",
    L"filha",
    L"filho",
    L"hija",
    L"hijo",
    L"tochter",
    L"sohn",
    L"fille",
    L"fils",
    L"figlia",
    L"figlio",
    L"c\u00f3rka",
    L"syn",
    L"syna",
    L"dochter",
    L"zoon",
    L"told me that",
    L"said that",
    L"me ha dicho que",
    L"mi ha detto che",
    L"contou-me que o",
    L"contou-me que a",
    L"m'a dit que",
    L"zei dat",
    // Whose message is passed on, and who stands in ("le message de Karim",
    // "Vertretung hat Katrin Wolff").
    L"message from",
    L"message de",
    L"nachricht von",
    L"mail von",
    L"mensaje de",
    L"messaggio di",
    L"bericht van",
    L"mensagem de",
    L"wiadomo\u015b\u0107 od",
    L"vertretung hat",
    L"in vertretung",
    L"vertreten durch",
    L"covering for me is",
    L"my cover is",
    L"intestato a",
    L"intestata a",
    L"ma blonde",
    L"mon chum",
    L"moja kole\u017canka",
    L"assigned to",
    L"please welcome",
    L"reply to",
    L"reference letter for",
    L"message to",
    L"email to",
    L"e-mail to",
    L"i met",
    L"dokter",
    L"dottor",
    L"dottoressa",
    L"huisarts",
    L"mi sostituisce",
    L"nota del agente",
    L"handled by",
    L"prepared by",
    // Kin, neighbours and forms of address in running text ("the neighbours
    // Ifeoma", "el señor Benítez", "Dona Cida", "panem Ryszardem").
    L"the neighbours",
    L"the neighbors",
    L"neighbour",
    L"neighbor",
    L"schwiegermutter",
    L"schwiegervater",
    L"schwiegersohn",
    L"schwiegertochter",
    L"cousine",
    L"neffe",
    L"nichte",
    L"prima",
    L"primo",
    L"primos",
    L"cugino",
    L"cugina",
    L"suocera",
    L"suocero",
    L"schoonmoeder",
    L"schoonvader",
    L"te\u015bciowa",
    L"te\u015b\u0107",
    L"m\u0105\u017c",
    L"\u017cona",
    L"el se\u00f1or",
    L"la se\u00f1ora",
    L"il signor",
    L"la signora",
    L"o senhor",
    L"a senhora",
    L"dona",
    L"do\u00f1a",
    L"panem",
    L"pana",
    L"mum's name is",
    L"mom's name is",
    L"dad's name is",
    L"her name is",
    L"his name is",
    L"my name is",
    L"mein name ist",
    L"ich hei\u00dfe",
    L"je m'appelle",
    L"moi c'est",
    L"me llamo",
    L"mi nombre es",
    L"mi chiamo",
    L"ik heet",
    L"mijn naam is",
    L"meu nome \u00e9",
    L"me chamo",
    L"nazywam si\u0119",
    L"mam na imi\u0119",
    L"benim ad\u0131m",
};

// Whether a name found by the words before it is rather a common word, a
// place, a company, a public figure or an assistant.
bool NotAKnownName(std::wstring_view name) {
  return HasCommonWord(name) || InList(name, kNotNames) || IsPlaceholderName(name, true) ||
         NamesAnAssistant(name) || IsPublicFigure(name) || IsOrganization(name) || IsPlace(name);
}

// A second person joined to one just found ("my cousins Álvaro and Nerea",
// "the neighbours Ifeoma and Gareth Pugh"); emits it and returns its end, or
// `end`.
size_t JoinedKnownName(std::wstring_view text, size_t end, std::vector<PIIEntity>& out) {
  for (std::wstring_view joiner : kNameJoiners) {
    if (joiner == L", " || text.substr(end, joiner.size()) != joiner) continue;
    const size_t at = end + joiner.size();
    // "uncle Derek and Oma Gerda": the next one comes with its own word.
    for (std::wstring_view phrase : kBeforeKnownName) {
      if (PhraseAt(text, at, phrase) != 0) return end;
    }
    size_t words = 0;
    const size_t next = LatinNameAt(text, at, words);
    if (next == 0 || words > 2 || NotAKnownName(text.substr(at, next - at))) return end;
    Emit(out, text, at, next, L"private_person");
    return next;
  }
  return end;
}

// A word of kBeforeKnownName at `pos` and a capitalised name after it that is
// no common word, place, company or public figure; emits the name.
size_t KnownName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  for (std::wstring_view phrase : EntriesOpeningWith<kBeforeKnownName>(text[pos])) {
    size_t at = PhraseAt(text, pos, phrase);
    if (at == 0 || at + 1 >= text.size() || text[at] != L' ') continue;
    if (text[at + 1] == L'(') ++at;  // "Mum (Aoife)"
    size_t words = 0;
    const size_t end = LatinNameAt(text, at + 1, words);
    if (end == 0 || words > 2) return 0;
    if (NotAKnownName(text.substr(at + 1, end - at - 1))) return 0;
    Emit(out, text, at + 1, end, L"private_person");
    return JoinedKnownName(text, end, out);
  }
  return 0;
}

// Words of the headings of records about one person ("Absence record –
// Daniel Osei", "Ficha de personal – Lorena Sanabria"). Lower case.
constexpr std::wstring_view kRecordWords[] = {
    L"record",      L"review",     L"appraisal", L"evaluation",  L"assessment", L"interview",
    L"file",        L"notes",      L"note",      L"summary",     L"referral",   L"report",
    L"ficha",       L"expediente", L"dossier",   L"fiche",       L"akte",       L"personalakte",
    L"fascicolo",   L"scheda",     L"dossier",   L"kartoteka",   L"teczka",     L"ficha de",
    L"beoordeling", L"gesprek",    L"bewertung", L"beurteilung", L"entretien",  L"colloquio"};

// A line that opens with a record's heading, then a dash and a full name
// that ends the line or is followed by its details ("(Senior Engineer)",
// ":"); emits the name.
size_t RecordHeadingName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  if (!AtLineStart(text, pos)) return 0;
  constexpr size_t kMaxHeading = 60;
  size_t lineEnd = text.find(L'\n', pos);
  if (lineEnd == std::wstring_view::npos) lineEnd = text.size();
  const size_t limit = std::min(lineEnd, pos + kMaxHeading);
  for (size_t dash = pos + 1; dash + 2 < limit; ++dash) {
    if (text[dash] != L' ' ||
        (text[dash + 1] != L'\u2013' && text[dash + 1] != L'\u2014' && text[dash + 1] != L'-') ||
        text[dash + 2] != L' ') {
      continue;
    }
    // The heading names a record.
    bool record = false;
    for (size_t w = pos; w < dash && !record; ++w) {
      if (w > pos && IsLatinLetter(text[w - 1])) continue;
      for (std::wstring_view word : kRecordWords) {
        if (PhraseAt(text, w, word) != 0) {
          record = true;
          break;
        }
      }
    }
    if (!record) return 0;
    const size_t at = SkipTitle(text, dash + 3);
    size_t words = 0;
    const size_t end = LatinNameAt(text, at, words);
    if (end == 0 || words < 2) return 0;
    const wchar_t after = end < text.size() ? text[end] : L'\n';
    if (!(after == L'\n' || after == L'\r' || after == L':' || after == L',' ||
          (after == L' ' && end + 1 < text.size() &&
           (text[end + 1] == L'(' || text[end + 1] == L'\u2013' || text[end + 1] == L'-')))) {
      return 0;
    }
    const std::wstring_view name = text.substr(at, end - at);
    if (HasCommonWord(name) || IsPublicFigure(name) || IsPlaceholderName(name, true) ||
        IsOrganization(name) || IsPlace(name)) {
      return 0;
    }
    Emit(out, text, at, end, L"private_person");
    return end;
  }
  return 0;
}

// A role at `pos` and a full name after it; emits the name.
size_t RoleName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  for (std::wstring_view role : EntriesOpeningWith<kRoleNouns>(text[pos])) {
    const size_t at = PhraseAt(text, pos, role);
    if (at == 0 || at >= text.size() || text[at] != L' ') continue;
    const size_t start = SkipTitle(text, at + 1);
    size_t words = 0;
    const size_t end = LatinNameAt(text, start, words);
    if (end == 0 || words < 2) continue;
    const std::wstring_view name = text.substr(start, end - start);
    if (HasCommonWord(name) || IsPublicFigure(name) || IsPlaceholderName(name, true)) return 0;
    Emit(out, text, start, end, L"private_person");
    return end;
  }
  return 0;
}

size_t CloseOneName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  for (std::wstring_view phrase : EntriesOpeningWith<kCloseOnes>(text[pos])) {
    size_t at = PhraseAt(text, pos, phrase);
    if (at == 0) continue;
    if (at < text.size() && text[at] == L',') ++at;
    if (at >= text.size() || text[at] != L' ') return 0;
    // "Mein Vermieter hei\u00dft Klaus Obermeier", "my landlord is called ...".
    static constexpr std::wstring_view kCalled[] = {L"hei\u00dft", L"is called",      L"se llama",
                                                    L"s'appelle",  L"si chiama",      L"heet",
                                                    L"chama-se",   L"nazywa si\u0119"};
    for (std::wstring_view called : kCalled) {
      const size_t e = PhraseAt(text, at + 1, called);
      if (e != 0 && e < text.size() && text[e] == L' ') {
        at = e;
        break;
      }
    }
    at = SkipTitle(text, at + 1) - 1;  // "minha sogra, Dona Cida"
    size_t words = 0;
    size_t end = LatinNameAt(text, at + 1, words);
    if (end == 0) return 0;
    // "kuzenim Emre İzmir'den": a place after a given name is where they are.
    if (words == 2) {
      const size_t blank = text.find(L' ', at + 1);
      if (blank < end && IsPlace(text.substr(blank + 1, end - blank - 1))) end = blank;
    }
    // "Sarah's" is Sarah.
    if (end - at > 3 && text[end - 1] == L's' &&
        (text[end - 2] == L'\'' || text[end - 2] == L'\u2019')) {
      end -= 2;
    }
    Emit(out, text, at + 1, end, L"private_person");
    return JoinedKnownName(text, end, out);
  }
  return 0;
}

// What people say about the people around them right after their name:
// "Hannah told me", "Emily and I", "Lucía me ha dicho". Lower case, after
// one blank.
constexpr std::wstring_view kAfterSpeaker[] = {
    L"just told me",
    L"just texted",
    L"just called",
    L"just said",
    L"told me",
    L"told us",
    L"said that",
    L"says that",
    L"said she",
    L"said he",
    L"asked me",
    L"texted me",
    L"called me",
    L"emailed me",
    L"messaged me",
    L"noticed",
    L"suggested",
    L"recommended",
    L"agreed",
    L"invited me",
    L"sent me",
    L"gave me",
    L"is pregnant",
    L"got married",
    L"passed away",
    L"and i ",
    L"and i'",
    L"mentioned that",
    L"is moving",
    L"me ha dicho",
    L"me dijo",
    L"y yo ",
    L"mi ha detto",
    L"e io ",
    L"contou-me",
    L"disse-me",
    L"e eu ",
    L"m'a dit",
    L"et moi",
    L"hat mir erz\u00e4hlt",
    L"hat gesagt",
    L"und ich ",
    L"zei dat",
    L"en ik ",
    L"m\u00f3wi, \u017ce",
    L"powiedzia\u0142",
    L"i ja ",
    L"bana s\u00f6yledi",
    L"ve ben ",
    // Who is away or takes something on.
    L"is off",
    L"is on leave",
    L"is out sick",
    L"is off sick",
    L"se encarga",
    L"est\u00e1 de baja",
    L"ist krank",
    L"ist im urlaub",
    L"est en cong\u00e9",
    L"\u00e8 in ferie",
    L"is ziek",
    L"est\u00e1 de f\u00e9rias",
    L"izinde",
};

// A name of one or two capitalised words that ends at the blank at `blank`
// before such words; emits it.
void SpeakerName(std::wstring_view text, size_t blank, std::vector<PIIEntity>& out) {
  size_t start = blank;
  while (start > 0 && (IsLatinLetter(text[start - 1]) || text[start - 1] == L'-' ||
                       text[start - 1] == L'\'' || text[start - 1] == L'\u2019')) {
    --start;
  }
  if (start == blank || NameWordAt(text, start) != blank) return;
  // Only then the words after it: most words are not capitalised.
  bool says = false;
  for (std::wstring_view phrase : kAfterSpeaker) {
    if (PhraseAt(text, blank + 1,
                 phrase.back() == L' ' ? phrase.substr(0, phrase.size() - 1) : phrase) != 0) {
      says = true;
      break;
    }
  }
  if (!says) return;
  // A second capitalised word before it belongs to the name ("Agnes Holloway").
  if (start >= 2 && text[start - 1] == L' ') {
    size_t first = start - 1;
    while (first > 0 && IsLatinLetter(text[first - 1])) --first;
    // ("So Marcus and I": a two-letter word opening the sentence is no name.)
    if (first + 2 < start - 1 && NameWordAt(text, first) == start - 1 &&
        !HasCommonWord(text.substr(first, start - 1 - first))) {
      start = first;
    }
  }
  const std::wstring_view name = text.substr(start, blank - start);
  if (HasCommonWord(name) || InList(name, kNotNames) || IsPlaceholderName(name, true) ||
      NamesAnAssistant(name)) {
    return;
  }
  Emit(out, text, start, blank, L"private_person");
}

// A Turkish form of address at `pos`, after a blank; emits the given name
// before it ("Ayşe Hanım", "Mehmet Bey").
void TurkishAddressedName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  for (std::wstring_view suffix : kTurkishSuffixes) {
    if (!StartsWithAt(text, pos, suffix)) continue;
    const size_t after = pos + suffix.size();
    if (after < text.size() && IsLatinLetter(text[after])) continue;
    if (pos < 2 || text[pos - 1] != L' ') return;
    const size_t end = pos - 1;
    size_t start = end;
    while (start > 0 && IsLatinLetter(text[start - 1])) --start;
    if (start == end || NameWordAt(text, start) != end) return;
    if (InList(text.substr(start, end - start), kNotNames)) return;
    Emit(out, text, start, end, L"private_person");
    return;
  }
}

// Whether a Chinese kin word ends at `pos` ("邻居" of "邻居王阿姨").
bool AfterChineseKinWord(std::wstring_view text, size_t pos) {
  for (std::wstring_view kin : kChineseKin) {
    if (pos >= kin.size() && text.substr(pos - kin.size(), kin.size()) == kin) return true;
  }
  return false;
}

// A Chinese form of address at `pos`; emits the family name (and given name)
// before it.
void ChineseAddressedName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  for (std::wstring_view suffix : kChineseSuffixes) {
    if (text.substr(pos, suffix.size()) != suffix) continue;
    // The name is one to three Han characters that open with a family name
    // and stand after a non-Han character or a word that introduces a name.
    for (size_t length = 1; length <= 3 && length <= pos; ++length) {
      const size_t begin = pos - length;
      if (!IsHan(text[begin])) return;
      if (kChineseFamilyNames.find(text[begin]) == std::wstring_view::npos) continue;
      if (begin > 0 && IsHan(text[begin - 1]) &&
          kChineseBeforeName.find(text[begin - 1]) == std::wstring_view::npos &&
          !AfterChineseKinWord(text, begin)) {
        continue;
      }
      Emit(out, text, begin, pos, L"private_person");
      return;
    }
    return;
  }
}

// A Chinese kin word at `pos` and the name right after it: a family name
// and one or two characters, "小", "老" or "阿" and one, or one character
// twice ("悦悦"); emits it.
void ChineseKinName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  for (std::wstring_view kin : kChineseKin) {
    if (text.substr(pos, kin.size()) != kin) continue;
    const size_t start = pos + kin.size();
    if (start + 1 >= text.size() || !IsHan(text[start]) || !IsHan(text[start + 1])) continue;
    const auto nameChar = [&](size_t at) {
      if (at >= text.size() || !IsHan(text[at]) ||
          kChineseAfterName.find(text[at]) != std::wstring_view::npos) {
        return false;
      }
      // "邻居王阿姨": the form of address is left to its own rule.
      for (std::wstring_view suffix : kChineseSuffixes) {
        if (text.substr(at, suffix.size()) == suffix) return false;
      }
      return true;
    };
    const wchar_t first = text[start];
    size_t end = start;
    if ((first == L'\u5c0f' || first == L'\u8001' || first == L'\u963f') && nameChar(start + 1)) {
      end = start + 2;  // 小杰 老郑 阿强
    } else if (text[start + 1] == first) {
      end = start + 2;  // 悦悦
    } else if (kChineseFamilyNames.find(first) != std::wstring_view::npos) {
      end = start + 1;
      if (nameChar(end)) ++end;
      if (end == start + 2 && nameChar(end)) ++end;
      if (end == start + 1) return;  // a family name alone is no name here
    } else {
      continue;
    }
    const std::wstring_view name = text.substr(start, end - start);
    if (NotShapedLikeAName(name)) return;
    Emit(out, text, start, end, L"private_person");
    return;
  }
}

// A Japanese kin word at `pos`, "の" and the name after it, which a particle,
// a form of address or a comma closes; emits it.
void JapaneseKinName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  // "保母の": the kin word must start a word.
  if (pos > 0 && IsHan(text[pos - 1])) return;
  for (std::wstring_view kin : kJapaneseKin) {
    if (text.substr(pos, kin.size()) != kin) continue;
    size_t start = pos + kin.size();
    if (start >= text.size() || text[start] != L'\u306e') continue;  // の
    ++start;
    size_t end = start;
    if (end < text.size() && IsKatakana(text[end])) {
      while (end < text.size() && (IsKatakana(text[end]) || text[end] == L'\u30fb')) ++end;
    } else {
      while (end < text.size() && IsHan(text[end]) && end - start < 4) ++end;
      // A family and a given name ("中村 美咲").
      if (end - start <= 2 && end + 1 < text.size() &&
          (text[end] == L' ' || text[end] == L'\u3000') && IsHan(text[end + 1])) {
        end += 1;
        const size_t given = end;
        while (end < text.size() && IsHan(text[end]) && end - given < 3) ++end;
      }
      if (kJapaneseNounEnds.find(text[end - 1]) != std::wstring_view::npos) return;
    }
    if (end - start < 2 || end >= text.size()) return;
    static constexpr std::wstring_view kClosers =
        L"\u304c\u3068\u306f\u3082\u306b\u3092\u3084\u3078\u3001\u3002\u3055\u304f\u3061\u69d8";
    if (kClosers.find(text[end]) == std::wstring_view::npos) return;
    const std::wstring_view name = text.substr(start, end - start);
    if (NotShapedLikeAName(name) || IsPublicFigure(name)) return;
    Emit(out, text, start, end, L"private_person");
    return;
  }
}

// Field names of records, settings and log lines that hold a person's name,
// as the words they end in ("customer_first_name", "billing.lastName",
// "cardholder-name"). Names of logins, files, hosts and products are not
// among them.
constexpr std::wstring_view kPersonKeyEndings[] = {
    L"first name",     L"last name",     L"full name",     L"given name",   L"family name",
    L"middle name",    L"surname",       L"firstname",     L"lastname",     L"fullname",
    L"givenname",      L"familyname",    L"holder name",   L"cardholder",   L"cardholder name",
    L"patient name",   L"customer name", L"employee name", L"contact name", L"contact person",
    L"recipient name", L"sender name",   L"author name",   L"next of kin",  L"emergency contact",
    L"vorname",        L"nachname",      L"prenom",        L"nom complet",  L"nombre completo",
    L"apellidos",      L"cognome",       L"voornaam",      L"achternaam",   L"nazwisko",
    L"ad soyad",       L"soyad",         L"soyad\u0131",   L"apellido",     L"fname",
    L"lname",
};

constexpr size_t kMaxKey = 48;

// Lower-cases an identifier and splits it into words at "_", "-", "." and
// lower-to-upper case changes ("billingLast_name" -> "billing last name").
std::wstring KeyWords(std::wstring_view key) {
  std::wstring words;
  for (size_t i = 0; i < key.size(); ++i) {
    const wchar_t c = key[i];
    if (c == L'_' || c == L'-' || c == L'.') {
      if (!words.empty() && words.back() != L' ') words += L' ';
    } else {
      if (IsUpper(c) && i > 0 && IsLower(key[i - 1]) && words.back() != L' ') words += L' ';
      words += LowerAscii(c);
    }
  }
  return words;
}

bool IsPersonKey(std::wstring_view words) {
  for (std::wstring_view ending : kPersonKeyEndings) {
    if (words.size() < ending.size()) continue;
    const size_t at = words.size() - ending.size();
    if (words.substr(at) == ending && (at == 0 || words[at - 1] == L' ')) return true;
  }
  return false;
}

// A name after a field key anywhere in a line: "firstName": "Anna",
// first_name=Anna, customer.full_name='Anna Weber', lastName: Weber.
// `pos` is where an identifier starts.
size_t KeyedName(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  size_t keyEnd = pos;
  while (keyEnd < text.size() && keyEnd - pos <= kMaxKey &&
         (IsAsciiAlnum(text[keyEnd]) || text[keyEnd] == L'_' || text[keyEnd] == L'-' ||
          text[keyEnd] == L'.')) {
    ++keyEnd;
  }
  if (keyEnd - pos > kMaxKey) return 0;
  size_t at = keyEnd;
  const std::wstring_view key = text.substr(pos, keyEnd - pos);
  if (key == L"user.name") {
    // git's own setting: `git config user.name "Anna Weber"`, `user.name=Anna`.
    at = SkipSpaces(text, at);
    if (at < text.size() && text[at] == L'=') at = SkipSpaces(text, at + 1);
  } else {
    if (at < text.size() && (text[at] == L'"' || text[at] == L'\'')) ++at;
    at = SkipSpaces(text, at);
    if (at >= text.size() || (text[at] != L':' && text[at] != L'=')) return 0;
    if (!IsPersonKey(KeyWords(key))) return 0;
    at = SkipSpaces(text, at + 1);
  }
  if (at < text.size() && (text[at] == L'"' || text[at] == L'\'')) ++at;
  if (at >= text.size()) return 0;
  size_t end = 0;
  if (IsHan(text[at]) || IsKatakana(text[at])) {
    end = CjkNameAt(text, at);
  } else {
    size_t words = 0;
    end = LatinNameAt(text, at, words);
  }
  if (end == 0 || IsKeyPlaceholder(text.substr(at, end - at)) ||
      PlaceholderWithNextWord(text, at, end) || PlaceholderWithPreviousWord(text, at, end)) {
    return 0;
  }
  // A quoted value is judged whole: "Harbour Bakery" names a shop.
  if (at > 0 && (text[at - 1] == L'"' || text[at - 1] == L'\'')) {
    const size_t close = text.find(text[at - 1], at);
    if (close != std::wstring_view::npos && close - at <= kMaxKey * 4 &&
        NamesAPlaceOrBusiness(text.substr(at, close - at))) {
      return 0;
    }
  }
  // Code goes on after a type or a call ("firstName: String?", "last_name =
  // Column(String)"); a name ends the value.
  if (end < text.size() &&
      (text[end] == L'(' || text[end] == L'.' || text[end] == L'<' || text[end] == L'[' ||
       text[end] == L'!' || text[end] == L'?' || text[end] == L'|')) {
    return 0;
  }
  Emit(out, text, at, end, L"private_person");
  return end;
}

// Extensions of documents and scans that people name after themselves.
constexpr std::wstring_view kDocumentExtensions[] = {
    L"pdf",  L"doc", L"docx", L"odt", L"rtf",  L"txt", L"xls",  L"xlsx", L"ods", L"csv", L"ppt",
    L"pptx", L"jpg", L"jpeg", L"png", L"heic", L"tif", L"tiff", L"zip",  L"eml", L"msg", L"pages",
};

// Words that make a file a person's own document: CVs, payslips, tax forms,
// contracts, identity papers, certificates, medical results. A capitalised
// word beside one of them in the file's name is taken for the person's name
// ("W2_Huang_2024.pdf", "Lebenslauf-Maria-Schulz.docx").
constexpr std::wstring_view kPersonalDocumentWords[] = {
    L"resume",
    L"cv",
    L"w2",
    L"1099",
    L"payslip",
    L"paystub",
    L"passport",
    L"contract",
    L"offer",
    L"reference",
    L"transcript",
    L"diploma",
    L"certificate",
    L"visa",
    L"license",
    L"licence",
    L"tax",
    L"taxes",
    L"medical",
    L"lab",
    L"results",
    L"birth",
    L"cover",
    L"lebenslauf",
    L"bewerbung",
    L"anschreiben",
    L"zeugnis",
    L"arbeitszeugnis",
    L"vertrag",
    L"arbeitsvertrag",
    L"mietvertrag",
    L"ausweis",
    L"reisepass",
    L"gehaltsabrechnung",
    L"lohnabrechnung",
    L"steuerbescheid",
    L"befund",
    L"arztbrief",
    L"fiche",
    L"paie",
    L"bulletin",
    L"contrat",
    L"attestation",
    L"n\u00f3mina",
    L"nomina",
    L"contrato",
    L"curriculum",
    L"certificado",
    L"pasaporte",
    L"busta",
    L"paga",
    L"contratto",
    L"loonstrook",
    L"contract",
    L"paspoort",
    L"holerite",
    L"contracheque",
    L"umowa",
    L"paszport",
    L"\u015fwiadectwo",
    L"\u00f6zge\u00e7mi\u015f",
    L"bordro",
    L"s\u00f6zle\u015fme",
};

// Other capitalised words of such files' names: versions, languages and
// months.
constexpr std::wstring_view kFileNameNotNames[] = {
    L"final",         L"draft",        L"copy",        L"scan",         L"scanned",
    L"signed",        L"updated",      L"template",    L"sample",       L"example",
    L"new",           L"old",          L"version",     L"english",      L"german",
    L"deutsch",       L"entwurf",      L"kopie",       L"neu",          L"alt",
    L"january",       L"february",     L"march",       L"april",        L"may",
    L"june",          L"july",         L"august",      L"september",    L"october",
    L"november",      L"december",     L"januar",      L"februar",      L"m\u00e4rz",
    L"mai",           L"juni",         L"juli",        L"oktober",      L"dezember",
    L"janvier",       L"f\u00e9vrier", L"mars",        L"avril",        L"juin",
    L"juillet",       L"ao\u00fbt",    L"septembre",   L"octobre",      L"novembre",
    L"d\u00e9cembre", L"enero",        L"febrero",     L"marzo",        L"abril",
    L"mayo",          L"junio",        L"julio",       L"agosto",       L"septiembre",
    L"octubre",       L"noviembre",    L"diciembre",   L"gennaio",      L"febbraio",
    L"aprile",        L"maggio",       L"giugno",      L"luglio",       L"settembre",
    L"ottobre",       L"dicembre",     L"januari",     L"februari",     L"maart",
    L"mei",           L"augustus",     L"janeiro",     L"fevereiro",    L"mar\u00e7o",
    L"maio",          L"junho",        L"julho",       L"setembro",     L"outubro",
    L"dezembro",      L"ocak",         L"\u015fubat",  L"mart",         L"nisan",
    L"may\u0131s",    L"haziran",      L"temmuz",      L"a\u011fustos", L"eyl\u00fcl",
    L"ekim",          L"kas\u0131m",   L"aral\u0131k",
};

constexpr size_t kMaxFileName = 120;

// The capitalised words in the name of a person's own document, at the "."
// before its extension (`dot`). Each such word that is no common word is a
// name; the file's parts are split at "_", "-", "." and case changes.
void DocumentFileNames(std::wstring_view text, size_t dot, std::vector<PIIEntity>& out) {
  size_t extEnd = dot + 1;
  while (extEnd < text.size() && IsAsciiAlnum(text[extEnd])) ++extEnd;
  if (extEnd < text.size() && IsWordUnit(text[extEnd])) return;
  std::wstring extension;
  for (size_t i = dot + 1; i < extEnd; ++i) extension += LowerAscii(text[i]);
  if (!InList(extension, kDocumentExtensions)) return;
  size_t start = dot;
  while (start > 0 && dot - start < kMaxFileName &&
         (IsWordUnit(text[start - 1]) || text[start - 1] == L'-' || text[start - 1] == L'.')) {
    --start;
  }
  // Parts: runs of letters or digits, a capital opening a new part.
  struct Part {
    size_t start, end;
  };
  std::vector<Part> parts;
  bool personal = false;
  for (size_t i = start; i < dot;) {
    if (!IsLatinLetter(text[i]) && !IsDigit(text[i])) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    if (IsDigit(text[i])) {
      while (end < dot && (IsDigit(text[end]) || IsAsciiAlpha(text[end]))) ++end;
    } else {
      while (end < dot && IsLatinLetter(text[end]) &&
             !(IsUpperLatin(text[end]) && !IsUpperLatin(text[end - 1]))) {
        ++end;
      }
      while (end < dot && IsDigit(text[end])) ++end;  // "W2"
    }
    std::wstring lower;
    for (size_t k = i; k < end; ++k) lower += LowerAscii(text[k]);
    personal |= InList(std::wstring_view(lower), kPersonalDocumentWords);
    parts.push_back({i, end});
    i = end;
  }
  if (!personal) return;
  for (const Part& part : parts) {
    const std::wstring_view word = text.substr(part.start, part.end - part.start);
    if (word.size() < 2 || !IsUpperLatin(word[0])) continue;
    bool lowerRest = true;
    for (size_t k = 1; k < word.size(); ++k)
      lowerRest &= IsLatinLetter(word[k]) && !IsUpperLatin(word[k]);
    if (!lowerRest || AllCommonWords(word) || InList(word, kPersonalDocumentWords) ||
        InList(word, kNotNames) || InList(word, kFileNameNotNames)) {
      continue;
    }
    Emit(out, text, part.start, part.end, L"private_person");
  }
}

constexpr size_t kMaxBlamePrefix = 200;  // hash, file name and spaces before "("

// The author in a line of `git blame`: "^3f2a9c1 (Anna Weber 2024-03-01
// 10:00:00 +0100 12) code". The name runs from the parenthesis to the date.
void BlameAuthor(std::wstring_view text, size_t open, std::vector<PIIEntity>& out) {
  // A commit hash (perhaps with "^" and a file name) opens the line.
  size_t lineStart = open;
  while (lineStart > 0 && open - lineStart < kMaxBlamePrefix && text[lineStart - 1] != L'\n') {
    --lineStart;
  }
  if (lineStart > 0 && text[lineStart - 1] != L'\n') return;
  if (lineStart < text.size() && text[lineStart] == L'^') ++lineStart;
  size_t hashEnd = lineStart;
  while (hashEnd < open && IsHex(text[hashEnd])) ++hashEnd;
  if (hashEnd - lineStart < 7 || hashEnd >= open || text[hashEnd] != L' ') return;
  const size_t start = open + 1;
  size_t words = 0;
  const size_t end = LatinNameAt(text, start, words);
  if (end == 0 || end + 12 > text.size() || text[end] != L' ') return;
  size_t at = SkipSpaces(text, end);
  // "2024-03-01" follows.
  for (size_t i = 0; i < 10; ++i) {
    const wchar_t c = at + i < text.size() ? text[at + i] : 0;
    if ((i == 4 || i == 7) ? c != L'-' : !IsDigit(c)) return;
  }
  Emit(out, text, start, end, L"private_person");
}

constexpr size_t kMaxMailbox = 100;

// The display name before a bracketed e-mail address at `open` (its "<"):
// "Author: Anna Weber <anna@weber.de>", "From: \"Jonas Schmidt\" <js@...>".
// Tools and bots that sign the same way (noreply addresses, "[bot]") are
// left alone.
void MailboxName(std::wstring_view text, size_t open, std::vector<PIIEntity>& out) {
  const size_t limit = std::min(text.size(), open + kMaxMailbox);
  size_t close = open + 1;
  while (close < limit && text[close] != L'>' && text[close] != L' ' && text[close] != L'\n')
    ++close;
  if (close >= limit || text[close] != L'>') return;
  const std::wstring_view mailbox = text.substr(open + 1, close - open - 1);
  if (mailbox.find(L'@') == std::wstring_view::npos || ContainsFolded(mailbox, L"noreply") ||
      ContainsFolded(mailbox, L"no-reply") || ContainsFolded(mailbox, L"[bot]")) {
    return;
  }
  if (open < 2 || text[open - 1] != L' ') return;
  size_t end = open - 1;
  if (text[end - 1] == L'"') --end;
  // Back over at most kMaxNameWords words of letters, then read the name
  // forwards from the earliest start that makes one whole name.
  std::vector<size_t> starts;
  size_t pos = end;
  while (starts.size() < kMaxNameWords && pos > 0) {
    size_t wordStart = pos;
    while (wordStart > 0 && (IsLatinLetter(text[wordStart - 1]) || text[wordStart - 1] == L'-' ||
                             text[wordStart - 1] == L'\'' || text[wordStart - 1] == L'.')) {
      --wordStart;
    }
    if (wordStart == pos) break;
    starts.push_back(wordStart);
    if (wordStart == 0 || text[wordStart - 1] != L' ') break;
    pos = wordStart - 1;
  }
  const std::wstring_view head = text.substr(0, end);
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    size_t words = 0;
    if (LatinNameAt(head, *it, words) == end) {
      Emit(out, text, *it, end, L"private_person");
      return;
    }
  }
}

// A cell of a person's column: one whole name ("Anna Weber", "Weber, Anna",
// "山田太郎").
void ColumnName(std::wstring_view text, size_t start, size_t end, int tag,
                std::vector<PIIEntity>& out) {
  const std::wstring_view row = text.substr(0, end);
  if (NamesAPlaceOrBusiness(row.substr(start))) return;
  if (IsHan(row[start]) || IsKatakana(row[start])) {
    if (CjkNameAt(row, start) == end) Emit(out, text, start, end, L"private_person");
    return;
  }
  // A surname may open with its particles ("van der Linden", "da Silva").
  size_t nameStart = start;
  for (int particles = 0; particles < 3 && tag != kGenericColumn; ++particles) {
    size_t particleEnd = 0;
    for (std::wstring_view particle : kParticles) {
      const size_t e = PhraseAt(row, nameStart, particle);
      if (e != 0 && e < end && row[e] == L' ') particleEnd = std::max(particleEnd, e);
    }
    if (particleEnd == 0) break;
    nameStart = particleEnd + 1;
  }
  size_t words = 0;
  size_t nameEnd = LatinNameAt(row, nameStart, words);
  if (nameEnd != 0 && nameEnd < end && row[nameEnd] == L',') {
    size_t more = 0;
    nameEnd = LatinNameAt(row, SkipSpaces(row, nameEnd + 1), more);
    words += more;
  }
  if (nameEnd == end && (tag != kGenericColumn || words >= 2))
    Emit(out, text, start, end, L"private_person");
}

}  // namespace

// A table column whose header names a person: a generic header ("name")
// whose cells count only with two words or more, a first name's (beside
// which "Name" is the surname), or another.
int PersonColumn(std::wstring_view header) {
  // Headers of exports, not labels of running text ("fn", "last").
  static constexpr std::wstring_view kFirstNames[] = {
      L"first name",  L"firstname",      L"fname",       L"f name",   L"fn",
      L"first",       L"given name",     L"given names", L"forename", L"forenames",
      L"vorname",     L"pr\u00e9nom",    L"prenom",      L"voornaam", L"imi\u0119",
      L"imie",        L"nombre de pila", L"ad\u0131",    L"ad",
      L"\u540d",         // given name (ja, zh)
      L"\u30e1\u30a4"};  // its katakana reading
  static constexpr std::wstring_view kSurnames[] = {L"lastname",
                                                    L"lname",
                                                    L"l name",
                                                    L"ln",
                                                    L"sn",
                                                    L"last",
                                                    L"family name",
                                                    L"familyname",
                                                    L"apellido",
                                                    L"soyad",
                                                    L"soyad\u0131",
                                                    L"nom de famille",
                                                    L"sobrenome",
                                                    L"display name",
                                                    L"displayname",
                                                    L"holder name",
                                                    L"cardholder name",
                                                    L"beneficiary",
                                                    L"beneficiary name",
                                                    L"payee",
                                                    L"payee name",
                                                    L"guest name",
                                                    L"passenger name",
                                                    L"\u59d3",         // surname (ja, zh)
                                                    L"\u30bb\u30a4"};  // its katakana reading
  for (std::wstring_view label : kFirstNames) {
    if (PhraseAt(header, 0, label) == header.size()) return kPartColumn;
  }
  // An e-mail's sender labels ("From:") head columns of routes and ranges.
  static constexpr std::wstring_view kNotColumns[] = {L"from", L"von", L"de",    L"da",
                                                      L"van",  L"od",  L"kimden"};
  if (InList(header, kNotColumns)) return 0;
  for (const NameLabel& label : kNameLabels) {
    if (PhraseAt(header, 0, label.label) == header.size())
      return label.generic ? kGenericColumn : kSpecificColumn;
  }
  for (std::wstring_view label : kSurnames) {
    if (PhraseAt(header, 0, label) == header.size()) return kSpecificColumn;
  }
  return 0;
}

int GivenNameBesideSurname(std::wstring_view header) {
  static constexpr std::wstring_view kGeneric[] = {L"name", L"nome", L"nombre",
                                                   L"naam", L"isim", L"navn"};
  return HeaderIsOneOf(header, kGeneric) ? kPartColumn : 0;
}

int SurnameColumn(std::wstring_view header) {
  static constexpr std::wstring_view kSurnames[] = {
      L"cognome",    L"nachname",    L"familienname", L"apellidos",  L"apellido",
      L"achternaam", L"nazwisko",    L"surname",      L"last name",  L"lastname",
      L"soyad",      L"soyad\u0131", L"sobrenome",    L"family name"};
  return HeaderIsOneOf(header, kSurnames) ? 1 : 0;
}

// A chat transcript's speaker at the start of the line at `lineStart`: after
// a time ("[10:32] ", "10:32 ") or a dash, one or two capitalised words and
// perhaps a name in brackets ("Agent (Bianca)"), then ": " and the turn.
struct Speaker {
  size_t start = 0;  // the speaker's words
  size_t end = 0;
  size_t nameStart = 0;  // the name in brackets, if any
  size_t nameEnd = 0;
};

bool SpeakerAt(std::wstring_view text, size_t lineStart, Speaker& speaker) {
  size_t pos = SkipSpaces(text, lineStart);
  if (pos < text.size() && text[pos] == L'[') {
    const size_t close = text.find(L']', pos);
    constexpr size_t kMaxStamp = 24;
    if (close == std::wstring_view::npos || close - pos > kMaxStamp) return false;
    pos = SkipSpaces(text, close + 1);
  } else if (pos + 5 < text.size() && IsDigit(text[pos]) && IsDigit(text[pos + 1]) &&
             text[pos + 2] == L':') {
    while (pos < text.size() && (IsDigit(text[pos]) || text[pos] == L':')) ++pos;
    pos = SkipSpaces(text, pos);
  }
  if (pos + 1 < text.size() && (text[pos] == L'-' || text[pos] == L'>') && text[pos + 1] == L' ')
    pos += 2;
  speaker.start = pos;
  speaker.nameStart = speaker.nameEnd = 0;
  // A chat app's speaker in kana or Han characters ("ゆい: ...", "王芳：...").
  const auto isCjk = [](wchar_t c) {
    return IsHan(c) || IsKatakana(c) || (c >= 0x3041 && c <= 0x3096);
  };
  if (pos < text.size() && isCjk(text[pos])) {
    constexpr size_t kMaxCjkSpeaker = 5;
    size_t cjkEnd = pos;
    while (cjkEnd < text.size() && cjkEnd - pos <= kMaxCjkSpeaker && isCjk(text[cjkEnd])) ++cjkEnd;
    if (cjkEnd - pos < 2 || cjkEnd - pos > kMaxCjkSpeaker || cjkEnd >= text.size() ||
        (text[cjkEnd] != L':' && text[cjkEnd] != L'\uff1a')) {
      return false;
    }
    // The writer and their family speak under what they are to each other.
    static constexpr std::wstring_view kNotCjkSpeakers[] = {L"\u6bcd\u3055\u3093",
                                                            L"\u7236\u3055\u3093",
                                                            L"\u304a\u6bcd\u3055\u3093",
                                                            L"\u304a\u7236\u3055\u3093",
                                                            L"\u6bcd\u89aa",
                                                            L"\u7236\u89aa",
                                                            L"\u81ea\u5206",
                                                            L"\u5148\u751f",
                                                            L"\u5e97\u54e1",
                                                            L"\u5ba2",
                                                            L"\u304a\u5ba2\u69d8",
                                                            L"\u62c5\u5f53\u8005",
                                                            L"\u53f8\u4f1a",
                                                            L"\u5168\u54e1",
                                                            L"\u79c1\u305f\u3061",
                                                            L"\u6211\u4eec",
                                                            L"\u5988\u5988",
                                                            L"\u7238\u7238",
                                                            L"\u8001\u5a46",
                                                            L"\u8001\u516c",
                                                            L"\u5ba2\u670d",
                                                            L"\u7528\u6237",
                                                            L"\u987e\u5ba2",
                                                            L"\u7cfb\u7edf",
                                                            L"\u4ef6\u540d",
                                                            L"\u65e5\u6642",
                                                            L"\u4f4f\u6240",
                                                            L"\u5b9b\u5148",
                                                            L"\u5dee\u51fa\u4eba",
                                                            L"\u5099\u8003",
                                                            L"\u65f6\u95f4",
                                                            L"\u5730\u5740",
                                                            L"\u5907\u6ce8",
                                                            L"\u4e3b\u9898",
                                                            L"\u65e5\u671f",
                                                            L"\u56de\u7b54",
                                                            L"\u8cea\u554f",
                                                            L"\u95ee\u9898",
                                                            L"\u7b54\u6848"};
    const std::wstring_view name = text.substr(pos, cjkEnd - pos);
    if (std::find(std::begin(kNotCjkSpeakers), std::end(kNotCjkSpeakers), name) !=
        std::end(kNotCjkSpeakers)) {
      return false;
    }
    speaker.end = cjkEnd;
    size_t turn = cjkEnd + 1;
    if (turn < text.size() && text[turn] == L' ') ++turn;
    return turn < text.size() && text[turn] != L'\n' && text[turn] != L'\r';
  }
  size_t end = NameWordAt(text, pos);
  // Three letters or more: "To:", "Cc:", "Q:" head e-mails and quizzes.
  constexpr size_t kMinSpeaker = 3;
  if (end == 0 || end - pos < kMinSpeaker) return false;
  // A second word of the name ("Ana Lima:").
  if (end + 1 < text.size() && text[end] == L' ') {
    const size_t second = NameWordAt(text, end + 1);
    if (second != 0 && second < text.size() && text[second] == L':') end = second;
  }
  speaker.end = end;
  speaker.nameStart = speaker.nameEnd = 0;
  if (end + 2 < text.size() && text[end] == L' ' && text[end + 1] == L'(') {
    const size_t name = NameWordAt(text, end + 2);
    if (name == 0 || name >= text.size() || text[name] != L')') return false;
    speaker.nameStart = end + 2;
    speaker.nameEnd = name;
    end = name + 1;
  }
  // The turn follows on the same line.
  return end + 2 < text.size() && text[end] == L':' && text[end + 1] == L' ' &&
         text[end + 2] != L'\n' && text[end + 2] != L'\r' && !IsDigit(text[end + 2]);
}

// Whether a speaker's words can be a person's name.
bool SpeakerIsAName(std::wstring_view name) {
  // The fields of a pasted e-mail's header.
  static constexpr std::wstring_view kHeaderFields[] = {
      L"from",      L"bcc",    L"subject", L"date",  L"sent",    L"von",
      L"betreff",   L"para",   L"asunto",  L"objet", L"oggetto", L"aan",
      L"onderwerp", L"kimden", L"kime",    L"konu",  L"temat"};
  if (InList(name, kHeaderFields)) return false;
  return !HasCommonWord(name) && !InList(name, kNotNames) && !IsPlaceholderName(name, true) &&
         !NamesAnAssistant(name) && !IsPublicFigure(name) && !IsOrganization(name) &&
         !IsPlace(name) && !NotShapedLikeAName(name);
}

// The speakers of a chat transcript: a name in brackets after a role
// ("Agent (Bianca): Hi"), and a name that opens two turns or more in a
// text where someone else speaks too ("Jarrah: hi ..." ... "Agent: ...").
// One "Note: ..." line is a label, not a speaker.
void TranscriptSpeakers(std::wstring_view text, std::vector<PIIEntity>& out) {
  std::vector<Speaker> turns;
  constexpr size_t kMaxTurns = 2000;
  for (size_t line = 0; line < text.size() && turns.size() < kMaxTurns;) {
    Speaker speaker;
    if (SpeakerAt(text, line, speaker)) turns.push_back(speaker);
    const size_t next = text.find(L'\n', line);
    if (next == std::wstring_view::npos) break;
    line = next + 1;
  }
  const auto words = [&](const Speaker& t) { return text.substr(t.start, t.end - t.start); };
  std::map<std::wstring_view, size_t> opened;  // turns each speaker opens
  for (const Speaker& turn : turns) ++opened[words(turn)];
  for (const Speaker& turn : turns) {
    if (turn.nameEnd != 0) {
      const std::wstring_view name = text.substr(turn.nameStart, turn.nameEnd - turn.nameStart);
      if (SpeakerIsAName(name)) Emit(out, text, turn.nameStart, turn.nameEnd, L"private_person");
      continue;
    }
    const size_t same = opened[words(turn)];
    const bool other = opened.size() > 1;
    if (same >= 2 && other && SpeakerIsAName(words(turn)))
      Emit(out, text, turn.start, turn.end, L"private_person");
  }
}

namespace {

// A writer introducing themselves with their age ("I'm Gabe, 29, and ...",
// "Soy Lucía (34)"); emits the name.
size_t IntroducedWithAge(std::wstring_view text, size_t pos, std::vector<PIIEntity>& out) {
  static constexpr std::wstring_view kIntroductions[] = {L"i'm",     L"i am",   L"im",   L"ich bin",
                                                         L"je suis", L"soy",    L"sono", L"ik ben",
                                                         L"sou",     L"jestem", L"ben"};
  for (std::wstring_view intro : kIntroductions) {
    const size_t at = PhraseAt(text, pos, intro);
    if (at == 0 || at >= text.size() || text[at] != L' ') continue;
    size_t words = 0;
    const size_t end = LatinNameAt(text, at + 1, words);
    if (end == 0 || words > 2) return 0;
    size_t next = end;
    if (next + 1 < text.size() && (text[next] == L',' || text[next] == L' ')) ++next;
    if (next < text.size() && text[next] == L' ') ++next;
    if (next < text.size() && text[next] == L'(') ++next;
    size_t digits = 0;
    while (next + digits < text.size() && IsDigit(text[next + digits])) ++digits;
    if (digits == 0 || digits > 3) return 0;
    if (NotAKnownName(text.substr(at + 1, end - at - 1))) return 0;
    Emit(out, text, at + 1, end, L"private_person");
    return end;
  }
  return 0;
}

}  // namespace

namespace {

// A name before a professional credential ("Kwabena Asante, MD", "Dr. Lena
// Fischer, PhD"); emits the names.
void CredentialedNames(std::wstring_view text, std::vector<PIIEntity>& out) {
  static constexpr std::wstring_view kCredentials[] = {L", MD",   L", M.D.", L", PhD",  L", Ph.D.",
                                                       L", RN",   L", DDS",  L", MBBS", L", FRCP",
                                                       L", MRCP", L", NP",   L", PA-C", L", DO"};
  for (std::wstring_view credential : kCredentials) {
    for (size_t at = text.find(credential); at != std::wstring_view::npos;
         at = text.find(credential, at + 1)) {
      const size_t after = at + credential.size();
      if (after < text.size() && IsLatinLetter(text[after])) continue;
      // Back over up to three capitalised words.
      size_t start = at;
      for (int words = 0; words < 3; ++words) {
        size_t s = start;
        while (s > 0 &&
               (IsLatinLetter(text[s - 1]) || text[s - 1] == L'-' || text[s - 1] == L'\'')) {
          --s;
        }
        if (s == start || !IsUpperLatin(text[s])) break;
        start = s;
        if (start < 2 || text[start - 1] != L' ' || !IsLatinLetter(text[start - 2])) break;
        --start;  // onto the blank; the next round reads the word before it
      }
      if (text[start] == L' ') ++start;
      while (start < at && !IsUpperLatin(text[start])) ++start;
      size_t words = 0;
      if (start >= at || LatinNameAt(text, start, words) != at || words < 2) continue;
      const std::wstring_view name = text.substr(start, at - start);
      if (NotAKnownName(name)) continue;
      Emit(out, text, start, at, L"private_person");
    }
  }
}

}  // namespace

void NamesBeforePhones(std::wstring_view text, std::vector<PIIEntity>& found) {
  // Words that may stand between a name and its number ("Rajesh (mobile
  // +91 ...)", "Dale on 0438 ...").
  static constexpr std::wstring_view kBetween[] = {
      L"on",       L"at",      L"mobile",  L"mobil", L"mob",     L"tel",      L"t\u00e9l",
      L"phone",    L"ph",      L"cell",    L"handy", L"cel",     L"gsm",      L"cep",
      L"tlf",      L"fax",     L"m",       L"t",     L"telefon", L"telefono", L"tel\u00e9fono",
      L"telefone", L"celular", L"portable"};
  const auto isMark = [](wchar_t c) {
    return c == L' ' || c == L'(' || c == L':' || c == L'-' || c == L'\u2013' || c == L',' ||
           c == L'.';
  };
  std::vector<PIIEntity> names;
  for (const PIIEntity& phone : found) {
    if (phone.type != L"private_phone") continue;
    // Back over blanks, brackets, colons and dashes, and one phone word.
    size_t at = phone.start;
    while (at > 0 && isMark(text[at - 1])) --at;
    size_t wordStart = at;
    while (wordStart > 0 && IsLatinLetter(text[wordStart - 1])) --wordStart;
    std::wstring word;
    for (wchar_t c : text.substr(wordStart, at - wordStart)) word.push_back(LowerAscii(c));
    if (std::find(std::begin(kBetween), std::end(kBetween), word) != std::end(kBetween)) {
      at = wordStart;
      while (at > 0 && isMark(text[at - 1])) --at;
    }
    if (at > 0 && text[at - 1] == L'.') continue;  // the end of a sentence or an initial
    // A word before a colon is the number's label ("Celular:", "T\u00e9l :").
    const size_t colon = text.find(L':', at);
    if (colon < phone.start) continue;
    // The name: one capitalised word ending here, and the one before it
    // when that is no common word ("Call Dale" is Dale).
    size_t nameStart = at;
    while (nameStart > 0 && (IsLatinLetter(text[nameStart - 1]) || text[nameStart - 1] == L'-')) {
      --nameStart;
    }
    if (nameStart == at || !IsUpperLatin(text[nameStart])) continue;
    if (nameStart > 1 && text[nameStart - 1] == L' ') {
      size_t prev = nameStart - 1;
      while (prev > 0 && IsLatinLetter(text[prev - 1])) --prev;
      if (prev < nameStart - 1 && IsUpperLatin(text[prev]) &&
          !AllCommonWords(text.substr(prev, nameStart - 1 - prev))) {
        nameStart = prev;
      }
    }
    size_t words = 0;
    if (LatinNameAt(text, nameStart, words) != at || words > 2) continue;
    // One word and a blank before a number is a label as often ("Mobil +49
    // ...", "Medicare 2953 ..."): a name alone needs a bracket, a comma or a
    // phone word between.
    const std::wstring_view between = text.substr(at, phone.start - at);
    if (words == 1 && between.find_first_not_of(L' ') == std::wstring_view::npos) continue;
    const std::wstring_view name = text.substr(nameStart, at - nameStart);
    std::wstring lower;
    for (wchar_t c : name) lower.push_back(static_cast<wchar_t>(std::towlower(c)));
    if (std::find(std::begin(kBetween), std::end(kBetween), lower) != std::end(kBetween)) continue;
    if (NotAKnownName(name) || NotShapedLikeAName(name) || NamesAPlaceOrBusiness(name)) continue;
    Emit(names, text, nameStart, at, L"private_person");
  }
  for (PIIEntity& e : names) {
    const bool taken = std::any_of(found.begin(), found.end(), [&](const PIIEntity& other) {
      return other.start < e.end && e.start < other.end;
    });
    if (!taken) found.push_back(std::move(e));
  }
}

void PersonNames(std::wstring_view text, std::vector<PIIEntity>& out) {
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const wchar_t c = text[pos];
    if (c == L' ' && pos > 0 && IsLatinLetter(text[pos - 1])) SpeakerName(text, pos, out);
    if (OpensOneOf<kJapaneseSuffixes>(c)) {
      for (std::wstring_view suffix : kJapaneseSuffixes) {
        if (text.substr(pos, suffix.size()) == suffix) {
          SuffixedName(text, pos, out);
          break;
        }
      }
    }
    if (OpensOneOf<kChineseSuffixes>(c)) ChineseAddressedName(text, pos, out);
    if (OpensOneOf<kChineseKin>(c)) ChineseKinName(text, pos, out);
    if (OpensOneOf<kJapaneseKin>(c)) JapaneseKinName(text, pos, out);
    if (c == L'<') MailboxName(text, pos, out);
    if (c == L'-' && pos > 0 && IsLatinLetter(text[pos - 1])) RomanisedHonorific(text, pos, out);
    if (c == L'.' && pos > 0 && IsWordUnit(text[pos - 1])) DocumentFileNames(text, pos, out);
    if (c == L'(' && pos + 1 < text.size() && IsUpperLatin(text[pos + 1]))
      BlameAuthor(text, pos, out);
    if (IsAsciiAlpha(c) && (pos == 0 || !(IsWordUnit(text[pos - 1]) || text[pos - 1] == L'.' ||
                                          text[pos - 1] == L'-'))) {
      const size_t end = KeyedName(text, pos, out);
      if (end != 0) {
        pos = end - 1;
        continue;
      }
    }
    const bool latinStart = IsLatinLetter(c) && (pos == 0 || !IsLatinLetter(text[pos - 1]));
    if (!latinStart && !IsHan(c)) continue;
    if (latinStart && OpensOneOf<kTurkishSuffixes>(c)) TurkishAddressedName(text, pos, out);
    size_t end = LabelledName(text, pos, out);
    if (end == 0 && latinStart && AtLineStart(text, pos)) end = BlockHeadName(text, pos, out);
    if (end == 0 && latinStart) end = SalutedName(text, pos, out);
    if (end == 0 && latinStart) end = SignedName(text, pos, out);
    if (end == 0 && latinStart) end = TitledName(text, pos, out);
    if (end == 0 && latinStart && OpensOneOf<kCloseOnes>(LowerAscii(c))) {
      end = CloseOneName(text, pos, out);
    }
    if (end == 0 && latinStart && OpensOneOf<kRoleNouns>(LowerAscii(c)))
      end = RoleName(text, pos, out);
    if (end == 0 && latinStart && OpensOneOf<kBeforeKnownName>(LowerAscii(c)))
      end = KnownName(text, pos, out);
    if (end == 0 && latinStart &&
        std::wstring_view(L"ijsb").find(LowerAscii(c)) != std::wstring_view::npos) {
      end = IntroducedWithAge(text, pos, out);
    }
    if (end == 0 && latinStart && IsUpperLatin(c)) end = RecordHeadingName(text, pos, out);
    if (end != 0) pos = end - 1;
  }
  TranscriptSpeakers(text, out);
  CredentialedNames(text, out);
  ColumnCells(text, PersonColumn,
              [&](size_t start, size_t end, int tag) { ColumnName(text, start, end, tag, out); });
  // A generic "name" column beside a surname column holds given names
  // ("cognome,nome", "Achternaam;Naam").
  ColumnCells(
      text, GivenNameBesideSurname,
      [&](size_t start, size_t end, int tag) { ColumnName(text, start, end, tag, out); },
      SurnameColumn);
}

}  // namespace Corvane::RecognizerScan
