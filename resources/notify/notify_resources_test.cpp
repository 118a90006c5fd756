/*
 * Runs the reminder's dialog and menu texts through the platform parsers and its two cross bitmaps
 * through the BMP decoder, then checks what comes out. A slip in the text syntax therefore fails
 * here as a parse error, while a changed number, label or order fails on the item concerned.
 */
#include "resources/notify/notify_resources.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/platform/ui/dialogs/dialog_template.h"
#include "common/platform/ui/gdi/bitmap.h"
#include "common/platform/ui/menu/menu_resource.h"

namespace qv::notify {
namespace {

using namespace qv::platform;

TEST(NotifyResourcesTest, TemplateIsAnEmptyDialogOfTheHandheldSize) {
  std::string error;
  const std::optional<DialogTemplate> dialog =
      ParseDialogTemplate(NotifyDialogText(kReminderDialogTemplate), &error);
  // Asserted before the first dereference; on failure the parser's own message is printed.
  ASSERT_TRUE(dialog) << error;
  EXPECT_TRUE(dialog->items.empty());
  EXPECT_EQ(dialog->units.cx, 160);
  EXPECT_EQ(dialog->units.cy, 135);
  EXPECT_EQ(dialog->title, u"");
  EXPECT_EQ(NotifyString(kReminderTitleString), u"Quorvane Note Reminder");
}

TEST(NotifyResourcesTest, MenuBarHoldsTheButtonsAndTheSnoozeChoicesInOrder) {
  std::string error;
  const std::optional<Menu> bar = ParseMenu(NotifyMenuText(kReminderMenu), &error);
  ASSERT_TRUE(bar) << error;
  const std::vector<MenuItem>& items = bar->Items();
  // The fixed indices below rely on this count, so a wrong one ends the test before they are used.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].command, kDeleteCommand);
  EXPECT_TRUE(items[0].enabled());
  EXPECT_EQ(items[1].command, kSpacerCommand);
  EXPECT_FALSE(items[1].enabled());
  EXPECT_EQ(items[2].command, kDismissCommand);
  EXPECT_EQ(items[2].text, u"Dismiss");
  // Both spacers must be greyed, so that they only take up room between the buttons and cannot be
  // chosen.
  EXPECT_FALSE(items[3].enabled());
  EXPECT_EQ(items[4].text, u"Snooze");

  struct Choice {
    int command;
    std::u16string_view text;
  };
  // Listed in menu order, not number order: 42041 stands between 42031 and 42032.
  const Choice snooze[] = {{42026, u"5 minutes"},  {42027, u"10 minutes"}, {42028, u"15 minutes"},
                           {42029, u"30 minutes"}, {42030, u"45 minutes"}, {42031, u"1 hour"},
                           {42041, u"1.5 hours"},  {42032, u"2 hours"},    {42033, u"3 hours"}};
  const std::vector<MenuItem>& popup = items[4].popup.Items();
  // Nine choices, the separator at index 9 and the nested pop-up at index 10 make 11 items.
  ASSERT_EQ(popup.size(), std::size(snooze) + 2);
  for (std::size_t i = 0; i < std::size(snooze); ++i) {
    EXPECT_EQ(popup[i].command, snooze[i].command);
    EXPECT_EQ(popup[i].text, snooze[i].text);
  }
  EXPECT_TRUE(popup[9].separator());
  EXPECT_EQ(popup[10].text, u"Tomorrow");
  const Choice tomorrow[] = {
      {42035, u"6 am"}, {42036, u"7 am"}, {42037, u"8 am"}, {42038, u"9 am"}, {42039, u"Noon"}};
  const std::vector<MenuItem>& hours = popup[10].popup.Items();
  ASSERT_EQ(hours.size(), std::size(tomorrow));
  for (std::size_t i = 0; i < std::size(tomorrow); ++i) {
    EXPECT_EQ(hours[i].command, tomorrow[i].command);
    EXPECT_EQ(hours[i].text, tomorrow[i].text);
  }
}

TEST(NotifyResourcesTest, CrossBitmapsDecodeAtTheirSizesAndDepths) {
  struct Case {
    std::uint32_t id;
    int side;
    int bits;
  };
  // The depth tells the two files apart as well as the side does: the small cross is
  // palette-based, the large one stores full colours.
  for (const Case c : {Case{kDeleteBitmapSmall, 16, 4}, Case{kDeleteBitmapLarge, 32, 24}}) {
    SCOPED_TRACE(c.id);
    const Bitmap bitmap = ParseBmp(NotifyBitmapFile(c.id));
    ASSERT_TRUE(bitmap.Valid());
    EXPECT_EQ(bitmap.Width(), c.side);
    EXPECT_EQ(bitmap.Height(), c.side);
    EXPECT_EQ(bitmap.bitsPerPixel, c.bits);
    // Grey in the corner, red in the middle where the bars cross.
    EXPECT_EQ(bitmap.image.pixel(0, 0), qRgb(192, 192, 192));
    // For an even side this is the pixel just below and right of the centre: (8, 8) or (16, 16),
    // both on the falling diagonal and so inside a bar.
    const QRgb middle = bitmap.image.pixel(c.side / 2, c.side / 2);
    // Red above 100 with no green accepts the bright red or the darker edge, but not the grey
    // ground, whose green is 192.
    EXPECT_GT(qRed(middle), 100);
    EXPECT_EQ(qGreen(middle), 0);
  }
  // 106 is the first number past the two crosses.
  EXPECT_TRUE(NotifyBitmapFile(106).empty());
}

}  // namespace
}  // namespace qv::notify
