// Dates of a person's life named in running text: a date that follows a word
// for birth, death, admission or discharge, a wedding, a medical appointment
// or the start of employment or membership ("DOB: 14.03.1961", "born on
// March 3, 1961", "geboren am 3. März 1961", "né le 14 mars 1961",
// "生年月日：1961年3月14日"), or a date that such a word follows in the
// languages that put it last ("am 3. Mai 1950 geboren", "2024年3月14日に入院").
// Dates without such a word (log timestamps,
// release dates, deadlines) are left to the model: nothing about their form
// tells them apart.

#include <algorithm>
#include <array>
#include <cwctype>
#include <iterator>
#include <string_view>
#include <vector>

#include "detect/recognizer_scanners.h"

namespace Corvane::RecognizerScan {

namespace {

constexpr size_t kDateWindow = 40;  // how far after its word a date may start
// Years of the lives of people alive or recently so; earlier dates are
// history, which is kept.
constexpr int kMinLifeYear = 1900;
constexpr int kMaxLifeYear = 2039;

bool IsLifeYear(int year) { return year >= kMinLifeYear && year <= kMaxLifeYear; }

// A word that says the date after it is one of a person's life. `yearAlone`:
// a bare year after it counts too ("born in 1961", "geboren 1961").
struct DateWord {
  std::wstring_view word;
  bool yearAlone;
  bool age = false;  // an age may stand before the date ("turns 70 on 14 August")
};
// Lower case; ASCII letters match either case.
constexpr DateWord kDateWords[] = {
    // English
    {L"date of birth", true},
    {L"birth date", true},
    {L"birthdate", true},
    {L"birthday", false},
    {L"dob", true},
    {L"dateofbirth", true},  // JSON keys in camel case
    {L"membersince", true},
    {L"clinic", false},
    {L"returned to work", false},
    {L"joins", false},
    {L"starts on", false},
    {L"written warning", false},
    {L"final warning", false},
    {L"verbal warning", false},
    {L"last day", false},
    {L"d.o.b", true},
    {L"born", true},
    {L"date of death", true},
    {L"died", true},
    {L"passed away", true},
    {L"admitted on", false},
    {L"adm", false},  // clinical shorthand: "adm 12/01, d/c 15/01"
    {L"seen in clinic on", false},
    {L"seen on", false},
    {L"next review", false},
    {L"follow-up on", false},
    {L"expected back", false},
    {L"employee since", true},
    {L"treatment on", false},
    {L"d/c", false},
    {L"joined on", false},
    {L"admission date", false},
    {L"discharged", false},
    {L"discharge date", false},
    {L"appointment", false},
    {L"court date", false},
    {L"wedding", false},
    {L"married on", false},
    {L"hire date", false},
    {L"date of hire", false},
    {L"employed since", true},
    {L"member since", true},
    // German
    {L"geboren", true},
    {L"geb.", true},
    {L"geburtsdatum", true},
    {L"geburtstag", false},
    {L"gestorben", true},
    {L"verstorben", true},
    {L"sterbedatum", true},
    {L"aufgenommen am", false},
    {L"aufnahmedatum", false},
    {L"entlassen am", false},
    {L"aufnahme", false},
    {L"entlassung", false},
    {L"hochzeit", false},
    {L"verheiratet seit", true},
    {L"eintrittsdatum", false},
    {L"eintritt", false},
    {L"austritt", false},
    {L"k\u00fcndigung zum", false},
    {L"wohne seit", false},
    {L"wohnt seit", false},
    {L"besch\u00e4ftigt seit", true},
    {L"mitglied seit", true},
    // French
    {L"n\u00e9 le", false},
    {L"n\u00e9e le", false},
    {L"n\u00e9 en", true},
    {L"n\u00e9e en", true},
    {L"date de naissance", true},
    {L"d\u00e9c\u00e9d\u00e9 le", false},
    {L"d\u00e9c\u00e9d\u00e9e le", false},
    {L"date de d\u00e9c\u00e8s", true},
    {L"admis le", false},
    {L"admise le", false},
    {L"hospitalis\u00e9 le", false},
    {L"hospitalis\u00e9e le", false},
    {L"mari\u00e9 le", false},
    {L"mari\u00e9e le", false},
    {L"date d'embauche", false},
    {L"membre depuis", true},
    // Spanish
    {L"nacido el", false},
    {L"nacida el", false},
    {L"naci\u00f3 el", false},
    {L"nacido en", true},
    {L"nacida en", true},
    {L"fecha de nacimiento", true},
    {L"falleci\u00f3 el", false},
    {L"fecha de defunci\u00f3n", true},
    {L"ingres\u00f3 el", false},
    {L"fecha de ingreso", false},
    {L"fecha de alta", false},
    {L"ingreso:", false},
    {L"alta:", false},
    {L"revisi\u00f3n", false},
    {L"baja por nacimiento", false},
    {L"operan el", false},
    {L"consultation du", false},
    {L"visita del", false},
    {L"controllo", false},
    {L"malattia dal", false},
    {L"licen\u00e7a maternidade", false},
    {L"licen\u00e7a paternidade", false},
    {L"reavalia\u00e7\u00e3o", false},
    {L"wizyta", false},
    {L"wizyt\u0119", false},
    {L"wizyty", false},
    {L"y\u0131ll\u0131k izin", false},
    {L"kontrol:", false},
    {L"casado el", false},
    {L"casada el", false},
    {L"fecha de contrataci\u00f3n", false},
    {L"miembro desde", true},
    // Italian
    {L"nato il", false},
    {L"nata il", false},
    {L"nato nel", true},
    {L"nata nel", true},
    {L"data di nascita", true},
    {L"morto il", false},
    {L"deceduto il", false},
    {L"deceduta il", false},
    {L"ricoverato il", false},
    {L"ricoverata il", false},
    {L"dimesso il", false},
    {L"dimessa il", false},
    {L"sposato il", false},
    {L"sposata il", false},
    {L"data di assunzione", false},
    {L"socio dal", true},
    {L"prossimo controllo", false},
    // Dutch
    {L"geboren op", false},
    {L"geboortedatum", true},
    {L"overleden op", false},
    {L"opgenomen op", false},
    {L"ontslagen op", false},
    {L"getrouwd op", false},
    {L"in dienst sinds", true},
    {L"lid sinds", true},
    // Portuguese
    {L"nascido em", true},
    {L"nascida em", true},
    {L"data de nascimento", true},
    {L"faleceu em", true},
    {L"falecido em", true},
    {L"internado em", false},
    {L"internada em", false},
    {L"casou em", false},
    {L"data de admiss\u00e3o", false},
    {L"s\u00f3cio desde", true},
    // Polish
    {L"urodzony", true},
    {L"urodzona", true},
    {L"ur.", true},
    {L"data urodzenia", true},
    {L"zmar\u0142", true},
    {L"zmar\u0142a", true},
    {L"data zgonu", true},
    {L"przyj\u0119ty", false},
    {L"przyj\u0119ta", false},
    {L"wypisany", false},
    {L"wypisana", false},
    {L"urodziny", false},
    {L"data zatrudnienia", false},
    {L"zatrudniony od", true},
    {L"zatrudniona od", true},
    // Turkish
    {L"do\u011fum tarihi", true},
    {L"do\u011fumlu", true},
    {L"vefat tarihi", true},
    {L"yat\u0131\u015f tarihi", false},
    {L"taburcu", false},
    {L"evlilik tarihi", false},
    {L"i\u015fe giri\u015f tarihi", false},
    {L"\u00fcyelik tarihi", false},
    // Japanese
    {L"\u751f\u5e74\u6708\u65e5", true},
    {L"\u8a95\u751f\u65e5", false},
    {L"\u6b7b\u4ea1\u65e5", true},
    {L"\u5165\u9662\u65e5", false},
    {L"\u9000\u9662\u65e5", false},
    {L"\u5165\u793e\u65e5", false},
    // Chinese
    {L"\u51fa\u751f\u65e5\u671f", true},
    {L"\u51fa\u751f\u4e8e", true},
    {L"\u51fa\u751f\u65bc", true},
    {L"\u751f\u65e5", false},
    {L"\u6b7b\u4ea1\u65e5\u671f", true},
    {L"\u5165\u9662\u65e5\u671f", false},
    {L"\u51fa\u9662\u65e5\u671f", false},
    {L"\u5165\u804c\u65e5\u671f", false},
    {L"\u8f6c\u6b63\u65e5\u671f", false},  // 转正日期
    {L"\u6b21\u56de\u5916\u6765", false},  // 次回外来
    {L"\u5165\u8077\u65e5\u671f", false},
    // Abbreviations and field keys of birth dates ("DN 23/11/1955", "b.
    // 14.09.2011", "nascimento": "1939-12-02").
    {L"dn", false},
    {L"b.", false},
    {L"nascimento", true},
    {L"nascido a", true},
    {L"nascida a", true},
    // Admissions, clinic reviews and the start of service in records.
    {L"admitted:", false},
    {L"ricovero", false},
    {L"r/v", false},
    {L"revoir le", false},
    {L"prochain rendez-vous", false},
    {L"\u6b21\u56de\u53d7\u8a3a", false},  // 次回受診
    {L"\u6b21\u56de\u4e88\u7d04", false},  // 次回予約
    {L"in dienst per", false},
    {L"\u4f11\u6687", false},  // 休暇 (leave, with its dates after it)
    {L"\u4f11\u5047", false},  // 休假
    {L"\u8bf7\u5047", false},  // 请假
    {L"\u8acb\u5047", false},  // 請假
    {L"in role since", false},
    {L"discharge planned", false},
    {L"discharge", false},
    {L"promoted to", false},
    {L"in forza dal", false},
    {L"dimissione", false},
    {L"data przyj\u0119cia", false},
    {L"data wypisu", false},
    {L"kontrola w poradni", false},
    {L"wizyta kontrolna", false},
    {L"regressa ao trabalho", false},
    {L"volta ao trabalho", false},
    {L"contract sinds", false},
    {L"service dates from", false},
    {L"joined us", false},
    {L"antig\u00fcedad", false},
    {L"\u0130\u015fe giri\u015f tarihi", false},
    // Birthdays and the ages turned on them ("turns 70 on 14 August",
    // "cumple 90 el 3 de junio", "faz 75 anos no dia 9 de maio").
    {L"turns", false, true},
    {L"turning", false, true},
    {L"b-day", false},
    {L"bday", false},
    {L"anniversaire", false},
    {L"f\u00eate ses", false, true},
    {L"cumple", false, true},
    {L"cumplea\u00f1os", false},
    {L"cumplir\u00e1", false, true},
    {L"compie", false, true},
    {L"compleanno", false},
    {L"compir\u00e0", false, true},
    {L"verjaardag", false},
    {L"jarig", false, true},
    {L"anos no dia", false, true},
    {L"anivers\u00e1rio", false},
    {L"imieniny", false},
    {L"do\u011fum g\u00fcn\u00fc", false},
    // Clinic visits, leave periods and promotions (a period's second date is
    // found after the first).
    {L"visit date", false},
    {L"date of visit", false},
    {L"date of service", false},
    {L"date of surgery", false},
    {L"surgery date", false},
    {L"date of admission", false},
    {L"date of discharge", false},
    {L"sick leave", false},
    {L"parental leave", false},
    {L"maternity leave", false},
    {L"paternity leave", false},
    {L"promoted on", false},
    {L"promotion date", false},
    {L"besuchsdatum", false},
    {L"behandlungsdatum", false},
    {L"krankgeschrieben", false},
    {L"krankmeldung", false},
    {L"arbeitsunf\u00e4hig", false},
    {L"elternzeit", false},
    {L"mutterschutz", false},
    {L"bef\u00f6rdert am", false},
    {L"date de consultation", false},
    {L"arr\u00eat maladie", false},
    {L"arr\u00eat de travail", false},
    {L"cong\u00e9 maternit\u00e9", false},
    {L"cong\u00e9 de maternit\u00e9", false},
    {L"cong\u00e9 parental", false},
    {L"cong\u00e9 paternit\u00e9", false},
    {L"promu le", false},
    {L"promue le", false},
    {L"fecha de consulta", false},
    {L"baja m\u00e9dica", false},
    {L"baja por maternidad", false},
    {L"permiso de maternidad", false},
    {L"licencia de maternidad", false},
    {L"ascendido el", false},
    {L"ascendida el", false},
    {L"data della visita", false},
    {L"congedo di maternit\u00e0", false},
    {L"congedo parentale", false},
    {L"in malattia", false},
    {L"promosso il", false},
    {L"promossa il", false},
    {L"datum bezoek", false},
    {L"ziekteverlof", false},
    {L"zwangerschapsverlof", false},
    {L"ouderschapsverlof", false},
    {L"ziek gemeld", false},
    {L"data da consulta", false},
    {L"licen\u00e7a de maternidade", false},
    {L"licen\u00e7a m\u00e9dica", false},
    {L"baixa m\u00e9dica", false},
    {L"promovido em", false},
    {L"promovida em", false},
    {L"data wizyty", false},
    {L"zwolnienie lekarskie", false},
    {L"urlop macierzy\u0144ski", false},
    {L"urlop rodzicielski", false},
    {L"muayene tarihi", false},
    {L"do\u011fum izni", false},
    {L"hastal\u0131k izni", false},
    {L"terfi tarihi", false},
    {L"\u53d7\u8a3a\u65e5", false},        // 受診日
    {L"\u8a3a\u5bdf\u65e5", false},        // 診察日
    {L"\u7523\u4f11", false},              // 産休
    {L"\u80b2\u4f11", false},              // 育休
    {L"\u5c31\u8bca\u65e5\u671f", false},  // 就诊日期
    {L"\u4ea7\u5047", false},              // 产假
    {L"\u75c5\u5047", false},              // 病假
    // Appointments, hearings and the days a job begins and ends, in each
    // language (a meeting or a project's dates are not among them).
    {L"surgery", false},
    {L"follow-up", false},
    {L"check-up", false},
    {L"court hearing", false},
    {L"last working day", false},
    // Events of a patient's or a family's life, the date within reach after
    // them ("hospitalised at St Mary's on 12 March"; "admitted" alone is also
    // what logs say of requests).
    {L"hospitalized", false},
    {L"hospitalised", false},
    {L"diagnosed", false},
    {L"operated", false},
    {L"vaccinated", false},
    {L"married", false},
    {L"divorced", false},
    {L"aufgenommen", false},
    {L"entlassen", false},
    {L"operiert", false},
    {L"diagnostiziert", false},
    {L"geimpft", false},
    {L"verheiratet", false},
    {L"geschieden", false},
    {L"hospitalis\u00e9", false},
    {L"hospitalis\u00e9e", false},
    {L"op\u00e9r\u00e9", false},
    {L"op\u00e9r\u00e9e", false},
    {L"ingresado", false},
    {L"ingresada", false},
    {L"operado", false},
    {L"operada", false},
    {L"ricoverato", false},
    {L"ricoverata", false},
    {L"operato", false},
    {L"operata", false},
    {L"opgenomen", false},
    {L"geopereerd", false},
    {L"internado", false},
    {L"internada", false},
    {L"operowany", false},
    {L"operowana", false},
    {L"yat\u0131r\u0131ld\u0131", false},
    {L"start date", false},
    {L"joined on", false},
    {L"hired on", false},
    {L"probation ends", false},
    {L"end of probation", false},
    {L"termination date", false},
    {L"eingestellt am", false},
    {L"eintritt am", false},
    {L"probezeit bis", false},
    {L"date d'entr\u00e9e en fonction", false},
    {L"fin de la p\u00e9riode d'essai", false},
    {L"fecha de alta en la empresa", false},
    {L"fine del periodo di prova", false},
    {L"datum uit dienst", false},
    {L"data de in\u00edcio", false},
    {L"i\u015ften \u00e7\u0131k\u0131\u015f tarihi", false},
    {L"date of joining", false},
    {L"termin", false},
    {L"arzttermin", false},
    {L"op-termin", false},
    {L"gerichtstermin", false},
    {L"letzter arbeitstag", false},
    {L"austrittsdatum", false},
    {L"rendez-vous", false},
    {L"date d'entr\u00e9e", false},
    {L"audience", false},
    {L"cita", false},
    {L"cita m\u00e9dica", false},
    {L"fecha de baja", false},
    {L"appuntamento", false},
    {L"udienza", false},
    {L"afspraak", false},
    {L"datum in dienst", false},
    {L"consulta", false},
    {L"audi\u00eancia", false},
    {L"wizyta", false},
    {L"rozprawa", false},
    {L"randevu", false},
    {L"ameliyat", false},
    {L"duru\u015fma", false},
    {L"\u4e88\u7d04\u65e5", false},        // 予約日
    {L"\u624b\u8853\u65e5", false},        // 手術日
    {L"\u9884\u7ea6", false},              // 预约
    {L"\u624b\u672f\u65e5\u671f", false},  // 手术日期
};

// Month names (and their usual abbreviations) of the supported languages,
// with their month number. Lower case; ASCII letters match either case.
struct MonthName {
  std::wstring_view name;
  int month;
};
constexpr MonthName kMonthNames[] = {
    // English
    {L"january", 1},
    {L"february", 2},
    {L"march", 3},
    {L"april", 4},
    {L"may", 5},
    {L"june", 6},
    {L"july", 7},
    {L"august", 8},
    {L"september", 9},
    {L"october", 10},
    {L"november", 11},
    {L"december", 12},
    {L"jan", 1},
    {L"feb", 2},
    {L"mar", 3},
    {L"apr", 4},
    {L"jun", 6},
    {L"jul", 7},
    {L"aug", 8},
    {L"sep", 9},
    {L"sept", 9},
    {L"oct", 10},
    {L"nov", 11},
    {L"dec", 12},
    // German
    {L"januar", 1},
    {L"j\u00e4nner", 1},
    {L"februar", 2},
    {L"m\u00e4rz", 3},
    {L"maerz", 3},
    {L"mai", 5},
    {L"juni", 6},
    {L"juli", 7},
    {L"oktober", 10},
    {L"dezember", 12},
    {L"okt", 10},
    {L"dez", 12},
    // French
    {L"janvier", 1},
    {L"f\u00e9vrier", 2},
    {L"mars", 3},
    {L"avril", 4},
    {L"juin", 6},
    {L"juillet", 7},
    {L"ao\u00fbt", 8},
    {L"septembre", 9},
    {L"octobre", 10},
    {L"novembre", 11},
    {L"d\u00e9cembre", 12},
    // Spanish
    {L"enero", 1},
    {L"febrero", 2},
    {L"marzo", 3},
    {L"abril", 4},
    {L"mayo", 5},
    {L"junio", 6},
    {L"julio", 7},
    {L"agosto", 8},
    {L"septiembre", 9},
    {L"setiembre", 9},
    {L"octubre", 10},
    {L"noviembre", 11},
    {L"diciembre", 12},
    // Italian
    {L"gennaio", 1},
    {L"febbraio", 2},
    {L"aprile", 4},
    {L"maggio", 5},
    {L"giugno", 6},
    {L"luglio", 7},
    {L"settembre", 9},
    {L"ottobre", 10},
    {L"dicembre", 12},
    // Dutch
    {L"januari", 1},
    {L"februari", 2},
    {L"maart", 3},
    {L"mei", 5},
    {L"augustus", 8},
    // Portuguese
    {L"janeiro", 1},
    {L"fevereiro", 2},
    {L"mar\u00e7o", 3},
    {L"maio", 5},
    {L"junho", 6},
    {L"julho", 7},
    {L"setembro", 9},
    {L"outubro", 10},
    {L"novembro", 11},
    {L"dezembro", 12},
    // Polish, in the genitive of dates and the nominative
    {L"stycznia", 1},
    {L"lutego", 2},
    {L"marca", 3},
    {L"kwietnia", 4},
    {L"maja", 5},
    {L"czerwca", 6},
    {L"lipca", 7},
    {L"sierpnia", 8},
    {L"wrze\u015bnia", 9},
    {L"pa\u017adziernika", 10},
    {L"listopada", 11},
    {L"grudnia", 12},
    {L"stycze\u0144", 1},
    {L"luty", 2},
    {L"marzec", 3},
    {L"kwiecie\u0144", 4},
    {L"maj", 5},
    {L"czerwiec", 6},
    {L"lipiec", 7},
    {L"sierpie\u0144", 8},
    {L"wrzesie\u0144", 9},
    {L"pa\u017adziernik", 10},
    {L"listopad", 11},
    {L"grudzie\u0144", 12},
    // Turkish
    {L"ocak", 1},
    {L"\u015fubat", 2},
    {L"\u015eubat", 2},
    {L"mart", 3},
    {L"nisan", 4},
    {L"may\u0131s", 5},
    {L"haziran", 6},
    {L"temmuz", 7},
    {L"a\u011fustos", 8},
    {L"eyl\u00fcl", 9},
    {L"ekim", 10},
    {L"kas\u0131m", 11},
    {L"aral\u0131k", 12},
};

// A table's entries grouped by the first character of their text (ASCII
// letters folded), so that a position is compared with a few entries only.
template <typename Entry, size_t N>
class FirstCharIndex {
 public:
  explicit FirstCharIndex(const Entry (&entries)[N], std::wstring_view Entry::*text) {
    for (const Entry& entry : entries) {
      const wchar_t first = LowerAscii((entry.*text).front());
      if (first < 128) {
        ascii_[first].push_back(&entry);
      } else {
        other_.push_back(&entry);
      }
    }
  }
  // The entries that may stand at a position starting with `c`.
  const std::vector<const Entry*>& For(wchar_t c) const {
    c = LowerAscii(c);
    return c < 128 ? ascii_[c] : other_;
  }

 private:
  std::array<std::vector<const Entry*>, 128> ascii_;
  std::vector<const Entry*> other_;
};

const FirstCharIndex<DateWord, std::size(kDateWords)>& DateWordIndex() {
  static const FirstCharIndex<DateWord, std::size(kDateWords)> index(kDateWords, &DateWord::word);
  return index;
}

const FirstCharIndex<MonthName, std::size(kMonthNames)>& MonthIndex() {
  static const FirstCharIndex<MonthName, std::size(kMonthNames)> index(kMonthNames,
                                                                       &MonthName::name);
  return index;
}

// The length of the run of digits at `pos`.
size_t DigitRun(std::wstring_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - pos;
}

// The value of the `length` digits at `pos`; -1 (outside every range a date
// part may take) for more than four.
int NumberAt(std::wstring_view text, size_t pos, size_t length) {
  if (length > 4) return -1;
  int value = 0;
  for (size_t i = pos; i < pos + length; ++i) value = value * 10 + (text[i] - L'0');
  return value;
}

// The end of a month name at `pos`, or 0. An abbreviation may carry a dot
// before the year ("Feb. 2025"); a dot before anything else ends the sentence.
size_t MonthAt(std::wstring_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  size_t best = 0;
  for (const MonthName* entry : MonthIndex().For(text[pos])) {
    const MonthName& month = *entry;
    if (!StartsWithAt(text, pos, month.name, /*foldCase=*/true)) continue;
    size_t end = pos + month.name.size();
    if (end < text.size() && IsLatinLetter(text[end])) continue;
    if (end + 2 < text.size() && text[end] == L'.' &&
        (IsDigit(text[end + 1]) || (text[end + 1] == L' ' && IsDigit(text[end + 2])))) {
      ++end;
    }
    best = std::max(best, end);
  }
  return best;
}

// Skips blanks (and one line break) at `pos`.
size_t SkipBlanks(std::wstring_view text, size_t pos) {
  bool lineBreak = false;
  while (pos < text.size()) {
    const wchar_t c = text[pos];
    if (c == L'\n' && !lineBreak) {
      lineBreak = true;
    } else if (c != L' ' && c != L'\t' && c != L'\u00a0' && c != L'\r') {
      break;
    }
    ++pos;
  }
  return pos;
}

// Skips one of the small words that join a date's parts ("3 de marzo de
// 1961", "the 3rd of March").
size_t SkipJoiner(std::wstring_view text, size_t pos) {
  for (std::wstring_view joiner : {L"de ", L"of ", L"del "}) {
    if (StartsWithAt(text, pos, joiner, true)) return SkipBlanks(text, pos + joiner.size());
  }
  return pos;
}

// Whether a run of digits ends at `end` (no digit or letter follows).
bool NumberEnds(std::wstring_view text, size_t end) {
  return end >= text.size() || !(IsAsciiAlnum(text[end]));
}

// Whether a year of history stands at `pos`: the date is kept whole.
bool HistoricYearAt(std::wstring_view text, size_t pos) {
  return DigitRun(text, pos) == 4 && NumberEnds(text, pos + 4) &&
         !IsLifeYear(NumberAt(text, pos, 4));
}

// A year after a month or day: four digits (or two after an apostrophe or a
// dash). Returns its end, or 0.
size_t YearAt(std::wstring_view text, size_t pos) {
  size_t at = pos;
  if (at < text.size() && (text[at] == L'\'' || text[at] == L'\u2019')) {
    const size_t run = DigitRun(text, at + 1);
    return run == 2 && NumberEnds(text, at + 3) ? at + 3 : 0;
  }
  const size_t run = DigitRun(text, at);
  if (run != 4 || !NumberEnds(text, at + 4)) return 0;
  return IsLifeYear(NumberAt(text, at, 4)) ? at + 4 : 0;
}

// A day number and its ordinal ending ("3", "3.", "3rd", "1er", "3º").
size_t DayAt(std::wstring_view text, size_t pos) {
  const size_t run = DigitRun(text, pos);
  if (run == 0 || run > 2) return 0;
  const int day = NumberAt(text, pos, run);
  if (day < 1 || day > 31) return 0;
  size_t end = pos + run;
  for (std::wstring_view suffix : {L"st", L"nd", L"rd", L"th", L"er", L".", L"\u00ba", L"\u00b0"}) {
    if (StartsWithAt(text, end, suffix, true) &&
        (suffix.size() == 1 || end + suffix.size() >= text.size() ||
         !IsLatinLetter(text[end + suffix.size()]))) {
      return end + suffix.size();
    }
  }
  return NumberEnds(text, end) ? end : 0;
}

// Digits only: 1961-03-14, 14.03.1961, 03/14/61, 1961/3/14.
size_t NumericDateAt(std::wstring_view text, size_t pos) {
  const size_t first = DigitRun(text, pos);
  if (first == 0 || first > 4 || first == 3) return 0;
  const size_t sepAt = pos + first;
  if (sepAt >= text.size()) return 0;
  const wchar_t sep = text[sepAt];
  if (sep != L'-' && sep != L'/' && sep != L'.') return 0;
  const size_t second = DigitRun(text, sepAt + 1);
  if (second == 0 || second > 2) return 0;
  const size_t sep2At = sepAt + 1 + second;
  if (sep2At >= text.size() || text[sep2At] != sep) return 0;
  const size_t third = DigitRun(text, sep2At + 1);
  const size_t end = sep2At + 1 + third;
  // A fourth part makes it a version or an address ("1.2.2024.5"); a stop
  // alone ends the sentence.
  if (!NumberEnds(text, end) ||
      (end < text.size() && text[end] == sep && end + 1 < text.size() && IsDigit(text[end + 1]))) {
    return 0;
  }
  const int a = NumberAt(text, pos, first);
  const int b = NumberAt(text, sepAt + 1, second);
  const int c = NumberAt(text, sep2At + 1, third);
  if (first == 4) {
    // Year first: month then day.
    if (third == 0 || third > 2 || !IsLifeYear(a)) return 0;
    return b >= 1 && b <= 12 && c >= 1 && c <= 31 ? end : 0;
  }
  if (third != 2 && third != 4) return 0;
  if (third == 4 && !IsLifeYear(c)) return 0;
  // Day and month in either order.
  if (a < 1 || b < 1 || a > 31 || b > 31 || (a > 12 && b > 12)) return 0;
  return end;
}

// Year, month and day with the CJK unit signs: 1961年3月14日, 3月14日, and
// with blanks around the numbers as forms print them ("2023 年 7 月 3 日").
// A Japanese era's year at `pos` ("\u4ee4\u548c7\u5e74", "\u5e73\u6210\u5143\u5e74": Reiwa, Heisei,
// Showa, Taisho); returns its end after "\u5e74", or 0.
size_t EraYearEnd(std::wstring_view text, size_t pos) {
  static constexpr std::wstring_view kEras[] = {L"\u4ee4\u548c", L"\u5e73\u6210", L"\u662d\u548c",
                                                L"\u5927\u6b63"};
  for (std::wstring_view era : kEras) {
    if (text.substr(pos, era.size()) != era) continue;
    size_t at = pos + era.size();
    while (at < text.size() && text[at] == L' ') ++at;
    const size_t run = at < text.size() && text[at] == L'\u5143' ? 1 : DigitRun(text, at);
    if (run == 0 || run > 2) return 0;
    at += run;
    while (at < text.size() && text[at] == L' ') ++at;
    return at < text.size() && text[at] == L'\u5e74' ? at + 1 : 0;
  }
  return 0;
}

bool OpensEra(wchar_t c) {
  return c == L'\u4ee4' || c == L'\u5e73' || c == L'\u662d' || c == L'\u5927';
}

size_t CjkDateAt(std::wstring_view text, size_t pos) {
  const auto unitAfter = [&text](size_t at, size_t run, wchar_t unit) -> size_t {
    size_t i = at + run;
    while (i < text.size() && text[i] == L' ') ++i;
    return i < text.size() && text[i] == unit ? i + 1 : 0;
  };
  const auto skipBlanks = [&text](size_t at) {
    while (at < text.size() && text[at] == L' ') ++at;
    return at;
  };
  size_t at = pos;
  const size_t yearRun = DigitRun(text, at);
  bool any = false;
  if (const size_t era = EraYearEnd(text, pos); era != 0) {
    at = skipBlanks(era);
    any = true;
  } else if (yearRun == 4 && IsLifeYear(NumberAt(text, at, 4))) {
    if (const size_t after = unitAfter(at, 4, L'\u5e74')) {
      at = skipBlanks(after);
      any = true;
    }
  }
  const size_t monthRun = DigitRun(text, at);
  if (monthRun >= 1 && monthRun <= 2) {
    if (const size_t afterMonth = unitAfter(at, monthRun, L'\u6708')) {
      at = afterMonth;
      const size_t dayAt = skipBlanks(at);
      const size_t dayRun = DigitRun(text, dayAt);
      if (dayRun >= 1 && dayRun <= 2) {
        size_t afterDay = unitAfter(dayAt, dayRun, L'\u65e5');
        if (afterDay == 0) afterDay = unitAfter(dayAt, dayRun, L'\u53f7');
        if (afterDay != 0) at = afterDay;
      }
      return at;
    }
  }
  return any ? at : 0;
}

// Words and digits: "3 March 1961", "March 3rd, 1961", "3. März 1961",
// "3 de marzo de 1961", "14-MAR-1961", "March 1961", "3 March".
size_t WrittenDateAt(std::wstring_view text, size_t pos) {
  size_t dayEnd = DayAt(text, pos);
  if (dayEnd != 0) {
    size_t at = dayEnd;
    if (at < text.size() && text[at] == L'-') {
      ++at;
    } else {
      at = SkipJoiner(text, SkipBlanks(text, at));
    }
    const size_t monthEnd = MonthAt(text, at);
    if (monthEnd == 0) return 0;
    at = monthEnd;
    size_t yearFrom = at;
    if (yearFrom < text.size() && text[yearFrom] == L'-') {
      ++yearFrom;
      const size_t run = DigitRun(text, yearFrom);
      if (run == 4 && !IsLifeYear(NumberAt(text, yearFrom, 4))) return 0;
      if ((run == 2 || run == 4) && NumberEnds(text, yearFrom + run)) return yearFrom + run;
      return monthEnd;
    }
    yearFrom = SkipJoiner(text, SkipBlanks(text, yearFrom));
    if (yearFrom < text.size() && text[yearFrom] == L',') yearFrom = SkipBlanks(text, yearFrom + 1);
    if (HistoricYearAt(text, yearFrom)) return 0;
    const size_t yearEnd = YearAt(text, yearFrom);
    return yearEnd != 0 ? yearEnd : monthEnd;
  }
  const size_t monthEnd = MonthAt(text, pos);
  if (monthEnd == 0) return 0;
  size_t at = SkipBlanks(text, monthEnd);
  if (HistoricYearAt(text, at)) return 0;
  const size_t yearOnly = YearAt(text, at);
  if (yearOnly != 0) return yearOnly;
  dayEnd = DayAt(text, at);
  if (dayEnd == 0) return 0;
  at = dayEnd;
  if (at < text.size() && text[at] == L',') ++at;
  if (HistoricYearAt(text, SkipBlanks(text, at))) return 0;
  const size_t yearEnd = YearAt(text, SkipBlanks(text, at));
  if (yearEnd != 0) return yearEnd;
  // A day's trailing dot or comma is punctuation of the sentence.
  while (dayEnd > pos && (text[dayEnd - 1] == L'.' || text[dayEnd - 1] == L',')) --dayEnd;
  return dayEnd;
}

// A date of any form at `pos`: with CJK unit signs, numeric, or in words.
// Returns its end, or 0.
size_t DateAt(std::wstring_view text, size_t pos) {
  size_t end = 0;
  if (IsDigit(text[pos]) || OpensEra(text[pos])) {
    end = CjkDateAt(text, pos);
    if (end == 0) end = NumericDateAt(text, pos);
  }
  return end != 0 ? end : WrittenDateAt(text, pos);
}

// A bare year of a life: "born in 1961".
size_t LifeYearAt(std::wstring_view text, size_t pos) {
  if (DigitRun(text, pos) != 4 || !NumberEnds(text, pos + 4)) return 0;
  if (pos + 4 < text.size() && (text[pos + 4] == L'-' || text[pos + 4] == L'/')) return 0;
  return IsLifeYear(NumberAt(text, pos, 4)) ? pos + 4 : 0;
}

// The date word at `pos` (which starts a word), or null.
const DateWord* DateWordAt(std::wstring_view text, size_t pos) {
  const DateWord* best = nullptr;
  for (const DateWord* entry : DateWordIndex().For(text[pos])) {
    const DateWord& word = *entry;
    if (best != nullptr && best->word.size() >= word.word.size()) continue;
    // Latin words end at a word boundary; CJK ones stand anywhere.
    if (PhraseAt(text, pos, word.word) != 0) best = &word;
  }
  return best;
}

// Words and signs between the two dates of a period ("from 03/02/2025 to
// 21/02/2025", "vom 3.2. bis 21.2.2025", "du ... au ...").
constexpr std::wstring_view kPeriodJoiners[] = {
    L"-",   L"\u2013", L"\u2014", L"to",     L"until",  L"till",     L"through",
    L"bis", L"au",     L"al",     L"hasta",  L"tot",    L"at\u00e9", L"a",
    L"do",  L"~",      L"\u301c", L"\u81f3", L"\u5230", L"t/m",      L"\u304b\u3089",
};

// The second date of a period whose first date ends at `end`: emits it and
// returns its end, or returns `end`.
size_t PeriodEnd(std::wstring_view text, size_t end, std::vector<PIIEntity>& out) {
  size_t at = SkipBlanks(text, end);
  for (std::wstring_view joiner : kPeriodJoiners) {
    const size_t after = PhraseAt(text, at, joiner);
    if (after == 0 ||
        (IsLatinLetter(joiner.front()) && after < text.size() && text[after] != L' ')) {
      continue;
    }
    const size_t from = SkipBlanks(text, after);
    if (from >= text.size() || (!IsDigit(text[from]) && !IsLatinLetter(text[from]))) continue;
    const size_t second = DateAt(text, from);
    if (second == 0) continue;
    Emit(out, text, from, second, L"private_date");
    return second;
  }
  return end;
}

constexpr size_t kMaxFieldLabel = 24;

// Whether the line at `pos` opens with a field's label ("Date:", "Von:").
bool FieldLabelAt(std::wstring_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && end - pos <= kMaxFieldLabel &&
         (IsLatinLetter(text[end]) || text[end] == L'-' || text[end] == L' ')) {
    ++end;
  }
  return end > pos && end < text.size() && text[end] == L':';
}

// Whether the stop at `pos` ends a sentence: a full stop, "!" or "?" before
// a capital, unless it closes a title ("Dr. Weber", "Prof. Rossi").
bool EndsSentence(std::wstring_view text, size_t pos) {
  const wchar_t c = text[pos];
  if (c != L'.' && c != L'!' && c != L'?') return false;
  if (pos + 2 >= text.size() || (text[pos + 1] != L' ' && text[pos + 1] != L'\n')) return false;
  size_t next = pos + 1;
  while (next < text.size() && (text[next] == L' ' || text[next] == L'\n' || text[next] == L'\r')) {
    ++next;
  }
  if (next >= text.size() || !IsUpper(text[next])) return false;
  if (c != L'.') return true;
  size_t start = pos;
  while (start > 0 && IsLatinLetter(text[start - 1])) --start;
  const size_t letters = pos - start;
  return letters == 0 || (letters > 3 && PhraseAt(text, start, L"prof") == 0 &&
                          PhraseAt(text, start, L"dott") == 0);
}

// The start of a weekday's name that stands right before the date at `pos`
// ("Monday, June 16, 2025"), not before `from`; otherwise `pos`.
size_t WeekdayBefore(std::wstring_view text, size_t from, size_t pos) {
  static constexpr std::wstring_view kWeekdays[] = {L"monday",
                                                    L"tuesday",
                                                    L"wednesday",
                                                    L"thursday",
                                                    L"friday",
                                                    L"saturday",
                                                    L"sunday",
                                                    L"mon",
                                                    L"tue",
                                                    L"wed",
                                                    L"thu",
                                                    L"fri",
                                                    L"sat",
                                                    L"sun",
                                                    L"montag",
                                                    L"dienstag",
                                                    L"mittwoch",
                                                    L"donnerstag",
                                                    L"freitag",
                                                    L"samstag",
                                                    L"sonntag",
                                                    L"lundi",
                                                    L"mardi",
                                                    L"mercredi",
                                                    L"jeudi",
                                                    L"vendredi",
                                                    L"samedi",
                                                    L"dimanche",
                                                    L"lunes",
                                                    L"martes",
                                                    L"mi\u00e9rcoles",
                                                    L"jueves",
                                                    L"viernes",
                                                    L"s\u00e1bado",
                                                    L"domingo",
                                                    L"luned\u00ec",
                                                    L"marted\u00ec",
                                                    L"mercoled\u00ec",
                                                    L"gioved\u00ec",
                                                    L"venerd\u00ec",
                                                    L"sabato",
                                                    L"maandag",
                                                    L"dinsdag",
                                                    L"woensdag",
                                                    L"donderdag",
                                                    L"vrijdag",
                                                    L"zaterdag",
                                                    L"zondag"};
  size_t at = pos;
  while (at > from && (text[at - 1] == L' ' || text[at - 1] == L',')) --at;
  size_t word = at;
  while (word > from && IsLatinLetter(text[word - 1])) --word;
  if (word == at || (word > 0 && IsLatinLetter(text[word - 1]))) return pos;
  for (std::wstring_view day : kWeekdays) {
    if (PhraseAt(text, word, day) == at) return word;
  }
  return pos;
}

// A day and a month with a slash and no year ("14/03"), as clinical notes
// write them after a date word. Returns its end, or 0.
size_t DayAndMonthAt(std::wstring_view text, size_t pos) {
  const size_t first = DigitRun(text, pos);
  if (first == 0 || first > 2 || pos + first >= text.size() || text[pos + first] != L'/') return 0;
  const size_t second = DigitRun(text, pos + first + 1);
  const size_t end = pos + first + 1 + second;
  if (second == 0 || second > 2 || !NumberEnds(text, end) ||
      (end < text.size() && text[end] == L'/')) {
    return 0;
  }
  const int day = NumberAt(text, pos, first);
  const int month = NumberAt(text, pos + first + 1, second);
  return day >= 1 && day <= 31 && month >= 1 && month <= 12 ? end : 0;
}

// The first date within reach after a date word ending at `from`; emits it
// and returns its end, or 0.
size_t DateAfter(std::wstring_view text, size_t from, bool yearAlone, std::vector<PIIEntity>& out,
                 bool age = false) {
  const size_t limit = std::min(text.size(), from + kDateWindow);
  for (size_t pos = from; pos < limit; ++pos) {
    const wchar_t c = text[pos];
    // Another sentence or a new entry: the word was about something else.
    if (c == L'\n' && pos + 1 < text.size() && text[pos + 1] == L'\n') return 0;
    if (c == L'\u3002' || c == L'\uff01' || c == L'\uff1f') return 0;
    if (EndsSentence(text, pos)) return 0;
    // A new field of a header or form ("Subject: Termin\nDate: ...").
    if (c == L'\n' && FieldLabelAt(text, pos + 1)) return 0;
    if (pos > 0 && IsAsciiAlnum(text[pos - 1])) continue;
    if (!IsDigit(c) && !IsLatinLetter(c) && !OpensEra(c)) continue;
    size_t end = DateAt(text, pos);
    if (end == 0 && yearAlone) end = LifeYearAt(text, pos);
    if (end == 0) end = DayAndMonthAt(text, pos);
    if (end != 0) {
      Emit(out, text, WeekdayBefore(text, from, pos), end, L"private_date");
      return PeriodEnd(text, end, out);
    }
    // A number that is not a date (a time, an amount) ends the search,
    // but for the age turned on a birthday.
    if (IsDigit(c)) {
      const size_t run = DigitRun(text, pos);
      if (!age || run > 3) return 0;
      age = false;
      pos += run - 1;
    }
  }
  return 0;
}

// Words that follow the date they name, in the languages that put the verb
// or the event last ("am 3. Mai 1950 geboren", "2024年3月14日に入院",
// "14 Mart 2024 tarihinde ameliyat oldu"). `yearAlone` as above.
constexpr DateWord kWordsAfterDates[] = {
    {L"geboren", true},
    {L"gestorben", true},
    {L"verstorben", true},
    {L"operiert", false},
    {L"eingeliefert", false},
    {L"geheiratet", false},
    {L"in elternzeit", false},
    {L"in mutterschutz", false},
    {L"overleden", true},
    {L"geopereerd", false},
    {L"getrouwd", false},
    {L"do\u011fumlu", true},
    {L"do\u011fdu", true},
    {L"do\u011fdum", true},
    {L"ameliyat", false},
    {L"vefat", true},
    {L"evlendi", false},
    {L"evlendik", false},
    {L"evleniyor", false},
    {L"evlenecek", false},
    {L"taburcu", false},
    {L"hastaneye", false},
    {L"\u751f\u307e\u308c", true},  // 生まれ
    {L"\u5165\u9662", false},       // 入院
    {L"\u9000\u9662", false},       // 退院
    {L"\u624b\u8853", false},       // 手術
    {L"\u6b7b\u53bb", true},        // 死去
    {L"\u901d\u53bb", true},        // 逝去
    {L"\u7d50\u5a5a", false},       // 結婚
    {L"\u5165\u793e", false},       // 入社
    {L"\u51fa\u751f", true},        // 出生
    {L"\u4f4f\u9662", false},       // 住院
    {L"\u51fa\u9662", false},       // 出院
    {L"\u624b\u672f", false},       // 手术
    {L"\u53bb\u4e16", true},        // 去世
    {L"\u901d\u4e16", true},        // 逝世
    {L"\u7ed3\u5a5a", false},       // 结婚
    {L"\u5165\u804c", false},       // 入职
    {L"in dienst getreden", false},
    // Appointments and leave ("op 14 maart om 10:40 een afspraak",
    // "7月12日〜7月27日 ... 休暇").
    {L"afspraak", false},
    {L"\u4f11\u6687", false},  // 休暇
    {L"\u7279\u4f11", false},  // 特休
    {L"\u8bf7\u5047", false},  // 请假
    {L"\u8acb\u5047", false},  // 請假
    {L"\u4f11\u5047", false},  // 休假
    // Birthdays ("hat am 3. Mai Geburtstag", "is 24 mei jarig", "6月9日で還暦").
    {L"geburtstag", false},
    {L"jarig", false},
    {L"urodziny", false},
    {L"do\u011fum g\u00fcn\u00fc", false},
    {L"\u9084\u66a6", false},        // 還暦
    {L"\u8a95\u751f\u65e5", false},  // 誕生日
    {L"\u751f\u65e5", false},        // 生日
};
constexpr size_t kBackWindow = 40;  // how far before its word a date may start
constexpr size_t kMaxGap = 16;      // what may stand between the date and its word

// The word at `pos` that names the date before it, or null.
const DateWord* WordAfterDateAt(std::wstring_view text, size_t pos) {
  // The word may go on with a suffix ("ameliyat\u0131m", "Geburtstagsfeier").
  for (const DateWord& word : kWordsAfterDates) {
    if (word.word.front() == LowerAscii(text[pos]) && StartsWithAt(text, pos, word.word, true)) {
      return &word;
    }
  }
  return nullptr;
}

// The date closest before a word at `word` that names it, in the same
// sentence; emits it.
void DateBefore(std::wstring_view text, size_t word, bool yearAlone, std::vector<PIIEntity>& out) {
  size_t bestStart = 0;
  size_t bestEnd = 0;
  for (size_t pos = word > kBackWindow ? word - kBackWindow : 0; pos < word; ++pos) {
    const wchar_t c = text[pos];
    if (!IsDigit(c) && !IsLatinLetter(c)) continue;
    if (pos > 0 && (IsAsciiAlnum(text[pos - 1]) || IsLatinLetter(text[pos - 1]))) continue;
    size_t end = DateAt(text, pos);
    if (end == 0 && yearAlone) end = LifeYearAt(text, pos);
    if (end == 0 || end > word || word - end > kMaxGap || end <= bestEnd) continue;
    const std::wstring_view gap = text.substr(end, word - end);
    if (gap.find_first_of(L".,!?;\n\u3002\uff01\uff1f") != std::wstring_view::npos) continue;
    bestStart = pos;
    bestEnd = end;
  }
  if (bestEnd == 0) return;
  Emit(out, text, bestStart, bestEnd, L"private_date");
  // The first day of a period that ends with it ("5月6日至5月9日請特休").
  static constexpr std::wstring_view kJoiners[] = {L"\u81f3", L"\u301c", L"\uff5e", L"~",
                                                   L"\u2013", L"-",      L" to ",   L" bis ",
                                                   L" al ",   L" au ",   L" tot "};
  for (std::wstring_view joiner : kJoiners) {
    if (bestStart < joiner.size() ||
        text.substr(bestStart - joiner.size(), joiner.size()) != joiner)
      continue;
    const size_t firstEnd = bestStart - joiner.size();
    for (size_t pos = firstEnd > kMaxGap ? firstEnd - kMaxGap : 0; pos < firstEnd; ++pos) {
      if (pos > 0 && (IsAsciiAlnum(text[pos - 1]) || IsLatinLetter(text[pos - 1]))) continue;
      if (!IsDigit(text[pos]) && !IsLatinLetter(text[pos])) continue;
      if (DateAt(text, pos) == firstEnd) {
        Emit(out, text, pos, firstEnd, L"private_date");
        return;
      }
    }
    return;
  }
}

// A table column whose header is a date word ("date_of_birth", "Geburtsdatum").
int LifeDateColumn(std::wstring_view header) {
  const DateWord* word = header.empty() ? nullptr : DateWordAt(header, 0);
  if (word != nullptr && word->word.size() == header.size()) return 1;
  // Headers of a register of people that say no more than a verb does; in
  // running text these words also date requests and log events.
  static constexpr std::wstring_view kColumnWords[] = {L"admitted",
                                                       L"discharged",
                                                       L"joined",
                                                       L"leaving",
                                                       L"left",
                                                       L"started",
                                                       L"signup_date",
                                                       L"signup date",
                                                       L"nascimento",
                                                       L"nacimiento",
                                                       L"naissance",
                                                       L"geboren",
                                                       L"born",
                                                       L"birthday",
                                                       L"since",
                                                       L"member since",
                                                       L"hire date",
                                                       L"hire dt",
                                                       L"hired",
                                                       L"start dt",
                                                       L"eintritt",
                                                       L"austritt",
                                                       L"geb dat",
                                                       L"geb datum",
                                                       L"dob",
                                                       L"data nascita",
                                                       L"data nasc",
                                                       L"data nasc.",
                                                       L"date naissance",
                                                       L"dogum tarihi",
                                                       L"fecha nac",
                                                       L"fecha nac.",
                                                       L"f. nac.",
                                                       L"data ur.",
                                                       L"dn",
                                                       L"\u5165\u4f1a\u65e5\u671f",  // 入会日期
                                                       L"\u5165\u4f1a\u65e5",        // 入会日
                                                       L"\u52a0\u5165\u65e5\u671f",  // 加入日期
                                                       L"n\u00e9(e) le",
                                                       L"n\u00e9 le",
                                                       L"n\u00e9e le",
                                                       L"alta",
                                                       L"fecha alta",
                                                       L"fecha de alta"};  // 加入日期
  for (std::wstring_view w : kColumnWords) {
    if (PhraseAt(header, 0, w) == header.size()) return 1;
  }
  return 0;
}

// A cell of such a column that holds one whole date.
void ColumnDate(std::wstring_view text, size_t start, size_t end, std::vector<PIIEntity>& out) {
  const std::wstring_view row = text.substr(0, end);
  if (DateAt(row, start) == end) {
    Emit(out, text, start, end, L"private_date");
    return;
  }
  // A month and a year ("03/2015", when a member joined).
  if (const size_t month = DigitRun(row, start);
      month >= 1 && month <= 2 && start + month < end && row[start + month] == L'/' &&
      DigitRun(row, start + month + 1) == 4 && start + month + 5 == end) {
    const int m = NumberAt(row, start, month);
    if (m >= 1 && m <= 12 && IsLifeYear(NumberAt(row, start + month + 1, 4))) {
      Emit(out, text, start, end, L"private_date");
      return;
    }
  }
  // A birthday column may give the month and day alone ("03-18", "18.03.").
  const size_t first = DigitRun(row, start);
  if (first == 0 || first > 2 || start + first >= end) return;
  const wchar_t sep = row[start + first];
  if (sep != L'-' && sep != L'/' && sep != L'.') return;
  const size_t second = DigitRun(row, start + first + 1);
  size_t stop = start + first + 1 + second;
  if (sep == L'.' && stop < end && row[stop] == L'.') ++stop;
  if (second == 0 || second > 2 || stop != end) return;
  const int a = NumberAt(row, start, first);
  const int b = NumberAt(row, start + first + 1, second);
  if (a >= 1 && b >= 1 && a <= 31 && b <= 31 && (a <= 12 || b <= 12)) {
    Emit(out, text, start, end, L"private_date");
  }
}

// Stems of the words for a doctor, a clinic or a visit to one; Latin ones
// open a word.
constexpr std::wstring_view kMedicalStems[] = {L"doctor",
                                               L"hospital",
                                               L"clinic",
                                               L"cardiolog",
                                               L"dermatolog",
                                               L"neurolog",
                                               L"oncolog",
                                               L"geriat",
                                               L"dentist",
                                               L"physio",
                                               L"gp ",
                                               L"surgeon",
                                               L"arzt",
                                               L"\u00e4rzt",
                                               L"hausarzt",
                                               L"klinik",
                                               L"krankenhaus",
                                               L"praxis",
                                               L"zahnarzt",
                                               L"kardiolog",
                                               L"m\u00e9decin",
                                               L"docteur",
                                               L"h\u00f4pital",
                                               L"clinique",
                                               L"dentiste",
                                               L"kin\u00e9",
                                               L"m\u00e9dico",
                                               L"cl\u00ednica",
                                               L"cardi\u00f3log",
                                               L"centro de salud",
                                               L"imss",
                                               L"medico",
                                               L"ospedal",
                                               L"clinica",
                                               L"ambulatori",
                                               L"asl ",
                                               L"huisarts",
                                               L"ziekenhuis",
                                               L"kliniek",
                                               L"cardioloog",
                                               L"tandarts",
                                               L"fysio",
                                               L"specialist",
                                               L"lekarz",
                                               L"szpital",
                                               L"przychodni",
                                               L"kardiolog",
                                               L"dentyst",
                                               L"doktor",
                                               L"hastane",
                                               L"kardiyolog",
                                               L"muayene",
                                               L"di\u015f hekim",
                                               L"dr ",
                                               L"dr.",
                                               L"rehab",
                                               L"pulmonar",
                                               L"angiogra",
                                               L"biops",
                                               L"endoscop",
                                               L"colonoscop",
                                               L"ultrasound",
                                               L"mammogra"};
constexpr std::wstring_view kMedicalMarks[] = {
    L"\u75c5\u9662", L"\u533b\u9662", L"\u30af\u30ea\u30cb\u30c3\u30af",  // 病院 医院 クリニック
    L"\u8a3a\u5bdf", L"\u53d7\u8a3a", L"\u6b6f\u79d1",                    // 診察 受診 歯科
    L"\u95e8\u8bca", L"\u6302\u53f7", L"\u590d\u8bca",
    L"\u4f53\u68c0"};  // 门诊 挂号 复诊 体检

bool MedicalWordAt(std::wstring_view text, size_t pos) {
  if (!IsLatinLetter(text[pos]) || (pos > 0 && IsLatinLetter(text[pos - 1]))) return false;
  const wchar_t first = static_cast<wchar_t>(std::towlower(text[pos]));
  for (std::wstring_view stem : kMedicalStems) {
    if (stem.front() != first) continue;
    if (text.size() - pos < stem.size()) continue;
    bool same = true;
    for (size_t k = 0; k < stem.size() && same; ++k) {
      same = static_cast<wchar_t>(std::towlower(text[pos + k])) == stem[k];
    }
    if (same) return true;
  }
  return false;
}

// Where a date in a sentence is one the writer keeps: an invoice's, a
// payment's or a deadline's, named just before it on its line.
bool KeptDateLabelBefore(std::wstring_view text, size_t pos) {
  constexpr size_t kReach = 30;
  size_t from = pos > kReach ? pos - kReach : 0;
  const size_t nl = text.substr(from, pos - from).rfind(L'\n');
  if (nl != std::wstring_view::npos) from += nl + 1;
  const std::wstring_view before = text.substr(from, pos - from);
  static constexpr std::wstring_view kLabels[] = {
      L"invoice", L"rechnung",    L"factur",   L"fattura", L"factuur", L"fatura", L"faktur",
      L"due",     L"f\u00e4llig", L"payment",  L"zahlung", L"paid",    L"issued", L"printed",
      L"as of",   L"stand",       L"deadline", L"frist",   L"bis zum", L"until",  L"closed"};
  for (std::wstring_view label : kLabels) {
    if (ContainsFolded(before, label)) return true;
  }
  return false;
}

// Whether the stop at `pos` ends a sentence: a full stop, "!" or "?" before a
// blank, not after a day's number ("17. April") or a short title ("Dr.").
bool EndsClause(std::wstring_view text, size_t pos) {
  const wchar_t c = text[pos];
  if (c == L'\n' || c == L';' || c == 0x3002 || c == 0xFF01 || c == 0xFF1F) return true;
  if (c != L'.' && c != L'!' && c != L'?') return false;
  if (pos + 1 < text.size() && text[pos + 1] != L' ') return false;
  if (c != L'.') return true;
  size_t start = pos;
  while (start > 0 && IsLatinLetter(text[start - 1])) --start;
  constexpr size_t kShortWord = 3;
  return !(pos > 0 && IsDigit(text[pos - 1])) && pos - start > kShortWord;
}

// Dates in a sentence that names a doctor or a clinic: a patient's
// appointment ("hat am Donnerstag, 17. April um 9:40 einen Termin beim
// Kardiologen", "el 24 de abril a las 10:30 con el cardi\u00f3logo").
void MedicalVisitDates(std::wstring_view text, std::vector<PIIEntity>& out) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    bool medical = false;
    while (end < text.size() && !EndsClause(text, end)) {
      if (!medical) {
        medical = text[end] >= 0x3000
                      ? std::any_of(std::begin(kMedicalMarks), std::end(kMedicalMarks),
                                    [&](std::wstring_view mark) {
                                      return text.substr(end, mark.size()) == mark;
                                    })
                      : MedicalWordAt(text, end);
      }
      ++end;
    }
    for (size_t pos = start; medical && pos < end; ++pos) {
      const wchar_t c = text[pos];
      if (!IsDigit(c) && !IsLatinLetter(c)) continue;
      if (pos > 0 && (IsAsciiAlnum(text[pos - 1]) || IsLatinLetter(text[pos - 1]))) continue;
      // Part of an address, a path or a version ("10.1.2.30:5432").
      if (pos > 0 && std::wstring_view(L".:/-_").find(text[pos - 1]) != std::wstring_view::npos) {
        continue;
      }
      const size_t dateEnd = DateAt(text, pos);
      if (dateEnd == 0 || dateEnd > end) continue;
      if (dateEnd + 1 < text.size() && (text[dateEnd] == L'.' || text[dateEnd] == L':') &&
          IsDigit(text[dateEnd + 1])) {
        continue;
      }
      if (!KeptDateLabelBefore(text, pos)) Emit(out, text, pos, dateEnd, L"private_date");
      pos = dateEnd - 1;
    }
    start = end + 1;
  }
}

}  // namespace

void SecondDateOfPeriod(std::wstring_view text, size_t end, std::vector<PIIEntity>& out) {
  PeriodEnd(text, end, out);
}

void LifeDates(std::wstring_view text, std::vector<PIIEntity>& out) {
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const wchar_t c = text[pos];
    const bool cjk = c >= 0x4E00 && c <= 0x9FFF;
    if (!cjk) {
      if (!IsLatinLetter(c)) continue;
      if (pos > 0 && IsLatinLetter(text[pos - 1])) continue;
    }
    if (const DateWord* after = WordAfterDateAt(text, pos)) {
      DateBefore(text, pos, after->yearAlone, out);
    }
    const DateWord* word = DateWordAt(text, pos);
    if (word == nullptr) continue;
    // "Termin p\u0142atno\u015bci" is a Polish invoice's due date.
    if (PhraseAt(text, pos, L"termin p\u0142atno\u015bci") != 0 ||
        PhraseAt(text, pos, L"termin zap\u0142aty") != 0) {
      continue;
    }
    const size_t after = DateAfter(text, pos + word->word.size(), word->yearAlone, out, word->age);
    if (after != 0) pos = after - 1;
  }
  ColumnCells(text, LifeDateColumn,
              [&](size_t start, size_t end, int) { ColumnDate(text, start, end, out); });
  MedicalVisitDates(text, out);
}

}  // namespace Corvane::RecognizerScan
