// The one-line labels of items, as the journal writes them.
#include <span>
#include <vector>

#include "common/pim/pim.h"
#include "common/platform/errors.h"
#include "common/platform/locale.h"
#include "common/platform/time.h"

namespace qv::pim {

using namespace qv::platform;

namespace {

// The date part of an appointment label holds at most this many characters (terminator
// included) before ")" is added.
constexpr int kDateBufferLength = 24;

// Reads `want` of one record of the database `dbName` in one call.
bool ReadLabelProps(std::u16string_view dbName, Oid record, std::span<const PropId> want,
                    std::vector<PropVal>& props) {
  Oid db = kNoOid;
  DbHandle handle = OpenDatabase(&db, dbName, 0, CEDB_AUTOINCREMENT);
  if (!handle) return false;
  if (SeekDatabase(handle, SeekType::Ceoid, record) == kNoOid) return false;
  return ReadRecordProps(handle, want, props) != kNoOid && props.size() == want.size();
}

std::u16string Cut(std::u16string_view text, std::size_t bufferLength) {
  return std::u16string(text.substr(0, bufferLength - 1));
}

// The short date of an appointment's start, or nothing when it cannot be formatted.
std::optional<std::u16string> StartDate(FileTime start, bool allDay) {
  FileTime local = start;
  if (!allDay && !FileTimeToLocalFileTime(start, &local)) return std::nullopt;
  SystemTime date;
  if (!FileTimeToSystemTime(local, &date)) return std::nullopt;
  char16_t buffer[kDateBufferLength] = {};
  if (GetDateFormatW(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, &date, nullptr, buffer,
                     kDateBufferLength) <= 0) {
    return std::nullopt;
  }
  return std::u16string(buffer);
}

}  // namespace

bool AppointmentLabel(Oid record, std::u16string* label, std::size_t bufferLength) {
  if (bufferLength == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const PropId want[] = {kPropSubject, kPropApptStart, kPropApptAllDay};
  std::vector<PropVal> props;
  if (!ReadLabelProps(kAppointmentsDbName, record, want, props)) return false;
  const std::u16string* subjectValue = props[0].AsString();
  std::u16string text = subjectValue != nullptr ? *subjectValue : std::u16string();
  const FileTime* start = props[1].found() ? std::get_if<FileTime>(&props[1].val) : nullptr;
  const std::int32_t* allDay =
      props[2].found() ? std::get_if<std::int32_t>(&props[2].val) : nullptr;
  std::optional<std::u16string> date;
  if (text.size() < bufferLength && start != nullptr) {
    date = StartDate(*start, allDay != nullptr && *allDay == kAllDayValue);
  }
  props.clear();  // the record's values go as soon as they are used

  if (text.size() >= bufferLength) {
    *label = Cut(text, bufferLength);
    return true;
  }
  if (date) {
    *date += u')';
    if (date->size() + text.size() + 3 < bufferLength) {
      text += u" (";
      text += *date;
    }
  }
  *label = std::move(text);
  return true;
}

bool TaskLabel(Oid record, std::u16string* label, std::size_t maxLength) {
  if (maxLength == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const PropId want[] = {kPropSubject};
  std::vector<PropVal> props;
  if (!ReadLabelProps(kTasksDbName, record, want, props)) return false;
  const std::u16string* subject = props[0].AsString();
  *label = Cut(subject != nullptr ? std::u16string_view(*subject) : u"<?>", maxLength);
  props.clear();
  return true;
}

bool ContactLabel(Oid record, std::u16string* label) {
  label->clear();
  const PropId want[] = {kPropContactDisplayName};
  std::vector<PropVal> props;
  if (!ReadLabelProps(kContactsDbName, record, want, props)) return false;
  if (const std::u16string* name = props[0].AsString()) {
    *label = Cut(*name, kContactLabelLength);
  }
  props.clear();
  return true;
}

}  // namespace qv::pim
