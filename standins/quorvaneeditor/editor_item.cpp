/*
 * Reads one stored record and turns it into a title, labelled lines and notes. ReadEditorItem
 * checks the identifier, reads the record's properties once and passes them to the reader for the
 * item's type. The readers search that list through small helpers that answer empty text for
 * whatever is missing or unusable, and AddLine drops empty values, so the readers need few checks
 * of their own. Lines appear in the order in which they are added.
 */
#include "standins/quorvaneeditor/editor_item.h"

#include <array>
#include <span>
#include <utility>

#include "common/datetime/date_format.h"
#include "common/pim/category_bitmap.h"
#include "common/pim/pim.h"
#include "common/platform/ink/ink.h"
#include "common/platform/locale.h"

namespace qv::standins {

using platform::PropId;
using platform::PropVal;

namespace {

// A property that is listed but not found() counts as absent. The pointer refers into `props` and
// holds only while that vector is unchanged.
const PropVal* FindProp(const std::vector<PropVal>& props, PropId id) {
  for (const PropVal& prop : props) {
    if (prop.propid == id && prop.found()) return &prop;
  }
  return nullptr;
}

// A property of another type gives empty text, just like a missing one.
std::u16string Text(const std::vector<PropVal>& props, PropId id) {
  const PropVal* prop = FindProp(props, id);
  const std::u16string* text = prop != nullptr ? prop->AsString() : nullptr;
  return text != nullptr ? *text : std::u16string();
}

void AddLine(EditorItem& item, std::u16string_view label, std::u16string value) {
  if (!value.empty()) item.lines.push_back(ItemLine{std::u16string(label), std::move(value)});
}

std::u16string DateText(const platform::SystemTime& time, bool withTime) {
  std::u16string text = datetime::FormatDate(time, platform::DATE_SHORTDATE);
  // The time is only ever added to a date: without date text the result stays empty and the line
  // is left out, and without clock text the date stands alone.
  if (withTime && !text.empty()) {
    const std::u16string clock = datetime::FormatTime(time, platform::TIME_NOSECONDS);
    if (!clock.empty()) text += u" " + clock;
  }
  return text;
}

// A stored time as the user reads it: local time, or as stored when it is local already.
std::u16string FileTimeText(const std::vector<PropVal>& props, PropId id, bool storedLocal,
                            bool withTime) {
  const PropVal* prop = FindProp(props, id);
  const auto* time = prop != nullptr ? std::get_if<platform::FileTime>(&prop->val) : nullptr;
  if (time == nullptr) return {};
  platform::FileTime local = *time;
  // Converting a time that is already local would apply the zone offset twice; west of Greenwich,
  // a stored midnight would move to the previous day.
  if (!storedLocal && !platform::FileTimeToLocalFileTime(*time, &local)) return {};
  platform::SystemTime calendar;
  if (!platform::FileTimeToSystemTime(local, &calendar)) return {};
  return DateText(calendar, withTime);
}

void AddDate(EditorItem& item, const platform::SystemTime* date) {
  // The date the caller opened the item for, which need not equal the stored start or due date.
  if (date != nullptr) AddLine(item, u"Date", DateText(*date, false));
}

void AddCategoriesAndNotes(EditorItem& item, const std::vector<PropVal>& props) {
  if (const PropVal* prop = FindProp(props, pim::kPropCategories)) {
    if (const platform::Blob* bitmap = prop->AsBlob())
      AddLine(item, u"Categories", CategoryNames(*bitmap));
  }
  if (const PropVal* prop = FindProp(props, pim::kPropNotes)) {
    // Ink that yields no text leaves the notes empty instead of failing the whole item.
    if (const platform::Blob* blob = prop->AsBlob())
      item.notes = platform::InkToString(*blob).value_or(std::u16string());
  }
}

void ReadAppointment(EditorItem& item, const std::vector<PropVal>& props,
                     const platform::SystemTime* date) {
  item.title = Text(props, pim::kPropSubject);
  if (item.title.empty()) item.title = u"(no subject)";
  AddDate(item, date);
  const PropVal* allDay = FindProp(props, pim::kPropApptAllDay);
  const auto* allDayValue = allDay != nullptr ? std::get_if<std::int32_t>(&allDay->val) : nullptr;
  // A missing property, another type or another value all mean a timed appointment. The result
  // decides both that the start is taken as local and that its clock time is left out.
  const bool isAllDay = allDayValue != nullptr && *allDayValue == pim::kAllDayValue;
  std::u16string start = FileTimeText(props, pim::kPropApptStart, isAllDay, !isAllDay);
  // Added only to an existing date; otherwise the suffix alone would get past AddLine's test for
  // empty values.
  if (isAllDay && !start.empty()) start += u" (all day)";
  AddLine(item, u"Starts", std::move(start));
  AddLine(item, u"Location", Text(props, pim::kPropApptLocation));
  AddCategoriesAndNotes(item, props);
}

void ReadTask(EditorItem& item, const std::vector<PropVal>& props,
              const platform::SystemTime* date) {
  item.title = Text(props, pim::kPropSubject);
  if (item.title.empty()) item.title = u"(no subject)";
  AddDate(item, date);
  // The due date is taken as already local and shown without a time.
  AddLine(item, u"Due", FileTimeText(props, pim::kPropTaskShownDate, true, false));
  AddCategoriesAndNotes(item, props);
}

void ReadContact(EditorItem& item, const std::vector<PropVal>& props) {
  // The title falls back step by step: display name, given name and surname, company, then a fixed
  // text.
  item.title = Text(props, pim::kPropContactDisplayName);
  if (item.title.empty()) {
    const std::u16string given = Text(props, pim::kPropGivenName);
    const std::u16string surname = Text(props, pim::kPropSurname);
    // The blank goes in only between two non-empty parts: "Ann" and "" give "Ann", and two empty
    // parts give "", which leads on to the company.
    item.title = given.empty() || surname.empty() ? given + surname : given + u" " + surname;
  }
  if (item.title.empty()) item.title = Text(props, pim::kPropCompanyName);
  if (item.title.empty()) item.title = u"(no name)";
  // Added even when the company already serves as the title.
  AddLine(item, u"Company", Text(props, pim::kPropCompanyName));
  AddLine(item, u"Job title", Text(props, pim::kPropTitle));
  // The table's order is the order on screen; numbers the contact lacks are dropped by AddLine.
  static constexpr std::pair<std::u16string_view, PropId> kTelephones[] = {
      {u"Work tel", pim::kPropBusinessTelephone}, {u"Work 2 tel", pim::kPropHome2Telephone},
      {u"Home tel", pim::kPropHomeTelephone},     {u"Mobile tel", pim::kPropMobileTelephone},
      {u"Car tel", pim::kPropCarTelephone},       {u"Radio tel", pim::kPropRadioTelephone},
      {u"Work fax", pim::kPropBusinessFax},       {u"Home fax", pim::kPropHomeFax},
  };
  for (const auto& [label, id] : kTelephones)
    AddLine(item, label, Text(props, id));
  AddCategoriesAndNotes(item, props);
}

}  // namespace

std::u16string CategoryNames(const std::vector<std::uint8_t>& bitmap) {
  std::u16string names;
  platform::Oid database = platform::kNoOid;
  platform::DbHandle categories =
      platform::OpenDatabase(&database, pim::kCategoriesDbName, 0, platform::CEDB_AUTOINCREMENT);
  if (!categories) return names;
  // The order matters: below, props[0] is read as the name and props[1] as the identifier.
  const PropId wanted[] = {pim::kPropCategoryName, pim::kPropCategoryId};
  std::vector<PropVal> props;
  // CEDB_AUTOINCREMENT moves on after each read; without it the loop would keep reading the same
  // record.
  while (platform::ReadRecordProps(categories, wanted, props) != platform::kNoOid) {
    // Starts at -1 so that a value of another type is not taken for category 0.
    std::int32_t id = -1;
    if (const auto* stored = std::get_if<std::int16_t>(&props[1].val)) id = *stored;
    if (!props[1].found() || !pim::CategoryBitSet(bitmap, id)) continue;
    const std::u16string* name = props[0].AsString();
    if (name == nullptr || name->empty()) continue;
    // The separator precedes each name but the first, so a skipped record leaves no stray comma.
    if (!names.empty()) names += u", ";
    names += *name;
  }
  return names;
}

std::optional<EditorItem> ReadEditorItem(pim::ItemType type, platform::Oid oid,
                                         const platform::SystemTime* date) {
  // Rule 1: an identifier of another database, or of no record, is not this item.
  if (oid == platform::kNoOid || pim::ClassifyItem(oid) != type) return std::nullopt;
  platform::DbHandle database = pim::OpenItemDatabase(type, 0, false);
  // The seek sets the position that the read below uses, so it must come first. Both results are
  // compared with `oid`, so that a neighbouring record is never shown in its place.
  if (!database || platform::SeekDatabase(database, platform::SeekType::Ceoid, oid) != oid)
    return std::nullopt;
  std::vector<PropVal> props;
  // The empty list names no particular property, as each reader picks out its own afterwards.
  if (platform::ReadRecordProps(database, {}, props) != oid) return std::nullopt;

  EditorItem item;
  item.type = type;
  item.oid = oid;
  switch (type) {
    case pim::ItemType::Appointment:
      ReadAppointment(item, props, date);
      break;
    case pim::ItemType::Task:
      ReadTask(item, props, date);
      break;
    case pim::ItemType::Contact:
      ReadContact(item, props);
      break;
    case pim::ItemType::None:
      return std::nullopt;
  }
  return item;
}

}  // namespace qv::standins
