#include "devtools/qvdevice/generate.h"

#include <algorithm>
#include <array>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "common/datetime/calendar.h"
#include "common/datetime/minute_time.h"
#include "common/datetime/recurrence.h"
#include "common/datetime/recurrence_writer.h"
#include "common/datetime/zone_record_writer.h"
#include "common/pim/category_bitmap.h"
#include "common/pim/pim_schema.h"
#include "common/platform/errors.h"
#include "common/platform/ink/ink.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/value_text.h"

namespace qv::devtools {

using namespace qv::platform;

namespace {

using Text = std::u16string_view;

// ---- randomness ----

// Independent streams of one seed: contacts, appointments, tasks, alarm notes.
enum class Stream : std::uint64_t { Contacts = 1, Appointments = 2, Tasks = 3, AlarmNotes = 4 };

// The engine's sequence is fixed by the C++ standard; the standard distributions are not,
// so every draw below is made from the raw 64-bit outputs.
class Random {
 public:
  Random(std::uint64_t seed, Stream stream)
      : engine_(Mix(seed ^ (0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(stream)))) {}

  // Uniform in [0, n), n > 0; rejection keeps it unbiased.
  std::uint64_t Below(std::uint64_t n) {
    const std::uint64_t threshold = (0 - n) % n;  // 2^64 mod n
    while (true) {
      const std::uint64_t r = engine_();
      if (r >= threshold) return r % n;
    }
  }
  // Uniform in [low, high].
  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<std::uint64_t>(high - low) + 1));
  }
  bool Percent(int chance) { return Below(100) < static_cast<std::uint64_t>(chance); }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  // SplitMix64's finaliser: nearby seeds give unrelated engine states.
  static std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
  }

  std::mt19937_64 engine_;
};

// ---- the words the items are made of ----

constexpr Text kGivenNames[] = {
    u"John",     u"Mary",   u"Anna",       u"Kenji",   u"Søren",  u"Chloé",  u"Zoë",     u"José",
    u"François", u"Björn",  u"Ángel",      u"Łukasz",  u"Renée",  u"Noël",   u"Inès",    u"Jürgen",
    u"Anaïs",    u"Željko", u"Siobhán",    u"Seán",    u"Maëlle", u"Léa",    u"Hélène",  u"Jörg",
    u"Günter",   u"Ştefan", u"Olivia",     u"Liam",    u"Emma",   u"Noah",   u"Sofía",   u"Lucas",
    u"Mia",      u"Ethan",  u"Isabella",   u"Mateo",   u"Wei",    u"Aiko",   u"Hiroshi", u"Lars",
    u"Ingrid",   u"Sven",   u"Astrid",     u"Pierre",  u"Claire", u"Giulia", u"Marco",   u"Elena",
    u"Dmitri",   u"Olga",   u"Kwame",      u"Amara",   u"Priya",  u"Ahmed",  u"Fatima",  u"Yuki",
    u"Ólafur",   u"Þóra",   u"Małgorzata", u"Bjørn",   u"Åsa",    u"Mikaël", u"Núria",   u"Thomas",
    u"Sarah",    u"David",  u"Laura",      u"Michael", u"Julia",  u"Peter",
};

constexpr Text kSurnames[] = {
    u"Müller",     u"García",    u"Ångström",    u"Smith",     u"Johnson",    u"Nakamura",
    u"Dubois",     u"Øberg",     u"Søndergaard", u"Kowalski",  u"Nowak",      u"Rossi",
    u"Bianchi",    u"Novák",     u"Dvořák",      u"Jensen",    u"Hansen",     u"Fernández",
    u"López",      u"Martínez",  u"Gonçalves",   u"Conceição", u"Çelik",      u"Yılmaz",
    u"O'Brien",    u"Schröder",  u"Weiß",        u"Fischer",   u"Lefèvre",    u"Brown",
    u"Taylor",     u"Wilson",    u"Anderson",    u"Thompson",  u"Nguyễn",     u"Kim",
    u"Park",       u"Singh",     u"Patel",       u"Khan",      u"Chen",       u"Wang",
    u"Tanaka",     u"Suzuki",    u"Ivanova",     u"Petrov",    u"Popescu",    u"Horváth",
    u"Nagy",       u"Virtanen",  u"Mäkinen",     u"Lindqvist", u"Ekström",    u"van der Berg",
    u"de la Cruz", u"MacDonald", u"Smith-Jones", u"Þórsson",   u"Żółkiewski", u"Sørensen",
};

constexpr Text kGenerations[] = {u"Jr.", u"Sr.", u"II", u"III"};

constexpr Text kCompanies[] = {
    u"Acme Corporation",
    u"Halden & Co.",
    u"Blue Fjord Shipping",
    u"Müller Feinmechanik GmbH",
    u"García y Asociados S.L.",
    u"Ångström Optik AB",
    u"Café Lumière",
    u"Nordlys Energi AS",
    u"Société Générale de Jouets",
    u"Kowalski & Syn",
    u"Tanaka Trading K.K.",
    u"Harbourside Dental",
    u"Øresund Logistics A/S",
    u"Zoë's Bakery",
    u"Rossi Costruzioni S.p.A.",
    u"Dvořák Music s.r.o.",
    u"Bright Path Consulting",
    u"Northgate Traders",
    u"Polaris Instruments",
    u"Greenleaf Organics",
    u"Atlas Freight",
    u"Quarry Hill Partners",
    u"Lindqvist Arkitekter",
    u"Sakura Electronics",
    u"Pfeiffer & Söhne KG",
    u"Les Éditions du Lac",
    u"Smith, Barnes & Co.",
    u"Þingvellir Travel ehf.",
};

constexpr Text kTitles[] = {
    u"Sales Manager",
    u"Chief Executive Officer",
    u"Software Engineer",
    u"Accountant",
    u"Head of Purchasing",
    u"Project Lead",
    u"Office Manager",
    u"Marketing Director",
    u"Consultant",
    u"Architect",
    u"Dentist",
    u"Lawyer",
    u"Logistics Coordinator",
    u"Product Owner",
    u"Geschäftsführer",
    u"Directrice générale",
};

constexpr Text kDepartments[] = {
    u"Sales",
    u"Logistics",
    u"Research & Development",
    u"Finance",
    u"Human Resources",
    u"Purchasing",
    u"Marketing",
    u"IT",
    u"Legal",
    u"Customer Service",
};

constexpr Text kOffices[] = {
    u"Building 2, Room 4.12", u"3rd floor, east wing", u"Room B-104",
    u"Head office",           u"Werk 2, Halle 3",      u"Bâtiment A",
};

constexpr Text kNicknames[] = {u"Bob", u"Kiki", u"Mo", u"Lulu", u"Sunny", u"Doc", u"Flo", u"Jojo"};

// Where a contact lives or works; '#' in a pattern is a random digit.
struct City {
  Text name;
  Text region;
  Text country;
  Text phone;
  Text mobile;
  Text postalCode;
  Text streets[3];
  bool numberFirst;  // "12 rue de la Paix" rather than "Hauptstraße 12"
};

constexpr City kCities[] = {
    {u"Berlin",
     u"",
     u"Germany",
     u"+49 30 5550 ####",
     u"+49 151 5550 ####",
     u"10###",
     {u"Hauptstraße", u"Lindenstraße", u"Schönhauser Allee"},
     false},
    {u"Hamburg",
     u"",
     u"Germany",
     u"+49 40 5550 ####",
     u"+49 160 5550 ####",
     u"20###",
     {u"Elbchaussee", u"Große Freiheit", u"Mönckebergstraße"},
     false},
    {u"München",
     u"Bayern",
     u"Germany",
     u"+49 89 5550 ####",
     u"+49 171 5550 ####",
     u"80###",
     {u"Leopoldstraße", u"Maximilianstraße", u"Schleißheimer Straße"},
     false},
    {u"Paris",
     u"Île-de-France",
     u"France",
     u"+33 1 55 50 ## ##",
     u"+33 6 55 50 ## ##",
     u"750##",
     {u"rue de la Paix", u"avenue Victor-Hugo", u"boulevard Saint-Germain"},
     true},
    {u"Lyon",
     u"Auvergne-Rhône-Alpes",
     u"France",
     u"+33 4 55 50 ## ##",
     u"+33 7 55 50 ## ##",
     u"6900#",
     {u"place Bellecour", u"rue Mercière", u"quai Saint-Antoine"},
     true},
    {u"Madrid",
     u"Comunidad de Madrid",
     u"Spain",
     u"+34 91 555 ## ##",
     u"+34 612 55 ## ##",
     u"280##",
     {u"Calle Mayor", u"Calle de Alcalá", u"Paseo de la Castellana"},
     false},
    {u"A Coruña",
     u"Galicia",
     u"Spain",
     u"+34 981 555 ###",
     u"+34 622 55 ## ##",
     u"150##",
     {u"Rúa Real", u"Avenida da Mariña", u"Praza de María Pita"},
     false},
    {u"København",
     u"",
     u"Denmark",
     u"+45 33 55 ## ##",
     u"+45 20 55 ## ##",
     u"1###",
     {u"Strøget", u"Nørrebrogade", u"Østerbrogade"},
     false},
    {u"Stockholm",
     u"",
     u"Sweden",
     u"+46 8 555 ### ##",
     u"+46 70 555 ## ##",
     u"1## ##",
     {u"Drottninggatan", u"Götgatan", u"Strandvägen"},
     false},
    {u"Tromsø",
     u"Troms",
     u"Norway",
     u"+47 77 55 ## ##",
     u"+47 415 55 ###",
     u"9###",
     {u"Storgata", u"Sjøgata", u"Grønnegata"},
     false},
    {u"London",
     u"",
     u"United Kingdom",
     u"+44 20 7946 0###",
     u"+44 7700 900###",
     u"EC1A #BB",
     {u"Baker Street", u"Abbey Road", u"King's Road"},
     true},
    {u"Edinburgh",
     u"Scotland",
     u"United Kingdom",
     u"+44 131 496 0###",
     u"+44 7700 900###",
     u"EH1 #AB",
     {u"Princes Street", u"Royal Mile", u"Leith Walk"},
     true},
    {u"New York",
     u"NY",
     u"United States",
     u"+1 (212) 555-01##",
     u"+1 (917) 555-01##",
     u"100##",
     {u"Broadway", u"Fifth Avenue", u"Madison Avenue"},
     true},
    {u"San Francisco",
     u"CA",
     u"United States",
     u"+1 (415) 555-01##",
     u"+1 (628) 555-01##",
     u"941##",
     {u"Market Street", u"Mission Street", u"Valencia Street"},
     true},
    {u"Tokyo",
     u"Tōkyō-to",
     u"Japan",
     u"+81 3 5550 ####",
     u"+81 90 5550 ####",
     u"1##-####",
     {u"Ginza 4-chōme", u"Shibuya 2-chōme", u"Ōtemachi 1-chōme"},
     false},
    {u"Kraków",
     u"Małopolskie",
     u"Poland",
     u"+48 12 555 ## ##",
     u"+48 512 555 ###",
     u"3#-###",
     {u"ulica Floriańska", u"ulica Grodzka", u"Rynek Główny"},
     false},
    {u"Zürich",
     u"ZH",
     u"Switzerland",
     u"+41 44 555 ## ##",
     u"+41 79 555 ## ##",
     u"80##",
     {u"Bahnhofstrasse", u"Limmatquai", u"Niederdorfstrasse"},
     false},
    {u"Reykjavík",
     u"",
     u"Iceland",
     u"+354 555 ####",
     u"+354 855 ####",
     u"1##",
     {u"Laugavegur", u"Skólavörðustígur", u"Austurstræti"},
     false},
};

constexpr std::string_view kPersonalDomains[] = {"mail.example", "post.example", "inbox.example"};

// In the texts below {G} is a given name, {S} a surname, {C} a city, {O} a company and
// {T} (in exception subjects) the appointment's own subject.
constexpr Text kContactNotes[] = {
    u"Met at the trade fair in Hamburg",
    u"Prefers calls in the morning",
    u"Birthday in May; likes jazz",
    u"Introduced by {G} at the conference in {C}",
    u"Allergic to nuts: remember for the dinner",
    u"Owes us the signed contract, call again next week",
    u"Speaks French, German and a little Japanese",
    u"Prefers e-mail.\r\nAssistant {G} keeps the calendar.",
    u"Send the Christmas card to the home address",
    u"Key contact for the Øresund project",
    u"Former colleague of {G} {S} at {O}",
};

constexpr Text kTimedSubjects[] = {
    u"Dentist",
    u"Quarterly review",
    u"Lunch with {G}",
    u"Call with {S}",
    u"Team meeting",
    u"Project kick-off",
    u"1:1 with {G}",
    u"Flight to {C}",
    u"Yoga class",
    u"Parent-teacher evening",
    u"Budget planning",
    u"Coffee with Zoë",
    u"Haircut",
    u"Car service",
    u"Board meeting",
    u"Design review",
    u"Interview: {G} {S}",
    u"Visit {O}",
    u"Dinner at Café Lumière",
    u"Workshop with {O}",
    u"Piano lesson",
    u"Doctor's appointment",
    u"Pick up {G} from the station",
};

constexpr Text kAllDaySubjects[] = {
    u"{G}'s birthday",        u"Public holiday", u"Trade fair in {C}", u"Vacation",
    u"Conference day",        u"Team offsite",   u"Moving day",        u"Bank holiday",
    u"School holidays begin", u"Release day",
};

constexpr Text kRecurringSubjects[] = {
    u"Weekly planning",   u"Team stand-up", u"Monthly report",     u"Choir rehearsal",
    u"Football training", u"Jour fixe",     u"Steering committee", u"Book club",
    u"Stand-up with {O}", u"Payroll run",
};

constexpr Text kLocations[] = {
    u"Room 4.12",      u"Harbour Street Clinic",
    u"Café Lumière",   u"Conference room B",
    u"Main office",    u"{C}",
    u"Video call",     u"Kantine",
    u"Restaurant Øst", u"Room 2.01",
    u"{O}, {C}",       u"Gym",
    u"Town hall",
};

constexpr Text kAppointmentNotes[] = {
    u"Prepare the sales figures",
    u"Bring the contract",
    u"Agenda: budget, hiring; roadmap",
    u"Parking in the courtyard",
    u"Call {G} if late",
    u"Book a table for four",
    u"Remember the presents",
    u"Slides are on the shared drive\r\nPrint 10 copies",
};

constexpr Text kExceptionSubjects[] = {u"{T} (moved)", u"{T}: extended", u"{T} with {G}",
                                       u"{T} in {C}"};

constexpr Text kPriorityPrefixes[] = {u"A1: ", u"A2: ", u"A3: ", u"A: ", u"B: ", u"B1: ",
                                      u"B2: ", u"C: ",  u"C1: ", u"1: ", u"2: ", u"1A: "};

constexpr Text kTaskSubjects[] = {
    u"Call {O} about the contract",
    u"Buy holiday cards",
    u"Renew passport",
    u"Send invoice to {S}",
    u"Book flights to {C}",
    u"Prepare the sales figures",
    u"Water the plants",
    u"Pay the electricity bill",
    u"Review {G}'s proposal",
    u"Order toner",
    u"Update CV",
    u"Back up the laptop",
    u"Return books to the library",
    u"File the tax return",
    u"Service the car",
    u"Write a thank-you note to {G}",
    u"Cancel the gym membership",
    u"Order a cake for {G}",
    u"Fix the garden gate",
    u"Reply to {S}'s e-mail",
};

constexpr Text kTaskNotes[] = {
    u"Photos from the booth on Main Street",
    u"Ask {G} for the receipts",
    u"Old passport in the desk drawer",
    u"Reference number is on the last letter",
    u"Needs sign-off from {S}",
    u"Check prices at {O} first",
};

constexpr Text kAlarmTexts[] = {
    u"Call the bank about the mortgage",
    u"Pick up the dry cleaning",
    u"Take the medicine",
    u"Leave for the airport",
    u"Call {G} back",
    u"Pay the rent",
    u"Feed the cat",
    u"Meeting in 15 minutes",
    u"Submit the report",
    u"Buy milk and bread",
    u"Turn off the oven",
    u"Check in for the flight to {C}",
    u"Ring Søren about Saturday",
};

// Categories the items are filed under, with how often each is picked.
struct CategoryChoice {
  Text name;
  int weight;
};
constexpr CategoryChoice kCategoryChoices[] = {
    {u"Business", 30},     {u"Personal", 20},     {u"Family", 10},       {u"Friends", 10},
    {u"Holiday Cards", 6}, {u"Clients", 10},      {u"Suppliers", 6},     {u"Projects", 8},
    {u"Travel", 5},        {u"Ideas", 4},         {u"Waiting", 4},       {u"Important", 8},
    {u"Hot Contacts", 4},  {u"Miscellaneous", 3}, {u"Café Regulars", 2}, {u"Øresund Team", 2},
};
constexpr std::size_t kCategoryChoiceCount = std::size(kCategoryChoices);

constexpr std::uint32_t kInkColours[] = {0x000000, 0x800000, 0x0000C0, 0x006000};

// ---- building texts ----

// Draws the names that a pattern's {G} {S} {C} {O} stand for.
struct Tokens {
  Text given;
  Text surname;
  Text city;
  Text company;
  Text subject;  // {T}: the appointment's own subject, in exception subjects
};

Tokens DrawTokens(Random& random) {
  Tokens tokens;
  tokens.given = random.Pick(kGivenNames);
  tokens.surname = random.Pick(kSurnames);
  tokens.city = random.Pick(kCities).name;
  tokens.company = random.Pick(kCompanies);
  return tokens;
}

std::u16string Fill(Text pattern, const Tokens& tokens) {
  std::u16string out;
  out.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'{' && i + 2 < pattern.size() && pattern[i + 2] == u'}') {
      switch (pattern[i + 1]) {
        case u'G':
          out += tokens.given;
          i += 2;
          continue;
        case u'S':
          out += tokens.surname;
          i += 2;
          continue;
        case u'C':
          out += tokens.city;
          i += 2;
          continue;
        case u'O':
          out += tokens.company;
          i += 2;
          continue;
        case u'T':
          out += tokens.subject;
          i += 2;
          continue;
        default:
          break;
      }
    }
    out.push_back(pattern[i]);
  }
  return out;
}

// Each '#' becomes a random digit.
std::u16string Digits(Text pattern, Random& random) {
  std::u16string out(pattern);
  for (char16_t& c : out) {
    if (c == u'#') c = static_cast<char16_t>(u'0' + random.Below(10));
  }
  return out;
}

// Lower-case ASCII for e-mail addresses and web names: letters with marks lose them,
// a few letters are spelled out, blanks and hyphens become `blank`, the rest is dropped.
std::string Ascii(Text text, char blank) {
  struct Spelling {
    char16_t letter;
    const char* ascii;
  };
  static constexpr Spelling kSpellings[] = {
      {u'ä', "ae"}, {u'ö', "oe"}, {u'ü', "ue"}, {u'ß', "ss"}, {u'ø', "oe"},
      {u'å', "aa"}, {u'æ', "ae"}, {u'þ', "th"}, {u'ð', "d"},  {u'Ä', "ae"},
      {u'Ö', "oe"}, {u'Ü', "ue"}, {u'Ø', "oe"}, {u'Å', "aa"}, {u'Æ', "ae"},
      {u'Þ', "th"}, {u'ł', "l"},  {u'Ł', "l"},  {u'ı', "i"},
  };
  // Base letters of the marked Latin letters the tables above use.
  static constexpr std::u16string_view kMarked = u"áàâãçéèêëíìîïñóòôõúùûýÿčďěňřšťžźżśćńęąőűōūăşţễ";
  static constexpr std::string_view kBase = "aaaaceeeeiiiinoooouuuyycdenrstzzzscneaououaste";
  static_assert(kMarked.size() == kBase.size());
  std::string out;
  for (char16_t c : text) {
    const char16_t lower = FoldUnit(c);
    if ((lower >= u'a' && lower <= u'z') || (lower >= u'0' && lower <= u'9')) {
      out.push_back(static_cast<char>(lower));
    } else if (lower == u' ' || lower == u'-') {
      if (!out.empty() && out.back() != blank) out.push_back(blank);
    } else if (auto at = kMarked.find(lower); at != Text::npos) {
      out.push_back(kBase[at]);
    } else {
      for (const Spelling& spelling : kSpellings) {
        if (spelling.letter == lower) {
          out += spelling.ascii;
          break;
        }
      }
    }
  }
  while (!out.empty() && out.back() == blank)
    out.pop_back();
  return out;
}

std::u16string FromAscii(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

std::vector<std::uint8_t> InkNote(Random& random, const std::u16string& text) {
  std::vector<InkStroke> strokes;
  if (random.Percent(30)) {
    const int count = random.Between(1, 3);
    for (int s = 0; s < count; ++s) {
      InkStroke stroke;
      stroke.colour = random.Pick(kInkColours);
      stroke.width = static_cast<std::uint16_t>(random.Between(0, 5) * 10);
      InkPoint point{random.Between(0, 4000), random.Between(0, 3000)};
      const int points = random.Between(1, 16);
      for (int p = 0; p < points; ++p) {
        stroke.points.push_back(point);
        point.x += random.Between(-150, 150);
        point.y += random.Between(-150, 150);
      }
      strokes.push_back(std::move(stroke));
    }
  }
  return MakeInkNote(text, strokes);
}

// ---- dates ----

SystemTime DateOfDay(int julianDay, int minuteOfDay = 0) {
  SystemTime t = datetime::DateOfJulianDay(julianDay);
  t.wHour = static_cast<std::uint16_t>(minuteOfDay / 60);
  t.wMinute = static_cast<std::uint16_t>(minuteOfDay % 60);
  return t;
}

FileTime LocalFileTime(const SystemTime& local) {
  FileTime time;
  SystemTimeToFileTime(local, &time);
  return time;
}

// A local wall time as stored in UTC; unchanged when the zone cannot convert it.
FileTime ToUtc(const SystemTime& local) {
  const FileTime wall = LocalFileTime(local);
  FileTime utc;
  return LocalFileTimeToFileTime(wall, &utc) ? utc : wall;
}

// The same day `months` months later (the month's last day when it is shorter).
SystemTime AddMonths(const SystemTime& date, int months) {
  const int index = date.wYear * 12 + (date.wMonth - 1) + months;
  SystemTime out = date;
  out.wYear = static_cast<std::uint16_t>(index / 12);
  out.wMonth = static_cast<std::uint16_t>(index % 12 + 1);
  out.wDay = static_cast<std::uint16_t>(
      std::min<int>(date.wDay, datetime::DaysInMonth(out.wMonth, out.wYear)));
  return out;
}

// ---- categories ----

struct CategoryUse {
  std::u16string name;
  std::int32_t id = -1;
  Oid record = kNoOid;                   // kNoOid: not in the database yet
  std::array<std::int32_t, 3> stored{};  // contacts, appointments, tasks, as found
  std::array<std::uint64_t, 3> added{};
};

enum ItemIndex { kContactIndex = 0, kAppointmentIndex = 1, kTaskIndex = 2 };

class Categories {
 public:
  // Reads the categories database and gives each category of the generator its
  // identifier: the one stored under the same name, else the lowest free one.
  bool Load(std::string* error) {
    Oid oid = kNoOid;
    DbHandle db = OpenDatabase(&oid, pim::kCategoriesDbName, 0, CEDB_AUTOINCREMENT);
    if (!db) {
      *error = QuoteText(pim::kCategoriesDbName) + ": " + LastErrorText();
      return false;
    }
    std::array<bool, pim::kMaxCategoryId + 1> taken{};
    std::vector<CategoryUse> found;
    const PropId wanted[] = {pim::kPropCategoryName, pim::kPropCategoryId,
                             pim::kPropCategoryContactCount, pim::kPropCategoryAppointmentCount,
                             pim::kPropCategoryTaskCount};
    std::vector<PropVal> props;
    while (true) {
      const Oid record = ReadRecordProps(db, wanted, props);
      if (record == kNoOid) break;
      CategoryUse use;
      use.record = record;
      if (const auto* name = props[0].AsString()) use.name = *name;
      if (props[1].found()) {
        if (const auto* id = std::get_if<std::int16_t>(&props[1].val)) use.id = *id;
      }
      if (pim::IsCategoryId(use.id)) taken[static_cast<std::size_t>(use.id)] = true;
      for (std::size_t t = 0; t < 3; ++t) {
        const auto* count =
            props[2 + t].found() ? std::get_if<std::int16_t>(&props[2 + t].val) : nullptr;
        use.stored[t] = count != nullptr && *count > 0 ? *count : 0;
      }
      found.push_back(std::move(use));
    }
    if (ErrorCode code = GetLastError(); code != ERROR_NO_MORE_ITEMS && code != ERROR_SUCCESS) {
      *error = QuoteText(pim::kCategoriesDbName) + ": " + LastErrorText();
      return false;
    }
    for (const CategoryChoice& choice : kCategoryChoices) {
      auto same = std::find_if(found.begin(), found.end(), [&](const CategoryUse& use) {
        return EqualsNoCase(use.name, choice.name) && pim::IsCategoryId(use.id);
      });
      CategoryUse use;
      if (same != found.end()) {
        use = *same;
      } else {
        use.name = choice.name;
        for (std::size_t id = 0; id < taken.size(); ++id) {
          if (!taken[id]) {
            use.id = static_cast<std::int32_t>(id);
            taken[id] = true;
            break;
          }
        }
      }
      uses_.push_back(std::move(use));
    }
    return true;
  }

  // Files an item under 0 to 3 distinct categories and writes its bitmap (whole 4-byte
  // words) into `bitmap`; false (and `bitmap` empty) for none.
  bool Draw(Random& random, ItemIndex item, Blob* bitmap) {
    bitmap->clear();
    const std::uint64_t roll = random.Below(100);
    const int count = roll < 35 ? 0 : roll < 80 ? 1 : roll < 95 ? 2 : 3;
    int total = 0;
    for (const CategoryChoice& choice : kCategoryChoices)
      total += choice.weight;
    std::array<bool, kCategoryChoiceCount> chosen{};
    for (int n = 0; n < count;) {
      auto point = static_cast<int>(random.Below(static_cast<std::uint64_t>(total)));
      std::size_t index = 0;
      while (point >= kCategoryChoices[index].weight)
        point -= kCategoryChoices[index++].weight;
      if (chosen[index]) continue;
      if (uses_[index].id < 0) break;  // all 1024 identifiers are taken
      chosen[index] = true;
      ++n;
    }
    std::int32_t highest = -1;
    for (std::size_t i = 0; i < kCategoryChoiceCount; ++i) {
      if (chosen[i]) highest = std::max(highest, uses_[i].id);
    }
    if (highest < 0) return false;
    bitmap->assign((static_cast<std::size_t>(highest) / 32 + 1) * 4, 0);
    for (std::size_t i = 0; i < kCategoryChoiceCount; ++i) {
      if (!chosen[i]) continue;
      pim::SetCategoryBit(*bitmap, uses_[i].id, true);
      ++uses_[i].added[item];
    }
    return true;
  }

  // Adds the usage to the categories database: new records for new categories in use,
  // new counts for the others.
  bool Write(DbHandle& db, std::string* error) {
    static constexpr PropId kCounts[] = {pim::kPropCategoryContactCount,
                                         pim::kPropCategoryAppointmentCount,
                                         pim::kPropCategoryTaskCount};
    std::vector<PropVal> props;
    for (const CategoryUse& use : uses_) {
      if (use.added[0] + use.added[1] + use.added[2] == 0) continue;
      props.clear();
      if (use.record == kNoOid) {
        props.push_back(MakeProp(pim::kPropCategoryName, use.name));
        props.push_back(MakeProp(pim::kPropCategoryId, static_cast<std::int16_t>(use.id)));
      }
      for (std::size_t t = 0; t < 3; ++t) {
        if (use.record != kNoOid && use.added[t] == 0) continue;
        const std::uint64_t count = std::min<std::uint64_t>(
            static_cast<std::uint64_t>(use.stored[t]) + use.added[t], 32767);
        props.push_back(MakeProp(kCounts[t], static_cast<std::int16_t>(count)));
      }
      if (WriteRecordProps(db, use.record, props) == kNoOid) {
        *error =
            QuoteText(pim::kCategoriesDbName) + " " + QuoteText(use.name) + ": " + LastErrorText();
        return false;
      }
    }
    return true;
  }

 private:
  std::vector<CategoryUse> uses_;  // one per kCategoryChoices entry, in its order
};

// ---- the items ----

class Generator {
 public:
  Generator(const GenerateOptions& options, Categories& categories)
      : options_(options), categories_(categories) {
    aroundDay_ = datetime::JulianDay(options.around);
    TimeZoneInformation zone;
    if (GetTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID) {
      zoneRecord_ = datetime::WriteStoredZoneRecord(datetime::StoredZoneOf(zone));
    }
  }

  bool Contacts(DbHandle& db, GenerateSummary* summary, std::string* error) {
    Random random(options_.seed, Stream::Contacts);
    std::vector<PropVal> props;
    props.reserve(48);
    Blob bitmap;
    for (std::uint64_t i = 0; i < options_.contacts; ++i) {
      props.clear();
      const Tokens tokens = DrawTokens(random);
      const City& city = random.Pick(kCities);
      const bool person = random.Percent(95);
      const bool employed = !person || random.Percent(70);
      const Text company = random.Pick(kCompanies);
      const std::string companyDomain = Ascii(company, '-') + ".example";
      const Text given = random.Pick(kGivenNames);
      const Text surname = random.Pick(kSurnames);
      auto add = [&props](PropId id, PropValue value) {
        props.push_back(MakeProp(id, std::move(value)));
      };
      if (person) {
        add(pim::kPropContactDisplayName, std::u16string(surname) + u", " + std::u16string(given));
        add(pim::kPropGivenName, std::u16string(given));
        add(pim::kPropSurname, std::u16string(surname));
        if (random.Percent(3)) add(pim::kPropGeneration, std::u16string(random.Pick(kGenerations)));
      } else {
        add(pim::kPropContactDisplayName, std::u16string(company));
      }
      if (employed) {
        add(pim::kPropCompanyName, std::u16string(company));
        if (person && random.Percent(70))
          add(pim::kPropTitle, std::u16string(random.Pick(kTitles)));
        if (random.Percent(40))
          add(pim::kPropDepartment, std::u16string(random.Pick(kDepartments)));
        if (random.Percent(15))
          add(pim::kPropOfficeLocation, std::u16string(random.Pick(kOffices)));
        if (random.Percent(85)) add(pim::kPropBusinessTelephone, Digits(city.phone, random));
      }
      if (person) {
        if (random.Percent(45)) add(pim::kPropHomeTelephone, Digits(city.phone, random));
        if (random.Percent(65)) add(pim::kPropMobileTelephone, Digits(city.mobile, random));
        if (random.Percent(2)) add(pim::kPropRadioTelephone, Digits(city.mobile, random));
        if (random.Percent(3)) add(pim::kPropCarTelephone, Digits(city.mobile, random));
        if (random.Percent(3)) add(pim::kPropHomeFax, Digits(city.phone, random));
        if (random.Percent(5)) add(pim::kPropHome2Telephone, Digits(city.phone, random));
      }
      if (employed && random.Percent(15)) add(pim::kPropBusinessFax, Digits(city.phone, random));
      if (person) {
        if (random.Percent(8)) add(pim::kPropContact4002, std::u16string(random.Pick(kNicknames)));
        if (random.Percent(6)) add(pim::kPropContact4004, std::u16string(tokens.given));
        if (employed && random.Percent(5)) {
          add(pim::kPropContact4006,
              std::u16string(tokens.given) + u" " + std::u16string(tokens.surname));
          add(pim::kPropContact4007, Digits(city.phone, random));
        }
      }
      if (employed && random.Percent(30)) {
        add(pim::kPropContact4008, u"https://www." + FromAscii(companyDomain) + u"/");
      }
      if (person && random.Percent(3)) add(pim::kPropContact4009, Digits(city.mobile, random));
      if (person && random.Percent(4)) {
        add(pim::kPropContact400A, std::u16string(random.Pick(kGivenNames)) + u" and " +
                                       std::u16string(random.Pick(kGivenNames)));
      }
      if (random.Percent(5)) add(pim::kPropContact4023, Digits(u"K-#####", random));
      // The three e-mail addresses.
      const std::string local =
          person ? Ascii(given, '-') + "." + Ascii(surname, '-') : std::string("info");
      const bool email = random.Percent(75);
      if (email) {
        const std::string domain =
            employed ? companyDomain : std::string(random.Pick(kPersonalDomains));
        add(pim::kPropContact4083, FromAscii(local + "@" + domain));
      }
      if (email && person && random.Percent(25)) {
        add(pim::kPropContact4093,
            FromAscii(Ascii(given, '-') + std::to_string(random.Between(1, 99)) + "@" +
                      std::string(random.Pick(kPersonalDomains))));
      }
      if (email && person && random.Percent(5)) {
        add(pim::kPropContact40A3, FromAscii(local + "@alumni.example"));
      }
      // Addresses: business, home, other; each street, city, region, postal code, country.
      const int addressChance[] = {employed ? 40 : 0, person ? 30 : 0, 4};
      for (std::size_t group = 0; group < 3; ++group) {
        if (!random.Percent(addressChance[group])) continue;
        const City& where = group < 2 ? city : random.Pick(kCities);
        const auto& fields = pim::kContactFieldGroupsOfFive[group];
        const std::u16string number = FromAscii(std::to_string(random.Between(1, 199)));
        const std::u16string street(where.streets[random.Below(3)]);
        add(fields[0], where.numberFirst ? number + u" " + street : street + u" " + number);
        add(fields[1], std::u16string(where.name));
        if (!where.region.empty()) add(fields[2], std::u16string(where.region));
        add(fields[3], Digits(where.postalCode, random));
        add(fields[4], std::u16string(where.country));
      }
      if (categories_.Draw(random, kContactIndex, &bitmap)) add(pim::kPropCategories, bitmap);
      if (random.Percent(15)) {
        add(pim::kPropNotes, InkNote(random, Fill(random.Pick(kContactNotes), tokens)));
      }
      if (WriteRecordProps(db, kNoOid, props) == kNoOid) {
        *error = QuoteText(pim::kContactsDbName) + ": " + LastErrorText();
        return false;
      }
      ++summary->contacts;
    }
    return true;
  }

  bool Appointments(DbHandle& db, GenerateSummary* summary, std::string* error) {
    Random random(options_.seed, Stream::Appointments);
    std::vector<PropVal> props;
    props.reserve(16);
    Blob bitmap;
    for (std::uint64_t i = 0; i < options_.appointments; ++i) {
      props.clear();
      Tokens tokens = DrawTokens(random);
      const std::uint64_t kind = random.Below(100);
      const bool allDay = kind < 15;
      const bool recurring = kind >= 85;
      const Text pattern = allDay      ? random.Pick(kAllDaySubjects)
                           : recurring ? random.Pick(kRecurringSubjects)
                                       : random.Pick(kTimedSubjects);
      const std::u16string subject = Fill(pattern, tokens);
      auto add = [&props](PropId id, PropValue value) {
        props.push_back(MakeProp(id, std::move(value)));
      };
      add(pim::kPropSubject, subject);
      if (!allDay && random.Percent(60))
        add(pim::kPropApptLocation, Fill(random.Pick(kLocations), tokens));
      if (allDay) {
        const SystemTime date = DateOfDay(aroundDay_ + random.Between(-180, 180));
        add(pim::kPropApptStart, LocalFileTime(date));
        add(pim::kPropApptAllDay, pim::kAllDayValue);
        add(pim::kPropApptIsRecurring, std::int16_t{0});
        ++summary->allDay;
      } else if (!recurring) {
        const int minute = random.Between(8, 18) * 60 + static_cast<int>(random.Below(4)) * 15;
        add(pim::kPropApptStart, ToUtc(DateOfDay(aroundDay_ + random.Between(-180, 180), minute)));
        add(pim::kPropApptAllDay, std::int32_t{0});
        add(pim::kPropApptIsRecurring, std::int16_t{0});
      } else {
        tokens.subject = subject;
        FileTime firstStart;
        Blob recurrence = Recurrence(random, tokens, &firstStart);
        add(pim::kPropApptStart, firstStart);
        add(pim::kPropApptAllDay, std::int32_t{0});
        add(pim::kPropApptIsRecurring, std::int16_t{1});
        add(pim::kPropApptRecurrence, std::move(recurrence));
        ++summary->recurring;
      }
      if (!zoneRecord_.empty()) add(pim::kPropApptTimeZone, zoneRecord_);
      if (categories_.Draw(random, kAppointmentIndex, &bitmap)) add(pim::kPropCategories, bitmap);
      if (random.Percent(20)) {
        add(pim::kPropNotes, InkNote(random, Fill(random.Pick(kAppointmentNotes), tokens)));
      }
      if (WriteRecordProps(db, kNoOid, props) == kNoOid) {
        *error = QuoteText(pim::kAppointmentsDbName) + ": " + LastErrorText();
        return false;
      }
      ++summary->appointments;
    }
    return true;
  }

  bool Tasks(DbHandle& db, GenerateSummary* summary, std::string* error) {
    Random random(options_.seed, Stream::Tasks);
    std::vector<PropVal> props;
    props.reserve(8);
    Blob bitmap;
    SystemTime noDate = datetime::NoDate();
    const FileTime noDateTime = LocalFileTime(noDate);
    for (std::uint64_t i = 0; i < options_.tasks; ++i) {
      props.clear();
      const Tokens tokens = DrawTokens(random);
      std::u16string subject;
      if (random.Percent(40)) subject = random.Pick(kPriorityPrefixes);
      subject += Fill(random.Pick(kTaskSubjects), tokens);
      props.push_back(MakeProp(pim::kPropSubject, std::move(subject)));
      props.push_back(
          MakeProp(pim::kPropTaskFlag, static_cast<std::int16_t>(random.Percent(25) ? 1 : 0)));
      const FileTime date = random.Percent(30)
                                ? noDateTime
                                : LocalFileTime(DateOfDay(aroundDay_ + random.Between(-60, 120)));
      props.push_back(MakeProp(pim::kPropTaskHitDate, date));
      props.push_back(MakeProp(pim::kPropTaskShownDate, date));
      if (categories_.Draw(random, kTaskIndex, &bitmap)) {
        props.push_back(MakeProp(pim::kPropCategories, bitmap));
      }
      if (random.Percent(25)) {
        props.push_back(
            MakeProp(pim::kPropNotes, InkNote(random, Fill(random.Pick(kTaskNotes), tokens))));
      }
      if (WriteRecordProps(db, kNoOid, props) == kNoOid) {
        *error = QuoteText(pim::kTasksDbName) + ": " + LastErrorText();
        return false;
      }
      ++summary->tasks;
    }
    return true;
  }

  bool AlarmNotes(DbHandle& db, std::int32_t firstNumber, GenerateSummary* summary,
                  std::string* error) {
    Random random(options_.seed, Stream::AlarmNotes);
    std::vector<PropVal> props;
    props.reserve(6);
    for (std::uint64_t i = 0; i < options_.alarmNotes; ++i) {
      props.clear();
      const Tokens tokens = DrawTokens(random);
      const int minute = random.Between(7, 21) * 60 + static_cast<int>(random.Below(12)) * 5;
      const FileTime alarm = ToUtc(DateOfDay(aroundDay_ + random.Between(-30, 60), minute));
      const std::uint64_t ahead = static_cast<std::uint64_t>(random.Between(60, 14 * 1440));
      const FileTime stamp{alarm.value - ahead * kFileTimePerMinute};
      props.push_back(
          MakeProp(pim::kPropAlarmNoteNumber, static_cast<std::int32_t>(firstNumber + i)));
      props.push_back(MakeProp(pim::kPropAlarmNoteNotification, std::uint32_t{0}));
      props.push_back(MakeProp(pim::kPropAlarmNoteTime, alarm));
      props.push_back(MakeProp(pim::kPropAlarmNoteStamp, stamp));
      props.push_back(MakeProp(pim::kPropAlarmNoteUserValue, std::uint32_t{0}));
      props.push_back(MakeProp(pim::kPropAlarmNoteData,
                               InkNote(random, Fill(random.Pick(kAlarmTexts), tokens))));
      if (WriteRecordProps(db, kNoOid, props) == kNoOid) {
        *error = QuoteText(pim::kAlarmNotesDbName) + ": " + LastErrorText();
        return false;
      }
      ++summary->alarmNotes;
    }
    return true;
  }

 private:
  // A recurring appointment's pattern in the device's wall time, with some occurrences
  // deleted and some changed; *firstStart is the first occurrence's start in UTC.
  Blob Recurrence(Random& random, const Tokens& tokens, FileTime* firstStart) {
    const auto type = static_cast<std::uint32_t>(random.Below(4));
    const SystemTime start = DateOfDay(aroundDay_ + random.Between(-120, 60));
    const int dayOfWeek = datetime::DayOfWeek(start);
    const int startMinute = random.Between(8, 17) * 60 + static_cast<int>(random.Below(2)) * 30;
    const int duration = static_cast<int>(random.Below(4) + 1) * 30;
    int count = 0;
    int stepDays = 0;
    int instance = 0;
    datetime::RecurrenceWriter writer(type);
    switch (type) {
      case datetime::kPatternDaily:
        stepDays = random.Between(1, 2);
        count = random.Between(5, 20);
        break;
      case datetime::kPatternWeekly:
        stepDays = 7 * random.Between(1, 2);
        count = random.Between(8, 40);
        writer.PatternFields(datetime::DayMaskOf(dayOfWeek));
        break;
      case datetime::kPatternMonthly:
        count = random.Between(6, 18);
        writer.PatternFields(start.wDay);
        break;
      default:
        count = random.Between(6, 12);
        instance = std::min((start.wDay - 1) / 7 + 1, 4);
        writer.PatternFields(datetime::DayMaskOf(dayOfWeek), static_cast<std::uint32_t>(instance));
        break;
    }
    // The date of occurrence k (0 is the first).
    auto occurrence = [&](int k) {
      if (stepDays != 0) return DateOfDay(datetime::JulianDay(start) + k * stepDays);
      SystemTime month = AddMonths(start, k);
      if (instance != 0) {
        month.wDay = static_cast<std::uint16_t>(datetime::NthDayOfMonth(
            month.wYear, month.wMonth, instance, datetime::DayMaskOf(dayOfWeek)));
      }
      return DateOfDay(datetime::JulianDay(month));
    };
    const SystemTime first = occurrence(0);
    SystemTime firstLocal = first;
    firstLocal.wHour = static_cast<std::uint16_t>(startMinute / 60);
    firstLocal.wMinute = static_cast<std::uint16_t>(startMinute % 60);
    *firstStart = ToUtc(firstLocal);

    // Occurrences 1 .. count-1 may be deleted or changed, never the first.
    std::vector<int> changed;
    std::vector<int> removed;
    if (count > 2 && random.Percent(60)) {
      std::vector<bool> taken(static_cast<std::size_t>(count), false);
      auto drawOccurrence = [&]() {
        int k = 0;
        do {
          k = random.Between(1, count - 1);
        } while (taken[static_cast<std::size_t>(k)]);
        taken[static_cast<std::size_t>(k)] = true;
        return k;
      };
      const int changes = std::min(random.Between(1, 3), count - 1);
      for (int n = 0; n < changes; ++n)
        changed.push_back(drawOccurrence());
      const int deletions = std::min(random.Between(0, 2), count - 1 - changes);
      for (int n = 0; n < deletions; ++n)
        removed.push_back(drawOccurrence());
      std::sort(changed.begin(), changed.end());
    }
    std::vector<int> gone = changed;
    gone.insert(gone.end(), removed.begin(), removed.end());
    std::sort(gone.begin(), gone.end());
    for (int k : gone)
      writer.Deleted(datetime::SystemTimeToMinutes(occurrence(k)));
    for (int k : changed)
      writer.Modified(datetime::SystemTimeToMinutes(occurrence(k)));
    writer
        .PatternRange(datetime::SystemTimeToMinutes(first),
                      datetime::SystemTimeToMinutes(occurrence(count - 1)))
        .Versions(0x3006, 0x3009)
        .Times(static_cast<std::uint32_t>(startMinute),
               static_cast<std::uint32_t>(startMinute + duration));
    for (int k : changed) {
      const datetime::MinuteTime date = datetime::SystemTimeToMinutes(occurrence(k));
      datetime::RecurrenceException exception;
      exception.originalStart = date + static_cast<datetime::MinuteTime>(startMinute);
      exception.start = exception.originalStart;
      if (random.Percent(40)) {
        // Moved by a day or a few hours either way.
        const int shifts[] = {-1440, -120, -60, 60, 120, 1440};
        exception.start = static_cast<datetime::MinuteTime>(
            static_cast<std::int64_t>(exception.start) + random.Pick(shifts));
      }
      exception.end = exception.start + static_cast<datetime::MinuteTime>(duration);
      if (random.Percent(40)) exception.subject = Fill(random.Pick(kExceptionSubjects), tokens);
      if (random.Percent(40)) exception.location = Fill(random.Pick(kLocations), tokens);
      if (random.Percent(30)) {
        exception.notes = InkNote(random, Fill(random.Pick(kAppointmentNotes), tokens));
      }
      if (random.Percent(15)) {
        exception.allDay = 1;
        exception.start = date;
        exception.end = date + datetime::kMinutesPerDay;
      }
      if (!exception.subject && !exception.location && !exception.notes && !exception.allDay) {
        exception.subject = Fill(kExceptionSubjects[0], tokens);
      }
      writer.Exception(std::move(exception));
    }
    return writer.Build();
  }

  const GenerateOptions& options_;
  Categories& categories_;
  int aroundDay_ = 0;
  Blob zoneRecord_;
};

// The databases generate writes, as the suite creates and opens them.
struct DatabaseLayout {
  const char16_t* name;
  std::uint32_t type;
  std::vector<SortOrderSpec> sortOrders;
};

bool OpenOrCreate(const DatabaseLayout& layout, DbHandle* handle, std::string* error) {
  Oid oid = kNoOid;
  *handle = OpenDatabase(&oid, layout.name, 0, 0);
  if (*handle) return true;
  oid = CreateDatabase(layout.name, layout.type, layout.sortOrders);
  if (oid == kNoOid) {
    *error = QuoteText(layout.name) + ": cannot create the database: " + LastErrorText();
    return false;
  }
  *handle = OpenDatabase(&oid, u"", 0, 0);
  if (!*handle) {
    *error = QuoteText(layout.name) + ": " + LastErrorText();
    return false;
  }
  return true;
}

// The highest note number in the alarm-note database, 0 for none.
bool HighestAlarmNoteNumber(std::int32_t* highest, std::string* error) {
  *highest = 0;
  Oid oid = kNoOid;
  DbHandle db = OpenDatabase(&oid, pim::kAlarmNotesDbName, 0, CEDB_AUTOINCREMENT);
  if (!db) {
    *error = QuoteText(pim::kAlarmNotesDbName) + ": " + LastErrorText();
    return false;
  }
  const PropId wanted[] = {pim::kPropAlarmNoteNumber};
  std::vector<PropVal> props;
  while (ReadRecordProps(db, wanted, props) != kNoOid) {
    if (!props[0].found()) continue;
    if (const auto* number = std::get_if<std::int32_t>(&props[0].val)) {
      *highest = std::max(*highest, *number);
    }
  }
  if (ErrorCode code = GetLastError(); code != ERROR_NO_MORE_ITEMS && code != ERROR_SUCCESS) {
    *error = QuoteText(pim::kAlarmNotesDbName) + ": " + LastErrorText();
    return false;
  }
  return true;
}

}  // namespace

bool GenerateData(const GenerateOptions& options, GenerateSummary* summary, std::string* error) {
  GenerateSummary result;
  StoreTransaction txn;
  if (!txn.ok()) {
    *error = "cannot start a transaction: " + LastErrorText();
    return false;
  }
  const DatabaseLayout layouts[] = {
      {pim::kCategoriesDbName, 0, {{pim::kPropCategoryName, 0}}},
      {pim::kContactsDbName, 0, {{pim::kPropContactDisplayName, 0}}},
      {pim::kAppointmentsDbName, 0, {{pim::kPropApptStart, 0}}},
      {pim::kTasksDbName, 0, {{pim::kPropTaskFlag, 0}}},
      {pim::kAlarmNotesDbName,
       pim::kAlarmNotesDbType,
       {pim::kAlarmNotesSortOrders.begin(), pim::kAlarmNotesSortOrders.end()}},
  };
  DbHandle handles[std::size(layouts)];
  for (std::size_t i = 0; i < std::size(layouts); ++i) {
    if (!OpenOrCreate(layouts[i], &handles[i], error)) return false;
  }
  DbHandle& categoriesDb = handles[0];
  DbHandle& alarmNotesDb = handles[4];

  std::int32_t highest = 0;
  if (!HighestAlarmNoteNumber(&highest, error)) return false;
  if (options.alarmNotes > static_cast<std::uint64_t>(65535 - highest)) {
    *error = "alarm notes are numbered 1 to 65535 and " + std::to_string(highest) +
             " is taken: at most " + std::to_string(65535 - highest) + " more fit";
    return false;
  }

  Categories categories;
  if (!categories.Load(error)) return false;
  Generator generator(options, categories);
  if (!generator.Contacts(handles[1], &result, error) ||
      !generator.Appointments(handles[2], &result, error) ||
      !generator.Tasks(handles[3], &result, error) ||
      !generator.AlarmNotes(alarmNotesDb, highest + 1, &result, error) ||
      !categories.Write(categoriesDb, error)) {
    return false;
  }
  if (!txn.Commit()) {
    *error = "cannot commit: " + LastErrorText();
    return false;
  }
  *summary = result;
  return true;
}

}  // namespace qv::devtools
