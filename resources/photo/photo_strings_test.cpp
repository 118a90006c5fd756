#include "resources/photo/photo_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/platform/text.h"

namespace qv::photo {
namespace {

std::uint32_t Number(std::u16string_view text) {
  return static_cast<std::uint32_t>(std::stoul(platform::ToUtf8(text)));
}

// Every language string names a block that is marked and holds each text the picker
// shows; the one string beyond the table names no block.
TEST(PhotoStringsTest, EachLanguageNamesAFullBlock) {
  for (std::uint32_t id = kFirstLanguageString; id < kFirstLanguageString + 6; ++id) {
    SCOPED_TRACE(id);
    const std::uint32_t block = Number(PhotoString(id));
    EXPECT_EQ(block, kEnglishBlock + (id - kFirstLanguageString) * 1000);
    EXPECT_EQ(PhotoString(block + kBlockMarker), u"1");
    for (std::uint32_t offset : {kContactLabel, kCompanyLabel, kFolderLabel, kFolderButton,
                                 kExplanation, kSelectImage, kNoCompanyName, kNoFileAs}) {
      EXPECT_FALSE(PhotoString(block + offset).empty()) << "offset " << offset;
    }
  }
  EXPECT_EQ(PhotoString(1006), u"8000");
  EXPECT_EQ(PhotoString(8000 + kBlockMarker), u"");
  EXPECT_EQ(PhotoString(kTitleString), u"Quorvane Photo Select");
  EXPECT_EQ(PhotoString(kWindowClassString), u"QuorvanePhotoPickerClass");
}

// The texts whose exact characters are easy to lose.
TEST(PhotoStringsTest, TextsKeepTheirBlanksQuotesAndLineBreaks) {
  EXPECT_EQ(PhotoString(3003), u"Bilder-Ordner \u00e4ndern... ");
  EXPECT_EQ(PhotoString(3010), u"Ohne \"Speichern unter\"");
  EXPECT_EQ(PhotoString(3010).size(), 22u);
  EXPECT_EQ(PhotoString(6010), u"-");  // the English text stands in
  const std::u16string italian(PhotoString(6004));
  EXPECT_EQ(std::count(italian.begin(), italian.end(), u'\n'), 2);
  EXPECT_NE(italian.find(u"un'immagine \ndell'azienda"), std::u16string::npos);
}

}  // namespace
}  // namespace qv::photo
