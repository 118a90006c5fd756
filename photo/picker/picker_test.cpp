/*
 * Checks the picker's building blocks, from the contact id on the command line to the picture file
 * that is stored. Plain tests cover the text work: ids, language blocks, decimal numbers, base
 * paths and extensions. Tests on PickerDeviceTest first put registry values, contacts or files on
 * a test device through the fixture's helpers, then call the picker's functions and look at what
 * they return or leave behind. Tables of cases print the input or its length on failure, so the
 * failing row can be found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/files.h"
#include "photo/picker/contact_pictures.h"
#include "photo/picker/picker_settings.h"
#include "photo/picker/picker_test_support.h"
#include "photo/picker/picker_texts.h"
#include "resources/photo/photo_strings.h"

namespace qv::photo {
namespace {

using testing::PickerDeviceTest;

// The result 0 doubles as "no contact": "[0]", "[x42]" and text lacking a bracket all give it. A
// number that is too large stops at 2147483647 although the id is unsigned.
TEST(ContactIdTest, TheNumberAfterTheFirstBracketNamesTheContact) {
  const struct {
    std::u16string_view commandLine;
    std::uint32_t id;
  } cases[] = {
      {u"[12345]", 12345}, {u"12345", 0},   // no brackets
      {u"[12345", 0},                       // no "]"
      {u"12345]", 0},                       // no "["
      {u"[0]", 0},         {u"]x[77", 77},  // the "]" before the "[" ends nothing
      {u"[ 42]", 42},                       // blanks before the number are skipped
      {u"[42x]", 42},                       // digits end at the first other character
      {u"[x42]", 0},       {u"[4294967295]", 2147483647},  // the reader stops at the 32-bit range
      {u"[1] [2]", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContactIdFromCommandLine(c.commandLine), c.id)
        << std::string(c.commandLine.begin(), c.commandLine.end());
  }
}

// Case does not matter but length does: "ENG" and "D" are not two characters long, and "PT" is not
// in the table, so they all get the English block 2000.
TEST(PickerTextsTest, TheLanguageCodeChoosesABlock) {
  const struct {
    std::u16string_view code;
    std::uint32_t block;
  } cases[] = {
      {u"de", 3000}, {u"DE", 3000}, {u"Fr", 4000},  {u"es", 5000}, {u"IT", 6000}, {u"nl", 7000},
      {u"EN", 2000}, {u"PT", 2000}, {u"ENG", 2000}, {u"", 2000},   {u"D", 2000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PickerTexts(c.code).block(), c.block) << std::string(c.code.begin(), c.code.end());
  }
}

TEST(PickerTextsTest, AnEntryOfDashOrAMissingEntryFallsBackToEnglish) {
  const PickerTexts italian(u"it");
  EXPECT_EQ(italian.Entry(kNoFileAs), u"No File As");  // the block holds "-"
  EXPECT_EQ(italian.Entry(kSelectImage), u"Tocca per selezionare l'immagine");
  // Entries 5 to 7 are in no block: missing everywhere, so empty.
  EXPECT_EQ(italian.Entry(5), u"");
  const PickerTexts german(u"de");
  EXPECT_EQ(german.Entry(kFolderButton), u"Bilder-Ordner \u00e4ndern... ");
  EXPECT_EQ(german.Entry(kNoFileAs), u"Ohne \"Speichern unter\"");
  // Text takes the English number: 2000 is offset 0 of its block, so the German block answers with
  // string 3000.
  EXPECT_EQ(german.Text(2000), u"Kontakt Bild Anzeige");
}

TEST(PickerTextsTest, ReadDecimalReadsAsTheCLibraryDoes) {
  EXPECT_EQ(ReadDecimal(u"  -12ab"), -12);
  EXPECT_EQ(ReadDecimal(u"+7"), 7);
  EXPECT_EQ(ReadDecimal(u"x1"), 0);
  EXPECT_EQ(ReadDecimal(u"99999999999"), 2147483647);
  // The lowest value is one further from zero than the highest, so the two ends differ. It is
  // written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(ReadDecimal(u"-99999999999"), -2147483647 - 1);
}

TEST_F(PickerDeviceTest, LangIsReadFromTheSuiteKey) {
  EXPECT_EQ(PickerTexts::FromSettings().block(), 2000u);
  SetSuiteString(launcher::kLangValue, u"de");
  EXPECT_EQ(PickerTexts::FromSettings().block(), 3000u);
  // Longer than the 11 characters the value is read with: English.
  SetSuiteString(launcher::kLangValue, u"de-DE-xxxxxx");
  // The stored text has 12 characters, one more than is accepted.
  EXPECT_EQ(PickerTexts::FromSettings().block(), 2000u);
}

TEST_F(PickerDeviceTest, TheDefaultFolderIsMadeAndAStoredOneIsNot) {
  const std::u16string defaultFolder = u"\\My Documents\\QuorvaneContactPhotos";
  // Proves that the folder is missing beforehand, so the check after the call shows that
  // PictureFolder made it.
  ASSERT_FALSE(platform::DirectoryExists(defaultFolder));
  EXPECT_EQ(PictureFolder(), defaultFolder);
  EXPECT_TRUE(platform::DirectoryExists(defaultFolder));

  SetSuiteString(kPictureFolderValue, u"\\Storage Card\\Faces");
  EXPECT_EQ(PictureFolder(), u"\\Storage Card\\Faces");
  EXPECT_FALSE(platform::DirectoryExists(u"\\Storage Card\\Faces"));
  // An empty value is the default again.
  SetSuiteString(kPictureFolderValue, u"");
  EXPECT_EQ(PictureFolder(), defaultFolder);
}

TEST_F(PickerDeviceTest, NamesComeFromTheRecordAndMissingOnesAreEmpty) {
  const std::uint32_t both = AddContact(u"Smith, John", u"Acme");
  const std::uint32_t neither = AddContact(std::nullopt, std::nullopt);
  const std::uint32_t longName = AddContact(std::u16string(300, u'x'), u"");

  ContactNames names = ReadContactNames(both);
  EXPECT_EQ(names.fileAs, u"Smith, John");
  EXPECT_EQ(names.company, u"Acme");
  names = ReadContactNames(neither);
  EXPECT_EQ(names.fileAs, u"");
  EXPECT_EQ(names.company, u"");
  // An overlong name is cut to 259 characters, whereas an overlong registry value reads as
  // missing.
  EXPECT_EQ(ReadContactNames(longName).fileAs, std::u16string(259, u'x'));
  // No such record, and none at all.
  EXPECT_EQ(ReadContactNames(neither + 1000).fileAs, u"");
  EXPECT_EQ(ReadContactNames(0).fileAs, u"");
}

TEST(PictureBasePathTest, NamesAreCleanedAndOverlongPathsRefused) {
  // This folder has 35 characters; with the separator and a name of 250 the path comes to 286.
  const std::u16string folder = u"\\My Documents\\QuorvaneContactPhotos";
  const struct {
    std::u16string name;
    std::u16string base;  // after the folder and "\"; empty: no base path
  } cases[] = {
      {u"Smith, John", u"Smith, John"},
      {u"A/B: X", u"A_B_ X"},
      {u"  Two", u"__Two"},
      {u"a\\b*c?d\"e<f>g|h", u"a_b_c_d_e_f_g_h"},
      {u"", u""},
      // 250 characters are cleaned; with the folder the path is too long.
      {std::u16string(250, u'n'), u""},
      // Over 250 characters the name is used as it is, unless it leaves the folder.
      {std::u16string(251, u'n'), u""},
  };
  for (const auto& c : cases) {
    const std::u16string expected = c.base.empty() ? u"" : folder + u"\\" + c.base;
    EXPECT_EQ(PictureBasePath(folder, c.name), expected) << c.name.size();
  }
  // A short folder leaves room for a long name; one holding a separator is refused.
  EXPECT_EQ(PictureBasePath(u"\\P", std::u16string(251, u'n')),
            u"\\P\\" + std::u16string(251, u'n'));
  // This name has 254 characters, a length the next line accepts, so it is the separator that gets
  // it refused.
  EXPECT_EQ(PictureBasePath(u"\\P", u"..\\" + std::u16string(251, u'n')), u"");
  // 2 for the folder, 1 for the separator and 254 for the name make 257. A name of 257 would bring
  // the path to 260, which is refused.
  EXPECT_EQ(PictureBasePath(u"\\P", std::u16string(254, u'n')).size(), 257u);
  EXPECT_EQ(PictureBasePath(u"\\P", std::u16string(257, u'n')), u"");
}

// kBase is a picture's path without its extension; StoreChosenPicture adds the extension of the
// chosen file.
class StorePictureTest : public PickerDeviceTest {
 protected:
  static constexpr char16_t kBase[] = u"\\My Documents\\QuorvaneContactPhotos\\Acme";
  static constexpr char16_t kFolder[] = u"\\My Documents\\QuorvaneContactPhotos";
};

// Acme.jpg and Acme.BMP both go although neither has the new extension, while Other.gif stays
// because its base name differs.
TEST_F(StorePictureTest, ANewPictureReplacesEveryOldOneAndKeepsItsExtensionAsTyped) {
  WriteDeviceFile(u"\\My Documents\\QuorvaneContactPhotos\\Acme.jpg", "old jpeg");
  WriteDeviceFile(u"\\My Documents\\QuorvaneContactPhotos\\Acme.BMP", "old bmp");
  WriteDeviceFile(u"\\My Documents\\QuorvaneContactPhotos\\Other.gif", "another name");
  WriteDeviceFile(u"\\My Documents\\logo.GIF", "new gif");

  EXPECT_TRUE(StoreChosenPicture(u"\\My Documents\\logo.GIF", kBase));
  EXPECT_EQ(FilesIn(kFolder), (std::vector<std::string>{"Acme.GIF", "Other.gif"}));
  EXPECT_EQ(ReadDeviceFile(u"\\My Documents\\QuorvaneContactPhotos\\Acme.GIF"), "new gif");
  // The chosen file stays where it was.
  EXPECT_EQ(ReadDeviceFile(u"\\My Documents\\logo.GIF"), "new gif");
}

// gone.bmp is never written, so the copy has nothing to read. The old picture would be lost here
// if it were removed before the copy had succeeded.
TEST_F(StorePictureTest, AFailedCopyKeepsTheOldPicture) {
  WriteDeviceFile(u"\\My Documents\\QuorvaneContactPhotos\\Acme.jpg", "old jpeg");
  EXPECT_FALSE(StoreChosenPicture(u"\\My Documents\\gone.bmp", kBase));
  EXPECT_EQ(FilesIn(kFolder), (std::vector<std::string>{"Acme.jpg"}));
  EXPECT_EQ(ReadDeviceFile(u"\\My Documents\\QuorvaneContactPhotos\\Acme.jpg"), "old jpeg");
}

// Source and target are one file in this test, so clearing out old pictures must not take the
// chosen one along. The second spelling differs from the file's name only in case.
TEST_F(StorePictureTest, ChoosingTheStoredPictureItselfKeepsIt) {
  for (std::u16string_view stored : {u"\\My Documents\\QuorvaneContactPhotos\\Acme.jpg",
                                     u"\\My Documents\\QuorvaneContactPhotos\\ACME.JPG"}) {
    // Written anew in each round, since the round before deletes its target.
    WriteDeviceFile(u"\\My Documents\\QuorvaneContactPhotos\\Acme.jpg", "the picture");
    EXPECT_TRUE(StoreChosenPicture(stored, kBase));
    ASSERT_EQ(FilesIn(kFolder).size(), 1u);
    // The extension is taken as typed: the target ends in ".jpg" in the first round and in ".JPG"
    // in the second.
    const std::u16string target =
        u"\\My Documents\\QuorvaneContactPhotos\\Acme" + std::u16string(ChosenExtension(stored));
    EXPECT_EQ(ReadDeviceFile(target), "the picture");
    platform::DeleteFile(target);
  }
}

TEST_F(StorePictureTest, NothingIsStoredWithoutABasePathOrUnderAnOverlongName) {
  WriteDeviceFile(u"\\My Documents\\p.jpg", "picture");
  WriteDeviceFile(u"\\My Documents\\QuorvaneContactPhotos\\Acme.jpg", "old jpeg");
  EXPECT_FALSE(StoreChosenPicture(u"\\My Documents\\p.jpg", u""));
  // A base path of 255 characters with ".jpeg" makes 260.
  const std::u16string base =
      std::u16string(kFolder) + u"\\" +
      std::u16string(255 - std::char_traits<char16_t>::length(kFolder) - 1, u'a');
  WriteDeviceFile(u"\\My Documents\\p.jpeg", "picture");
  EXPECT_FALSE(StoreChosenPicture(u"\\My Documents\\p.jpeg", base));
  // 255 + 4 makes 259, which still fits.
  EXPECT_TRUE(StoreChosenPicture(u"\\My Documents\\p.jpg", base));
  // Acme.jpg and the new file: the refused calls left the folder alone, and the last one has a
  // different base name, so it does not replace Acme.jpg.
  EXPECT_EQ(FilesIn(kFolder).size(), 2u);
}

TEST(ChosenExtensionTest, TheExtensionIsTheNamesLastDotOn) {
  EXPECT_EQ(ChosenExtension(u"\\a.b\\photo.final.JPG"), u".JPG");
  // The dot belongs to the folder, so it must not start an extension.
  EXPECT_EQ(ChosenExtension(u"\\a.b\\photo"), u"");
  EXPECT_EQ(ChosenExtension(u"logo.gif"), u".gif");
}

}  // namespace
}  // namespace qv::photo
