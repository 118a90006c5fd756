/*
 * Checks the relayout and the list-view shortcuts against a recording host, which is built from a
 * template text and can be asked afterwards for rectangles, texts, images and row states. The
 * relayout tests build the host from the portrait text and apply the landscape one, whose controls
 * share the identifiers 10 to 13, so a difference in the host shows what the call changed.
 */
#include "common/display/dialog_support.h"

#include <gtest/gtest.h>

#include "common/platform/ui/dialogs/recording_host.h"
#include "common/platform/ui/gdi/bitmap.h"

namespace qv::display {
namespace {

using platform::DialogTemplate;
using platform::ParseDialogTemplate;
using platform::RecordingHost;
using platform::Rect;
using platform::SuiteResources;

// A dialog in portrait, and the same controls laid out for landscape.
constexpr char16_t kPortrait[] =
    u"DIALOG 160 196 \"Pick\" FONT 8 \"Tahoma\"\n"
    u"STATIC 10 4 4 100 10 \"Portrait\"\n"
    u"LISTBOX 11 4 16 152 100\n"
    u"IMAGE 12 4 120 16 16\n"
    u"BUTTON 13 4 140 60 14 \"Go\"\n";
// Differs from the portrait text in what the tests look at: a new title for 10, new places for 11
// to 13, an image resource for 12, and one control without an identifier.
constexpr char16_t kLandscape[] =
    u"DIALOG 196 160 \"Pick\" FONT 8 \"Tahoma\"\n"
    u"STATIC 10 4 4 100 10 \"Landscape\"\n"
    u"LISTBOX 11 4 16 120 130\n"
    u"IMAGE 12 130 16 16 16 STYLE 0xE #900\n"
    u"BUTTON 13 130 40 60 14 \"Go\"\n"
    u"GROUPBOX -1 128 10 64 50 \"\"\n";

// A text that does not parse fails the test but still yields an empty template, so the caller
// never reads an empty optional.
DialogTemplate Parse(const char16_t* text) {
  auto parsed = ParseDialogTemplate(text);
  EXPECT_TRUE(parsed);
  return parsed.value_or(DialogTemplate{});
}

TEST(RelayoutDialogTest, ControlsTakeTheSecondTemplatesPlacesTextsAndImages) {
  RecordingHost dialog(Parse(kPortrait));
  dialog.AddString(11, u"a");
  dialog.AddString(11, u"b");
  // Row 1 rather than 0, so that a list reset to its first row would be noticed.
  dialog.SetCurSel(11, 1);
  const DialogTemplate landscape = Parse(kLandscape);

  EXPECT_TRUE(RelayoutDialog(SuiteResources(), dialog, landscape)) << "one unnamed control";
  // The group box is left out because it has no identifier to look up.
  for (const int id : {10, 11, 12, 13}) {
    EXPECT_EQ(dialog.ControlRect(id),
              platform::DialogUnitsToPixels(landscape.Find(id)->units, dialog.BaseUnits()))
        << id;
  }
  // A fixed result beside the computed ones. It fits base units of 7 by 13: 130 * 7 / 4 = 227.5
  // gives 228, and 40 * 13 / 8 gives 65.
  EXPECT_EQ(dialog.ControlRect(13), (Rect{228, 65, 333, 88}));
  EXPECT_EQ(dialog.GetText(10), u"Landscape");
  EXPECT_EQ(dialog.GetCurSel(11), 1) << "the list keeps its selection";
  ASSERT_TRUE(dialog.At(12).image);
  EXPECT_EQ(dialog.At(12).image->Width(), 64) << "bitmap 900 of the library";
}

TEST(RelayoutDialogTest, TwoUnnamedControlsOrAMissingTemplateGiveFalse) {
  RecordingHost dialog(Parse(kPortrait));
  // The group box takes number 0 and this static number 1, which reaches the limit of two.
  const std::u16string twoUnnamed =
      std::u16string(kLandscape) + u"STATIC -1 0 0 10 10 \"also unnamed\"\n";
  EXPECT_FALSE(RelayoutDialog(SuiteResources(), dialog, Parse(twoUnnamed.c_str())));
  EXPECT_EQ(dialog.GetText(10), u"Landscape") << "the layout is applied all the same";

  // A second host still in its portrait state, since the first has already been changed.
  RecordingHost untouched(Parse(kPortrait));
  const Rect before = untouched.ControlRect(11);
  EXPECT_FALSE(RelayoutDialog(SuiteResources(), untouched, 4242u));
  EXPECT_EQ(untouched.ControlRect(11), before);
  EXPECT_TRUE(RelayoutDialog(SuiteResources(), untouched, 625u))
      << "the options dialog's template has one unnamed control";
}

TEST(DialogSupportTest, ListViewShortcutsWorkOnTheRowsOfTheHost) {
  RecordingHost dialog(Parse(u"DIALOG 100 100 \"L\"\nLISTVIEW 30 0 0 100 100\n"));
  // Inserting at the current row count appends, giving rows 0 x, 1 y and 2 x; the repeated text
  // lets the search be continued past its first hit.
  for (const char16_t* text : {u"x", u"y", u"x"}) {
    dialog.InsertRow(30, dialog.RowCount(30), text, 0);
  }
  EXPECT_EQ(FirstSelectedRow(dialog, 30), -1);
  SelectRow(dialog, 30, 2);
  EXPECT_EQ(FirstSelectedRow(dialog, 30), 2);
  EXPECT_EQ(dialog.RowState(30, 2, platform::LVIS_FOCUSED), platform::LVIS_FOCUSED);
  SetRowChecked(dialog, 30, 1, true);
  // Unchecking writes state image 1 and not 0, hence 0x1000 below and not an empty state.
  EXPECT_EQ(dialog.RowState(30, 1, platform::LVIS_STATEIMAGEMASK), 0x2000u);
  SetRowChecked(dialog, 30, 1, false);
  EXPECT_EQ(dialog.RowState(30, 1, platform::LVIS_STATEIMAGEMASK), 0x1000u);
  EXPECT_TRUE(SetRowData(dialog, 30, 1, 77));
  EXPECT_EQ(GetRowData(dialog, 30, 1), 77);
  // Row 3 is one past the last row, and the host's refusal comes back through the shortcut.
  EXPECT_FALSE(SetRowData(dialog, 30, 3, 1));
  EXPECT_EQ(FindRowByText(dialog, 30, -1, u"x"), 0);
  EXPECT_EQ(FindRowByText(dialog, 30, 0, u"x"), 2);
  EXPECT_EQ(FindRowByText(dialog, 30, 2, u"x"), -1);
}

TEST(DialogSupportTest, APocketDialogGetsItsFlagsAndAnEmptyBarWhenAsked) {
  for (const bool withBar : {false, true}) {
    RecordingHost dialog(Parse(u"DIALOG 100 100 \"L\"\n"));
    InitPocketDialog(dialog, withBar, platform::SHIDIF_DONEBUTTON);
    EXPECT_EQ(dialog.initFlags(), platform::SHIDIF_DONEBUTTON);
    EXPECT_EQ(dialog.menuBar().has_value(), withBar);
  }
}

}  // namespace
}  // namespace qv::display
