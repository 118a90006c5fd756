/*
 * Drives the options dialog through the real dialog template on a recording host and compares
 * three places: the controls, the record in memory and the registry. A test stores its values
 * first, because opening is what loads them, then opens the dialog, taps controls and ends it with
 * Done. Checks made between opening and Done show that the registry is not written early.
 */
#include "find/options/options_dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/platform/message_box.h"
#include "common/platform/resources.h"
#include "common/platform/ui/dialogs/recording_host.h"
#include "find/options/options_test_support.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

using platform::IDCANCEL;
using platform::SHIDIF_DONEBUTTON;
using platform::SHIDIF_SIPDOWN;
using platform::SHIDIF_SIZEDLGFULLSCREEN;
using test::PutDword;
using test::PutString;
using test::StoredOption;
using test::StoredValues;

// Zero lies outside the control ids 1010 to 1012, so one int can hold either a radio button or the
// lack of one.
constexpr int kNoRadio = 0;
using platform::RecordingHost;

// The dialog as the user sees it: the resource library's template on a recording host.
class OptionsHost : public RecordingHost {
 public:
  // Template() has to be static: it runs to build the base class's argument, before this object
  // exists.
  OptionsHost() : RecordingHost(Template()) {}

  static platform::DialogTemplate Template() {
    // An ASSERT cannot be used here, since it returns without a value. A failed load is therefore
    // reported by EXPECT and the host gets an empty template.
    auto loaded = platform::LoadDialogTemplate(platform::SuiteResources(), kOptionsDialogTemplate);
    EXPECT_TRUE(loaded) << "the resource library has no options dialog";
    return loaded.value_or(platform::DialogTemplate{});
  }

  // The user taps a radio button; kNoRadio stands for a group left with none checked.
  void TapRadio(int id) {
    if (id != kNoRadio) {
      EXPECT_TRUE(Click(id));
      return;
    }
    // Tapping can only move the choice within a radio group, so the empty group is made by
    // unchecking each button directly.
    for (int radio = kRadioTextCategoriesNotes; radio <= kRadioNotesOnly; ++radio) {
      CheckDlgButton(radio, false);
    }
  }
  // The one checked radio button, kNoRadio for none, -1 for more than one.
  int CheckedRadio() const {
    int found = kNoRadio;
    for (int id = kRadioTextCategoriesNotes; id <= kRadioNotesOnly; ++id) {
      // The first checked button replaces kNoRadio, and a further one turns the result into -1,
      // where it stays. With 1010 and 1012 checked, found goes from 0 to 1010 to -1.
      if (IsDlgButtonChecked(id)) found = found == kNoRadio ? id : -1;
    }
    return found;
  }
  void SetCaseChecked(bool checked) {
    // A click flips the box, so it is sent only when the state differs; otherwise asking for the
    // present state would undo it.
    if (IsDlgButtonChecked(kCheckCaseSensitive) != checked) {
      EXPECT_TRUE(Click(kCheckCaseSensitive));
    }
  }
};

// Attaches the presenter to its host before the test body runs, so that a test can open the dialog
// straight away.
class OptionsDialogTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    host_.Attach(dialog_);
  }

  // The order of these members matters: the dialog keeps references to the options and the host,
  // so both are built before it and destroyed after it.
  SearchOptions options_;
  OptionsHost host_;
  OptionsDialog dialog_{options_, host_};
};

TEST_F(OptionsDialogTest, TheTemplateHasEveryControlTheDialogNeeds) {
  using platform::ControlClass;
  for (const int id : {kRadioTextCategoriesNotes, kRadioTextCategories, kRadioNotesOnly}) {
    EXPECT_EQ(host_.At(id).kind, ControlClass::RadioButton) << id;
  }
  EXPECT_EQ(host_.At(kCheckCaseSensitive).kind, ControlClass::CheckBox);
  EXPECT_EQ(host_.At(kButtonClearHistory).kind, ControlClass::PushButton);
}

TEST_F(OptionsDialogTest, OpensFullScreenWithDoneAndAnEmptyBarAndEndsWithZero) {
  host_.Open();
  EXPECT_EQ(host_.initFlags(), SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN);
  // ASSERT, because the next line dereferences the menu bar.
  ASSERT_TRUE(host_.menuBar());
  EXPECT_EQ(host_.menuBar()->ItemCount(), 0);
  EXPECT_FALSE(host_.ended());

  EXPECT_TRUE(host_.Done());
  EXPECT_FALSE(host_.menuBar()) << "the bar is destroyed on Done";
  EXPECT_TRUE(host_.ended());
  EXPECT_EQ(host_.result(), 0);
}

// Opening shows the stored options; Done without a change saves what was shown.
struct ShownCase {
  const char* name;
  // An empty optional means that the value is not written at all, so the default from Load is what
  // shows.
  std::optional<std::uint32_t> storedType;
  std::optional<std::uint32_t> storedCase;
  int radio;
  bool caseChecked;
  std::uint32_t savedType;
  std::uint32_t savedCase;
};

void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.name;
}

class ShownTest : public OptionsDialogTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ShownTest, OpeningShowsTheStoredOptionsAndDoneSavesWhatWasShown) {
  const ShownCase& c = GetParam();
  if (c.storedType) PutDword(kOptionsSection, kSearchTypeValue, *c.storedType);
  if (c.storedCase) PutDword(kOptionsSection, kSearchCaseValue, *c.storedCase);

  host_.Open();
  EXPECT_EQ(host_.CheckedRadio(), c.radio);
  EXPECT_EQ(host_.IsDlgButtonChecked(kCheckCaseSensitive), c.caseChecked);
  // Loading keeps the values as read; only Done puts them in range.
  EXPECT_EQ(options_.searchType(), static_cast<int>(c.storedType.value_or(1)));

  ASSERT_TRUE(host_.Done());
  EXPECT_EQ(StoredOption(kSearchTypeValue), c.savedType);
  EXPECT_EQ(StoredOption(kSearchCaseValue), c.savedCase);
  EXPECT_EQ(options_.searchType(), static_cast<int>(c.savedType));
  EXPECT_EQ(options_.searchCase(), static_cast<int>(c.savedCase));
}

// In the negative case 0xFFFFFFFF is read as -1, which matches neither type 1 nor type 2, so radio
// 1010 is checked and Done writes 0. In the last row a case of 7 checks the box and is saved as 1.
const ShownCase kShownCases[] = {
    {"FreshDevice", std::nullopt, std::nullopt, kRadioTextCategories, false, 1, 0},
    {"TextCategoriesNotes", 0, 1, kRadioTextCategoriesNotes, true, 0, 1},
    {"TextCategories", 1, 0, kRadioTextCategories, false, 1, 0},
    {"NotesOnly", 2, 1, kRadioNotesOnly, true, 2, 1},
    {"TypeThreeShownAsZero", 3, 0, kRadioTextCategoriesNotes, false, 0, 0},
    {"NegativeTypeShownAsZero", 0xFFFFFFFFu, 0, kRadioTextCategoriesNotes, false, 0, 0},
    {"AnyNonZeroCaseIsChecked", 1, 7, kRadioTextCategories, true, 1, 1},
};

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Stored, ShownTest, ::testing::ValuesIn(kShownCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(OptionsDialogTest, DoneTakesTheButtonsAsTheUserLeftThem) {
  struct Case {
    std::uint32_t storedType;
    int tapped;  // kNoRadio clears the group
    bool caseChecked;
    int savedType;
  };
  // In the last row 7 opens with radio 1010 checked. Clearing the group leaves Done with no branch
  // to take, so the 7 from loading is saved again and not turned into 0.
  const Case cases[] = {
      {1, kRadioTextCategoriesNotes, false, 0},
      {0, kRadioTextCategories, true, 1},
      {1, kRadioNotesOnly, false, 2},
      {2, kNoRadio, true, 2},  // no radio checked: unchanged
      {7, kNoRadio, false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stored " << c.storedType << ", tapped " << c.tapped);
    PutDword(kOptionsSection, kSearchTypeValue, c.storedType);
    // Each row needs a new host and dialog, as the previous ones have ended. The options are
    // shared, but opening loads them again, so the type comes from this row's stored value.
    OptionsHost host;
    OptionsDialog dialog(options_, host);
    host.Attach(dialog);
    host.Open();
    host.TapRadio(c.tapped);
    // SearchCase is not stored by the row itself, so the box opens as the row before saved it and
    // may be in either state.
    host.SetCaseChecked(c.caseChecked);

    ASSERT_TRUE(host.Done());
    EXPECT_EQ(options_.searchType(), c.savedType);
    EXPECT_EQ(options_.searchCase(), c.caseChecked ? 1 : 0);
    EXPECT_EQ(StoredOption(kSearchTypeValue), static_cast<std::uint32_t>(c.savedType));
    EXPECT_EQ(StoredOption(kSearchCaseValue), c.caseChecked ? 1u : 0u);
    EXPECT_EQ(host.result(), 0);
  }
}

TEST_F(OptionsDialogTest, ClearingTheHistoryReachesTheRegistryOnlyOnDone) {
  PutString(kStringsSection, u"String0", u"c");
  PutString(kStringsSection, u"String1", u"b");
  host_.Open();
  ASSERT_EQ(options_.history(), (std::vector<std::u16string>{u"c", u"b"}));

  EXPECT_TRUE(host_.Click(kButtonClearHistory));
  EXPECT_TRUE(options_.history().empty());
  // Both strings are still stored although the history in memory is already empty.
  EXPECT_EQ(StoredValues(kStringsSection).size(), 2u);
  EXPECT_FALSE(host_.ended());

  ASSERT_TRUE(host_.Done());
  EXPECT_TRUE(StoredValues(kStringsSection).empty());
  EXPECT_EQ(host_.result(), 0);
}

TEST_F(OptionsDialogTest, OpeningReplacesTheHistoryInMemoryByTheStoredOne) {
  // This entry exists in memory only. If opening did not load again, it would show in the history
  // here and be written by Done.
  options_.AddToHistory(u"never saved");
  PutString(kStringsSection, u"String0", u"stored");
  PutDword(kOptionsSection, kSearchTypeValue, 2);

  host_.Open();
  EXPECT_EQ(options_.history(), std::vector<std::u16string>{u"stored"});
  EXPECT_EQ(options_.currentString(), u"stored");
  EXPECT_EQ(host_.CheckedRadio(), kRadioNotesOnly);

  ASSERT_TRUE(host_.Done());
  EXPECT_EQ(StoredValues(kStringsSection), (std::vector<test::NamedText>{{u"String0", u"stored"}}));
}

TEST_F(OptionsDialogTest, OnlyDoneEndsTheDialogAndSaves) {
  host_.Open();
  host_.TapRadio(kRadioNotesOnly);
  // The commands go straight to the presenter, so the result is its own answer and not the host's.
  for (const int id : {IDCANCEL, kRadioNotesOnly, kCheckCaseSensitive}) {
    EXPECT_FALSE(dialog_.OnCommand(id, platform::BN_CLICKED)) << id;
  }
  EXPECT_FALSE(host_.ended());
  // Nothing was stored beforehand, so a value here could only come from an early save. The record
  // still has the default type, although the tapped radio button says otherwise.
  EXPECT_EQ(StoredOption(kSearchTypeValue), std::nullopt);
  EXPECT_EQ(options_.searchType(), kSearchTextCategories);

  // Closing the window from outside ends it without saving.
  host_.Close();
  EXPECT_TRUE(host_.ended());
  EXPECT_EQ(host_.result(), IDCANCEL);
  EXPECT_EQ(StoredOption(kSearchTypeValue), std::nullopt);

  // The same tap in a second dialog over the same options, this time ended by Done, does reach the
  // registry, so the missing value above was due to how the first one ended.
  OptionsHost again;
  OptionsDialog dialog(options_, again);
  again.Attach(dialog);
  again.Open();
  again.TapRadio(kRadioNotesOnly);
  ASSERT_TRUE(again.Done());
  EXPECT_EQ(StoredOption(kSearchTypeValue), 2u);
}

}  // namespace
}  // namespace qv::find
