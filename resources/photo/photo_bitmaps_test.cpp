#include <gtest/gtest.h>

#include <QColor>
#include <QPoint>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/platform/ui/gdi/bitmap.h"
#include "resources/photo/photo_resources.h"

namespace qv::photo {
namespace {

TEST(PhotoBitmapFile, HandsOutEachBitmapByItsNumberAndNothingElse) {
  struct Case {
    std::uint32_t id;
    int side;  // 0: no such bitmap
    int bitsPerPixel;
  };
  const Case cases[] = {
      {kPhotoIcon, 32, 24},   {kFrameBitmap, kFrameSize, 8}, {0, 0, 0},
      {kPhotoIcon - 1, 0, 0}, {kPhotoIcon + 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const platform::Bitmap bitmap = platform::ParseBmp(PhotoBitmapFile(c.id));
    if (c.side == 0) {
      EXPECT_TRUE(PhotoBitmapFile(c.id).empty());
      continue;
    }
    ASSERT_TRUE(bitmap.Valid());
    EXPECT_EQ(bitmap.Width(), c.side);
    EXPECT_EQ(bitmap.Height(), c.side);
    EXPECT_EQ(bitmap.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(bitmap.xPelsPerMeter, 0);  // drawn for 96 dpi
  }
}

// Made transparent, the green ground must leave one solid picture: green in the corners,
// and no green inside the picture that would show through as a hole.
TEST(PhotoBitmapFile, IconIsOnePictureOnAGreenGround) {
  const platform::Bitmap icon = platform::ParseBmp(PhotoBitmapFile(kPhotoIcon));
  ASSERT_TRUE(icon.Valid());
  const int side = icon.Width();
  const QRgb green = qRgb(0, 255, 0);
  auto isGround = [&](int x, int y) { return icon.image.pixel(x, y) == green; };

  // The green reached from the edge.
  std::vector<bool> reached(static_cast<std::size_t>(side * side), false);
  std::vector<QPoint> todo;
  for (int i = 0; i < side; ++i) {
    todo.insert(todo.end(), {{i, 0}, {i, side - 1}, {0, i}, {side - 1, i}});
  }
  int reachedCount = 0;
  while (!todo.empty()) {
    const QPoint p = todo.back();
    todo.pop_back();
    if (p.x() < 0 || p.y() < 0 || p.x() >= side || p.y() >= side) continue;
    const std::size_t at = static_cast<std::size_t>(p.y() * side + p.x());
    if (reached[at] || !isGround(p.x(), p.y())) continue;
    reached[at] = true;
    ++reachedCount;
    todo.insert(todo.end(),
                {{p.x() + 1, p.y()}, {p.x() - 1, p.y()}, {p.x(), p.y() + 1}, {p.x(), p.y() - 1}});
  }

  int groundCount = 0;
  QRect picture;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (isGround(x, y)) {
        ++groundCount;
      } else {
        picture |= QRect(x, y, 1, 1);
      }
    }
  }
  EXPECT_TRUE(isGround(0, 0) && isGround(side - 1, 0) && isGround(0, side - 1) &&
              isGround(side - 1, side - 1));
  EXPECT_EQ(groundCount, reachedCount) << "green inside the picture";
  // The picture fills most of the icon, and is not a plain block: the frame's edge and
  // the portrait inside it differ.
  EXPECT_GE(picture.width(), side * 2 / 3);
  EXPECT_GE(picture.height(), side * 2 / 3);
  const QPoint centre = picture.center();
  EXPECT_NE(icon.image.pixel(picture.topLeft()), icon.image.pixel(centre.x(), centre.y()));
}

}  // namespace
}  // namespace qv::photo
