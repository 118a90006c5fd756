/*
 * Turns the settings and the preview colours into the fixed-layout byte records that the item
 * editor takes. Each builder starts from a zeroed array, reads its values through the settings and
 * colour accessors and writes them at the offsets of option_records.h with the three Put helpers.
 * The helpers do no range checks of their own, so the static assertions tie the last fields and
 * the text rooms to the record sizes. The builders keep no state between calls, and the fields do
 * not overlap, so the order of the writes within a record is free.
 */
#include "find/editor/option_records.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "common/colours/colours.h"

namespace qv::find {

namespace {

// Rule 3 keeps every text inside its field; these keep the fields inside their records.
static_assert(display_options::kFontFace + 2 * display_options::kFontFaceRoom ==
              display_options::kFontWord);
// Six colours of four bytes from 164 end at 188, the record's size; a seventh colour would stop
// the build here instead of writing past the array.
static_assert(display_options::kDatePickerColors + 4 * colours::kDatePickerColorCount ==
              abi::kDisplayOptionsSize);
// 20 + 2 * 260 = 540, where the next field begins.
static_assert(editor_options::kCategoryFolder + 2 * editor_options::kCategoryFolderRoom ==
              editor_options::kGlobalMinutes40);
static_assert(editor_options::kGlobalMinutes40 + 4 == abi::kEditorOptionsSize);
// 26 + 2 * 65 = 156: the face name is the last field and fills the record to its end.
static_assert(note_options::kFontFace + 2 * note_options::kFontFaceRoom == abi::kNoteOptionsSize);
static_assert(journal_options::kJournalFile + 2 * journal_options::kJournalFileRoom ==
              abi::kJournalOptionsSize);
static_assert(contact_options::kReserved + 4 == abi::kContactOptionsSize);

// Writes the low byte first whatever the byte order of the machine, and needs no alignment: 544
// becomes 20 02 00 00 in hex. The caller must keep offset + 4 within the record.
void PutU32(std::span<std::uint8_t> record, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutU16(std::span<std::uint8_t> record, std::size_t offset, std::uint16_t value) {
  record[offset] = static_cast<std::uint8_t>(value);
  record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Rule 3: at most room - 1 characters; the rest of the field stays zero, terminator
// included.
void PutText(std::span<std::uint8_t> record, std::size_t offset, std::size_t room,
             std::u16string_view text) {
  // Without a terminator find gives npos, and the substr keeps the whole text.
  text = text.substr(0, text.find(u'\0'));
  // A room of 64 takes 63 characters. The room must be at least 1, or the subtraction would wrap
  // round and the limit would be lost.
  const std::size_t length = std::min(text.size(), room - 1);
  for (std::size_t i = 0; i < length; ++i)
    PutU16(record, offset + 2 * i, static_cast<std::uint16_t>(text[i]));
}

}  // namespace

DisplayOptions DisplayOptionsRecord(const settings::Settings& settings, pim::ItemType type) {
  using namespace display_options;
  // The braces matter: without them the array's bytes would be indeterminate, and the gaps and
  // text ends rely on being zero.
  DisplayOptions record{};
  PutU32(record, kSize, static_cast<std::uint32_t>(record.size()));
  PutText(record, kFontFace, kFontFaceRoom, settings::DisplayFontFace(settings));
  PutU32(record, kFontWord, settings::DisplayFontWord(settings));
  PutU32(record, kBackground, colours::PreviewBackground(type));
  PutU32(record, kSecondText, colours::PreviewSecondText(type));
  PutU32(record, kText, colours::PreviewText(type));
  PutU32(record, kPreviewFontSize, settings::PreviewFontSize(settings, type));
  PutU32(record, kGlobalFlag48, settings::GlobalFlag48(settings));
  PutU32(record, kGlobalWord84, settings::GlobalWord84(settings));
  PutU32(record, kReserved, 0);
  // Offsets 164, 168 and so on up to 184.
  for (int i = 0; i < colours::kDatePickerColorCount; ++i)
    PutU32(record, kDatePickerColors + 4 * static_cast<std::size_t>(i),
           colours::DatePickerColor(i));
  return record;
}

EditorOptions EditorOptionsRecord(const settings::Settings& settings) {
  using namespace editor_options;
  EditorOptions record{};
  PutU32(record, kSize, static_cast<std::uint32_t>(record.size()));
  PutU32(record, kGlobalWord8, settings::GlobalWord8(settings));
  PutU32(record, kGlobalWord24, settings::GlobalWord24(settings));
  PutU32(record, kGlobalWord0, settings::GlobalWord0(settings));
  PutU32(record, kFixedWord, settings::FixedEditorWord(settings));
  PutText(record, kCategoryFolder, kCategoryFolderRoom, settings::CategoryFolder(settings));
  PutU32(record, kGlobalMinutes40, settings::GlobalMinutes40(settings));
  return record;
}

NoteOptions NoteOptionsRecord(const settings::Settings& settings) {
  using namespace note_options;
  NoteOptions record{};
  // The two ink words change places: the one at 4 in the settings goes to 0 here, and the one at 0
  // goes to 4.
  PutU32(record, kSecondInkMode, settings::NoteSecondInkMode(settings));
  PutU32(record, kInkMode, settings::NoteInkMode(settings));
  PutU32(record, kWord8, settings::NoteWord8(settings));
  PutU32(record, kZoom, settings::NoteZoom(settings));
  PutU32(record, kHalf20, settings::NoteHalf20(settings));
  PutU32(record, kHalf24, settings::NoteHalf24(settings));
  // Stays 16 bits wide, as the face name begins right after it at 26; a PutU32 here would write
  // over its first character's place.
  PutU16(record, kHalf22, settings::NoteHalf22(settings));
  PutText(record, kFontFace, kFontFaceRoom, settings::NoteFontFace(settings));
  return record;
}

JournalOptions JournalOptionsRecord(const settings::Settings& settings) {
  using namespace journal_options;
  JournalOptions record{};
  PutU32(record, kSize, static_cast<std::uint32_t>(record.size()));
  PutU32(record, kFlags, settings::JournalFlags(settings));
  // The number in the name is the offset in the settings block. In the record the leading size
  // moves it on by four, to 8.
  PutU32(record, kWord4, settings::JournalWord4(settings));
  PutU32(record, kWord8, settings::JournalWord8(settings));
  PutText(record, kJournalFile, kJournalFileRoom, settings::JournalFile(settings));
  return record;
}

ContactOptions ContactOptionsRecord(const settings::Settings& settings) {
  using namespace contact_options;
  ContactOptions record{};
  PutU32(record, kWord52, settings::ContactWord52(settings));
  PutU32(record, kWord24, settings::ContactWord24(settings));
  PutU32(record, kWord48, settings::ContactWord48(settings));
  // The index is signed; the cast keeps its bits, so -7 is stored as 0xFFFFFFF9.
  PutU32(record, kLineIndex, static_cast<std::uint32_t>(settings::LineIndex(settings)));
  PutU32(record, kAllowEndCall, settings::AllowEndCall(settings));
  PutU32(record, kUseDialingSettings, settings::UseDialingSettings(settings));
  PutU32(record, kReserved, 0);
  return record;
}

std::uint32_t EditorMode(const settings::Settings& settings) {
  return settings::DisplayEditorMode(settings);
}

}  // namespace qv::find
