/*
 * Turns a matched record into result rows: it seeks back to the record by its oid, reads the
 * properties and picks out the few that a row shows. Alarm notes, contacts and tasks give at most
 * one row; an appointment can give its own and one for each matching exception, which
 * ExceptionMatcher adds to the same list. Both sorts of appointment row are made by
 * MakeAppointmentHit, so label and date text follow one rule. A record that can no longer be read,
 * or a search already cancelled, gives none. The builders move the handle, so a scan on it must be
 * finished first.
 */
#include "find/matching/hits.h"

#include "common/datetime/time_zone.h"
#include "common/pim/pim_schema.h"
#include "common/platform/locale.h"
#include "common/platform/resources.h"
#include "find/matching/exceptions.h"

namespace qv::find {

using namespace qv::platform;

namespace {

// Texts of a hit hold at most this many characters (the terminator's place included).
constexpr std::size_t kHitTextLimit = 96;

// Leaves room for the terminator: a text of 96 characters is cut to 95, one of 95 stays whole.
std::u16string Limit(std::u16string text) {
  if (text.size() >= kHitTextLimit) text.resize(kHitTextLimit - 1);
  return text;
}

// Seeks to a matched record; false when it is gone.
bool SeekToMatch(DbHandle& handle, Oid oid) {
  SeekDatabase(handle, SeekType::Beginning, 0);
  // Only the very oid asked for counts as found; any other answer means that the record is gone.
  return SeekDatabase(handle, SeekType::Ceoid, oid) == oid;
}

// Seeks to a matched record and reads all its properties; false when it is gone.
bool ReadMatchedRecord(DbHandle& handle, Oid oid, std::vector<PropVal>& props) {
  return SeekToMatch(handle, oid) && ReadRecordProps(handle, {}, props) == oid;
}

// The same, read in place.
bool ReadMatchedStoredRecord(DbHandle& handle, Oid oid, StoredRecord* record) {
  return SeekToMatch(handle, oid) && ReadStoredRecord(handle, record) == oid;
}

// A stored string's text.
std::u16string StoredText(const StoredProp& prop) {
  std::u16string text(prop.TextLength(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = prop.TextUnit(i);
  return text;
}

// A stored time (FILETIME, 8 little-endian bytes).
FileTime StoredFileTime(const StoredProp& prop) {
  std::uint64_t value = 0;
  // Runs from the last byte to the first, so the first ends up lowest: 01 02 followed by zeros
  // gives 0x0201, or 513.
  for (std::size_t i = prop.bytes.size(); i-- > 0;)
    value = (value << 8) | prop.bytes[i];
  return FileTime{value};
}

// Null when the property holds a value of another type, so callers must check before they use it.
const FileTime* AsFileTime(const PropVal& prop) {
  return std::get_if<FileTime>(&prop.val);
}

// A stored time taken as the calendar fields it holds, as a variant date (0 when it
// cannot be converted).
double CalendarVariant(FileTime time) {
  SystemTime st;
  double variant = 0;
  if (!FileTimeToSystemTime(time, &st) || !SystemTimeToVariantTime(st, &variant)) return 0;
  return variant;
}

}  // namespace

std::u16string HitDateText(const SystemTime& time) {
  return Limit(FormatShortDate(time));
}

std::u16string HitDateTimeText(const SystemTime& time) {
  return Limit(FormatShortDate(time)) + u"  " + Limit(FormatTimeNoSeconds(time));
}

// Expects a start that is already local and converts nothing between zones. Date value and shown
// text come from the same minute count, so they agree: 9:00 on March 14, 2004 gives a date ending
// in .375 and the text "3/14/2004  9:00 AM".
FindHit MakeAppointmentHit(Oid oid, std::u16string title, datetime::MinuteTime localStart,
                           bool allDay) {
  FindHit hit;
  hit.oid = oid;
  hit.title = std::move(title);
  hit.date = datetime::MinutesToVariant(localStart);
  const SystemTime local = datetime::MinutesToSystemTime(localStart);
  if (allDay) {
    hit.kind = kHitAllDayAppointment;
    hit.left = SuiteString(kLabelAllDay);
    hit.right = HitDateText(local);
  } else {
    hit.kind = kHitAppointment;
    hit.left = SuiteString(kLabelAppointment);
    hit.right = HitDateTimeText(local);
  }
  return hit;
}

std::optional<FindHit> AlarmNoteHit(const WorkerContext& ctx, std::u16string_view kindLabel,
                                    DbHandle& handle, Oid /*database*/, const MatchResult& match) {
  // Kept between calls so that a run of notes can reuse the storage; being per thread, it is not
  // shared between workers.
  thread_local std::vector<PropVal> props;
  if (ctx.Cancelled() || !ReadMatchedRecord(handle, match.oid, props)) return std::nullopt;
  FindHit hit;
  hit.oid = match.oid;
  hit.kind = kHitAlarmNote;
  hit.left = kindLabel;
  bool haveNumber = false;
  bool haveTime = false;
  for (const auto& prop : props) {
    if (haveNumber && haveTime) break;
    if (!prop.found()) continue;
    if (prop.propid == pim::kPropAlarmNoteNumber) {
      if (auto* number = std::get_if<std::int32_t>(&prop.val)) {
        hit.ref = static_cast<std::uint32_t>(*number);
        haveNumber = true;
      }
    } else if (prop.propid == pim::kPropAlarmNoteTime) {
      // The alarm time is stored in UTC and must become local before it is split into calendar
      // fields.
      FileTime local;
      SystemTime st;
      if (const FileTime* utc = AsFileTime(prop); utc != nullptr &&
                                                  FileTimeToLocalFileTime(*utc, &local) &&
                                                  FileTimeToSystemTime(local, &st)) {
        hit.title = HitDateTimeText(st);
      }
      // Set even when the conversion failed: the note then keeps an empty title but still gives a
      // hit, since only its number is required.
      haveTime = true;
    }
  }
  if (!haveNumber) return std::nullopt;
  return hit;
}

std::optional<FindHit> ContactOrTaskHit(const WorkerContext& ctx, std::int32_t kind,
                                        std::u16string_view kindLabel, DbHandle& handle,
                                        Oid /*database*/, const MatchResult& match) {
  // Read in place: a search may show thousands of these, and each uses only a few of
  // the record's properties.
  StoredRecord record;
  if (ctx.Cancelled() || !ReadMatchedStoredRecord(handle, match.oid, &record)) return std::nullopt;
  FindHit hit;
  hit.oid = match.oid;
  hit.kind = kind;
  hit.left = kindLabel;
  bool haveTitle = false;
  bool haveRight = false;
  bool haveDate = false;
  StoredPropReader reader(record.props);
  StoredProp prop;
  // Stops as soon as title, right text and date are known. A contact's name supplies both title
  // and date, so only one contact text is needed besides it.
  while (!(haveTitle && haveRight && haveDate) && reader.Next(&prop)) {
    switch (prop.id) {
      case pim::kPropSubject:
        hit.title = StoredText(prop), haveTitle = true;
        break;
      case pim::kPropContactDisplayName:
        hit.title = StoredText(prop), haveTitle = true;
        hit.date = kNoDateVariant;
        haveDate = true;
        break;
      case pim::kPropBusinessTelephone:
      case pim::kPropHomeTelephone:
      case pim::kPropMobileTelephone:
      case pim::kPropCarTelephone:
      case pim::kPropBusinessFax:
      case pim::kPropHome2Telephone:
      case pim::kPropContact4007:
      case pim::kPropContact4009:
      case pim::kPropContact4083:
        // When the name has been read before, the first of these texts ends the loop and is the
        // one shown.
        hit.right = StoredText(prop), haveRight = true;
        break;
      case pim::kPropTaskHitDate:
        // The stored time as it stands: a task's date has no time zone.
        hit.date = CalendarVariant(StoredFileTime(prop));
        haveDate = true;
        break;
      case pim::kPropTaskShownDate: {
        SystemTime st;
        // A date that does not convert, or that IsRealYear rejects, leaves the text empty yet
        // counts as read, so the loop need not go on looking for it.
        hit.right.clear();
        if (FileTimeToSystemTime(StoredFileTime(prop), &st) && datetime::IsRealYear(st)) {
          hit.right = HitDateText(st);
        }
        haveRight = true;
        break;
      }
      default:
        break;
    }
  }
  // A damaged list gives no hit, as a full read of the record would fail.
  while (reader.Next(&prop)) {
  }
  // Asked only after the loop above has read to the end, so that damage behind the last property
  // used is noticed too.
  if (reader.bad() || !haveTitle) return std::nullopt;
  return hit;
}

std::vector<FindHit> AppointmentHits(const WorkerContext& ctx, std::u16string_view search,
                                     DbHandle& handle, Oid /*database*/, const MatchResult& match) {
  std::vector<FindHit> hits;
  // Subject, pattern and start below point into this vector, so it must stay unchanged until the
  // rows are built.
  std::vector<PropVal> props;
  if (ctx.Cancelled() || !ReadMatchedRecord(handle, match.oid, props)) return hits;
  Blob zoneRecord;
  const std::u16string* subject = nullptr;
  const Blob* pattern = nullptr;
  const FileTime* start = nullptr;
  bool allDay = false;
  std::int16_t recurring = 0;
  for (const auto& prop : props) {
    if (!prop.found()) continue;
    switch (prop.propid) {
      case pim::kPropApptTimeZone:
        if (auto* blob = prop.AsBlob()) zoneRecord = *blob;
        break;
      case pim::kPropSubject:
        subject = prop.AsString();
        break;
      case pim::kPropApptRecurrence:
        pattern = prop.AsBlob();
        break;
      case pim::kPropApptStart:
        start = AsFileTime(prop);
        break;
      case pim::kPropApptAllDay:
        // A missing flag, another type or another value leaves the appointment timed.
        if (auto* v = std::get_if<std::int32_t>(&prop.val)) allDay = *v == pim::kAllDayValue;
        break;
      case pim::kPropApptIsRecurring:
        if (auto* v = std::get_if<std::int16_t>(&prop.val)) recurring = *v;
        break;
      default:
        break;
    }
  }
  bool result = subject != nullptr;
  const std::u16string title = subject != nullptr ? *subject : std::u16string();

  // The two blocks are independent: a where of 9 (MATCH_TEXT and MATCH_EXCEPTION) runs both, while
  // 8 alone skips the appointment's own row.
  if ((match.where & (MATCH_TEXT | MATCH_CATEGORY | MATCH_NOTES)) != 0) {
    datetime::MinuteTime localStart = 0;
    // Without a stored start the row is built from minute 0.
    if (start != nullptr) {
      if (allDay) {
        // An all-day start is stored as the local date it is; converting it as if it
        // were UTC would show the day before west of UTC.
        localStart = datetime::FileTimeToMinutes(*start);
      } else {
        // Without the device's zone the time is shown as stored.
        datetime::DeviceZone zone;
        SystemTime local;
        // A timed start goes from UTC to a local variant date, then to calendar fields and
        // minutes, the form MakeAppointmentHit takes. In New York, 14:00 UTC on March 14, 2004
        // becomes 9:00.
        if (datetime::InitDeviceZone(zone) &&
            VariantTimeToSystemTime(datetime::UtcToLocalVariant(zone, *start), &local)) {
          localStart = datetime::SystemTimeToMinutes(local);
        } else {
          localStart = datetime::FileTimeToMinutes(*start);
        }
      }
    }
    hits.push_back(MakeAppointmentHit(match.oid, title, localStart, allDay));
  }

  if ((match.where & MATCH_EXCEPTION) != 0 && recurring != 0 && pattern != nullptr) {
    // InitZoneOffset is reached only with a record at least as long as the part it reads.
    if (zoneRecord.size() < datetime::kStoredZoneRecordReadSize) {
      result = false;
    } else {
      datetime::ZoneOffset offset;
      // The match says only that some exception fits, not which one, so the pattern is walked
      // again with the same search text.
      ExceptionMatcher matcher(ctx, ExceptionMatcher::Mode::Show, search);
      const bool zoneKnown = datetime::InitZoneOffset(offset, zoneRecord.data(), zoneRecord.size());
      // The matcher keeps the offset and the list as pointers and the title as a view, so all
      // three must outlive the walk. A null zone makes timed exceptions show their stored start.
      matcher.SetAppointment(match.oid, title, allDay, zoneKnown ? &offset : nullptr, &hits);
      datetime::ReadRecurrence(pattern->data(), pattern->size(), matcher);
      result = matcher.anyHit();
    }
  }
  // A cancel during the walk can leave some exceptions without their rows, so the list is emptied
  // rather than returned in part.
  if (!result || ctx.Cancelled()) hits.clear();
  return hits;
}

}  // namespace qv::find
