/*
 * Renders one Settings record in two ways, as "name = value" lines and as an indented JSON
 * document. Both walk the same sources in the same order: the stored blocks, whose raw bytes are
 * decoded through a table of field offsets and kinds, then the separate strings, single values,
 * number formats and colours. The colours are not taken from the Settings argument but from the
 * current state of the colours module, so that has to be loaded to match before either function is
 * called.
 */
#include "devtools/qvdevice/settings_view.h"

#include <cstdio>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/colours/colours.h"
#include "common/pim/category_bitmap.h"
#include "common/platform/text.h"
#include "common/settings/settings_fields.h"
#include "devtools/qvdevice/value_text.h"

namespace qv::devtools {

using nlohmann::ordered_json;
using namespace qv::settings;

namespace {

// Sunday is entry 0, matching the first word of a working hours field.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Reads four bytes with the lowest first, whatever the machine's own order: 78 56 34 12 gives
// 0x12345678. Each byte is widened before the shift so that a high bit in the last one does not
// land in a sign bit. There is no bounds check, so offset + 3 must lie inside the span.
std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

// The offset counts bytes but the room counts UTF-16 units. Reading stops at the first NUL, at the
// end of the room or at the end of the bytes, so a full field needs no terminator and half a unit
// at the end is ignored. The bytes 61 00 00 00 62 00 give just "a"; what stands after the NUL is
// not shown.
std::u16string FieldText(std::span<const std::uint8_t> bytes, std::size_t offset,
                         std::size_t room) {
  std::u16string text;
  for (std::size_t i = 0; i < room && offset + 2 * i + 1 < bytes.size(); ++i) {
    const auto unit =
        static_cast<char16_t>(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
    if (unit == u'\0') break;
    text.push_back(unit);
  }
  return text;
}

// A filter is a four-byte word followed by the category bitmap, so the span must hold at least 4 +
// kCategoryBitmapBytes. Ids come out in rising order, with 0 and the highest id both tested.
std::vector<int> FilterCategories(std::span<const std::uint8_t> filter) {
  std::vector<int> ids;
  const auto bitmap = filter.subspan(4, pim::kCategoryBitmapBytes);
  for (int id = 0; id <= pim::kMaxCategoryId; ++id) {
    if (pim::CategoryBitSet(bitmap, id)) ids.push_back(id);
  }
  return ids;
}

std::string Utf8(std::u16string_view text) {
  return platform::ToUtf8(text);
}

// The single and in-memory values in the record's order.
struct NamedValue {
  std::string_view name;
  // Wide enough for signed and unsigned 32-bit settings alike, so neither changes its value on the
  // way to the output.
  std::int64_t value;
};

// The names are output keys and the list order is the output order in both forms. A setting added
// here appears in both.
std::vector<NamedValue> SingleValues(const Settings& s) {
  return {
      {"FixedEditorWord", s.fixedEditorWord},
      {"CurrentVersion", s.currentVersion ? 1 : 0},
      {"NoExit", s.noExit},
      {"LineIndex", s.lineIndex},
      {"AllowEndCall", s.allowEndCall},
      {"EnableTaskMonitor", s.enableTaskMonitor},
      {"UseDialingSettings", s.useDialingSettings},
      {"ResetSettings", s.resetSettings},
      {"ResetColors", s.resetColors},
      {"ContactOpt.DisplayExtState", s.displayExtState},
      {"EnableCompanyDialing", s.enableCompanyDialing},
      {"DisplayUndatedTasksPos", s.displayUndatedTasksPos},
      {"TaskOpt.WrapTasks", s.wrapTasks},
      {"TaskOpt.ShowPriority", s.showPriority},
      {"TaskOpt.AddExtra", s.addExtra},
      {"YearViewOpt.ViewMode", s.yearViewMode},
      {"YearViewOpt.CurrentColor", s.yearCurrentColor},
  };
}

// Holds views and no copies: the Settings they were taken from must stay alive and unchanged while
// the list is in use.
struct NamedText {
  std::u16string_view name;
  std::u16string_view text;
};

std::vector<NamedText> Strings(const Settings& s) {
  return {
      {kCoreCategoriesValue, s.coreCategories.View()},
      {kCoreJournalFileValue, s.coreJournalFile.View()},
      {kCoreNotesAlarmValue, s.coreNotesAlarm.View()},
      {kContactsGroupnameValue, s.contactsGroupname.View()},
  };
}

// Goes from the table to its stored block and gives the name that block is stored under, which is
// not the table's own name; the JSON form shows both. The table must be below ColorTableCount().
std::string ColourTableName(int table) {
  const colours::StoredBlock& block = colours::StoredBlocks()[colours::ColorTables()[table].block];
  return Utf8(block.valueName);
}

std::string DatePickerName() {
  return Utf8(colours::StoredBlocks()[colours::kDatePickerBlock].valueName);
}

std::string FieldValueText(const FieldInfo& field, std::span<const std::uint8_t> bytes) {
  // Cuts out the field's own bytes, so the cases below count from 0. Offset and size must lie
  // within the block, as subspan does not check them.
  const std::span<const std::uint8_t> own = bytes.subspan(field.offset, FieldSize(field));
  switch (field.kind) {
    case FieldKind::U32:
      return std::to_string(Word(own, 0));
    case FieldKind::S32:
      // The same four bytes as above read as signed: FF FF FF FF prints as -1 and not as
      // 4294967295.
      return std::to_string(static_cast<std::int32_t>(Word(own, 0)));
    case FieldKind::U16:
      return std::to_string(own[0] | (own[1] << 8));
    case FieldKind::Text:
      return QuoteText(FieldText(own, 0, field.count));
    case FieldKind::Filter: {
      std::string text = "word " + FormatHex32(Word(own, 0)) + " categories";
      const std::vector<int> ids = FilterCategories(own);
      if (ids.empty()) text += " none";
      for (int id : ids)
        text += " " + std::to_string(id);
      return text;
    }
    // Each day is one word with the start in the low half and the end in the high half: 0x043801E0
    // on the first day prints as "Sun 480-1080". A field with more than seven words begins the
    // week again.
    case FieldKind::WorkingHours: {
      std::string text;
      for (std::size_t day = 0; day < field.count; ++day) {
        const std::uint32_t hours = Word(own, 4 * day);
        if (!text.empty()) text += ", ";
        text += std::string(kWeekdays[day % 7]) + " " + std::to_string(hours & 0xFFFF) + "-" +
                std::to_string(hours >> 16);
      }
      return text;
    }
    case FieldKind::Words: {
      std::string text;
      for (std::size_t i = 0; i < field.count; ++i)
        text += (i == 0 ? "" : " ") + std::to_string(Word(own, 4 * i));
      return text;
    }
    case FieldKind::Bytes:
      return FormatHexBytes(own, ' ');
  }
  // Reached just by a kind that has no case above. A new kind needs a case here and in
  // FieldValueJson, or the text shows an empty value and the JSON a null.
  return std::string();
}

// Decodes the same bytes as FieldValueText but keeps numbers as numbers and lists as arrays, so
// the two switches have to be changed together.
ordered_json FieldValueJson(const FieldInfo& field, std::span<const std::uint8_t> bytes) {
  const std::span<const std::uint8_t> own = bytes.subspan(field.offset, FieldSize(field));
  switch (field.kind) {
    case FieldKind::U32:
      return Word(own, 0);
    case FieldKind::S32:
      return static_cast<std::int32_t>(Word(own, 0));
    case FieldKind::U16:
      return own[0] | (own[1] << 8);
    case FieldKind::Text:
      return Utf8(FieldText(own, 0, field.count));
    case FieldKind::Filter:
      return ordered_json{{"word", Word(own, 0)}, {"categories", FilterCategories(own)}};
    case FieldKind::WorkingHours: {
      ordered_json days = ordered_json::array();
      for (std::size_t day = 0; day < field.count; ++day) {
        const std::uint32_t hours = Word(own, 4 * day);
        // Days carry no name here: the position in the array tells the day, with 0 for Sunday.
        days.push_back({{"start", hours & 0xFFFF}, {"end", hours >> 16}});
      }
      return days;
    }
    case FieldKind::Words: {
      ordered_json words = ordered_json::array();
      for (std::size_t i = 0; i < field.count; ++i)
        words.push_back(Word(own, 4 * i));
      return words;
    }
    case FieldKind::Bytes:
      return FormatHexBytes(own, ' ');
  }
  return nullptr;
}

}  // namespace

std::string FormatSettingsText(const Settings& settings) {
  std::string out;
  auto line = [&out](const std::string& name, const std::string& value) {
    out += name + " = " + value + "\n";
  };
  for (const BlockInfo& block : SettingsBlocks()) {
    const std::span<const std::uint8_t> bytes = block.bytes(settings);
    for (const FieldInfo& field : block.fields)
      line(Utf8(block.valueName) + "." + std::string(field.name), FieldValueText(field, bytes));
  }
  for (const NamedText& text : Strings(settings))
    line(Utf8(text.name), QuoteText(text.text));
  for (const NamedValue& value : SingleValues(settings))
    line(std::string(value.name), std::to_string(value.value));
  // Entries are joined by blanks as a quoted format, a colon and its digits. The quotes keep a
  // blank inside a format apart from the one between entries.
  std::string formats;
  for (const auto& [format, digits] : settings.internalFormats.Entries())
    formats += (formats.empty() ? "" : " ") + QuoteText(format) + ":" + std::to_string(digits);
  line("InternalFormats", formats.empty() ? "none" : formats);
  for (int table = 0; table < colours::ColorTableCount(); ++table) {
    const std::string name = ColourTableName(table);
    for (int entry = 0; entry < colours::ColorCount(table); ++entry) {
      // The line gives the entry's position in brackets and then its colour id, so the two numbers
      // are not to be mixed up.
      line(name + "[" + std::to_string(entry) + "] " +
               std::to_string(colours::ColorId(table, entry)),
           FormatHex32(colours::ColorValue(table, entry)));
    }
  }
  for (int index = 0; index < colours::kDatePickerColorCount; ++index) {
    line(DatePickerName() + "[" + std::to_string(index) + "] " +
             std::to_string(colours::DatePickerColorId(index)),
         FormatHex32(colours::DatePickerColor(index)));
  }
  return out;
}

std::string FormatSettingsJson(const Settings& settings) {
  ordered_json doc;
  // An ordered_json object keeps its members in a vector, so adding another key to doc can move
  // them and leave this reference dangling. Each such reference is therefore finished with before
  // the next key is added; keep that order when adding a section.
  ordered_json& blocks = doc["blocks"] = ordered_json::object();
  for (const BlockInfo& block : SettingsBlocks()) {
    const std::span<const std::uint8_t> bytes = block.bytes(settings);
    ordered_json fields = ordered_json::object();
    for (const FieldInfo& field : block.fields)
      fields[std::string(field.name)] = FieldValueJson(field, bytes);
    blocks[Utf8(block.valueName)] = std::move(fields);
  }
  ordered_json& strings = doc["strings"] = ordered_json::object();
  for (const NamedText& text : Strings(settings))
    strings[Utf8(text.name)] = Utf8(text.text);
  ordered_json& values = doc["values"] = ordered_json::object();
  for (const NamedValue& value : SingleValues(settings))
    values[std::string(value.name)] = value.value;
  // Replaces the 0 or 1 written by the loop with true or false. The key is already there, so it
  // keeps its place in the order.
  values["CurrentVersion"] = settings.currentVersion;
  ordered_json formats = ordered_json::array();
  for (const auto& [format, digits] : settings.internalFormats.Entries())
    formats.push_back({{"format", Utf8(format)}, {"digits", digits}});
  doc["internalFormats"] = std::move(formats);
  ordered_json tables = ordered_json::array();
  for (int table = 0; table < colours::ColorTableCount(); ++table) {
    ordered_json entries = ordered_json::array();
    for (int entry = 0; entry < colours::ColorCount(table); ++entry) {
      entries.push_back(
          {{"id", colours::ColorId(table, entry)}, {"value", colours::ColorValue(table, entry)}});
    }
    tables.push_back({{"block", ColourTableName(table)},
                      {"name", colours::ColorTableName(table)},
                      {"colours", std::move(entries)}});
  }
  ordered_json datePicker = ordered_json::array();
  for (int index = 0; index < colours::kDatePickerColorCount; ++index) {
    datePicker.push_back(
        {{"id", colours::DatePickerColorId(index)}, {"value", colours::DatePickerColor(index)}});
  }
  // A braced list of pairs that each start with a string becomes an object, which is how these
  // nested braces turn into named members.
  doc["colours"] = {{"tables", std::move(tables)}, {"datePicker", std::move(datePicker)}};
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace qv::devtools
