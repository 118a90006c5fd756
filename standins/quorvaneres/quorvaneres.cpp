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
    // Journal: item events (one %s, the item's label), its menu, the export notice.
    {53000, u"Deleted: %s"},
    {53001, u"Completed: %s"},
    {53002, u"Created: %s"},
    {53007, u"View Journal"},
    {53008, u"Export Journal"},
    {53009, u"Journal"},
    // Deleting completed tasks: nothing to delete, and the question (one %d, the count).
    {63012, u"There are no completed tasks to delete."},
    {63013, u"Delete %d completed task(s)? This cannot be undone."},
    {63017, u"The journal was exported to %s."},
    // The device language, compared with "EN".
    {63502, u"EN"},
    // Kinds of item: the kind chooser's entries (plural) and the results' labels.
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
