#include "find/options/options_dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/platform/message_box.h"
#include "find/options/options_test_support.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

using platform::IDCANCEL;
using platform::IDOK;
using test::PutDword;
using test::PutString;
using test::StoredOption;
using test::StoredValues;

constexpr int kNoRadio = 0;

// The dialog as a set of button states. It fails the test when it is used after it
// ended or asked to destroy a menu bar it does not have.
class FakeDialogHost : public OptionsDialogHost {
 public:
  void InitDialog(std::uint32_t flags) override {
    StillOpen();
    EXPECT_FALSE(initFlags) << "initialised twice";
    initFlags = flags;
  }
  bool CreateMenuBar(std::uint32_t flags) override {
    StillOpen();
    menuBarFlags = flags;
    menuBarAlive = makesMenuBar;
    return makesMenuBar;
  }
  void DestroyMenuBar() override {
    StillOpen();
    EXPECT_TRUE(menuBarAlive) << "no menu bar to destroy";
    menuBarAlive = false;
  }
  void CheckRadioButton(int first, int last, int check) override {
    StillOpen();
    for (int id = first; id <= last; ++id)
      checked[id] = id == check;
  }
  void CheckDlgButton(int id, bool state) override {
    StillOpen();
    checked[id] = state;
  }
  bool IsDlgButtonChecked(int id) override {
    StillOpen();
    return checked[id];
  }
  void EndDialog(int result) override {
    StillOpen();
    endResult = result;
  }

  // The user taps a radio button of the group (kNoRadio clears them all).
  void TapRadio(int id) { CheckRadioButton(kRadioTextCategoriesNotes, kRadioNotesOnly, id); }
  // The one checked radio button, kNoRadio for none, -1 for more than one.
  int CheckedRadio() {
    int found = kNoRadio;
    for (int id = kRadioTextCategoriesNotes; id <= kRadioNotesOnly; ++id) {
      if (checked[id]) found = found == kNoRadio ? id : -1;
    }
    return found;
  }

  bool makesMenuBar = true;
  std::optional<std::uint32_t> initFlags;
  std::optional<std::uint32_t> menuBarFlags;
  bool menuBarAlive = false;
  std::map<int, bool> checked;
  std::optional<int> endResult;

 private:
  void StillOpen() const { EXPECT_FALSE(endResult) << "dialog used after it ended"; }
};

class OptionsDialogTest : public qv::testing::DeviceTest {
 protected:
  SearchOptions options_;
  FakeDialogHost host_;
  OptionsDialog dialog_{options_, host_};
};

TEST_F(OptionsDialogTest, OpensFullScreenWithDoneAndAnEmptyBarAndEndsWithZero) {
  for (const bool makesMenuBar : {true, false}) {
    SCOPED_TRACE(makesMenuBar ? "with a menu bar" : "without a menu bar");
    FakeDialogHost host;
    host.makesMenuBar = makesMenuBar;
    OptionsDialog dialog(options_, host);
    dialog.OnInitDialog();
    EXPECT_EQ(host.initFlags, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN);
    EXPECT_EQ(host.menuBarFlags, SHCMBF_EMPTYBAR);
    EXPECT_FALSE(host.endResult);

    EXPECT_TRUE(dialog.OnCommand(IDOK));
    EXPECT_FALSE(host.menuBarAlive);
    EXPECT_EQ(host.endResult, 0);
  }
}

// Opening shows the stored options; Done without a change saves what was shown.
struct ShownCase {
  const char* name;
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

  dialog_.OnInitDialog();
  EXPECT_EQ(host_.CheckedRadio(), c.radio);
  EXPECT_EQ(host_.checked[kCheckCaseSensitive], c.caseChecked);
  // Loading keeps the values as read; only Done puts them in range.
  EXPECT_EQ(options_.searchType(), static_cast<int>(c.storedType.value_or(1)));

  ASSERT_TRUE(dialog_.OnCommand(IDOK));
  EXPECT_EQ(StoredOption(kSearchTypeValue), c.savedType);
  EXPECT_EQ(StoredOption(kSearchCaseValue), c.savedCase);
  EXPECT_EQ(options_.searchType(), static_cast<int>(c.savedType));
  EXPECT_EQ(options_.searchCase(), static_cast<int>(c.savedCase));
}

const ShownCase kShownCases[] = {
    {"FreshDevice", std::nullopt, std::nullopt, kRadioTextCategories, false, 1, 0},
    {"TextCategoriesNotes", 0, 1, kRadioTextCategoriesNotes, true, 0, 1},
    {"TextCategories", 1, 0, kRadioTextCategories, false, 1, 0},
    {"NotesOnly", 2, 1, kRadioNotesOnly, true, 2, 1},
    {"TypeThreeShownAsZero", 3, 0, kRadioTextCategoriesNotes, false, 0, 0},
    {"NegativeTypeShownAsZero", 0xFFFFFFFFu, 0, kRadioTextCategoriesNotes, false, 0, 0},
    {"AnyNonZeroCaseIsChecked", 1, 7, kRadioTextCategories, true, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Stored, ShownTest, ::testing::ValuesIn(kShownCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(OptionsDialogTest, DoneTakesTheButtonsAsTheUserLeftThem) {
  struct Case {
    std::uint32_t storedType;
    int tapped;  // kNoRadio clears the group
    bool caseChecked;
    int savedType;
  };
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
    FakeDialogHost host;
    OptionsDialog dialog(options_, host);
    dialog.OnInitDialog();
    host.TapRadio(c.tapped);
    host.checked[kCheckCaseSensitive] = c.caseChecked;

    ASSERT_TRUE(dialog.OnCommand(IDOK));
    EXPECT_EQ(options_.searchType(), c.savedType);
    EXPECT_EQ(options_.searchCase(), c.caseChecked ? 1 : 0);
    EXPECT_EQ(StoredOption(kSearchTypeValue), static_cast<std::uint32_t>(c.savedType));
    EXPECT_EQ(StoredOption(kSearchCaseValue), c.caseChecked ? 1u : 0u);
    EXPECT_EQ(host.endResult, 0);
  }
}

TEST_F(OptionsDialogTest, ClearingTheHistoryReachesTheRegistryOnlyOnDone) {
  PutString(kStringsSection, u"String0", u"c");
  PutString(kStringsSection, u"String1", u"b");
  dialog_.OnInitDialog();
  ASSERT_EQ(options_.history(), (std::vector<std::u16string>{u"c", u"b"}));

  EXPECT_TRUE(dialog_.OnCommand(kButtonClearHistory));
  EXPECT_TRUE(options_.history().empty());
  EXPECT_EQ(StoredValues(kStringsSection).size(), 2u);
  EXPECT_FALSE(host_.endResult);

  ASSERT_TRUE(dialog_.OnCommand(IDOK));
  EXPECT_TRUE(StoredValues(kStringsSection).empty());
  EXPECT_EQ(host_.endResult, 0);
}

TEST_F(OptionsDialogTest, OpeningReplacesTheHistoryInMemoryByTheStoredOne) {
  options_.AddToHistory(u"never saved");
  PutString(kStringsSection, u"String0", u"stored");
  PutDword(kOptionsSection, kSearchTypeValue, 2);

  dialog_.OnInitDialog();
  EXPECT_EQ(options_.history(), std::vector<std::u16string>{u"stored"});
  EXPECT_EQ(options_.currentString(), u"stored");
  EXPECT_EQ(host_.CheckedRadio(), kRadioNotesOnly);

  ASSERT_TRUE(dialog_.OnCommand(IDOK));
  EXPECT_EQ(StoredValues(kStringsSection), (std::vector<test::NamedText>{{u"String0", u"stored"}}));
}

TEST_F(OptionsDialogTest, OnlyDoneEndsTheDialogAndSaves) {
  dialog_.OnInitDialog();
  host_.TapRadio(kRadioNotesOnly);
  for (const int id : {IDCANCEL, kRadioNotesOnly, kCheckCaseSensitive}) {
    EXPECT_FALSE(dialog_.OnCommand(id)) << id;
  }
  EXPECT_FALSE(host_.endResult);
  EXPECT_EQ(StoredOption(kSearchTypeValue), std::nullopt);
  EXPECT_EQ(options_.searchType(), kSearchTextCategories);

  ASSERT_TRUE(dialog_.OnCommand(IDOK));
  EXPECT_EQ(StoredOption(kSearchTypeValue), 2u);
}

}  // namespace
}  // namespace qv::find
