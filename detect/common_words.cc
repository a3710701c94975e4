#include "detect/common_words.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <iterator>
#include <string>

namespace Corvane {
namespace {

// Sorted by code unit, lower case. The long lists hold pointers to their
// literals: address constants, which compilers initialise statically also
// under the sanitizers. As views each entry's length was computed at
// compile time, beyond clang's evaluation limit for a constexpr list and for
// minutes per build under the sanitizers for a const one.
const wchar_t* const kCommonWords[] = {
#include "detect/common_words.inc"
};

// Sorted by code unit.
constexpr std::wstring_view kPublicFigures[] = {
#include "detect/public_figures.inc"
};

// Sorted by code unit, lower case.
constexpr std::wstring_view kAmbiguousNames[] = {
#include "detect/ambiguous_names.inc"
};

// Sorted by code unit.
constexpr std::wstring_view kOrganizations[] = {
#include "detect/organizations.inc"
};

// Last words that make a name a company's ("Neto SA", "Schmidt GmbH"), as
// written.
constexpr std::wstring_view kCompanySuffixes[] = {
    L"GmbH",   L"AG",        L"SA",     L"S.A.",      L"Inc",      L"Inc.",    L"Ltd",   L"Ltd.",
    L"LLC",    L"Corp",      L"Corp.",  L"BV",        L"B.V.",     L"NV",      L"N.V.",  L"SpA",
    L"S.p.A.", L"Srl",       L"S.r.l.", L"SE",        L"PLC",      L"plc",     L"Co.",   L"KG",
    L"OHG",    L"SARL",      L"SAS",    L"Asociados", L"Hermanos", L"Holding", L"Group", L"Gruppe",
    L"Bank",   L"A.\u015e.", L"Sp.",    L"o.o.",      L"S.L.",     L"Ltda",    L"Ltda.", L"K.K.",
};

// Sorted by code unit; pointers, for its length (as above).
const wchar_t* const kPlaces[] = {
#include "detect/places.inc"
};

// Last words of named places, landmarks and institutions ("Golden Gate
// Bridge", "Tate Gallery"); none is a common surname.
constexpr std::wstring_view kPlaceSuffixes[] = {
    L"Bridge",
    L"Tower",
    L"Square",
    L"Station",
    L"Airport",
    L"Museum",
    L"Gallery",
    L"Cathedral",
    L"Palace",
    L"River",
    L"Mountains",
    L"Stadium",
    L"Arena",
    L"Center",
    L"Centre",
    L"University",
    L"College",
    L"Hospital",
    L"Hotel",
    L"Library",
    L"Gardens",
    L"Island",
    L"Islands",
    L"Beach",
    L"Valley",
    L"Canyon",
    L"Falls",
    L"Institute",
    L"Academy",
    L"Foundation",
    L"Festival",
    L"Prize",
    L"Cup",
    L"Boulevard",
    L"Airlines",
    L"Surgery",
    L"Clinic",
    L"Pharmacy",
    L"School",
    L"Cinema",
    L"Theatre",
    L"Theater",
    L"Street",
    L"Road",
    L"Avenue",
    L"Stra\u00dfe",
    L"Strasse",
    L"Castle",
    L"Abbey",
    L"Church",
    L"Chapel",
    L"Lake",
    L"Huis",
    L"Kerk",
    L"Tor",
    L"Kirche",
    L"Dom",
    L"Br\u00fccke",
    L"Turm",
    // States and realms ("Weimarer Republik", "Ottoman Empire").
    L"Republic",
    L"Republik",
    L"R\u00e9publique",
    L"Rep\u00fablica",
    L"Repubblica",
    L"Kingdom",
    L"K\u00f6nigreich",
    L"Reich",
    L"Empire",
    L"Dynasty",
    // Turkish: valley, museum, mosque, palace, bridge, tower, square, park,
    // lake, mountain, island, castle, avenue, airport, university, hospital.
    L"Vadisi",
    L"M\u00fczesi",
    L"Camii",
    L"Saray\u0131",
    L"K\u00f6pr\u00fcs\u00fc",
    L"Kulesi",
    L"Meydan\u0131",
    L"Park\u0131",
    L"G\u00f6l\u00fc",
    L"Da\u011f\u0131",
    L"Adas\u0131",
    L"Kalesi",
    L"Caddesi",
    L"Havaliman\u0131",
    L"\u00dcniversitesi",
    L"Hastanesi",
};

// The last characters of Chinese and Japanese names of places and buildings
// (pagoda, temple, palace, hall, park, bridge, station, lake, shrine,
// street, district, city, province, county); hardly a given name ends so.
constexpr std::wstring_view kHanPlaceEndings[] = {
    L"\u5854",       L"\u5bfa", L"\u5bab",       L"\u9986", L"\u56ed", L"\u6865", L"\u7ad9",
    L"\u6e56",       L"\u5e99", L"\u8857",       L"\u533a", L"\u5e02", L"\u7701", L"\u53bf",
    L"\u795e\u793e", L"\u99c5", L"\u516c\u5712", L"\u6a4b", L"\u5bae", L"\u9928",
};

// The same words that open a place's name in the Romance languages and
// German ("Jardin du Luxembourg", "Piazza Navona", "Schloss Neuschwanstein").
constexpr std::wstring_view kPlacePrefixes[] = {
    L"Jardin",
    L"Parc",
    L"Place",
    L"Pont",
    L"Mus\u00e9e",
    L"Ch\u00e2teau",
    L"Gare",
    L"Piazza",
    L"Palazzo",
    L"Museo",
    L"Ponte",
    L"Plaza",
    L"Parque",
    L"Palacio",
    L"Via",
    L"Viale",
    L"Corso",
    L"Calle",
    L"Avenida",
    L"Paseo",
    L"Rua",
    L"Pra\u00e7a",
    L"Rue",
    L"Avenue",
    L"Lago",
    L"Lac",
    L"Castello",
    L"Basilica",
    L"Duomo",
    L"Teatro",
    L"Chiesa",
    L"Iglesia",
    L"Catedral",
    L"Museu",
    L"Ulica",
    L"Plac",
    L"Catedral",
    L"Museu",
    L"Pra\u00e7a",
    L"Pal\u00e1cio",
    L"Schloss",
    L"Lago",
    L"Lac",
    L"Mont",
    L"Monte",
    L"Isla",
    L"\u00cele",
    L"Aeropuerto",
    L"Estadio",
    L"Stade",
    L"Stadio",
    L"Bahnhof",
    L"Universidad",
    L"Universit\u00e9",
    L"Universit\u00e0",
};

// WordNet's named people and places, ASCII and sorted; compared with a
// finding whose accents are taken off (pointers, for their length).
const wchar_t* const kWordNetFigures[] = {
#include "detect/wordnet_figures.inc"
};
const wchar_t* const kWordNetPlaces[] = {
#include "detect/wordnet_places.inc"
};

// Sorted by code unit; pointers, for its length (as above).
const wchar_t* const kProperNouns[] = {
#include "detect/proper_nouns.inc"
};

// Sorted by code point; pointers, for its length (as above).
const wchar_t* const kHanWords[] = {
#include "detect/han_words.inc"
};

// Sorted by code unit.
constexpr std::wstring_view kCitedAuthors[] = {
#include "detect/cited_authors.inc"
};

constexpr size_t kMaxWord = 40;

bool InSortedList(std::span<const wchar_t* const> list, std::wstring_view word) {
  const auto it = std::lower_bound(
      list.begin(), list.end(), word,
      [](const wchar_t* entry, std::wstring_view w) { return std::wstring_view(entry) < w; });
  return it != list.end() && std::wstring_view(*it) == word;
}

// `text` with the accents of Latin letters taken off ("Ram\u00f3n" -> "Ramon"),
// or empty when it holds a character that has no ASCII form.
std::wstring FoldToAscii(std::wstring_view text) {
  static constexpr std::wstring_view kLatin1 =
      L"AAAAAAACEEEEIIIIDNOOOOO_OUUUUY_saaaaaaaceeeeiiiidnooooo_ouuuuy_y";
  static constexpr std::wstring_view kExtendedA =
      L"AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrS"
      L"s"
      L"SsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    wchar_t folded = 0;
    if (c < 0x80) {
      folded = c;
    } else if (c >= 0xC0 && c < 0x100) {
      folded = kLatin1[static_cast<size_t>(c - 0xC0)];
    } else if (c >= 0x100 && c < 0x180) {
      folded = kExtendedA[static_cast<size_t>(c - 0x100)];
    }
    if (folded == 0 || folded == L'_') return {};
    out.push_back(folded);
  }
  return out;
}

// Lower case of a Latin letter (ASCII, Latin-1, Latin Extended-A); 0 for any
// other character.
wchar_t LowerLatin(wchar_t c) {
  if (c >= L'a' && c <= L'z') return c;
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<wchar_t>(c + 32);
  if (c >= 0xDF && c <= 0xFF && c != 0xF7) return c;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    return static_cast<wchar_t>(c | 1);
  }
  if (c >= 0x139 && c <= 0x148) return static_cast<wchar_t>(c % 2 == 1 ? c + 1 : c);
  if (c >= 0x179 && c <= 0x17E) return static_cast<wchar_t>(c % 2 == 1 ? c + 1 : c);
  if (c == 0x178) return 0xFF;
  if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
  return 0;
}

// Everyday words that prose writes capitalised too often to pass the list's
// lower-case test: days of the week, and the nouns of work, leave and care
// that open notes in the languages that capitalise them. Lower case.
constexpr std::wstring_view kEverydayWords[] = {
    L"ambulanz",
    L"arbeitsvertrag",
    L"cong\u00e9",
    L"cong\u00e9s",
    L"czwartek",
    L"dienstag",
    L"dimanche",
    L"donderdag",
    L"donnerstag",
    L"elternzeit",
    L"feier",
    L"freigabe",
    L"freitag",
    L"friday",
    L"giovedi",
    L"gioved\u00ec",
    L"jeudi",
    L"jueves",
    L"klinik",
    L"kollege",
    L"kollegin",
    L"krankmeldung",
    L"kurzanleitung",
    L"lunedi",
    L"luned\u00ec",
    L"lunes",
    L"lundi",
    L"maandag",
    L"mardi",
    L"martedi",
    L"marted\u00ec",
    L"martes",
    L"mercoledi",
    L"mercoled\u00ec",
    L"mercredi",
    L"miercoles",
    L"mi\u00e9rcoles",
    L"mittwoch",
    L"monday",
    L"mutterschutz",
    L"onboarding",
    L"opa",
    L"payroll",
    L"payslip",
    L"poniedzia\u0142ek",
    L"praxis",
    L"samedi",
    L"samstag",
    L"saturday",
    L"sobota",
    L"sonntag",
    L"sunday",
    L"teilzeit",
    L"thursday",
    L"timesheet",
    L"tuesday",
    L"urlaub",
    L"vendredi",
    L"venerdi",
    L"venerd\u00ec",
    L"verlof",
    L"viernes",
    L"vollzeit",
    L"vrijdag",
    L"wednesday",
    L"woensdag",
    L"wtorek",
    L"zaterdag",
    L"zondag",
    L"\u015broda",
    // Words of an office's e-mails that German capitalises: standing in,
    // being away, the departments.
    L"vertretung",
    L"abwesenheit",
    L"teamleitung",
    L"buchhaltung",
    L"einkauf",
    L"vertrieb",
    L"empfang",
    L"sekretariat",
    L"r\u00fcckruf",
    L"r\u00fcckfrage",
};

// Nationalities, which prose capitalises and no one is named
// ("Korean authors"). Lower case.
constexpr std::wstring_view kNationalities[] = {
    L"afghan",      L"african",    L"albanian",   L"algerian",   L"american",    L"argentine",
    L"argentinian", L"armenian",   L"asian",      L"australian", L"austrian",    L"belgian",
    L"bolivian",    L"bosnian",    L"brazilian",  L"british",    L"bulgarian",   L"cambodian",
    L"canadian",    L"chilean",    L"chinese",    L"colombian",  L"croatian",    L"cuban",
    L"danish",      L"dutch",      L"egyptian",   L"english",    L"estonian",    L"ethiopian",
    L"european",    L"finnish",    L"french",     L"ghanaian",   L"greek",       L"hungarian",
    L"icelandic",   L"indian",     L"indonesian", L"iranian",    L"iraqi",       L"irish",
    L"israeli",     L"italian",    L"japanese",   L"jordanian",  L"kenyan",      L"korean",
    L"latvian",     L"lebanese",   L"lithuanian", L"malaysian",  L"mexican",     L"moroccan",
    L"nepalese",    L"nigerian",   L"norwegian",  L"pakistani",  L"palestinian", L"peruvian",
    L"polish",      L"portuguese", L"romanian",   L"russian",    L"saudi",       L"scottish",
    L"serbian",     L"slovak",     L"slovenian",  L"spanish",    L"swedish",     L"swiss",
    L"syrian",      L"taiwanese",  L"thai",       L"tunisian",   L"turkish",     L"ukrainian",
    L"venezuelan",  L"vietnamese", L"welsh",      L"yemeni"};

bool IsCommonWord(std::wstring_view word) {
  if (std::find(std::begin(kNationalities), std::end(kNationalities), word) !=
      std::end(kNationalities)) {
    return true;
  }
  return InSortedList(kCommonWords, word) ||
         std::find(std::begin(kEverydayWords), std::end(kEverydayWords), word) !=
             std::end(kEverydayWords);
}

// Lower case; "Claude" alone is also a given name and is not among them.
constexpr std::wstring_view kAssistantWords[] = {
    L"chatgpt", L"codex", L"copilot", L"gemini", L"gpt",
    L"haiku",   L"llama", L"mistral", L"opus",   L"sonnet",
};

// Calls `onWord` with each word of `text` in lower case (split at blanks and
// hyphens); returns false as soon as it does, or when a character is no
// Latin letter.
template <typename OnWord>
bool EachLowerWord(std::wstring_view text, OnWord onWord, size_t& words) {
  std::wstring word;
  words = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const wchar_t c = i < text.size() ? text[i] : L' ';
    if (c == L' ' || c == L'-') {
      if (word.empty()) continue;
      if (!onWord(std::wstring_view(word))) return false;
      ++words;
      word.clear();
      continue;
    }
    const wchar_t lower = LowerLatin(c);
    if (lower == 0 || word.size() == kMaxWord) return false;
    word.push_back(lower);
  }
  return true;
}

}  // namespace

bool IsLowerCaseOnly(std::wstring_view text) {
  // Locale-free on purpose: the engine's locale is not the text's.
  bool letters = false;
  for (const wchar_t c : text) {
    if (LowerLatin(c) == c && c != 0) {
      letters = true;
    } else if (c != L' ' && c != L'-' && c != L'\'' && c != L'.') {
      return false;
    }
  }
  return letters;
}

// Parts of names that a capital follows inside the word.
constexpr std::wstring_view kInnerCapitalPrefixes[] = {
    L"Mc", L"Mac", L"De", L"Di", L"Da", L"Du", L"La", L"Le", L"Lo", L"Van", L"Von", L"Fitz", L"St",
};
constexpr size_t kMaxAcronym = 5;

constexpr size_t kMaxHanName = 6;  // longest family and given name in Han characters

// Field words of forms and records ("電話番号", "E-mail") that the model
// takes for names now and then.
constexpr std::wstring_view kFieldWords[] = {
    L"\u7535\u8bdd",
    L"\u5730\u5740",
    L"\u5bc6\u7801",
    L"\u90ae\u7bb1",
    L"\u59d3\u540d",
    L"\u624b\u673a",
    L"\u8d26\u53f7",
    L"\u7528\u6237",
    L"\u5ba2\u6237",
    L"\u516c\u53f8",
    L"\u96fb\u8a71",
    L"\u4f4f\u6240",
    L"\u6c0f\u540d",
    L"\u540d\u524d",
    L"\u4f1a\u793e",
    L"\u96fb\u8a71\u756a\u53f7",
    L"\u751f\u5e74\u6708\u65e5",
    L"\u53e3\u5ea7\u756a\u53f7",
    L"\u5e02\u533a\u753a\u6751",
    L"\u90f5\u4fbf\u756a\u53f7",
    L"\u756a\u5730",
    L"\u30d1\u30b9\u30ef\u30fc\u30c9",
    L"\u30e1\u30fc\u30eb",
    L"\u51fa\u751f\u65e5\u671f",
    L"\u94f6\u884c\u8d26\u53f7",
    L"\u57ce\u5e02",
    L"\u90ae\u7f16",
    L"\u8857\u9053",
    L"\u8054\u7cfb\u4eba",
    L"\u8eab\u4efd\u8bc1\u53f7",
    L"\u8eab\u4efd\u8bc1",
    L"\u6027\u522b",
    L"\u6027\u5225",
    L"\u5ba1\u6279",
    L"\u5ba1\u6838",
    L"\u90e8\u95e8",
    L"\u804c\u4f4d",
    L"\u5e74\u9f84",
    L"\u5e74\u9f62",
    L"E-mail",
    L"E-Mail",
    L"E-posta",
    L"Email",
};

// Returns true when `text` is Han characters that common words of two to
// four characters make up wholly ("项目", "最佳" + "选项").
bool MadeOfHanWords(std::wstring_view text) {
  constexpr size_t kMaxHanWord = 4;
  if (text.size() < 2 || text.size() > kMaxHanName ||
      !std::all_of(text.begin(), text.end(),
                   [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; })) {
    return false;
  }
  std::array<bool, kMaxHanName + 1> split{};  // split[i]: the first i characters are words
  split[0] = true;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!split[i]) continue;
    for (size_t n = 2; n <= kMaxHanWord && i + n <= text.size(); ++n) {
      if (InSortedList(kHanWords, text.substr(i, n))) {
        split[i + n] = true;
      }
    }
  }
  return split[text.size()];
}

bool NotShapedLikeAName(std::wstring_view text) {
  // A letter alone ("X") names no one; a Chinese family name alone does
  // ("王" of "王经理").
  if (text.size() < 2 && !(text.size() == 1 && text[0] >= 0x4E00 && text[0] <= 0x9FFF)) return true;
  if (std::find(std::begin(kFieldWords), std::end(kFieldWords), text) != std::end(kFieldWords)) {
    return true;
  }
  if (text.size() > kMaxHanName &&
      std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; })) {
    return true;  // a phrase ("中国现代文学中"), not a name
  }
  if (MadeOfHanWords(text)) return true;
  // One word with an adverb's ending opens an instruction ("Autonomously
  // resolve ..."); names end so only when short ("Emily", "Sally").
  if (text.find(L' ') == std::wstring_view::npos && text.size() >= 8) {
    static constexpr std::wstring_view kAdverbEndings[] = {L"ously", L"ively", L"fully", L"lessly",
                                                           L"ently", L"antly", L"edly",  L"ically",
                                                           L"ingly", L"ately", L"nally", L"weise"};
    for (std::wstring_view ending : kAdverbEndings) {
      if (text.ends_with(ending)) return true;
    }
  }
  // One word with an abstract noun's ending ("Brevity", "Happiness",
  // "Deployment"), which opens a sentence of instructions; the few given
  // names that end so are kept.
  if (text.find(L' ') == std::wstring_view::npos && text.size() >= 6) {
    static constexpr std::wstring_view kNounEndings[] = {L"ity",  L"ness", L"ment", L"tion",
                                                         L"sion", L"ship", L"ism"};
    static constexpr std::wstring_view kNamesWithThoseEndings[] = {
        L"felicity", L"charity", L"trinity", L"verity", L"amity", L"clement"};
    std::wstring lower;
    for (wchar_t c : text) lower.push_back(static_cast<wchar_t>(std::towlower(c)));
    const bool name =
        std::find(std::begin(kNamesWithThoseEndings), std::end(kNamesWithThoseEndings), lower) !=
        std::end(kNamesWithThoseEndings);
    for (std::wstring_view ending : kNounEndings) {
      if (!name && lower.ends_with(ending)) return true;
    }
  }
  // One word with a product's or a tool's ending ("Ultracode", "Copilot",
  // "Dataflow"); no name ends so.
  if (text.find(L' ') == std::wstring_view::npos && text.size() >= 6) {
    static constexpr std::wstring_view kToolEndings[] = {
        L"code", L"hub",  L"ware", L"flow", L"stack", L"script", L"kit",   L"ops",  L"lab",
        L"labs", L"soft", L"sync", L"desk", L"base",  L"data",   L"verse", L"pilot"};
    std::wstring lower;
    for (wchar_t c : text) lower.push_back(static_cast<wchar_t>(std::towlower(c)));
    for (std::wstring_view ending : kToolEndings) {
      if (lower.size() >= ending.size() + 2 && lower.ends_with(ending)) return true;
    }
  }
  // A department or team is no person ("Conveyancing Team", "Ufficio
  // Amministrazione", "Departamento de Compras").
  static constexpr std::wstring_view kOfficeWords[] = {L"abteilung",
                                                       L"accounts",
                                                       L"administraci\u00f3n",
                                                       L"afdeling",
                                                       L"amministrazione",
                                                       L"buchhaltung",
                                                       L"compras",
                                                       L"conveyancing",
                                                       L"departamento",
                                                       L"department",
                                                       L"departement",
                                                       L"d\u00e9partement",
                                                       L"dept",
                                                       L"dzia\u0142",
                                                       L"finanzabteilung",
                                                       L"helpdesk",
                                                       L"lettings",
                                                       L"payroll",
                                                       L"personalabteilung",
                                                       L"procurement",
                                                       L"purchasing",
                                                       L"rentals",
                                                       L"team",
                                                       L"teamleitung",
                                                       L"ufficio",
                                                       L"verwaltung"};
  {
    size_t wordStart = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != L' ') continue;
      std::wstring word;
      for (wchar_t c : text.substr(wordStart, i - wordStart)) {
        const wchar_t lower = LowerLatin(c);
        word.push_back(lower == 0 ? c : lower);
      }
      if (std::find(std::begin(kOfficeWords), std::end(kOfficeWords), word) !=
          std::end(kOfficeWords)) {
        return true;
      }
      wordStart = i + 1;
    }
  }
  // One word that ends like a street ("Kalverstraat", "Bahnhofstraße").
  static constexpr std::wstring_view kStreetEndings[] = {
      L"stra\u00dfe", L"strasse", L"straat", L"gracht", L"plein", L"platz", L"gasse", L"allee"};
  if (text.find(L' ') == std::wstring_view::npos) {
    for (std::wstring_view ending : kStreetEndings) {
      if (text.size() > ending.size() && text.ends_with(ending)) return true;
    }
  }
  // One word that ends like a German abstract or plural noun
  // ("Kolleginnen", "Einstellungen", "Gesellschaft") is no name.
  static constexpr std::wstring_view kNounEndings[] = {
      L"innen",  L"ungen",    L"heit",   L"heiten", L"keit",  L"keiten",
      L"schaft", L"schaften", L"tionen", L"ismus",  L"nisse", L"nissen",
  };
  constexpr size_t kMinNounLetters = 3;  // letters before the ending
  if (text.find(L' ') == std::wstring_view::npos) {
    for (std::wstring_view ending : kNounEndings) {
      if (text.size() >= ending.size() + kMinNounLetters && text.ends_with(ending)) return true;
    }
  }
  // Names hold no digits and none of the symbols of paths, code and markup
  // ("Jinja2", "270s", "/root", "user_name").
  if (text.find_first_of(L"0123456789/\\@_=<>{}[]|#$%*+:;?!\"~^`") != std::wstring_view::npos) {
    return true;
  }
  size_t words = 0;
  size_t capitalsOnly = 0;  // letters of the last word, while all are capitals
  bool allCapitals = true;
  size_t wordStart = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const wchar_t c = i < text.size() ? text[i] : L' ';
    if (c == L' ' || c == L'-' || c == L'\'' || c == L'\u2019') {
      if (i > wordStart) ++words;
      wordStart = i + 1;
      continue;
    }
    const wchar_t lower = LowerLatin(c);
    if (lower == 0) continue;  // other scripts and symbols: no opinion
    const bool upper = lower != c;
    if (upper && i > wordStart) {
      const wchar_t before = text[i - 1];
      if (LowerLatin(before) == before) {
        const std::wstring_view prefix = text.substr(wordStart, i - wordStart);
        if (std::find(std::begin(kInnerCapitalPrefixes), std::end(kInnerCapitalPrefixes), prefix) ==
            std::end(kInnerCapitalPrefixes)) {
          return true;
        }
      }
    }
    if (!upper) allCapitals = false;
    ++capitalsOnly;
  }
  return words == 1 && allCapitals && capitalsOnly >= 2 && capitalsOnly <= kMaxAcronym;
}

std::span<const wchar_t* const> CommonWordList() { return kCommonWords; }

// Names that stand for anyone in templates and tests; lower case for ASCII
// letters.
constexpr std::wstring_view kPlaceholders[] = {
    L"john doe",
    L"jane doe",
    L"joe bloggs",
    L"foo bar",
    L"max mustermann",
    L"erika mustermann",
    L"otto normalverbraucher",
    L"jean dupont",
    L"marie dupont",
    L"juan p\u00e9rez",
    L"fulano de tal",
    L"mario rossi",
    L"tizio caio",
    L"piet pietersen",
    L"jan modaal",
    L"jo\u00e3o da silva",
    L"jan kowalski",
    L"ali veli",
    L"\u5c71\u7530\u592a\u90ce",
    L"\u5c71\u7530 \u592a\u90ce",
    L"\u5c71\u7530\u82b1\u5b50",
    L"\u5f20\u4e09",
    L"\u674e\u56db",
    L"\u738b\u4e94",
    // The users of a public fake REST API that tutorials paste everywhere.
    L"leanne graham",
    L"ervin howell",
    L"clementine bauch",
    L"patricia lebsack",
    L"chelsey dietrich",
    L"dennis schulist",
    L"kurtis weissnat",
    L"nicholas runolfsdottir v",
    L"glenna reichert",
    L"clementina dubuque",
};
// Surnames that only ever stand for anyone ("Erika" and "Mustermann" in two
// fields of one form).
constexpr std::wstring_view kPlaceholderSurnames[] = {L"mustermann", L"musterfrau", L"bloggs",
                                                      L"normalverbraucher"};

bool IsPlaceholderName(std::wstring_view text, bool alsoCommonNames) {
  static constexpr std::wstring_view kCommonSampleNames[] = {
      L"john smith",
      L"jane smith",
      L"jan jansen",
      L"ahmet y\u0131lmaz",
  };
  const auto sameAs = [text](std::wstring_view entry) {
    if (entry.size() != text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      const wchar_t c = text[i] >= L'A' && text[i] <= L'Z' ? text[i] + 32 : text[i];
      if (c != entry[i]) return false;
    }
    return true;
  };
  return std::any_of(std::begin(kPlaceholders), std::end(kPlaceholders), sameAs) ||
         (alsoCommonNames &&
          std::any_of(std::begin(kCommonSampleNames), std::end(kCommonSampleNames), sameAs));
}

std::vector<std::wstring> PlaceholderNamesIn(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  }
  const auto wordAt = [&](size_t at, size_t size) {
    const auto letter = [](wchar_t c) { return std::iswalpha(c) != 0; };
    return (at == 0 || !letter(lower[at - 1])) &&
           (at + size >= lower.size() || !letter(lower[at + size]));
  };
  std::vector<std::wstring> found;
  const auto collect = [&](std::wstring_view name) {
    for (size_t at = lower.find(name); at != std::wstring::npos; at = lower.find(name, at + 1)) {
      if (wordAt(at, name.size())) {
        found.emplace_back(name);
        return;
      }
    }
  };
  for (std::wstring_view name : kPlaceholders) collect(name);
  for (std::wstring_view name : kPlaceholderSurnames) collect(name);
  return found;
}

bool IsPublicFigure(std::wstring_view text) {
  if (std::binary_search(std::begin(kPublicFigures), std::end(kPublicFigures), text) ||
      std::binary_search(std::begin(kCitedAuthors), std::end(kCitedAuthors), text)) {
    return true;
  }
  // Rulers, saints and knights are named with their rank ("Pope Francis",
  // "Raif Efendi", "Fatih Sultan Mehmet"); as written. A rank that is also a
  // name ("Anna King", "Sultan Yılmaz") counts only between two words.
  enum class Where { kBefore, kAfter, kBetween };
  struct Rank {
    std::wstring_view word;
    Where where;
  };
  static constexpr Rank kRanks[] = {
      {L"Pope", Where::kBefore},          {L"Papst", Where::kBefore},
      {L"Pape", Where::kBefore},          {L"Tsar", Where::kBefore},
      {L"Czar", Where::kBefore},          {L"Shah", Where::kBefore},
      {L"Pharaoh", Where::kBefore},       {L"Caliph", Where::kBefore},
      {L"Emperor", Where::kBefore},       {L"Empress", Where::kBefore},
      {L"Kaiser", Where::kBefore},        {L"Kaiserin", Where::kBefore},
      {L"K\u00f6nig", Where::kBefore},    {L"K\u00f6nigin", Where::kBefore},
      {L"Queen", Where::kBefore},         {L"Princess", Where::kBefore},
      {L"Prinz", Where::kBefore},         {L"Prinzessin", Where::kBefore},
      {L"Pr\u00edncipe", Where::kBefore}, {L"Princesa", Where::kBefore},
      {L"Duke", Where::kBefore},          {L"Duchess", Where::kBefore},
      {L"Herzog", Where::kBefore},        {L"Saint", Where::kBefore},
      {L"Sainte", Where::kBefore},        {L"Sankt", Where::kBefore},
      {L"S\u00e3o", Where::kBefore},      {L"Sir", Where::kBefore},
      {L"Reine", Where::kBefore},         {L"Efendi", Where::kAfter},
      {L"Pa\u015fa", Where::kAfter},      {L"Pasha", Where::kAfter},
      {L"Sultan", Where::kBetween},       {L"King", Where::kBetween},
      {L"Prince", Where::kBetween},       {L"Rey", Where::kBetween},
      {L"Roi", Where::kBetween},          {L"Lord", Where::kBetween},
      {L"Santo", Where::kBetween},        {L"Santa", Where::kBetween}};
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(L' ', start);
    if (end == std::wstring_view::npos) end = text.size();
    const std::wstring_view word = text.substr(start, end - start);
    const bool before = start > 0;
    const bool after = end < text.size();
    for (const Rank& rank : kRanks) {
      if (rank.word != word) continue;
      if ((rank.where == Where::kBefore && after) || (rank.where == Where::kAfter && before) ||
          (rank.where == Where::kBetween && before && after)) {
        return true;
      }
    }
    start = end + 1;
  }
  const std::wstring folded = FoldToAscii(text);
  return !folded.empty() && InSortedList(kWordNetFigures, folded);
}

std::span<const wchar_t* const> WordNetFigureList() { return kWordNetFigures; }
std::span<const wchar_t* const> WordNetPlaceList() { return kWordNetPlaces; }

std::span<const std::wstring_view> CitedAuthorList() { return kCitedAuthors; }

bool IsOrganization(std::wstring_view text) {
  if (std::binary_search(std::begin(kOrganizations), std::end(kOrganizations), text)) return true;
  // Three Han characters or more that end like a place ("大雁塔", "清水寺").
  constexpr size_t kMinHanPlace = 3;
  if (text.size() >= kMinHanPlace &&
      std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; })) {
    for (std::wstring_view ending : kHanPlaceEndings) {
      if (text.ends_with(ending)) return true;
    }
  }
  const size_t blank = text.rfind(L' ');
  if (blank == std::wstring_view::npos) return false;
  const std::wstring_view last = text.substr(blank + 1);
  return std::find(std::begin(kCompanySuffixes), std::end(kCompanySuffixes), last) !=
         std::end(kCompanySuffixes);
}

std::span<const std::wstring_view> OrganizationList() { return kOrganizations; }

namespace {

// A place's name in a Polish case ("w Barcelonie", "pod Grunwaldem", "na
// Wieliczkę"): the endings that replace the nominative's.
bool IsInflectedPlace(std::wstring_view text) {
  struct Ending {
    std::wstring_view inflected;
    std::wstring_view nominative;
  };
  static constexpr Ending kEndings[] = {{L"ie", L"a"},     {L"ie", L""},   {L"\u0119", L"a"},
                                        {L"\u0105", L"a"}, {L"y", L"a"},   {L"em", L""},
                                        {L"owi", L""},     {L"ii", L"ia"}, {L"ji", L"ja"}};
  constexpr size_t kMinStem = 4;
  if (text.find(L' ') != std::wstring_view::npos) return false;
  for (const Ending& e : kEndings) {
    if (text.size() < e.inflected.size() + kMinStem || !text.ends_with(e.inflected)) continue;
    std::wstring base(text.substr(0, text.size() - e.inflected.size()));
    base += e.nominative;
    if (InSortedList(kPlaces, base) || InSortedList(kWordNetPlaces, FoldToAscii(base))) return true;
  }
  return false;
}

}  // namespace

bool IsPlace(std::wstring_view text) {
  if (InSortedList(kPlaces, text)) return true;
  if (IsInflectedPlace(text)) return true;
  if (const std::wstring folded = FoldToAscii(text);
      !folded.empty() && InSortedList(kWordNetPlaces, folded)) {
    return true;
  }
  // Three Han characters or more that end like a place ("大雁塔", "清水寺").
  constexpr size_t kMinHanPlace = 3;
  if (text.size() >= kMinHanPlace &&
      std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; })) {
    for (std::wstring_view ending : kHanPlaceEndings) {
      if (text.ends_with(ending)) return true;
    }
  }
  const size_t blank = text.rfind(L' ');
  if (blank == std::wstring_view::npos) return false;
  const std::wstring_view last = text.substr(blank + 1);
  const std::wstring_view first = text.substr(0, text.find(L' '));
  return std::find(std::begin(kPlaceSuffixes), std::end(kPlaceSuffixes), last) !=
             std::end(kPlaceSuffixes) ||
         std::find(std::begin(kPlacePrefixes), std::end(kPlacePrefixes), first) !=
             std::end(kPlacePrefixes);
}

std::span<const wchar_t* const> PlaceList() { return kPlaces; }

bool NamesAnAssistant(std::wstring_view text) {
  bool found = false;
  size_t words = 0;
  EachLowerWord(
      text,
      [&found](std::wstring_view word) {
        found = std::find(std::begin(kAssistantWords), std::end(kAssistantWords), word) !=
                std::end(kAssistantWords);
        return !found;
      },
      words);
  return found;
}

namespace {

// Words that stand before a name without being part of it: relatives and
// roles ("my roommate Tyler", "Nachbarin Ingrid Sommer", "Komşum Zeynep"),
// titles (which stay outside a name's span) and greetings. Lower case.
constexpr std::wstring_view kBeforeNameWords[] = {
    L"wife",
    L"husband",
    L"partner",
    L"son",
    L"daughter",
    L"mother",
    L"father",
    L"mom",
    L"mum",
    L"dad",
    L"brother",
    L"sister",
    L"friend",
    L"girlfriend",
    L"boyfriend",
    L"colleague",
    L"coworker",
    L"co-worker",
    L"boss",
    L"manager",
    L"neighbour",
    L"neighbor",
    L"cousin",
    L"aunt",
    L"uncle",
    L"grandmother",
    L"grandfather",
    L"grandma",
    L"grandpa",
    L"nephew",
    L"niece",
    L"flatmate",
    L"roommate",
    L"landlord",
    L"landlady",
    L"tenant",
    L"client",
    L"patient",
    L"student",
    L"teacher",
    L"nanny",
    L"dentist",
    L"doctor",
    L"lawyer",
    L"tutor",
    L"frau",
    L"mann",
    L"sohn",
    L"tochter",
    L"mutter",
    L"vater",
    L"bruder",
    L"schwester",
    L"freund",
    L"freundin",
    L"kollege",
    L"kollegin",
    L"chef",
    L"chefin",
    L"nachbar",
    L"nachbarin",
    L"vermieter",
    L"vermieterin",
    L"mieter",
    L"mieterin",
    L"patientin",
    L"femme",
    L"mari",
    L"fils",
    L"fille",
    L"m\u00e8re",
    L"p\u00e8re",
    L"fr\u00e8re",
    L"s\u0153ur",
    L"ami",
    L"amie",
    L"coll\u00e8gue",
    L"voisin",
    L"voisine",
    L"patron",
    L"patronne",
    L"esposa",
    L"esposo",
    L"mujer",
    L"marido",
    L"hijo",
    L"hija",
    L"madre",
    L"padre",
    L"hermano",
    L"hermana",
    L"amigo",
    L"amiga",
    L"compa\u00f1ero",
    L"compa\u00f1era",
    L"jefe",
    L"jefa",
    L"vecino",
    L"vecina",
    L"moglie",
    L"marito",
    L"figlio",
    L"figlia",
    L"fratello",
    L"sorella",
    L"amico",
    L"amica",
    L"collega",
    L"capo",
    L"vrouw",
    L"zoon",
    L"dochter",
    L"moeder",
    L"vader",
    L"broer",
    L"zus",
    L"vriend",
    L"vriendin",
    L"baas",
    L"buurman",
    L"buurvrouw",
    L"filho",
    L"filha",
    L"m\u00e3e",
    L"pai",
    L"irm\u00e3o",
    L"irm\u00e3",
    L"colega",
    L"chefe",
    L"\u017cona",
    L"m\u0105\u017c",
    L"syn",
    L"c\u00f3rka",
    L"mama",
    L"tata",
    L"brat",
    L"siostra",
    L"przyjaciel",
    L"przyjaci\u00f3\u0142ka",
    L"kolega",
    L"kole\u017canka",
    L"szef",
    L"szefowa",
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
    L"mr",
    L"mrs",
    L"ms",
    L"dr",
    L"prof",
    L"herr",
    L"herrn",
    L"mme",
    L"mlle",
    L"sr",
    L"sra",
    L"sig",
    L"dott",
    L"pan",
    L"pani",
    L"bay",
    L"bayan",
    L"dhr",
    L"mevr",
    L"employee",
    L"customer",
    L"candidate",
    L"applicant",
    L"member",
    L"guest",
    L"user",
    L"medewerker",
    L"medewerkster",
    L"mitarbeiter",
    L"mitarbeiterin",
    L"kunde",
    L"kundin",
    L"klant",
    L"cliente",
    L"paciente",
    L"paziente",
    L"dipendente",
    L"empleado",
    L"empleada",
    L"employ\u00e9",
    L"employ\u00e9e",
    L"funcion\u00e1rio",
    L"funcion\u00e1ria",
    L"pracownik",
    L"pacjent",
    L"pacjentka",
    L"\u00e7al\u0131\u015fan",
    L"hasta",
    L"m\u00fc\u015fteri",
    L"c\u00f3rka",
    L"corka",
    L"cher",
    L"ch\u00e8re",
    L"querida",
    L"querido",
    L"caro",
    L"cara",
    L"estimado",
    L"estimada",
    L"prezado",
    L"prezada",
    L"gentile",
    L"drogi",
    L"droga",
    L"sevgili",
    L"lieve",
    L"geachte",
    L"beste",
    L"szanowny",
    L"szanowna",
    L"say\u0131n",
    L"hey",
    L"hi",
    L"hello",
    L"hallo",
    L"hola",
    L"ciao",
    L"salut",
    L"bonjour",
    L"dear",
    L"liebe",
    L"lieber",
    L"merhaba",
    L"grandad",
    L"granddad",
    L"granny",
    L"nana",
    L"aunty",
    L"auntie",
    L"grandson",
    L"granddaughter",
    L"stepmother",
    L"stepfather",
    L"stepson",
    L"stepdaughter",
    L"atendente",
    L"agente",
    L"panie",
    L"panu",
    L"pana",
    L"madame",
    L"monsieur",
    L"signor",
    L"signora",
    L"se\u00f1or",
    L"se\u00f1ora",
    L"do\u00f1a",
    L"senhor",
    L"senhora",
    L"meneer",
    L"mevrouw",
};

// Particles of names that are written in lower case ("van Gogh", "de la Cruz").
constexpr std::wstring_view kNameParticles[] = {
    L"van", L"von", L"de",  L"der", L"den", L"da",  L"di", L"du", L"del", L"della", L"la", L"le",
    L"dos", L"das", L"ter", L"ten", L"bin", L"ibn", L"al", L"el", L"y",   L"e",     L"zu", L"af",
};

bool IsBeforeNameWord(std::wstring_view word) {
  return std::find(std::begin(kBeforeNameWords), std::end(kBeforeNameWords), word) !=
         std::end(kBeforeNameWords);
}

// Whether `word` (as written) stands before a name without being part of it.
bool OpensBeforeName(std::wstring_view word) {
  if (!word.empty() && word.back() == L'.') word.remove_suffix(1);  // "Dr.", "Mrs."
  size_t words = 0;
  std::wstring lower;
  if (!EachLowerWord(
          word,
          [&lower](std::wstring_view w) {
            lower = w;
            return true;
          },
          words) ||
      words != 1) {
    return false;
  }
  if (IsCommonWord(lower) || IsBeforeNameWord(lower)) return true;
  // A lower-case word opens no name, unless it is a particle of one.
  return LowerLatin(word.front()) == word.front() &&
         std::find(std::begin(kNameParticles), std::end(kNameParticles), lower) ==
             std::end(kNameParticles);
}

// The same before Chinese and Japanese names, which no blank separates
// ("房东刘建国", "同僚の中川").
constexpr std::wstring_view kCjkBeforeName[] = {
    L"\u623f\u4e1c",
    L"\u540c\u4e8b",
    L"\u8001\u677f",
    L"\u90bb\u5c45",
    L"\u533b\u751f",
    L"\u5ba4\u53cb",
    L"\u59bb\u5b50",
    L"\u4e08\u592b",
    L"\u5973\u513f",
    L"\u513f\u5b50",
    L"\u5988\u5988",
    L"\u7238\u7238",
    L"\u5976\u5976",
    L"\u53d4\u53d4",
    L"\u5f8b\u5e08",
    L"\u5bfc\u5e08",
    L"\u5ba2\u6237",
    L"\u540c\u50da\u306e",
    L"\u4e0a\u53f8\u306e",
    L"\u53cb\u4eba\u306e",
    L"\u59bb\u306e",
    L"\u592b\u306e",
    L"\u5a18\u306e",
    L"\u606f\u5b50\u306e",  // Relatives before a blank in Japanese ("娘 千葉 真由美") and the verbs
                            // and
    // prepositions that stand right before a name in a Chinese sentence
    // ("由唐雨欣负责", "请王伟").
    L"\u5a18 ",
    L"\u5a18\u3000",
    L"\u606f\u5b50 ",
    L"\u606f\u5b50\u3000",
    L"\u59bb ",
    L"\u59bb\u3000",
    L"\u592b ",
    L"\u592b\u3000",
    L"\u6bcd ",
    L"\u6bcd\u3000",
    L"\u7236 ",
    L"\u7236\u3000",
    L"\u7956\u6bcd ",
    L"\u7956\u6bcd\u3000",
    L"\u7956\u7236 ",
    L"\u7956\u7236\u3000",
    L"\u5144 ",
    L"\u5144\u3000",
    L"\u59c9 ",
    L"\u59c9\u3000",
    L"\u5f1f ",
    L"\u5f1f\u3000",
    L"\u59b9 ",
    L"\u59b9\u3000",
    L"\u7531",
    L"\u8ba9",
    L"\u7ed9",
    L"\u8bf7",
    L"\u627e",
    L"\u95ee",
    L"\u53eb",
    L"\u8ddf",
    L"\u88ab",
};
constexpr size_t kMinCjkName = 2;

}  // namespace

size_t NonNameSuffix(std::wstring_view text) {
  // Blanks the model took along ("千葉 真由美 ").
  if (const size_t last = text.find_last_not_of(L" \u3000\t");
      last != std::wstring_view::npos && last + 1 < text.size()) {
    return text.size() - last - 1;
  }
  // Lower-case words after a capitalised name ("Nadia just"): particles
  // stand inside names, never at their end.
  size_t cut = text.size();
  while (true) {
    const size_t blank = text.rfind(L' ', cut - 1);
    if (blank == std::wstring_view::npos || blank == 0) break;
    if (!IsLowerCaseOnly(text.substr(blank + 1, cut - blank - 1))) break;
    cut = blank;
  }
  if (cut < text.size() && !IsLowerCaseOnly(text.substr(0, cut))) return text.size() - cut;
  static constexpr std::wstring_view kAfterName[] = {L" Bey", L" Han\u0131m", L" Hanim"};
  for (std::wstring_view suffix : kAfterName) {
    if (text.size() > suffix.size() + 1 && text.substr(text.size() - suffix.size()) == suffix) {
      return suffix.size();
    }
  }
  // After a blank, an honorific ("千葉 幸子 様") or the first word of a form's
  // next field ("何丽娟　性别", "蒋志明　身份证号").
  const auto isCjk = [](wchar_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3040 && c <= 0x30FF);
  };
  if (const size_t blank = text.find_last_of(L" \u3000");
      blank != std::wstring_view::npos && blank > 0 && blank + 1 < text.size() &&
      isCjk(text[blank - 1]) &&
      std::all_of(text.begin() + static_cast<std::ptrdiff_t>(blank) + 1, text.end(), isCjk)) {
    const std::wstring_view after = text.substr(blank + 1);
    static constexpr std::wstring_view kHonorifics[] = {
        L"\u69d8", L"\u3055\u3093", L"\u304f\u3093", L"\u3061\u3083\u3093",
        L"\u6c0f", L"\u6bbf",       L"\u5148\u751f"};
    bool cutHere =
        std::find(std::begin(kHonorifics), std::end(kHonorifics), after) != std::end(kHonorifics) ||
        std::find(std::begin(kFieldWords), std::end(kFieldWords), after) != std::end(kFieldWords);
    for (std::wstring_view field : kFieldWords) {
      cutHere = cutHere || (after.size() == 1 && field.front() == after.front());
    }
    if (cutHere) {
      size_t end = blank;
      while (end > 0 && (text[end - 1] == L' ' || text[end - 1] == L'\u3000')) --end;
      return text.size() - end;
    }
  }
  // A title or a verb after a Chinese name ("王伟老师", "唐雨欣负责").
  static constexpr std::wstring_view kAfterHanNameWords[] = {
      L"\u8d1f\u8d23", L"\u8001\u5e08", L"\u540c\u5b66", L"\u533b\u751f", L"\u5148\u751f",
      L"\u5973\u58eb", L"\u5c0f\u59d0", L"\u7ecf\u7406", L"\u603b\u76d1", L"\u4e3b\u4efb",
      // Japanese ranks after a surname ("小林部長", "鈴木課長").
      L"\u90e8\u9577", L"\u8ab2\u9577", L"\u793e\u9577", L"\u4fc2\u9577", L"\u5e97\u9577",
      L"\u9662\u9577", L"\u6559\u6388", L"\u5c02\u52d9", L"\u5e38\u52d9"};
  constexpr size_t kMinHanBeforeWord = 1;
  if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; })) {
    for (std::wstring_view word : kAfterHanNameWords) {
      if (text.size() >= word.size() + kMinHanBeforeWord && text.ends_with(word))
        return word.size();
    }
  }
  // A character of the sentence after a Chinese name ("胤祥对", "浩宇上").
  static constexpr std::wstring_view kAfterHanName =
      L"\u5bf9\u60f3\u4e0a\u8bf4\u548c\u5728\u7684\u662f\u4e86\u7ed9\u8ba9\u628a\u88ab\u8ddf\u4e0e"
      L"\u4e5f\u90fd\u8fd8\u5c31\u8981\u4f1a\u6765\u53bb";
  constexpr size_t kMinHanWithTail = 3;
  if (text.size() >= kMinHanWithTail &&
      std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; }) &&
      kAfterHanName.find(text.back()) != std::wstring_view::npos) {
    return 1;
  }
  return 0;
}

bool StandsBeforeNames(std::wstring_view word) { return OpensBeforeName(word); }

size_t CommonWordsPrefix(std::wstring_view text) {
  for (std::wstring_view word : kCjkBeforeName) {
    if (text.size() >= word.size() + kMinCjkName && text.substr(0, word.size()) == word) {
      return word.size();
    }
  }
  size_t prefix = 0;
  while (true) {
    const size_t blank = text.find(L' ', prefix);
    if (blank == std::wstring_view::npos || blank == prefix) return prefix;
    if (!OpensBeforeName(text.substr(prefix, blank - prefix))) return prefix;
    size_t next = blank;
    while (next < text.size() && text[next] == L' ') ++next;
    if (next == text.size()) return prefix;
    prefix = next;
  }
}

bool IsAmbiguousName(std::wstring_view word) {
  size_t words = 0;
  bool ambiguous = false;
  EachLowerWord(
      word,
      [&ambiguous](std::wstring_view lower) {
        ambiguous =
            std::binary_search(std::begin(kAmbiguousNames), std::end(kAmbiguousNames), lower);
        return true;
      },
      words);
  return words == 1 && ambiguous;
}

bool AllCommonWords(std::wstring_view text) {
  size_t words = 0;
  return EachLowerWord(text, IsCommonWord, words) && words > 0;
}

bool IsBareProperNoun(std::wstring_view text, std::wstring_view before) {
  if (!InSortedList(kProperNouns, text)) return false;
  // The last word before it: a title, greeting or relative makes it a name
  // ("Dr Lockwood", "Dear Holloway").
  while (!before.empty() && (before.back() == L' ' || before.back() == L'.'))
    before.remove_suffix(1);
  const size_t blank = before.find_last_of(L" \n\t(\"'");
  std::wstring lower;
  for (wchar_t c : before.substr(blank == std::wstring_view::npos ? 0 : blank + 1)) {
    const wchar_t l = LowerLatin(c);
    lower.push_back(l == 0 ? c : l);
  }
  return !IsBeforeNameWord(lower);
}

std::span<const wchar_t* const> ProperNounList() { return kProperNouns; }

bool PlaceholderWithNextWord(std::wstring_view text, size_t start, size_t end) {
  constexpr size_t kRecordWindow = 120;
  const auto letter = [](wchar_t c) { return LowerLatin(c) != 0; };
  const auto upper = [](wchar_t c) { return LowerLatin(c) != 0 && LowerLatin(c) != c; };
  const size_t stop = std::min(text.size(), end + kRecordWindow);
  for (size_t i = end; i < stop; ++i) {
    if (!upper(text[i]) || (i > 0 && letter(text[i - 1]))) continue;
    size_t j = i;
    while (j < stop && letter(text[j])) ++j;
    std::wstring both(text.substr(start, end - start));
    both += L' ';
    both += text.substr(i, j - i);
    if (IsPlaceholderName(both)) return true;
    i = j;
  }
  return false;
}

bool PlaceholderWithPreviousWord(std::wstring_view text, size_t start, size_t end) {
  constexpr size_t kRecordWindow = 120;
  const auto letter = [](wchar_t c) { return LowerLatin(c) != 0; };
  const auto upper = [](wchar_t c) { return LowerLatin(c) != 0 && LowerLatin(c) != c; };
  const size_t from = start > kRecordWindow ? start - kRecordWindow : 0;
  for (size_t j = start; j > from; --j) {
    if (!letter(text[j - 1]) || (j < start && letter(text[j]))) continue;
    size_t i = j - 1;
    while (i > from && letter(text[i - 1])) --i;
    if (!upper(text[i])) continue;
    std::wstring both(text.substr(i, j - i));
    both += L' ';
    both += text.substr(start, end - start);
    if (IsPlaceholderName(both)) return true;
    j = i + 1;
  }
  return false;
}

bool FollowedByRegnalNumber(std::wstring_view text, size_t end) {
  // "Louis XIV", "Vittorio Emanuele II", "Filips II": a monarch or a pope.
  constexpr size_t kMaxNumeral = 6;
  if (end >= text.size() || text[end] != L' ') return false;
  size_t i = end + 1;
  while (i < text.size() && i - end - 1 < kMaxNumeral &&
         (text[i] == L'I' || text[i] == L'V' || text[i] == L'X' || text[i] == L'L')) {
    ++i;
  }
  // One letter is left alone: "told Daryl I would" is the pronoun.
  if (i < end + 3 || i - end - 1 >= kMaxNumeral) return false;
  return i == text.size() || LowerLatin(text[i]) == 0;
}

bool ParticleBeforeNoName(std::wstring_view text) {
  // "la Convention", "van Utrecht", "La": a particle before a place or an
  // ordinary word, or alone, is no name.
  size_t start = 0;
  bool particle = false;
  bool articlesOnly = true;  // "la", "le", "el": an article before a noun
  while (start < text.size()) {
    const size_t blank = text.find(L' ', start);
    const std::wstring_view word = text.substr(
        start, blank == std::wstring_view::npos ? std::wstring_view::npos : blank - start);
    std::wstring lower;
    for (wchar_t c : word) lower.push_back(LowerLatin(c) == 0 ? c : LowerLatin(c));
    if (std::find(std::begin(kNameParticles), std::end(kNameParticles), lower) ==
        std::end(kNameParticles)) {
      break;
    }
    particle = true;
    articlesOnly = articlesOnly && (lower == L"la" || lower == L"le" || lower == L"el");
    if (blank == std::wstring_view::npos) return true;
    start = blank + 1;
  }
  if (!particle) return false;
  const std::wstring_view rest = text.substr(start);
  // An ordinary word after "van" may still be a surname ("van Wijk").
  return IsPlace(rest) || InSortedList(kProperNouns, rest) ||
         (articlesOnly && AllCommonWords(rest));
}

bool IsEponym(std::wstring_view text, size_t start, size_t end) {
  // Lower case; ASCII letters of the text match either case.
  static constexpr std::wstring_view kAfter[] = {
      L"disease",   L"syndrome",   L"sign",           L"test",      L"law",          L"theorem",
      L"principle", L"equation",   L"constant",       L"effect",    L"reflex",       L"palsy",
      L"lymphoma",  L"sarcoma",    L"manoeuvre",      L"maneuver",  L"procedure",    L"score",
      L"scale",     L"criteria",   L"classification", L"algorithm", L"distribution", L"paradox",
      L"razor",     L"conjecture", L"lemma",          L"cells",     L"ulcer",        L"fracture",
      L"hernia",    L"tumour",     L"tumor",          L"disorder",  L"prize",
  };
  static constexpr std::wstring_view kBefore[] = {
      L"morbus ",           L"maladie de ",    L"maladie d'",        L"syndrome de ",
      L"corps de ",         L"enfermedad de ", L"s\u00edndrome de ", L"malattia di ",
      L"sindrome di ",      L"ziekte van ",    L"syndroom van ",     L"doen\u00e7a de ",
      L"s\u00edndrome de ", L"choroba ",       L"zesp\u00f3\u0142 ",
  };
  const auto matchesAt = [&text](size_t at, std::wstring_view word) {
    if (at + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      const wchar_t c = text[at + i];
      if ((c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c) != word[i]) return false;
    }
    const size_t after = at + word.size();
    return after == text.size() || LowerLatin(text[after]) == 0 || word.back() == L' ' ||
           word.back() == L'\'';
  };
  size_t at = end;
  if (at + 1 < text.size() && (text[at] == L'\'' || text[at] == L'\u2019') && text[at + 1] == L's')
    at += 2;
  if (at < text.size() && text[at] == L' ') {
    for (std::wstring_view word : kAfter) {
      if (matchesAt(at + 1, word)) return true;
    }
  }
  // The name itself may open with the particle of the phrase ("corps de Lewy").
  size_t from = start;
  for (std::wstring_view particle : {L"de ", L"d'", L"di ", L"van "}) {
    if (matchesAt(start, particle)) from = start + particle.size();
  }
  for (std::wstring_view phrase : kBefore) {
    for (size_t p : {start, from}) {
      if (p >= phrase.size() && matchesAt(p - phrase.size(), phrase)) return true;
    }
  }
  return false;
}

}  // namespace Corvane
