// The blocks' layouts, defaults and validation rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/platform/device/device_info.h"
#include "common/platform/files.h"
#include "common/settings/settings.h"
#include "common/settings/settings_fields.h"
#include "common/settings/settings_test_util.h"

namespace qv::settings {
namespace {

using namespace qv::platform;

// Walks each block's field table with a running end mark. A field may start at or after the end of
// the one before it, so gaps for reserved bytes pass while an overlap or a field listed out of
// order fails. The size check ties the table's size to that of the record's member, since the
// bounds below are measured against the table.
TEST(SettingsLayoutTest, FieldsLieInsideTheirBlockInOrderWithoutOverlap) {
  for (const BlockInfo& block : SettingsBlocks()) {
    SCOPED_TRACE(std::string(block.valueName.begin(), block.valueName.end()));
    Settings settings;
    EXPECT_EQ(block.bytes(settings).size(), block.size);
    std::size_t end = 0;
    for (const FieldInfo& field : block.fields) {
      SCOPED_TRACE(std::string(field.name));
      EXPECT_GE(field.offset, end);
      end = field.offset + FieldSize(field);
      EXPECT_LE(end, block.size);
    }
  }
}

// The three writes each miss by a few bytes: 4 bytes from offset 4 where 3 remain, 2 from offset 6
// where 1 remains, 6 from offset 3 where 4 remain. A write that does not fit is dropped whole, not
// cut, so even the bytes inside the block keep 0xBD.
TEST(SettingsBlockTest, FieldsPastTheEndReadAsZeroAndAreNeverWritten) {
  Block<7> block;
  block.bytes.fill(0xBD);
  block.SetU32(4, 0);
  block.SetU16(6, 0);
  block.SetText(3, 3, u"ab");  // needs 6 bytes from 3
  EXPECT_EQ(block.bytes, (std::array<std::uint8_t, 7>{0xBD, 0xBD, 0xBD, 0xBD, 0xBD, 0xBD, 0xBD}));
  EXPECT_EQ(block.U32(4), 0u);
  EXPECT_EQ(block.U16(6), 0u);
  // The offset wraps to a value just below the top of size_t. Fits compares the offset with N
  // before it subtracts, so N - offset cannot underflow; a test written as offset + 4 <= N would
  // wrap to 2 and let this read through.
  EXPECT_EQ(block.U32(static_cast<std::size_t>(-2)), 0u);

  // A text without a terminator stops at the end of its room or of the block.
  EXPECT_EQ(block.Text(0, 2), std::u16string(2, char16_t{0xBDBD}));
  // Room 10 is more than the block holds: (7 - 3) / 2 gives 2 whole characters, so the end of the
  // block stops the text here, where the room did in the line before.
  EXPECT_EQ(block.Text(3, 10), std::u16string(2, char16_t{0xBDBD}));
  // Room 3 takes bytes 1 to 6 and leaves 2 characters for text, so "abcdef" is cut to "ab" and the
  // terminator lands in bytes 5 and 6. Byte 0 lies before the text and must keep its filler. The
  // odd offset works because fields are handled bytewise.
  block.SetText(1, 3, u"abcdef");
  EXPECT_EQ(block.Text(1, 3), u"ab");
  EXPECT_EQ(block.U16(5), 0u);
  EXPECT_EQ(block.bytes[0], 0xBD);

  // With N = 4 the text keeps 3 characters and the terminator. The second Set is shorter than the
  // first and must leave nothing of "abc" behind, because equality compares the whole array and
  // not just the visible text.
  FixedText<4> text;
  text.Set(u"abcdef");
  EXPECT_EQ(text.View(), u"abc");
  // The explicit length 3 carries the NUL and the "y" into the view. Built from the bare literal,
  // the view would end at "x" by itself and the cut inside Set would not be exercised.
  text.Set(std::u16string_view(u"x\0y", 3));
  EXPECT_EQ(text.View(), u"x");
}

// A field's expected default: width 2 or 4 bytes, or a text.
struct Expect {
  std::size_t offset;
  // The text entries give 0 here, as their width and value are not looked at.
  int width;
  std::uint32_t value;
  // A text that is not empty makes Expected copy it and ignore the number; the empty default marks
  // a numeric field.
  std::u16string_view text = {};
};

struct BlockDefaults {
  std::u16string_view block;
  std::vector<Expect> fields;  // every byte not named is 0
};

// Builds the full image of a block from zeros and lays the named fields over it. Comparing against
// the whole image is what makes a stray value in a reserved byte, or behind a short text such as a
// face name, show up as a difference.
Bytes Expected(std::size_t size, const std::vector<Expect>& fields) {
  Bytes bytes(size, 0);
  for (const Expect& e : fields) {
    if (!e.text.empty()) {
      const Bytes text = Utf16Bytes(e.text);
      std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(e.offset));
    } else {
      SetLe(bytes, e.offset, e.width, e.value);
    }
  }
  return bytes;
}

// Adds nothing to the shared fixture; it only gives the tests here a suite name of their own.
class SettingsDefaultsTest : public SettingsTest {};

// Loads with no stored blocks and compares each block byte for byte with its row below, then
// checks the texts and single values that live outside the blocks. When a default changes, its row
// has to change with it, and a field that is not listed is expected to be 0.
TEST_F(SettingsDefaultsTest, AFreshDeviceLoadsEveryBlockDefaultWithReservedBytesClear) {
  // Start minute in the low half, end minute in the high half: 480 is 8 * 60, or 08:00, and 1020
  // is 17 * 60, or 17:00. The unsigned suffix keeps the shift in unsigned arithmetic.
  constexpr std::uint32_t kWorkday = 480 | (1020u << 16);
  const BlockDefaults cases[] = {
      {u"Application", {{24, 4, 100}, {28, 4, 1}}},
      {u"Core.Global",
       {{0, 4, 15},
        {8, 4, 1},
        {24, 4, 1},
        {28, 4, 1},
        {40, 4, 480},
        {44, 4, 480},
        {48, 4, 1},
        {52, 4, 1},
        {60, 4, kWorkday},
        {64, 4, kWorkday},
        {68, 4, kWorkday},
        {72, 4, kWorkday},
        {76, 4, kWorkday},
        {88, 4, 1}}},
      {u"Core.Display",
       {{0, 4, 1},
        {8, 4, 1},
        {12, 4, 1},
        {16, 4, 1},
        {20, 0, 0, u"Tahoma"},
        {160, 4, 1},
        {164, 4, 1},
        {172, 4, 5}}},
      {u"Core.Notes",
       {{0, 4, 2}, {4, 4, 2}, {8, 4, 2}, {12, 4, 1}, {24, 2, 10}, {28, 0, 0, u"Tahoma"}}},
      {u"Core.Icons", {{0, 4, 1023}}},
      {u"Core.Journal", {}},
      {u"Today.Opt",
       {{0, 4, 8},
        {4, 4, 1},
        {8, 4, 1},
        {12, 4, 1},
        {16, 4, 1},
        {20, 4, 1},
        {24, 4, 1},
        {28, 4, 1},
        {48, 4, 1},
        {56, 4, 1},
        {64, 2, 1},
        {66, 2, 2},
        {68, 2, 1},
        {70, 2, 1},
        {72, 4, 1},
        {76, 4, 1},
        {92, 4, 1}}},
      {u"Agenda.Opt",
       {{0, 4, 5},
        {4, 4, 8},
        {40, 4, 1},
        {48, 4, 1},
        {52, 4, 1},
        {56, 4, 1},
        {64, 4, 1},
        {68, 4, 1},
        {84, 4, 1},
        {92, 4, 1}}},
      {u"HourlyDay.Opt", {{0, 4, 8}, {4, 4, 1}, {8, 4, 1}, {12, 4, 1}, {16, 4, 30}}},
      {u"HourlyWeek.Opt",
       {{0, 4, 8}, {8, 4, 1}, {12, 4, 1}, {16, 4, 30}, {20, 4, 7}, {24, 4, 1}, {32, 4, 105}}},
      {u"Week.Opt",
       {{4, 4, 1},
        {8, 4, 8},
        {48, 4, 1},
        {56, 4, 1},
        {60, 4, 1},
        {68, 4, 1},
        {76, 4, 1},
        {92, 4, 2},
        {96, 4, 7}}},
      {u"Month.Opt",
       {{12, 4, 1},
        {36, 4, 1},
        {52, 4, 1},
        {56, 4, 1},
        {60, 4, 1},
        {64, 4, 8},
        {68, 4, 1},
        {72, 4, 1},
        {92, 4, 1}}},
      {u"Year.Opt", {{0, 4, 100}}},
      {u"Tasks.Opt",
       {{0, 4, 8},
        {4, 4, 1},
        {12, 4, 1},
        {16, 4, 1},
        {20, 4, 7},
        {28, 2, 1},
        {30, 2, 1},
        {32, 4, 8},
        {36, 4, 1}}},
      // A Pocket PC without telephone whose resource library speaks "EN".
      {u"Contacts.Opt",
       {{0, 4, 9}, {4, 4, 9}, {8, 4, 1}, {32, 4, 1}, {36, 4, 1}, {48, 4, 1}, {52, 4, 1}}},
      {u"AlarmNotes.Opt", {{0, 4, 8}}},
      {u"Today.State", {{0, 4, 4}}},
      {u"Agenda.State", {{0, 4, 4}}},
      {u"HourlyDay.State", {{0, 4, 4}}},
      {u"HourlyWeek.State", {{0, 4, 4}}},
      {u"Week.State", {{0, 4, 4}}},
      {u"Month.State", {{0, 4, 4}}},
      {u"Tasks.State", {{20, 4, 1}, {24, 2, 1}, {32, 2, 1}, {36, 4, 4}, {308, 2, 5000}}},
      {u"Contacts.State", {{0, 4, 1}, {4, 4, 2}, {8, 4, 4}, {140, 2, 1}, {142, 2, 5000}}},
      {u"AlarmNotes.State", {{0, 2, 1}, {4, 4, 1}, {8, 2, 5000}}},
      {u"ViewOrder", {{0, 4, 100}}},
  };
  const Settings settings = Loaded();
  // Ties the number of rows to the block table, so a block added to the table without a row here
  // fails instead of going unnoticed.
  EXPECT_EQ(std::size(cases), SettingsBlocks().size());
  for (const BlockDefaults& c : cases) {
    SCOPED_TRACE(std::string(c.block.begin(), c.block.end()));
    const BlockInfo* block = FindSettingsBlock(c.block);
    // Has to be an ASSERT: it leaves the test before the next line reads the size through a null
    // pointer when a row names an unknown block.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(BlockBytes(settings, c.block), Expected(block->size, c.fields));
  }

  EXPECT_EQ(settings.coreCategories.View(), u"\\Program Files\\Quorvane\\Categories");
  EXPECT_EQ(settings.coreJournalFile.View(), u"\\My Documents\\Quorvane.jnl");
  EXPECT_EQ(settings.coreNotesAlarm.View(), u"Alarm1.wav");
  EXPECT_EQ(settings.contactsGroupname.View(), u"Contacts");  // resource string 23004
  EXPECT_EQ(settings.fixedEditorWord, 1u);
  EXPECT_TRUE(settings.currentVersion);  // the installer's "VerMajor" is 6
  // The value for a device without telephone; the phone edition gets -1, as the next test shows.
  EXPECT_EQ(settings.lineIndex, 101);
  EXPECT_EQ(settings.enableTaskMonitor, 1u);
  EXPECT_EQ(settings.wrapTasks, 1u);
  EXPECT_EQ(settings.showPriority, 1u);
  // The remaining single values are expected to be 0, whether ApplyDefaultSettings sets them or
  // they keep their start-up value.
  for (std::uint32_t value :
       {settings.noExit, settings.allowEndCall, settings.useDialingSettings,
        settings.displayExtState, settings.enableCompanyDialing, settings.displayUndatedTasksPos,
        settings.addExtra, settings.yearViewMode, settings.yearCurrentColor, settings.resetSettings,
        settings.resetColors}) {
    EXPECT_EQ(value, 0u);
  }
}

// Changes the platform key in two steps and applies the defaults after each. The phone-edition
// value stays 1 in the second step, so the results there prove that the platform type is decisive:
// the line index is back at 101 and the contacts word at 48 back at 1, although the device still
// claims a telephone.
TEST_F(SettingsDefaultsTest, ThePlatformDecidesTheTelephoneAndPocketPcDefaults) {
  HKey platform;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &platform), ERROR_SUCCESS);

  ASSERT_EQ(RegWriteDword(platform, kPhoneEditionValue, 1), ERROR_SUCCESS);
  Settings phone;
  ApplyDefaultSettings(phone);
  EXPECT_EQ(phone.lineIndex, -1);
  EXPECT_EQ(phone.contactsOpt.U32(contacts_opt::kWord48), 0u);
  EXPECT_EQ(phone.todayOpt.U16(today_opt::kHalf68), 1u);

  // Not a Pocket PC: no telephone either, whatever the device says about it.
  ASSERT_EQ(RegWriteString(platform, kPlatformTypeValue, u"Smartphone"), ERROR_SUCCESS);
  // A second record, so that nothing set for the phone can carry over into these checks.
  Settings other;
  ApplyDefaultSettings(other);
  EXPECT_EQ(other.lineIndex, 101);
  EXPECT_EQ(other.contactsOpt.U32(contacts_opt::kWord48), 1u);
  EXPECT_EQ(other.todayOpt.U16(today_opt::kHalf68), 0u);
  EXPECT_EQ(other.todayOpt.U16(today_opt::kHalf70), 0u);
}

// Each field is first given a value other than its start-up value, such as 0 for EnableTaskMonitor
// and 104 for the first view. A default written by mistake would therefore show. The values 3 to 7
// are all different, so a mix-up between two of these fields would show as well.
TEST_F(SettingsDefaultsTest, DefaultsLeaveTheStartUpValuesAndTheRequestsAlone) {
  Settings settings;
  settings.enableTaskMonitor = 0;
  settings.allowEndCall = 3;
  settings.useDialingSettings = 4;
  settings.enableCompanyDialing = 5;
  settings.displayExtState = 6;
  settings.displayUndatedTasksPos = 7;
  settings.viewOrder.SetU32(0, 104);
  settings.resetColors = 1;
  // This word and WrapTasks are cleared beforehand because the record may already hold the
  // expected 1; only then does finding 1 afterwards prove that the defaults set it.
  settings.fixedEditorWord = 0;
  settings.wrapTasks = 0;
  ApplyDefaultSettings(settings);
  EXPECT_EQ(settings.enableTaskMonitor, 0u);
  EXPECT_EQ(settings.allowEndCall, 3u);
  EXPECT_EQ(settings.useDialingSettings, 4u);
  EXPECT_EQ(settings.enableCompanyDialing, 5u);
  EXPECT_EQ(settings.displayExtState, 6u);
  EXPECT_EQ(settings.displayUndatedTasksPos, 7u);
  EXPECT_EQ(settings.viewOrder.U32(0), 104u);
  EXPECT_EQ(settings.resetColors, 1u);
  // These two are defaults of their own.
  EXPECT_EQ(settings.fixedEditorWord, 1u);
  EXPECT_EQ(settings.wrapTasks, 1u);
}

// One field of a stored block (on top of its defaults) and what it loads as.
struct Field {
  std::size_t offset;
  int width;
  std::uint32_t value;
};
// `stored` overrides fields of the default block and `loaded` names the fields to check after
// loading. The two lists need not match: a field present only in `stored` sets up the case and is
// not checked. The trace text reads the first stored field, so `stored` must not be empty.
struct RuleCase {
  std::u16string_view block;
  std::vector<Field> stored;
  std::vector<Field> loaded;
};

// Packs working hours as the block holds them, start in the low 16 bits and end in the high 16.
// Day(600, 500) is 600 + 500 * 65536 = 32768600. Nothing is masked, so a start above 65535 would
// spill into the end.
constexpr std::uint32_t Day(std::uint32_t start, std::uint32_t end) {
  return start | (end << 16);
}

// Stores one altered block at a time and loads it through the registry, so reading and validation
// are tested together. The rows mostly come in pairs around a limit, such as 12 kept and 13
// replaced for a font size. A replacement is not necessarily the block's default: an invalid half
// at 24 in "Core.Notes" becomes 2, while a fresh device gets 10.
TEST_F(SettingsDefaultsTest, EachBlockIsValidatedAfterItIsRead) {
  // Some rows depend on order. Day(1200, 1441) expects 480 to 1020: the end is out of range and
  // becomes 1020, which leaves the start of 1200 behind it, so both are reset. Equal ends of 1440
  // are kept. In "Week.Opt" the word at 92 decides what 96 may be: 7 becomes 6 with a 1 there and
  // 5 with a 0. A stored 4 at 92 first becomes 2, and the 5 at 96 is then judged against that 2
  // and becomes 7. The expected 0xFFFFFFFE in "Core.Global" is -2 as a signed word.
  const RuleCase cases[] = {
      // Application start view: earlier codes, kept values, unknown view codes.
      {u"Application", {{24, 4, 0}}, {{24, 4, 100}}},
      {u"Application", {{24, 4, 1}}, {{24, 4, 101}}},
      {u"Application", {{24, 4, 3}}, {{24, 4, 103}}},
      {u"Application", {{24, 4, 4}}, {{24, 4, 200}}},
      {u"Application", {{24, 4, 5}}, {{24, 4, 300}}},
      {u"Application", {{24, 4, 8}}, {{24, 4, 104}}},
      {u"Application", {{24, 4, 6}}, {{24, 4, 6}}},
      {u"Application", {{24, 4, 7}}, {{24, 4, 7}}},
      {u"Application", {{24, 4, 99}}, {{24, 4, 99}}},
      {u"Application", {{24, 4, 107}}, {{24, 4, 107}}},
      {u"Application", {{24, 4, 108}}, {{24, 4, 100}}},
      {u"Application", {{24, 4, 400}}, {{24, 4, 400}}},
      {u"Application", {{24, 4, 500}}, {{24, 4, 500}}},
      {u"Application", {{24, 4, 501}}, {{24, 4, 100}}},
      {u"Application", {{24, 4, 0xFFFFFFFF}, {28, 4, 7}}, {{24, 4, 100}, {28, 4, 7}}},
      // Core.Global: yes/no words, working hours, the word at 92 after the one at 84.
      {u"Core.Global", {{48, 4, 2}, {52, 4, 0}}, {{48, 4, 1}, {52, 4, 0}}},
      {u"Core.Global", {{56, 4, Day(600, 500)}}, {{56, 4, Day(480, 1020)}}},
      {u"Core.Global", {{80, 4, Day(0, 1500)}}, {{80, 4, Day(0, 1020)}}},
      {u"Core.Global", {{60, 4, Day(1441, 600)}}, {{60, 4, Day(480, 600)}}},
      {u"Core.Global", {{64, 4, Day(1200, 1441)}}, {{64, 4, Day(480, 1020)}}},
      {u"Core.Global", {{68, 4, Day(1440, 1440)}}, {{68, 4, Day(1440, 1440)}}},
      {u"Core.Global", {{84, 4, 1}, {92, 4, 0}}, {{92, 4, 0xFFFFFFFE}}},
      {u"Core.Global", {{84, 4, 1}, {92, 4, 5}}, {{92, 4, 5}}},
      {u"Core.Global", {{84, 4, 0}, {92, 4, 0}}, {{92, 4, 0}}},
      {u"Core.Display", {{172, 4, 6}}, {{172, 4, 6}}},
      {u"Core.Display", {{172, 4, 7}}, {{172, 4, 5}}},
      {u"Core.Notes",
       {{0, 4, 3}, {4, 4, 4}, {8, 4, 9}, {12, 4, 4}},
       {{0, 4, 3}, {4, 4, 2}, {8, 4, 2}, {12, 4, 4}}},
      {u"Core.Notes", {{12, 4, 5}, {20, 2, 999}}, {{12, 4, 1}, {20, 2, 999}}},
      {u"Core.Notes",
       {{22, 2, 15}, {24, 2, 10}, {26, 2, 10}},
       {{22, 2, 15}, {24, 2, 10}, {26, 2, 10}}},
      {u"Core.Notes",
       {{22, 2, 16}, {24, 2, 11}, {26, 2, 11}},
       {{22, 2, 0}, {24, 2, 2}, {26, 2, 0}}},
      // Font sizes: 6 to 12, anything else 8.
      {u"Today.Opt", {{0, 4, 5}}, {{0, 4, 8}}},
      {u"Today.Opt", {{0, 4, 6}}, {{0, 4, 6}}},
      {u"Today.Opt", {{0, 4, 12}}, {{0, 4, 12}}},
      {u"Today.Opt", {{0, 4, 13}}, {{0, 4, 8}}},
      {u"Today.Opt",
       {{80, 4, 5}, {84, 4, 6}, {88, 4, 0xFFFFFFFF}},
       {{80, 4, 5}, {84, 4, 0}, {88, 4, 0}}},
      {u"Agenda.Opt", {{0, 4, 31}, {4, 4, 0}}, {{0, 4, 31}, {4, 4, 8}}},
      {u"Agenda.Opt", {{0, 4, 32}}, {{0, 4, 5}}},
      {u"HourlyDay.Opt", {{16, 4, 5}}, {{16, 4, 5}}},
      {u"HourlyDay.Opt", {{16, 4, 60}, {0, 4, 99}}, {{16, 4, 60}, {0, 4, 8}}},
      {u"HourlyDay.Opt", {{16, 4, 20}}, {{16, 4, 30}}},
      {u"HourlyWeek.Opt", {{16, 4, 20}, {20, 4, 4}}, {{16, 4, 30}, {20, 4, 7}}},
      {u"HourlyWeek.Opt", {{16, 4, 15}, {20, 4, 5}}, {{16, 4, 15}, {20, 4, 5}}},
      {u"HourlyWeek.Opt", {{32, 4, 101}}, {{32, 4, 101}}},
      {u"HourlyWeek.Opt", {{32, 4, 102}}, {{32, 4, 105}}},
      {u"Week.Opt", {{92, 4, 1}, {96, 4, 7}}, {{92, 4, 1}, {96, 4, 6}}},
      {u"Week.Opt", {{92, 4, 0}, {96, 4, 7}}, {{96, 4, 5}}},
      {u"Week.Opt", {{92, 4, 3}, {96, 4, 0}}, {{92, 4, 3}, {96, 4, 7}}},
      {u"Week.Opt", {{92, 4, 4}, {96, 4, 5}}, {{92, 4, 2}, {96, 4, 7}}},
      {u"Week.Opt", {{4, 4, 3}, {8, 4, 13}, {12, 4, 2}}, {{4, 4, 1}, {8, 4, 8}, {12, 4, 0}}},
      {u"Week.Opt", {{4, 4, 2}, {12, 4, 1}}, {{4, 4, 2}, {12, 4, 1}}},
      {u"Month.Opt", {{4, 4, 2}, {64, 4, 7}}, {{4, 4, 2}, {64, 4, 7}}},
      {u"Month.Opt", {{4, 4, 3}, {64, 4, 13}}, {{4, 4, 0}, {64, 4, 8}}},
      {u"Year.Opt", {{0, 4, 106}}, {{0, 4, 106}}},
      {u"Year.Opt", {{0, 4, 103}}, {{0, 4, 100}}},
      {u"Tasks.Opt", {{0, 4, 1}, {32, 4, 5}}, {{0, 4, 8}, {32, 4, 8}}},
      {u"Tasks.Opt", {{32, 4, 11}}, {{32, 4, 11}}},
      // An invalid contacts font size becomes 8, not the block's default 9.
      {u"Contacts.Opt", {{0, 4, 13}, {4, 4, 5}}, {{0, 4, 8}, {4, 4, 8}}},
      {u"Contacts.Opt", {{0, 4, 10}, {4, 4, 7}}, {{0, 4, 10}, {4, 4, 7}}},
      {u"AlarmNotes.Opt", {{0, 4, 13}, {4, 4, 77}}, {{0, 4, 8}, {4, 4, 77}}},
      {u"Tasks.State",
       {{12, 4, 6}, {16, 4, 5}, {304, 4, 6}, {308, 2, 9001}},
       {{12, 4, 0}, {16, 4, 5}, {304, 4, 0}, {308, 2, 5000}}},
      {u"Tasks.State", {{304, 4, 5}, {308, 2, 9000}}, {{304, 4, 5}, {308, 2, 9000}}},
      {u"Contacts.State", {{142, 2, 9001}, {140, 2, 9001}}, {{142, 2, 5000}, {140, 2, 9001}}},
      {u"AlarmNotes.State", {{8, 2, 0xFFFF}}, {{8, 2, 5000}}},
      {u"AlarmNotes.State", {{8, 2, 0}}, {{8, 2, 0}}},
      // The first view of "ViewOrder" lies from 100 to 107; the others are not checked.
      {u"ViewOrder", {{0, 4, 99}, {4, 4, 99}}, {{0, 4, 100}, {4, 4, 99}}},
      {u"ViewOrder", {{0, 4, 108}}, {{0, 4, 100}}},
      {u"ViewOrder", {{0, 4, 107}}, {{0, 4, 107}}},
  };
  for (const RuleCase& c : cases) {
    // Many rows share a block, so the trace adds the first stored offset and value to tell them
    // apart.
    SCOPED_TRACE(std::string(c.block.begin(), c.block.end()) + " at " +
                 std::to_string(c.stored.front().offset) + " = " +
                 std::to_string(c.stored.front().value));
    // Starting from the defaults gives a block of full length whose other fields are valid, so a
    // changed result can only come from the fields this row overrides.
    Bytes stored = DefaultBlock(c.block);
    for (const Field& f : c.stored)
      SetLe(stored, f.offset, f.width, f.value);
    PutBinary(c.block, stored);
    // A complete load into a new record; the block is taken out as raw bytes, so no accessor takes
    // part in the comparison.
    const Bytes loaded = BlockBytes(Loaded(), c.block);
    for (const Field& f : c.loaded) {
      EXPECT_EQ(GetLe(loaded, f.offset, f.width), f.value) << "at " << f.offset;
    }
    // Removes the stored value so that later rows for other blocks load with this block absent, as
    // on a fresh device.
    Delete(c.block);
  }
}

}  // namespace
}  // namespace qv::settings

namespace qv::settings {
namespace {

// Every byte of every block different from its neighbours, so that each word is unique.
Settings PatternedSettings() {
  // The bytes run 8, 15, 22 and so on modulo 256, because `next` is raised before it is copied. As
  // 7 is odd, all 256 values occur before the sequence repeats, so words less than 256 bytes apart
  // differ. The count goes on from block to block instead of restarting, which keeps the same
  // offset in two neighbouring blocks apart unless the size between is a multiple of 256. Texts
  // and single values outside the blocks keep their start-up values.
  Settings settings;
  std::uint8_t next = 1;
  for (const BlockInfo& block : SettingsBlocks()) {
    for (std::uint8_t& b : block.writableBytes(settings))
      b = next += 7;
  }
  return settings;
}

// One accessor and the place it must read. A plain function pointer is enough since the lambdas in
// the table capture nothing; they widen 16-bit results, turn the signed word into an unsigned one
// or supply the item type.
struct ReadAccessor {
  const char* name;
  std::uint32_t (*read)(const Settings&);
  std::u16string_view block;
  std::size_t offset;
  int width;
};

// Compares each accessor with the bytes at the listed place, fetched by a separate helper and not
// through Block. A wrong offset, block or width gives a different number because neighbouring
// bytes in the pattern differ.
TEST(SettingsAccessorsTest, ReadAccessorsReadTheirBlockAtTheirOffset) {
  const ReadAccessor cases[] = {
      {"GlobalWord0", GlobalWord0, u"Core.Global", 0, 4},
      {"GlobalWord8", GlobalWord8, u"Core.Global", 8, 4},
      {"GlobalWord24", GlobalWord24, u"Core.Global", 24, 4},
      {"GlobalMinutes40", GlobalMinutes40, u"Core.Global", 40, 4},
      {"GlobalFlag48", GlobalFlag48, u"Core.Global", 48, 4},
      {"GlobalWord84", GlobalWord84, u"Core.Global", 84, 4},
      {"GlobalWord92",
       [](const Settings& s) { return static_cast<std::uint32_t>(GlobalWord92(s)); },
       u"Core.Global", 92, 4},
      {"DisplayFontWord", DisplayFontWord, u"Core.Display", 156, 4},
      {"DisplayEditorMode", DisplayEditorMode, u"Core.Display", 160, 4},
      {"NoteInkMode", NoteInkMode, u"Core.Notes", 0, 4},
      {"NoteSecondInkMode", NoteSecondInkMode, u"Core.Notes", 4, 4},
      {"NoteWord8", NoteWord8, u"Core.Notes", 8, 4},
      {"NoteZoom", NoteZoom, u"Core.Notes", 12, 4},
      {"NoteHalf20", [](const Settings& s) -> std::uint32_t { return NoteHalf20(s); },
       u"Core.Notes", 20, 2},
      {"NoteHalf22", [](const Settings& s) -> std::uint32_t { return NoteHalf22(s); },
       u"Core.Notes", 22, 2},
      {"NoteHalf24", [](const Settings& s) -> std::uint32_t { return NoteHalf24(s); },
       u"Core.Notes", 24, 2},
      {"JournalFlags", JournalFlags, u"Core.Journal", 0, 4},
      {"JournalWord4", JournalWord4, u"Core.Journal", 4, 4},
      {"JournalWord8", JournalWord8, u"Core.Journal", 8, 4},
      {"ContactWord24", ContactWord24, u"Contacts.Opt", 24, 4},
      {"ContactWord48", ContactWord48, u"Contacts.Opt", 48, 4},
      {"ContactWord52", ContactWord52, u"Contacts.Opt", 52, 4},
      {"PreviewFontSize(appointment)",
       [](const Settings& s) { return PreviewFontSize(s, pim::ItemType::Appointment); },
       u"Tasks.Opt", 32, 4},
      {"PreviewFontSize(task)",
       [](const Settings& s) { return PreviewFontSize(s, pim::ItemType::Task); }, u"Tasks.Opt", 32,
       4},
      {"PreviewFontSize(contact)",
       [](const Settings& s) { return PreviewFontSize(s, pim::ItemType::Contact); },
       u"Contacts.Opt", 4, 4},
  };
  const Settings settings = PatternedSettings();
  for (const ReadAccessor& c : cases) {
    EXPECT_EQ(c.read(settings), GetLe(BlockBytes(settings, c.block), c.offset, c.width)) << c.name;
  }
  // The 9 can only be the fixed fallback: as a stored word it would need three zero bytes in a
  // row, and neighbouring bytes of the pattern are always 7 apart modulo 256.
  EXPECT_EQ(PreviewFontSize(settings, pim::ItemType::None), 9u);
  EXPECT_EQ(PreviewFontSize(settings, pim::ItemType{7}), 9u);
}

// The offsets and rooms are written out as numbers so that the accessors are checked against the
// layout itself. The display face has room for 68 characters from 20, which ends at 156, just
// where its font word begins.
TEST(SettingsAccessorsTest, TextAndRecordAccessors) {
  Settings settings;
  settings.coreDisplay.SetText(20, 68, u"Segoe");
  settings.coreNotes.SetText(28, 34, u"Courier");
  settings.coreGlobal.SetU32(84, 0);
  EXPECT_EQ(DisplayFontFace(settings), u"Segoe");
  EXPECT_EQ(NoteFontFace(settings), u"Courier");
  EXPECT_FALSE(GlobalWord84Set(settings));
  // 2 and not 1, to show that any value other than 0 counts as yes.
  settings.coreGlobal.SetU32(84, 2);
  EXPECT_TRUE(GlobalWord84Set(settings));
  // Nothing above sets this word; the 1 comes from the constructor.
  EXPECT_EQ(FixedEditorWord(settings), 1u);

  // A face name that fills its room runs to the room's end and no further.
  settings.coreNotes.SetText(28, 34, std::u16string(40, u'x'));
  EXPECT_EQ(NoteFontFace(settings), std::u16string(33, u'x'));
  // SetText kept 33 characters and put the terminator at 28 + 2 * 33 = 94. Overwriting it with "y"
  // leaves a text of 34 characters without a terminator, as a stored block may contain, and
  // reading must then stop at the end of the room.
  settings.coreNotes.bytes[94] = 'y';
  settings.coreNotes.bytes[95] = 0;
  EXPECT_EQ(NoteFontFace(settings), std::u16string(33, u'x') + u"y");

  settings.coreJournalFile.Set(u"\\j.jnl");
  settings.coreCategories.Set(u"\\Cats");
  // A negative index, the phone edition's default, shows that the sign survives the accessor. The
  // numbers after it differ from each other so that swapped accessors would be noticed.
  settings.lineIndex = -1;
  settings.allowEndCall = 2;
  settings.useDialingSettings = 3;
  settings.displayExtState = 4;
  EXPECT_EQ(JournalFile(settings), u"\\j.jnl");
  EXPECT_EQ(CategoryFolder(settings), u"\\Cats");
  EXPECT_EQ(LineIndex(settings), -1);
  EXPECT_EQ(AllowEndCall(settings), 2u);
  EXPECT_EQ(UseDialingSettings(settings), 3u);
  EXPECT_EQ(ContactDisplayExtState(settings), 4u);
}

// The writing counterpart of ReadAccessor. All setters are called with a 32-bit value; the 16-bit
// ones are wrapped in lambdas that cut it down.
struct WriteAccessor {
  const char* name;
  void (*write)(Settings&, std::uint32_t);
  std::u16string_view block;
  std::size_t offset;
  int width;
};

// For each setter the expected block is made by patching a copy of the bytes at the listed place.
// The whole block is then compared, so a write that is too wide or at the wrong offset fails on
// the neighbouring bytes too.
TEST(SettingsAccessorsTest, WriteAccessorsChangeOnlyTheirField) {
  const WriteAccessor cases[] = {
      {"SetNoteInkMode", SetNoteInkMode, u"Core.Notes", 0, 4},
      {"SetNoteSecondInkMode", SetNoteSecondInkMode, u"Core.Notes", 4, 4},
      {"SetNoteWord8", SetNoteWord8, u"Core.Notes", 8, 4},
      {"SetNoteZoom", SetNoteZoom, u"Core.Notes", 12, 4},
      {"SetNoteHalf20",
       [](Settings& s, std::uint32_t v) { SetNoteHalf20(s, static_cast<std::uint16_t>(v)); },
       u"Core.Notes", 20, 2},
      {"SetNoteHalf22",
       [](Settings& s, std::uint32_t v) { SetNoteHalf22(s, static_cast<std::uint16_t>(v)); },
       u"Core.Notes", 22, 2},
      {"SetNoteHalf24",
       [](Settings& s, std::uint32_t v) { SetNoteHalf24(s, static_cast<std::uint16_t>(v)); },
       u"Core.Notes", 24, 2},
      {"SetJournalWord4", SetJournalWord4, u"Core.Journal", 4, 4},
      {"SetJournalWord8", SetJournalWord8, u"Core.Journal", 8, 4},
      {"SetDisplayFontWord", SetDisplayFontWord, u"Core.Display", 156, 4},
  };
  for (const WriteAccessor& c : cases) {
    // A new record for each setter, so an earlier write cannot hide or cause a difference.
    Settings settings = PatternedSettings();
    Bytes expected = BlockBytes(settings, c.block);
    // The bytes of each value all differ, so a swapped byte order or a lost half would change the
    // result. The narrow value fits 16 bits and passes through the casts unchanged.
    const std::uint32_t value = c.width == 2 ? 0xA5C3 : 0xA5C3E1F0;
    SetLe(expected, c.offset, c.width, value);
    c.write(settings, value);
    EXPECT_EQ(BlockBytes(settings, c.block), expected) << c.name;
  }

  Settings settings = PatternedSettings();
  SetDisplayFontFace(settings, u"Arial");
  EXPECT_EQ(DisplayFontFace(settings), u"Arial");
  // "Arial" has 5 characters, so its terminator is expected at 20 + 10 = 30. The next check looks
  // at 154, which is 20 + 2 * 67, the last character of the room. Both held pattern bytes before
  // the call.
  EXPECT_EQ(settings.coreDisplay.U16(20 + 2 * 5), 0u);
  EXPECT_EQ(settings.coreDisplay.U16(154), 0u);  // the rest of the room is cleared
  // Compares the whole record with one changed through SetText alone, which shows that the setter
  // leaves the font word at 156 and the other blocks as they were.
  EXPECT_EQ(settings, [] {
    Settings other = PatternedSettings();
    other.coreDisplay.SetText(20, 68, u"Arial");
    return other;
  }());
}

}  // namespace
}  // namespace qv::settings
