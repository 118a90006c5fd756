#include "photo/picker/photo_dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/platform/files.h"
#include "common/platform/message_box.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/dialog_template.h"
#include "common/platform/ui/dialogs/recording_host.h"
#include "common/platform/ui/gdi/gui_test_environment.h"
#include "photo/display/picture_display.h"
#include "photo/picker/picker_settings.h"
#include "photo/picker/picker_test_support.h"
#include "photo/picker/picker_window.h"
#include "resources/photo/photo_strings.h"
#include "standins/hvfiledlg/scripted_file_dialog.h"

namespace qv::photo {
namespace {

using namespace qv::platform;
using standins::FileDialogRequest;
using standins::testing::ScriptedDialog;

// The picture folder the dialog starts with in these tests, before another is chosen.
constexpr char16_t kPhotos[] = u"\\My Documents\\QuorvaneContactPhotos";

// Keeps the messages in order, so one comparison checks both which were posted and how many.
class RecordedParts final : public PhotoDialogParts {
 public:
  void PostToMainWindow(std::uint32_t message) override { posted.push_back(message); }
  std::vector<std::uint32_t> posted;
};

DialogTemplate Template() {
  std::optional<DialogTemplate> parsed = ParseDialogTemplate(PhotoDialogText(kPhotoDialogTemplate));
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. The
  // empty template below lets the test go on to report the failure.
  EXPECT_TRUE(parsed.has_value());
  return parsed.value_or(DialogTemplate{});
}

class PhotoDialogTest : public testing::PickerDeviceTest {
 protected:
  // OnInitDialog prepares the picture holder, which outlasts the dialog; it is released while the
  // base class's set-up still stands.
  void TearDown() override {
    ReleasePictureHolder();
    PickerDeviceTest::TearDown();
  }

  // Opens the dialog for `contact` in the language `lang`.
  void Open(std::uint32_t contact, std::u16string_view lang = u"") {
    dialog_.emplace(host_, parts_, PickerTexts(lang), contact);
    // Attached before the host opens, so that opening reaches this dialog's OnInitDialog.
    host_.Attach(*dialog_);
    host_.Open();
  }

  // Members are destroyed in reverse order, so the dialog goes before the parts and the host it
  // holds references to. Keep dialog_ last.
  RecordingHost host_{Template()};
  RecordedParts parts_;
  std::optional<PhotoDialog> dialog_;
};

// A missing name must show the language's substitute and disable just its own button. The "IT" row
// also shows that the language code may be in capitals, and that the file-as substitute is English
// there while the company's is Italian.
TEST_F(PhotoDialogTest, OpeningShowsTheTextsNamesAndFolder) {
  const struct {
    std::u16string_view lang;
    std::optional<std::u16string> fileAs;
    std::optional<std::u16string> company;
    std::u16string_view contactLabel;
    std::u16string_view nameLabel;
    std::u16string_view companyLabel;
    std::u16string_view prompt;
  } cases[] = {
      {u"", u"Smith, John", u"Acme", u"Contact Display Image", u"Smith, John", u"Acme",
       u"Select Image"},
      {u"de", std::nullopt, u"Acme", u"Kontakt Bild Anzeige", u"Ohne \"Speichern unter\"", u"Acme",
       u"Klicken um Bild auszuw\u00e4hlen"},
      {u"IT", std::nullopt, std::nullopt, u"Immagine visualizzata per il Contatto", u"No File As",
       u"Nessun Nome Di Azienda", u"Tocca per selezionare l'immagine"},
  };
  for (const auto& c : cases) {
    RecordingHost host(Template());
    PhotoDialog dialog(host, parts_, PickerTexts(c.lang), AddContact(c.fileAs, c.company));
    host.Attach(dialog);
    host.Open();
    SCOPED_TRACE(ToUtf8(c.lang));
    EXPECT_EQ(host.At(kContactCaption).text, c.contactLabel);
    EXPECT_EQ(host.At(kContactNameLabel).text, c.nameLabel);
    EXPECT_EQ(host.At(kCompanyNameLabel).text, c.companyLabel);
    EXPECT_EQ(host.At(kContactImageButton).text, c.prompt);
    EXPECT_EQ(host.At(kCompanyImageButton).text, c.prompt);
    EXPECT_EQ(host.At(kContactImageButton).enabled, c.fileAs.has_value());
    EXPECT_EQ(host.At(kCompanyImageButton).enabled, c.company.has_value());
    EXPECT_EQ(host.At(kFolderPath).text, kPhotos);
    EXPECT_EQ(host.initFlags(), SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN);
    EXPECT_TRUE(host.menuBar().has_value());
  }
  // The cases share parts_, so this covers all three openings.
  EXPECT_TRUE(parts_.posted.empty());
}

TEST_F(PhotoDialogTest, AContactThatCannotBeReadDisablesBothButtons) {
  // No contact is added, so this identifier finds no record and both names stay empty.
  Open(999999);
  EXPECT_FALSE(host_.At(kContactImageButton).enabled);
  EXPECT_FALSE(host_.At(kCompanyImageButton).enabled);
  EXPECT_EQ(host_.At(kContactNameLabel).text, u"No File As");
  EXPECT_EQ(host_.At(kCompanyNameLabel).text, u"No Company Name");
  // A click that reaches it anyway (a posted command) asks for nothing.
  ScriptedDialog files(std::u16string(u"\\My Documents\\p.jpg"));
  // With the control's number alone in wParam the high word is 0, which is BN_CLICKED. The command
  // therefore gets past the code check and is stopped in ChoosePicture by the empty base path.
  Message click{WM_COMMAND, kContactImageButton, 0, nullptr};
  host_.Post(std::move(click));
  EXPECT_TRUE(files.requests.empty());
}

TEST_F(PhotoDialogTest, ChoosingAPictureStoresItUnderTheNameAndRemembersItsFolder) {
  SetSuiteString(kLastImageSourceValue, u"\\Gone Folder");
  WriteDeviceFile(u"\\My Documents\\Camera\\face.JPG", "face");
  Open(AddContact(u"Smith, John", u"Acme"));
  // Taken after opening, so that only later redraws count. The company's button is watched
  // although the contact's is clicked: a choice redraws both.
  const int redraws = host_.At(kCompanyImageButton).redraws;

  ScriptedDialog files(std::u16string(u"\\My Documents\\Camera\\face.JPG"));
  ASSERT_TRUE(host_.Click(kContactImageButton));
  ASSERT_EQ(files.requests.size(), 1u);
  const FileDialogRequest& request = files.requests[0];
  EXPECT_EQ(request.title, u"Contact Display Image");
  EXPECT_EQ(request.appTitle, u"Quorvane Photo Select");
  EXPECT_EQ(request.initialFolder, u"\\Gone Folder");  // as read, though it is gone
  EXPECT_EQ(request.flags, kPictureDialogFlags);
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].description, u"Image Files");
  EXPECT_EQ(request.filters[0].pattern, u"*.bmp;*.jpg;*.jpeg;*.gif");

  // The base name comes from the contact and ".JPG" from the chosen file, its capitals kept.
  EXPECT_EQ(ReadDeviceFile(u"\\My Documents\\QuorvaneContactPhotos\\Smith, John.JPG"), "face");
  EXPECT_EQ(SuiteString(kLastImageSourceValue), u"\\My Documents\\Camera");
  EXPECT_EQ(host_.At(kContactNameLabel).text, u"Smith, John");
  EXPECT_GT(host_.At(kCompanyImageButton).redraws, redraws);
  EXPECT_FALSE(dialog_->fileDialogOpen());
  EXPECT_FALSE(dialog_->closed());
}

// The name "A/B: X" cleans to "A_B_ X", which is why the old picture is written under that name.
// Storing logo.GIF removes "A_B_ X.jpg" and renames the copy to "A_B_ X.GIF". The folder listing
// must then hold this one file, which also proves that the temporary copy is gone.
TEST_F(PhotoDialogTest, ACompanyLogoReplacesTheEarlierOne) {
  WriteDeviceFile(u"\\My Documents\\QuorvaneContactPhotos\\A_B_ X.jpg", "old");
  WriteDeviceFile(u"\\My Documents\\logo.GIF", "logo");
  Open(AddContact(u"Smith, John", u"A/B: X"));
  ScriptedDialog files(std::u16string(u"\\My Documents\\logo.GIF"));
  ASSERT_TRUE(host_.Click(kCompanyImageButton));
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_EQ(files.requests[0].title, u"Company Image or Logo");
  EXPECT_EQ(FilesIn(kPhotos), (std::vector<std::string>{"A_B_ X.GIF"}));
}

TEST_F(PhotoDialogTest, CancellingTheChoiceChangesNothing) {
  WriteDeviceFile(u"\\My Documents\\QuorvaneContactPhotos\\Acme.jpg", "old");
  Open(AddContact(u"Smith, John", u"Acme"));
  ScriptedDialog files(std::nullopt);
  ASSERT_TRUE(host_.Click(kCompanyImageButton));
  EXPECT_EQ(FilesIn(kPhotos), (std::vector<std::string>{"Acme.jpg"}));
  // No value at all, not an empty one: a cancelled choice returns before the folder is remembered.
  EXPECT_EQ(SuiteString(kLastImageSourceValue), std::nullopt);
  // The name was emptied before the file dialog ran, so this shows that it was read again.
  EXPECT_EQ(host_.At(kCompanyNameLabel).text, u"Acme");
}

TEST_F(PhotoDialogTest, TheChosenPictureIsDrawnInItsButton) {
  WriteDeviceFile(u"\\My Documents\\red.bmp", "");
  {
    // A real bitmap replaces the empty file, since the picture has to load and not merely exist.
    QImage red(60, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    const auto host = DeviceToHostPath(u"\\My Documents\\red.bmp");
    ASSERT_TRUE(host && red.save(QString::fromStdString(host->string()), "BMP"));
  }
  Open(AddContact(u"Smith, John", u"Acme"));
  // Asked once before the choice as well: having found nothing here must not keep the new picture
  // from being found below.
  EXPECT_EQ(FindPicture(u"Smith, John", true), nullptr);
  ScriptedDialog files(std::u16string(u"\\My Documents\\red.bmp"));
  ASSERT_TRUE(host_.Click(kContactImageButton));
  EXPECT_NE(FindPicture(u"Smith, John", true), nullptr);
}

// The rows run in order on one dialog, each starting from the folder the row before it left. The
// cancelled row expects the first row's folder, so it cannot be moved to the front.
TEST_F(PhotoDialogTest, ANewFolderIsShownAndStoredWhenItDiffers) {
  Open(AddContact(u"Smith, John", u"Acme"));
  const struct {
    std::optional<std::u16string> answer;
    std::u16string folder;  // shown and stored afterwards
  } cases[] = {
      {u"\\Storage Card\\Faces", u"\\Storage Card\\Faces"},
      {std::nullopt, u"\\Storage Card\\Faces"},
      {u"\\Storage Card\\Faces", u"\\Storage Card\\Faces"},  // the same: not stored again
      {u"\\Storage Card\\faces", u"\\Storage Card\\faces"},  // case counts
  };
  std::u16string before = kPhotos;
  for (const auto& c : cases) {
    // A new script for each row, so its requests start empty and the count of one belongs to this
    // click.
    ScriptedDialog files(c.answer);
    ASSERT_TRUE(host_.Click(kChangeFolderButton));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, u"Change image storage folder...");
    EXPECT_EQ(files.requests[0].initialFolder, before);
    EXPECT_EQ(files.requests[0].flags, kFolderDialogFlags);
    // The folder choice passes a null filter, which arrives as an empty list.
    EXPECT_TRUE(files.requests[0].filters.empty());
    EXPECT_EQ(host_.At(kFolderPath).text, c.folder);
    EXPECT_EQ(SuiteString(kPictureFolderValue), c.folder);
    before = c.folder;
  }
  // The names' base paths follow the folder.
  EXPECT_EQ(dialog_->contactBasePath(), u"\\Storage Card\\faces\\Smith, John");
}

TEST_F(PhotoDialogTest, LosingTheActivationClosesUnlessAFileDialogIsOpen) {
  WriteDeviceFile(u"\\My Documents\\p.jpg", "p");
  Open(AddContact(u"Smith, John", u"Acme"));
  // The file dialog takes the activation while it is open.
  auto previous = standins::SetFileDialogHandler(
      [this](const FileDialogRequest&) -> std::optional<std::u16string> {
        // Runs inside the click, while the dialog's mark is set; without the mark this call would
        // close the picker.
        dialog_->OnActivate(false);
        return u"\\My Documents\\p.jpg";
      });
  host_.Click(kContactImageButton);
  // The same handler answers here, so the path of p.jpg is stored as the picture folder. The
  // picture is looked for below in the folder used at the first click, where it was already
  // stored.
  host_.Click(kChangeFolderButton);
  // The handler captures this test's fixture, so the earlier one is put back before the checks.
  standins::SetFileDialogHandler(previous);
  EXPECT_FALSE(host_.ended());
  EXPECT_TRUE(parts_.posted.empty());
  EXPECT_EQ(ReadDeviceFile(u"\\My Documents\\QuorvaneContactPhotos\\Smith, John.jpg"), "p");

  dialog_->OnActivate(true);
  EXPECT_FALSE(host_.ended());
  dialog_->OnActivate(false);
  EXPECT_TRUE(host_.ended());
  EXPECT_EQ(parts_.posted, (std::vector<std::uint32_t>{kDialogClosedMessage}));
}

// Each way gets its own host and parts, so the posted list starts empty and a single entry means
// one message for that way.
TEST_F(PhotoDialogTest, EveryWayOfClosingTellsTheMainWindowOnce) {
  enum class Way { kOk, kCloseMessage, kCloseBox };
  for (const Way way : {Way::kOk, Way::kCloseMessage, Way::kCloseBox}) {
    RecordingHost host(Template());
    RecordedParts parts;
    PhotoDialog dialog(host, parts, PickerTexts(), AddContact(u"Smith, John", u"Acme"));
    host.Attach(dialog);
    host.Open();
    switch (way) {
      case Way::kOk:
        host.Done();
        break;
      case Way::kCloseMessage:
        host.Post(Message{kCloseDialogMessage, 0, 0, nullptr});
        break;
      case Way::kCloseBox:
        host.Close();
        break;
    }
    // The loss of activation that follows closing changes nothing.
    dialog.OnActivate(false);
    // A second request to close, met by closed_, must not add a message to the list.
    host.Post(Message{kCloseDialogMessage, 0, 0, nullptr});
    EXPECT_TRUE(host.ended());
    EXPECT_FALSE(host.menuBar().has_value());
    EXPECT_EQ(parts.posted, (std::vector<std::uint32_t>{kDialogClosedMessage}));
  }
}

// ---- The main window ----

class RecordedWindowParts final : public PickerWindowParts {
 public:
  // Marks the dialog open from here on. Nothing in this class clears the mark; a test does that
  // itself.
  void OpenDialog() override {
    calls.push_back("open");
    open = true;
  }
  bool DialogOpen() const override { return open; }
  void BringDialogToFront() override { calls.push_back("front"); }
  // Records the message without acting on it, so the dialog still counts as open after it was told
  // to close.
  void PostToDialog(std::uint32_t message) override {
    calls.push_back("to dialog " + std::to_string(message));
  }
  void DestroyMainWindow() override { calls.push_back("destroy"); }
  void TellMainApplication() override { calls.push_back("tell"); }
  std::vector<std::string> calls;
  bool open = false;
};

// The order of calls depends on who closes first. When the dialog goes by itself, the window is
// destroyed and then the application told. When the window starts it, the dialog is sent 4026
// (kCloseDialogMessage) and the application told at once; the destruction waits for the next
// message, with no second "tell". A close before any dialog destroys without telling, and an open
// request after it does nothing.
TEST(PickerMainWindowTest, MessagesOpenBringForwardCloseAndTellOnce) {
  const Message okCommand{WM_COMMAND, IDOK, 0, nullptr};
  const Message open{kOpenDialogMessage, 0, 0, nullptr};
  const Message again{kSecondStartMessage, 0, 0, nullptr};
  const Message closed{kDialogClosedMessage, 0, 0, nullptr};
  const Message close{WM_CLOSE, 0, 0, nullptr};
  const struct {
    const char* name;
    // Pointers to the messages above, so one may appear twice, as the two closes from outside do.
    std::vector<const Message*> messages;
    bool dialogClosesOnItsOwn;  // the dialog is closed before the last message
    std::vector<std::string> calls;
  } cases[] = {
      {"second start", {&open, &again}, false, {"open", "front"}},
      {"dialog closed", {&open, &closed}, true, {"open", "destroy", "tell"}},
      {"ctrl+q",
       {&open, &okCommand, &closed},
       false,
       {"open", "to dialog 4026", "tell", "destroy"}},
      {"closed from outside",
       {&open, &close, &close},
       false,
       {"open", "to dialog 4026", "tell", "destroy"}},
      {"closed before any dialog", {&close, &open}, false, {"destroy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedWindowParts parts;
    PickerMainWindow window(parts);
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      // The dialog is gone by the time its closing is reported, so the mark is cleared just before
      // the last message.
      if (c.dialogClosesOnItsOwn && i + 1 == c.messages.size()) parts.open = false;
      // A message counts as handled even when it leads to no call, like the open request after a
      // close.
      EXPECT_TRUE(window.OnMessage(*c.messages[i]));
    }
    EXPECT_EQ(parts.calls, c.calls);
  }
  RecordedWindowParts parts;
  PickerMainWindow window(parts);
  // A button's command and the message meant for the dialog are not the main window's, so it
  // leaves both unhandled.
  EXPECT_FALSE(window.OnMessage(Message{WM_COMMAND, kContactImageButton, 0, nullptr}));
  EXPECT_FALSE(window.OnMessage(Message{kCloseDialogMessage, 0, 0, nullptr}));
}

}  // namespace
}  // namespace qv::photo
