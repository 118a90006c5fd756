/*
 * Finds the readable name of a property in two steps: the database's name is turned into one bit,
 * then a constant table is searched for an entry with the same identifier whose mask holds that
 * bit. An unknown database and an unknown property both give an empty view. The views returned
 * point at string literals and stay valid for the whole run, so callers need not copy them.
 */
#include "devtools/qvdevice/prop_names.h"

#include <cstdint>

#include "common/pim/pim_schema.h"
#include "common/platform/text.h"

namespace qv::devtools {

namespace {

// The databases a name holds in, as bits.
enum : std::uint8_t {
  // Each database has a bit of its own, so that one entry can name several: kAppointments | kTasks
  // is 6, and testing it with kTasks (4) gives 4, with kContacts (1) gives 0.
  kContacts = 1,
  kAppointments = 2,
  kTasks = 4,
  kCategories = 8,
  kAlarmNotes = 16,
  // The three item databases together, 1 + 2 + 4 = 7, for properties that mean the same in each of
  // them.
  kItems = kContacts | kAppointments | kTasks,
};

struct PropNameEntry {
  // Compared whole, so an identifier that differs in any bit is another property and does not
  // match.
  platform::PropId id;
  // A mask of the bits above, not a single database.
  std::uint8_t databases;
  std::string_view name;
};

// The search takes the first match, so two entries with the same identifier must not share a
// database bit, or the second would never be found. The grouping by database is for the reader;
// the mask alone decides where a name holds. An entry whose mask is 0 could not be found at all.
constexpr PropNameEntry kPropNames[] = {
    {pim::kPropCategories, kItems, "categories"},
    {pim::kPropNotes, kItems, "notes"},
    {pim::kPropSubject, kAppointments | kTasks, "subject"},
    // Appointments.
    {pim::kPropApptStart, kAppointments, "start"},
    {pim::kPropApptAllDay, kAppointments, "all-day"},
    {pim::kPropApptRecurrence, kAppointments, "recurrence"},
    {pim::kPropApptIsRecurring, kAppointments, "recurring"},
    {pim::kPropApptLocation, kAppointments, "location"},
    {pim::kPropApptTimeZone, kAppointments, "time zone"},
    // Tasks.
    {pim::kPropTaskFlag, kTasks, "completed"},
    {pim::kPropTaskHitDate, kTasks, "date"},
    {pim::kPropTaskShownDate, kTasks, "shown date"},
    // Contacts.
    {pim::kPropContactDisplayName, kContacts, "display name"},
    {pim::kPropCompanyName, kContacts, "company"},
    {pim::kPropGeneration, kContacts, "generation"},
    {pim::kPropGivenName, kContacts, "given name"},
    {pim::kPropBusinessTelephone, kContacts, "business telephone"},
    {pim::kPropHomeTelephone, kContacts, "home telephone"},
    {pim::kPropSurname, kContacts, "surname"},
    {pim::kPropTitle, kContacts, "title"},
    {pim::kPropDepartment, kContacts, "department"},
    {pim::kPropOfficeLocation, kContacts, "office"},
    {pim::kPropMobileTelephone, kContacts, "mobile telephone"},
    {pim::kPropRadioTelephone, kContacts, "radio telephone"},
    {pim::kPropCarTelephone, kContacts, "car telephone"},
    {pim::kPropBusinessFax, kContacts, "business fax"},
    {pim::kPropHomeFax, kContacts, "home fax"},
    {pim::kPropHome2Telephone, kContacts, "second home telephone"},
    {pim::kPropContact4002, kContacts, "nickname"},
    {pim::kPropContact4004, kContacts, "spouse"},
    {pim::kPropContact4006, kContacts, "assistant"},
    {pim::kPropContact4007, kContacts, "assistant's telephone"},
    {pim::kPropContact4008, kContacts, "web page"},
    {pim::kPropContact4009, kContacts, "pager"},
    {pim::kPropContact400A, kContacts, "children"},
    {pim::kPropContact4023, kContacts, "customer number"},
    {pim::kPropContact4083, kContacts, "e-mail"},
    {pim::kPropContact4093, kContacts, "e-mail 2"},
    {pim::kPropContact40A3, kContacts, "e-mail 3"},
    {pim::kContactFieldGroupsOfFive[0][0], kContacts, "business street"},
    {pim::kContactFieldGroupsOfFive[0][1], kContacts, "business city"},
    {pim::kContactFieldGroupsOfFive[0][2], kContacts, "business region"},
    {pim::kContactFieldGroupsOfFive[0][3], kContacts, "business postal code"},
    {pim::kContactFieldGroupsOfFive[0][4], kContacts, "business country"},
    {pim::kContactFieldGroupsOfFive[1][0], kContacts, "home street"},
    {pim::kContactFieldGroupsOfFive[1][1], kContacts, "home city"},
    {pim::kContactFieldGroupsOfFive[1][2], kContacts, "home region"},
    {pim::kContactFieldGroupsOfFive[1][3], kContacts, "home postal code"},
    {pim::kContactFieldGroupsOfFive[1][4], kContacts, "home country"},
    {pim::kContactFieldGroupsOfFive[2][0], kContacts, "other street"},
    {pim::kContactFieldGroupsOfFive[2][1], kContacts, "other city"},
    {pim::kContactFieldGroupsOfFive[2][2], kContacts, "other region"},
    {pim::kContactFieldGroupsOfFive[2][3], kContacts, "other postal code"},
    {pim::kContactFieldGroupsOfFive[2][4], kContacts, "other country"},
    // Categories.
    {pim::kPropCategoryName, kCategories, "category name"},
    {pim::kPropCategoryId, kCategories, "category identifier"},
    {pim::kPropCategoryContactCount, kCategories, "contacts in it"},
    {pim::kPropCategoryAppointmentCount, kCategories, "appointments in it"},
    {pim::kPropCategoryTaskCount, kCategories, "tasks in it"},
    // Alarm notes.
    {pim::kPropAlarmNoteNumber, kAlarmNotes, "note number"},
    {pim::kPropAlarmNoteNotification, kAlarmNotes, "notification handle"},
    {pim::kPropAlarmNoteTime, kAlarmNotes, "alarm time (UTC)"},
    {pim::kPropAlarmNoteStamp, kAlarmNotes, "time stamp (UTC)"},
    {pim::kPropAlarmNoteUserValue, kAlarmNotes, "writer's value"},
    {pim::kPropAlarmNoteData, kAlarmNotes, "note"},
};

// Gives exactly one bit for a known database and 0 for any other, so the result can be tested
// directly against an entry's mask.
std::uint8_t DatabaseBit(std::u16string_view database) {
  const struct {
    std::u16string_view name;
    std::uint8_t bit;
  } known[] = {{pim::kContactsDbName, kContacts},
               {pim::kAppointmentsDbName, kAppointments},
               {pim::kTasksDbName, kTasks},
               {pim::kCategoriesDbName, kCategories},
               {pim::kAlarmNotesDbName, kAlarmNotes}};
  for (const auto& entry : known) {
    // Case is ignored here, so a name typed in another case on the command line still finds its
    // database.
    if (platform::EqualsNoCase(entry.name, database)) return entry.bit;
  }
  // Zero shares no bit with any mask and so can stand for "no names here".
  return 0;
}

}  // namespace

// For example, the subject property has the mask 6: asked for in the tasks database (4) it is
// "subject", asked for in the contacts database (1) it has no name.
std::string_view PropName(std::u16string_view database, platform::PropId id) {
  const std::uint8_t bit = DatabaseBit(database);
  // The search would find nothing with a bit of 0 either; leaving here saves the walk through the
  // table.
  if (bit == 0) return {};
  for (const PropNameEntry& entry : kPropNames) {
    // The identifier alone is not enough: a property known in one database must stay nameless in
    // the others, where its number may mean something else.
    if (entry.id == id && (entry.databases & bit) != 0) return entry.name;
  }
  return {};
}

}  // namespace qv::devtools
