// The organizer's databases as the suite knows them: item types, database names and
// every property identifier that the suite reads or writes, the suite's own alarm-note
// database included.
//
// The identifiers of the 0x3Axx group and 0x0037001F are the published MAPI tags of the
// same meaning. The organizer owns the three item databases and the categories
// database; the suite never creates them.
#pragma once

#include <array>
#include <cstdint>

#include "common/platform/object_store/object_store.h"

namespace qv::pim {

using platform::PropId;

// The item types used across the suite. Values other than these occur (stored in
// settings, passed by callers) and mean "not an item of the three databases"; they are
// carried as ItemType{n} and every operation treats them as such.
enum class ItemType : std::int32_t {
  None = 0,
  Appointment = 1,
  Contact = 2,
  Task = 3,
};

constexpr std::int32_t ToInt(ItemType type) {
  return static_cast<std::int32_t>(type);
}

// Database names, passed to the store exactly as they are.
inline constexpr char16_t kAppointmentsDbName[] = u"Appointments Database";
inline constexpr char16_t kContactsDbName[] = u"Contacts Database";
inline constexpr char16_t kTasksDbName[] = u"Tasks Database";
inline constexpr char16_t kCategoriesDbName[] = u"\\Categories Database";

// Highest category identifier: a CategoryBitmap holds bits 0 to 1023.
inline constexpr std::int32_t kMaxCategoryId = 1023;
inline constexpr std::size_t kCategoryBitmapBytes = 128;

// --- All three item databases ---
// Categories of the item: a CategoryBitmap.
inline constexpr PropId kPropCategories = 0x00160041;
// Notes of the item, in the ink-note format.
inline constexpr PropId kPropNotes = 0x00170041;

// --- Tasks and appointments ---
inline constexpr PropId kPropSubject = 0x0037001F;

// --- Appointments ---
// Start time: UTC, or local time when the all-day value is 1.
inline constexpr PropId kPropApptStart = 0x420D0040;
// 1 for an all-day appointment; any other value (or none) for a timed one.
inline constexpr PropId kPropApptAllDay = 0x42150003;
inline constexpr std::int32_t kAllDayValue = 1;
// Recurrence pattern with its exceptions.
inline constexpr PropId kPropApptRecurrence = 0x40150041;
// Non-zero for a recurring appointment.
inline constexpr PropId kPropApptIsRecurring = 0x42230002;
// The location; searched together with the subject.
inline constexpr PropId kPropApptLocation = 0x4208001F;
// The time zone the appointment was made in (a stored zone record).
inline constexpr PropId kPropApptTimeZone = 0x00010041;

// --- Tasks ---
// Non-zero for a task that DeleteFlaggedTasks removes (a completed task).
inline constexpr PropId kPropTaskFlag = 0x410F0002;
// The date kept as a search hit's date and handed to the task editor.
inline constexpr PropId kPropTaskHitDate = 0x41040040;
// The date shown as a short date when its year lies from 1900 to 2999.
inline constexpr PropId kPropTaskShownDate = 0x41050040;

// --- Contacts ---
inline constexpr PropId kPropContactDisplayName = 0x4013001F;
inline constexpr PropId kPropCompanyName = 0x3A16001F;
inline constexpr PropId kPropGeneration = 0x3A05001F;
inline constexpr PropId kPropGivenName = 0x3A06001F;
inline constexpr PropId kPropBusinessTelephone = 0x3A08001F;
inline constexpr PropId kPropHomeTelephone = 0x3A09001F;
inline constexpr PropId kPropSurname = 0x3A11001F;
inline constexpr PropId kPropTitle = 0x3A17001F;
inline constexpr PropId kPropDepartment = 0x3A18001F;
inline constexpr PropId kPropOfficeLocation = 0x3A19001F;
inline constexpr PropId kPropMobileTelephone = 0x3A1C001F;
inline constexpr PropId kPropRadioTelephone = 0x3A1D001F;
inline constexpr PropId kPropCarTelephone = 0x3A1E001F;
inline constexpr PropId kPropBusinessFax = 0x3A24001F;
inline constexpr PropId kPropHomeFax = 0x3A25001F;
inline constexpr PropId kPropHome2Telephone = 0x3A2F001F;
// The organizer's own contact text fields, known to the suite by number only.
inline constexpr PropId kPropContact4002 = 0x4002001F;
inline constexpr PropId kPropContact4004 = 0x4004001F;
inline constexpr PropId kPropContact4006 = 0x4006001F;
inline constexpr PropId kPropContact4007 = 0x4007001F;
inline constexpr PropId kPropContact4008 = 0x4008001F;
inline constexpr PropId kPropContact4009 = 0x4009001F;
inline constexpr PropId kPropContact400A = 0x400A001F;
inline constexpr PropId kPropContact4023 = 0x4023001F;
inline constexpr PropId kPropContact4083 = 0x4083001F;
inline constexpr PropId kPropContact4093 = 0x4093001F;
inline constexpr PropId kPropContact40A3 = 0x40A3001F;
// 0x4040001F to 0x404E001F: three groups of five fields.
inline constexpr std::array<std::array<PropId, 5>, 3> kContactFieldGroupsOfFive{{
    {0x4040001F, 0x4041001F, 0x4042001F, 0x4043001F, 0x4044001F},
    {0x4045001F, 0x4046001F, 0x4047001F, 0x4048001F, 0x4049001F},
    {0x404A001F, 0x404B001F, 0x404C001F, 0x404D001F, 0x404E001F},
}};
// A group of three fields.
inline constexpr std::array<PropId, 3> kContactFieldGroupOfThree{kPropContact4083, kPropContact4093,
                                                                 kPropContact40A3};
// The MAPI name, telephone and office fields.
inline constexpr std::array<PropId, 14> kContactMapiTextFields{
    kPropGeneration,      kPropGivenName,      kPropBusinessTelephone, kPropHomeTelephone,
    kPropSurname,         kPropTitle,          kPropDepartment,        kPropOfficeLocation,
    kPropMobileTelephone, kPropRadioTelephone, kPropCarTelephone,      kPropBusinessFax,
    kPropHomeFax,         kPropHome2Telephone};

// --- Categories database ---
inline constexpr PropId kPropCategoryName = 0x4001001F;
// The category's identifier, 0 to 1023: its bit in every CategoryBitmap.
inline constexpr PropId kPropCategoryId = 0x40020002;
// Usage counts per item type.
inline constexpr PropId kPropCategoryContactCount = 0x40040002;
inline constexpr PropId kPropCategoryAppointmentCount = 0x40050002;
inline constexpr PropId kPropCategoryTaskCount = 0x40060002;

// --- The suite's alarm-note database (on the system volume) ---
inline constexpr char16_t kAlarmNotesDbName[] = u"QuorvaneAlarmNotes";
inline constexpr std::uint32_t kAlarmNotesDbType = 0x30020001;
// Note number, 1 to 65535, unique in the database.
inline constexpr PropId kPropAlarmNoteNumber = 0x00000003;
// Handle of the note's pending notification.
inline constexpr PropId kPropAlarmNoteNotification = 0x00010013;
// Alarm time: local in memory, stored in UTC.
inline constexpr PropId kPropAlarmNoteTime = 0x00020040;
// Time stamp of the record: local in memory, stored in UTC.
inline constexpr PropId kPropAlarmNoteStamp = 0x00030040;
// A value of the writer's, stored and returned unchanged.
inline constexpr PropId kPropAlarmNoteUserValue = 0x00040013;
// The note's data; present only when not empty.
inline constexpr PropId kPropAlarmNoteData = 0x00050041;
// The sort orders the database is created with, in this order: ascending, no flags.
inline constexpr std::array<platform::SortOrderSpec, 3> kAlarmNotesSortOrders{{
    {kPropAlarmNoteNumber, 0},
    {kPropAlarmNoteNotification, 0},
    {kPropAlarmNoteTime, 0},
}};

}  // namespace qv::pim
