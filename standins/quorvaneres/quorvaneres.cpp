// Stand-in for the suite's resource library: the texts that the suite loads by number.
//
// The wording of every text here is our own; only the numbers and the format directives
// (one %d or %s where a text is formatted) are what the suite relies on. The list is
// kept in docs/resources.md as well.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "common/platform/resources.h"

namespace {

struct Entry {
  std::uint32_t id;
  const char16_t* text;
};

// Sorted by number.
constexpr Entry kStrings[] = {
    {10000, u"Quorvane"},  // caption of the suite's message boxes
    {23004, u"Contacts"},  // default name of the contacts group
    {45018, u"Filter"},    // a saved filter's default name when its view is not known
    // Views, in the default names of saved filters (63749).
    {52000, u"Today"},
    {52001, u"Day"},
    {52002, u"Hourly Week"},
    {52003, u"Week"},
    {52004, u"Tasks"},
    {52005, u"Contacts"},
    {52012, u"Agenda"},
    {52013, u"Month"},
    // Journal: item events (one %s, the item's label), its menu, the export notice.
    {53000, u"Deleted: %s"},
    {53001, u"Completed: %s"},
    {53002, u"Created: %s"},
    {53007, u"View Journal"},
    {53008, u"Export Journal"},
    {53009, u"Journal"},
    // Colour tables: the views' names in the colour dialog, then the colours (one number
    // names the same colour in every view that has it; 60054 to 60059 are the date
    // picker's). See docs/colours.md.
    {59000, u"Today"},
    {59001, u"Agenda"},
    {59002, u"Week"},
    {59003, u"Month"},
    {59004, u"Alarm Notes"},
    {59005, u"Year"},
    {59006, u"Tasks"},
    {59007, u"Contacts"},
    {59008, u"Hourly Day"},
    {59009, u"Hourly Week"},
    {60000, u"Text"},
    {60001, u"Background"},
    {60002, u"Date heading background"},
    {60003, u"Date heading text"},
    {60005, u"Past appointment text"},
    {60007, u"Task text"},
    {60008, u"High-priority task text"},
    {60009, u"Low-priority task text"},
    {60010, u"Task due today text"},
    {60011, u"Recurring appointment text"},
    {60012, u"Busy appointment text"},
    {60014, u"Tentative appointment text"},
    {60016, u"Free appointment text"},
    {60018, u"Out-of-office appointment text"},
    {60021, u"Today's background"},
    {60023, u"Weekend background"},
    {60024, u"Today's heading background"},
    {60025, u"Today's heading text"},
    {60026, u"Today's frame"},
    {60027, u"Busy time bar"},
    {60028, u"Tentative time bar"},
    {60029, u"Free time bar"},
    {60030, u"Out-of-office time bar"},
    {60031, u"Selection"},
    {60032, u"Week number text"},
    {60033, u"Task marker"},
    {60034, u"Task marker text"},
    {60035, u"All-day event bar"},
    {60036, u"All-day event text"},
    {60037, u"Anniversary marker"},
    {60038, u"Weekend heading background"},
    {60039, u"Weekend heading text"},
    {60040, u"Work telephone"},
    {60041, u"Home telephone"},
    {60042, u"Mobile telephone"},
    {60043, u"Car telephone"},
    {60044, u"Fax number"},
    {60045, u"Pager number"},
    {60046, u"E-mail address"},
    {60047, u"Alternate row background"},
    {60048, u"Days of other months"},
    {60050, u"Weekday names"},
    {60051, u"Day numbers"},
    {60052, u"Grid lines"},
    {60053, u"Contact text"},
    {60054, u"Date picker background"},
    {60055, u"Date picker month background"},
    {60056, u"Date picker text"},
    {60057, u"Date picker title background"},
    {60058, u"Date picker title text"},
    {60059, u"Date picker days of other months"},
    {60060, u"Selected day background"},
    {60061, u"Company text"},
    {60062, u"Category text"},
    {60063, u"Details background"},
    {60064, u"Contact details text"},
    {60065, u"Details headings"},
    {60066, u"Contact list heading"},
    {60067, u"Index tab background"},
    {60068, u"Index tab text"},
    {60069, u"Index tab frame"},
    {60074, u"Linked item text"},
    {60075, u"Day number background"},
    {60076, u"Selected day frame"},
    {60078, u"Month name text"},
    {60079, u"Month name background"},
    {60080, u"Navigation arrows"},
    {60081, u"Separator lines"},
    {60082, u"Note background"},
    {60084, u"Task details text"},
    {60085, u"List heading"},
    {60086, u"Half-hour lines"},
    {60087, u"Time ruler text"},
    {60088, u"Working hours background"},
    {60089, u"Hour lines"},
    {60090, u"Title background"},
    {60091, u"Title text"},
    {60092, u"Month names"},
    {60093, u"Year grid lines"},
    {60094, u"All-day area text"},
    {60095, u"All-day area background"},
    {60096, u"Selected time slots"},
    {60097, u"Note text"},
    {60098, u"Note ruling"},
    {60099, u"Day summary text"},
    {60100, u"Appointment marker"},
    {60101, u"Recurring appointment marker"},
    {60102, u"Time ruler lines"},
    {60103, u"Small calendar text"},
    {60104, u"Small calendar background"},
    {60105, u"Alarm time text"},
    {60106, u"Completed task text"},
    // Deleting completed tasks: nothing to delete, and the question (one %d, the count).
    {63012, u"There are no completed tasks to delete."},
    {63013, u"Delete %d completed task(s)? This cannot be undone."},
    {63017, u"The journal was exported to %s."},
    // The device language, compared with "EN".
    {63502, u"EN"},
    // Colour tables: the colours of the item previews and the name of their table.
    {63625, u"Appointment preview background"},
    {63626, u"Appointment preview text"},
    {63627, u"Appointment preview details"},
    {63628, u"Task preview background"},
    {63629, u"Task preview text"},
    {63630, u"Task preview details"},
    {63631, u"Contact preview background"},
    {63632, u"Contact preview text"},
    {63633, u"Contact preview details"},
    {63634, u"Previews"},
    // Find: its title, the kind chooser's entries (plural), the results' labels, the
    // result list's column, its message rows, the Find button's two captions and the
    // notice when its search engine cannot start.
    {63651, u"Quorvane Find"},
    {63652, u"All Items"},
    {63653, u"Alarm Notes"},
    {63654, u"Alarm Note"},
    {63655, u"Appointments"},
    {63656, u"Appointment"},
    {63657, u"Contacts"},
    {63658, u"Contact"},
    {63659, u"Tasks"},
    {63660, u"Task"},
    {63661, u"All Day Event"},
    {63662, u"Results"},
    {63663, u"The search could not be started: the device's databases cannot be opened."},
    {63664, u"Searching..."},
    {63665, u"Find"},
    {63666, u"Stop"},
    {63667, u"No matching items found."},
    // The default name of a saved filter: the view's name (52000 to 52013, 45018).
    {63749, u"%s Filter"},
};

constexpr bool SortedUnique() {
  for (std::size_t i = 1; i < std::size(kStrings); ++i) {
    if (kStrings[i - 1].id >= kStrings[i].id) return false;
  }
  return true;
}
static_assert(SortedUnique(), "kStrings must be sorted by number without repeats");

}  // namespace

extern "C" __attribute__((visibility("default"))) const char16_t* QvResourceString(
    std::uint32_t id) {
  const auto* it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                    [](const Entry& e, std::uint32_t n) { return e.id < n; });
  return it != std::end(kStrings) && it->id == id ? it->text : nullptr;
}

static_assert(std::is_same_v<decltype(&QvResourceString), qv::platform::ResourceStringEntry>);
