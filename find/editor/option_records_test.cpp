// The option records against a settings record whose every byte is known.
#include "find/editor/option_records.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "common/colours/colour_tables.h"
#include "common/colours/colours.h"
#include "common/settings/settings_fields.h"
#include "common/settings/settings_test_util.h"

namespace qv::find {
namespace {

using pim::ItemType;
using settings::Bytes;
using settings::Settings;

// The top byte is widened to unsigned before the shift, because as a promoted int a byte of 0x80
// or more would be shifted into the sign bit.
std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | (bytes[offset + 1] << 8) |
         (bytes[offset + 2] << 16) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}
std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// A record made by hand: zero, then the expected fields.
class Expected {
 public:
  // The size is given as a plain number by each test, so a change to a record's size constant
  // shows as a difference.
  explicit Expected(std::size_t size) : bytes_(size, 0) {}
  // Writes through the settings test helper and not through the builders' own code, so a mistake
  // in byte order there is not repeated here. Returning the object lets the fields be chained.
  Expected& U32(std::size_t at, std::uint32_t value) {
    settings::SetLe(bytes_, at, 4, value);
    return *this;
  }
  Expected& U16(std::size_t at, std::uint16_t value) {
    settings::SetLe(bytes_, at, 2, value);
    return *this;
  }
  // Adds no terminator, as the bytes after the text are zero already. Nothing is cut either: the
  // caller passes the text as it should look after cutting, and it must fit into the record.
  Expected& Text(std::size_t at, std::u16string_view text) {
    const Bytes units = settings::Utf16Bytes(text, false);
    std::copy(units.begin(), units.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Brings an array of any record size to the type Expected holds, so that the two can be compared
// whole.
template <std::size_t N>
Bytes AsBytes(const std::array<std::uint8_t, N>& record) {
  return Bytes(record.begin(), record.end());
}

// Every block of the record filled with bytes that differ from block to block and from
// offset to offset (none zero), texts and single values set apart: a field taken from
// the wrong block or offset, or a byte left unset, shows.
class OptionRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The colour tables are shared by the whole process, so they are reset here and again in
    // TearDown to keep the tests independent of each other.
    colours::ResetColorsToStartup();
    int block = 0;
    for (const settings::BlockInfo& info : settings::SettingsBlocks()) {
      const std::span<std::uint8_t> bytes = info.writableBytes(s);
      // The remainder runs from 0 to 250, so the bytes run from 1 to 251 and fit without being
      // zero. Block 0 holds 29 at offset 4, block 1 holds 32 at offset 0. As 7 and 251 share no
      // factor, a value returns within a block only after 251 bytes.
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(1 + (block * 31 + i * 7) % 251);
      ++block;
    }
    // The texts must be set after the loop, which overwrites every block with bytes that contain
    // no terminator.
    settings::SetDisplayFontFace(s, u"Display Face");
    s.coreNotes.SetText(settings::core_notes::kFontFace, settings::core_notes::kFontFaceRoom,
                        u"Note Face");
    s.coreCategories.Set(u"\\Cats\\Folder");
    s.coreJournalFile.Set(u"\\My Documents\\j.jnl");
    s.fixedEditorWord = 1;
    // Negative on purpose, to show how a signed value lands in an unsigned field.
    s.lineIndex = -7;
    s.allowEndCall = 0x01020304;
    s.useDialingSettings = 0xA0B0C0D0;
    // The last byte names the table entry, from F0 for entry 0 to F8 for entry 8, so a colour
    // taken from the wrong entry can be told from the failure message.
    for (int entry = 0; entry < 9; ++entry)
      colours::SetColorValue(colours::kPreviewsTable, entry, 0x00A000F0u + entry);
    for (int i = 0; i < colours::kDatePickerColorCount; ++i)
      colours::SetDatePickerColor(i, 0x00300000u + i);
  }
  void TearDown() override { colours::ResetColorsToStartup(); }

  // These read the raw block bytes at a given offset, bypassing the accessors the builders use, so
  // a wrong offset in an accessor is found too.
  std::uint32_t Global(std::size_t at) const { return Le32(s.coreGlobal.bytes, at); }
  std::uint32_t Display(std::size_t at) const { return Le32(s.coreDisplay.bytes, at); }
  std::uint32_t Notes(std::size_t at) const { return Le32(s.coreNotes.bytes, at); }
  std::uint32_t Journal(std::size_t at) const { return Le32(s.coreJournal.bytes, at); }
  std::uint32_t Contacts(std::size_t at) const { return Le32(s.contactsOpt.bytes, at); }
  std::uint32_t Tasks(std::size_t at) const { return Le32(s.tasksOpt.bytes, at); }

  Settings s;
};

TEST_F(OptionRecordsTest, DisplayOptionsTakeThePreviewColoursAndFontSizeOfTheItemType) {
  constexpr std::uint32_t kPreview = 0x00A000F0u;
  struct Case {
    ItemType type;
    std::uint32_t background, secondText, text;
    bool tasksFont, contactsFont;
  };
  // Text entry 1 serves appointments and tasks alike, so a task expects the entries 3, 5 and 1,
  // not 4. None and the value 9, which has no case of its own here, both fall back to the system's
  // window colours.
  const Case cases[] = {
      {ItemType::Appointment, kPreview + 0, kPreview + 2, kPreview + 1, true, false},
      {ItemType::Task, kPreview + 3, kPreview + 5, kPreview + 1, true, false},
      {ItemType::Contact, kPreview + 6, kPreview + 8, kPreview + 7, false, true},
      {ItemType::None, colours::kSystemWindowColor, colours::kSystemWindowTextColor,
       colours::kSystemWindowTextColor, false, false},
      {ItemType{9}, colours::kSystemWindowColor, colours::kSystemWindowTextColor,
       colours::kSystemWindowTextColor, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pim::ToInt(c.type));
    // The size is the word at 32 of the task settings or at 4 of the contact settings; a type with
    // neither gets the fixed 9.
    const std::uint32_t fontSize = c.tasksFont ? Tasks(32) : c.contactsFont ? Contacts(4) : 9;
    // Offsets and size are written out as numbers instead of taken from the header, so a moved
    // constant fails the test.
    Expected expected(188);
    expected.U32(0, 188)
        .Text(4, u"Display Face")
        .U32(132, Display(156))
        .U32(136, c.background)
        .U32(140, c.secondText)
        .U32(144, c.text)
        .U32(148, fontSize)
        .U32(152, Global(48))
        .U32(156, Global(84));
    for (std::size_t i = 0; i < 6; ++i)
      expected.U32(164 + 4 * i, 0x00300000u + static_cast<std::uint32_t>(i));
    EXPECT_EQ(AsBytes(DisplayOptionsRecord(s, c.type)), expected.bytes());
  }
}

TEST_F(OptionRecordsTest, EachRecordHoldsItsFieldsAndZeroElsewhere) {
  struct Case {
    const char* name;
    Bytes actual;
    Expected expected;
  };
  // The sources are given by their offsets in the settings blocks, which often differ from those
  // in the record: the halves at 20, 24 and 22 of the notes go to 16, 20 and 24. The note and
  // contact records carry no size word, so their first field is a setting.
  const Case cases[] = {
      {"editor", AsBytes(EditorOptionsRecord(s)),
       Expected(544)
           .U32(0, 544)
           .U32(4, Global(8))
           .U32(8, Global(24))
           .U32(12, Global(0))
           .U32(16, 1)
           .Text(20, u"\\Cats\\Folder")
           .U32(540, Global(40))},
      {"note", AsBytes(NoteOptionsRecord(s)),
       Expected(156)
           .U32(0, Notes(4))
           .U32(4, Notes(0))
           .U32(8, Notes(8))
           .U32(12, Notes(12))
           .U32(16, Le16(s.coreNotes.bytes, 20))
           .U32(20, Le16(s.coreNotes.bytes, 24))
           .U16(24, Le16(s.coreNotes.bytes, 22))
           .Text(26, u"Note Face")},
      {"journal", AsBytes(JournalOptionsRecord(s)),
       Expected(536)
           .U32(0, 536)
           .U32(4, Journal(0))
           .U32(8, Journal(4))
           .U32(12, Journal(8))
           .Text(16, u"\\My Documents\\j.jnl")},
      {"contact", AsBytes(ContactOptionsRecord(s)),
       Expected(28)
           .U32(0, Contacts(52))
           .U32(4, Contacts(24))
           .U32(8, Contacts(48))
           .U32(12, static_cast<std::uint32_t>(-7))
           .U32(16, 0x01020304)
           .U32(20, 0xA0B0C0D0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.expected.bytes());
  }
  EXPECT_EQ(EditorMode(s), Display(160));
}

// The widened note words: a high half of the u16 must not be lost, nor sign-extended.
TEST_F(OptionRecordsTest, NoteHalvesAreWidenedWithoutSign) {
  // Both widened values have the top bit set: extended with the sign, 0xFFFE would become
  // 0xFFFFFFFE. Widening must leave 0x0000FFFE.
  s.coreNotes.SetU16(20, 0xFFFE);
  s.coreNotes.SetU16(24, 0x8001);
  // Fills the two bytes at 24 and 25, directly before the face name.
  s.coreNotes.SetU16(22, 0xBEEF);
  const NoteOptions record = NoteOptionsRecord(s);
  EXPECT_EQ(Le32(record, 16), 0x0000FFFEu);
  EXPECT_EQ(Le32(record, 20), 0x00008001u);
  EXPECT_EQ(Le16(record, 24), 0xBEEF);
  EXPECT_EQ(record[26], 'N');  // the u16 did not spill into the face name
}

// Texts that fill their blocks' room, without a terminator, never run into the field
// after them in a record.
TEST_F(OptionRecordsTest, LongestTextsAreCutBeforeTheNextField) {
  // From 20 to 154 these are 68 characters, right up to the font word at 156, which leaves no
  // terminator in between. The record has room for 63 of them.
  for (std::size_t at = 20; at < 156; at += 2)
    s.coreDisplay.SetU16(at, u'D');
  // Only 34 characters fit between 28 and 96, fewer than the record could take, so here the end of
  // the settings' own field sets the limit and none of them is lost.
  for (std::size_t at = 28; at < 96; at += 2)
    s.coreNotes.SetU16(at, u'N');
  // 300 characters exceed the 259 that a room of 260 leaves beside the terminator.
  s.coreCategories.Set(std::u16string(300, u'c'));
  s.coreJournalFile.Set(std::u16string(300, u'j'));

  const Bytes display = AsBytes(DisplayOptionsRecord(s, ItemType::Contact));
  // The first 136 bytes reach past the name to the font word: 63 characters from 4 end at 130, two
  // zero bytes follow, and the word at 132 must be intact.
  EXPECT_EQ(Bytes(display.begin(), display.begin() + 136),
            Bytes(Expected(136)
                      .U32(0, 188)
                      .Text(4, std::u16string(63, u'D'))
                      .U32(132, Display(156))
                      .bytes()));
  const Bytes note = AsBytes(NoteOptionsRecord(s));
  EXPECT_EQ(Bytes(note.begin() + 26, note.end()),
            Bytes(Expected(130).Text(0, std::u16string(34, u'N')).bytes()));
  const Bytes editor = AsBytes(EditorOptionsRecord(s));
  // Offsets count from the folder's start at 20, so the word at 540 is expected at 520 of the
  // remaining 524 bytes.
  EXPECT_EQ(Bytes(editor.begin() + 20, editor.end()),
            Bytes(Expected(524).Text(0, std::u16string(259, u'c')).U32(520, Global(40)).bytes()));
  const Bytes journal = AsBytes(JournalOptionsRecord(s));
  EXPECT_EQ(Bytes(journal.begin() + 16, journal.end()),
            Bytes(Expected(520).Text(0, std::u16string(259, u'j')).bytes()));
}

// What the records hold on a device whose settings were never written, and with blocks
// stored shorter than their size: the loader's defaults, and the leading bytes it read.
class LoadedOptionRecordsTest : public settings::SettingsTest {};

TEST_F(LoadedOptionRecordsTest, MissingValuesGiveTheDefaultsShortBlocksTheirLeadingBytes) {
  {
    // Nothing has been stored yet, so the values checked in this block are the loader's defaults.
    // The settings object ends with the block and a fresh one is loaded after the values are
    // stored.
    const Settings loaded = Loaded();
    const EditorOptions editor = EditorOptionsRecord(loaded);
    EXPECT_EQ(Le32(editor, 4), 1u);
    EXPECT_EQ(Le32(editor, 8), 1u);
    EXPECT_EQ(Le32(editor, 12), 15u);
    EXPECT_EQ(Le32(editor, 16), 1u);
    EXPECT_EQ(Le32(editor, 540), 480u);
    const DisplayOptions display = DisplayOptionsRecord(loaded, ItemType::Contact);
    // Six characters and the terminator take 14 bytes, from 4 to 18.
    EXPECT_EQ(Bytes(display.begin() + 4, display.begin() + 18),
              settings::Utf16Bytes(u"Tahoma", true));
    EXPECT_EQ(Le32(display, 148), 9u);  // the contacts' own default preview size
    EXPECT_EQ(Le32(DisplayOptionsRecord(loaded, ItemType::Task), 148), 8u);
    EXPECT_EQ(EditorMode(loaded), 1u);
    const ContactOptions contact = ContactOptionsRecord(loaded);
    EXPECT_EQ(Le32(contact, 0), 1u);
    EXPECT_EQ(Le32(contact, 12), 101u);  // no phone on this device
  }
  // "Core.Display" cut inside the face name: "Ab" and half of a third character.
  PutBinary(u"Core.Display",
            {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'A', 0, 'b', 0, 'c'});
  // Five bytes hold the first word whole and just the low byte of the second. That word must read
  // as 5, its other three bytes being zero.
  PutBinary(u"Core.Journal", {0x19, 0, 0, 0, 5});
  const Settings loaded = Loaded();
  const DisplayOptions display = DisplayOptionsRecord(loaded, ItemType::Appointment);
  // The third character is stored only by half, so the expected text comes from the accessor; the
  // test itself fixes just the first two characters.
  const std::u16string face = settings::DisplayFontFace(loaded);
  EXPECT_EQ(Bytes(display.begin() + 4, display.begin() + 132),
            Expected(128).Text(0, face.substr(0, 63)).bytes());
  EXPECT_EQ(face.substr(0, 2), u"Ab");
  // The font word lies at 156, far beyond the 25 bytes stored, so it is compared with what the
  // loader supplies.
  EXPECT_EQ(Le32(display, 132), settings::DisplayFontWord(loaded));
  const JournalOptions journal = JournalOptionsRecord(loaded);
  EXPECT_EQ(Le32(journal, 4), 0x19u);
  EXPECT_EQ(Le32(journal, 8), 5u);
}

}  // namespace
}  // namespace qv::find
