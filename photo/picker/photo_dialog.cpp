/*
 * Fills the picker's dialog and turns its commands into a stored picture or a stored folder.
 * LoadNames sets the names, base paths, labels and enabled states together, at opening, after a
 * picture choice and after a new folder. ChoosePicture empties the names on its way, so OnCommand
 * has to run LoadNames behind it before the buttons are drawn with names again. The ways of
 * closing meet in Close, whose closed_ mark also turns away later commands.
 */
#include "photo/picker/photo_dialog.h"

#include <optional>

#include "common/files/ask_open_path.h"
#include "common/platform/message_box.h"
#include "common/platform/ui/menu/menu.h"
#include "photo/display/picture_display.h"
#include "photo/picker/picker_settings.h"
#include "resources/photo/photo_resources.h"
#include "resources/photo/photo_strings.h"

namespace qv::photo {

using namespace qv::platform;

namespace {

// A description and its patterns, each ended by a null; the literal's own terminator is the second
// null that ends the list.
constexpr char16_t kPictureFilter[] = u"Image Files\0*.bmp;*.jpg;*.jpeg;*.gif\0";

// Asks the file-dialog library for a picture or a folder; the path chosen, or nothing.
std::optional<std::u16string> AskForPath(HWnd owner, const char16_t* filter,
                                         const std::u16string& initialFolder,
                                         std::u16string_view title, std::uint32_t flags) {
  // A view need not end in a null, so the title is copied to get a c_str() that lasts through the
  // call.
  const std::u16string titleText(title);
  return files::AskOpenPath(owner, filter, initialFolder.c_str(), titleText.c_str(), flags,
                            PhotoString(kTitleString));
}

}  // namespace

PhotoDialog::PhotoDialog(DialogHost& host, PhotoDialogParts& parts, PickerTexts texts,
                         std::uint32_t contactId)
    : host_(host), parts_(parts), texts_(texts), contactId_(contactId) {}

void PhotoDialog::OnInitDialog() {
  host_.SetText(kContactCaption, texts_.Entry(kContactLabel));
  host_.SetText(kCompanyCaption, texts_.Entry(kCompanyLabel));
  host_.SetText(kFolderCaption, texts_.Entry(kFolderLabel));
  host_.SetText(kChangeFolderButton, texts_.Entry(kFolderButton));
  host_.SetText(kExplanationText, texts_.Entry(kExplanation));
  host_.SetText(kContactImageButton, texts_.Entry(kSelectImage));
  host_.SetText(kCompanyImageButton, texts_.Entry(kSelectImage));
  host_.SetText(kFolderPath, PictureFolder());

  host_.InitDialog(SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN);
  host_.CreateMenuBar(SHCMBF_EMPTYBAR, Menu{});

  LoadNames();
  // PictureFolder is handed over as a function, not as the folder it returns now.
  PreparePictureHolder(PictureFolder, kFrameBitmap, kDefaultPictureBackground);
}

// The buttons follow the names, not the base paths. In "\My Documents\QuorvaneContactPhotos" (35
// characters) a plain 230-character name makes 35 + 1 + 230 = 266, over 259: its button is
// enabled, yet its base path is empty and ChoosePicture returns before asking.
void PhotoDialog::LoadNames() {
  const ContactNames names = ReadContactNames(contactId_);
  fileAs_ = names.fileAs;
  company_ = names.company;
  const std::u16string folder = PictureFolder();
  contactBase_ = PictureBasePath(folder, fileAs_);
  companyBase_ = PictureBasePath(folder, company_);

  host_.SetText(kContactNameLabel, fileAs_.empty() ? texts_.Entry(kNoFileAs) : fileAs_);
  host_.EnableControl(kContactImageButton, !fileAs_.empty());
  host_.SetText(kCompanyNameLabel, company_.empty() ? texts_.Entry(kNoCompanyName) : company_);
  host_.EnableControl(kCompanyImageButton, !company_.empty());
}

void PhotoDialog::RedrawButtons() {
  host_.Invalidate(kContactImageButton);
  host_.Invalidate(kCompanyImageButton);
}

bool PhotoDialog::OnCommand(int id, int code) {
  if (closed_) return false;
  switch (id) {
    case kContactImageButton:
    case kCompanyImageButton:
      if (code != BN_CLICKED) return false;
      fileDialogOpen_ = true;
      ChoosePicture(id == kCompanyImageButton);
      fileDialogOpen_ = false;
      // Needed after a cancelled choice too, since ChoosePicture has emptied both names by then.
      LoadNames();
      RedrawButtons();
      return true;
    case kChangeFolderButton:
      if (code != BN_CLICKED) return false;
      ChooseFolder();
      return true;
    case IDOK:
      Close();
      return true;
    default:
      return false;
  }
}

void PhotoDialog::ChoosePicture(bool company) {
  const std::u16string base = company ? companyBase_ : contactBase_;
  // While the file dialog is up, OnCustomDraw finds both names empty. The base paths stay as they
  // are.
  fileAs_.clear();
  company_.clear();
  if (base.empty()) return;
  const std::optional<std::u16string> chosen =
      AskForPath(host_.Window(), kPictureFilter, LastImageSource(),
                 texts_.Entry(company ? kCompanyLabel : kContactLabel), kPictureDialogFlags);
  if (!chosen || chosen->empty()) return;
  if (const std::size_t slash = chosen->rfind(u'\\'); slash != std::u16string::npos) {
    // Remembered before the copy is tried, so the next choice starts here even when storing fails.
    StoreLastImageSource(std::u16string_view(*chosen).substr(0, slash));
  }
  StoreChosenPicture(*chosen, base);
}

void PhotoDialog::ChooseFolder() {
  const std::u16string current = PictureFolder();
  // The folder dialog takes the activation as the picture dialog does: the picker stays.
  fileDialogOpen_ = true;
  const std::optional<std::u16string> chosen =
      AskForPath(host_.Window(), nullptr, current, texts_.Entry(kFolderButton), kFolderDialogFlags);
  fileDialogOpen_ = false;
  if (!chosen || chosen->empty() || *chosen == current) return;
  host_.SetText(kFolderPath, *chosen);
  // Must come before LoadNames, which builds the base paths from PictureFolder().
  StorePictureFolder(*chosen);
  LoadNames();
  RedrawButtons();
}

std::uint32_t PhotoDialog::OnCustomDraw(CustomDraw& draw) {
  if (draw.id != kContactImageButton && draw.id != kCompanyImageButton) return CDRF_DODEFAULT;
  DrawImageButton(draw, draw.id == kContactImageButton ? fileAs_ : company_,
                  texts_.Entry(kSelectImage));
  return CDRF_SKIPDEFAULT;
}

void PhotoDialog::OnActivate(bool active) {
  if (!active && !fileDialogOpen_) Close();
}

bool PhotoDialog::OnMessage(Message& message) {
  if (message.message == WM_COMMAND) {
    // A command posted to the window acts as the same choice made on it.
    return OnCommand(static_cast<int>(message.wParam & 0xFFFF),
                     static_cast<int>(message.wParam >> 16 & 0xFFFF));
  }
  if (message.message != kCloseDialogMessage) return false;
  Close();
  return true;
}

bool PhotoDialog::OnClose() {
  Close();
  return true;
}

void PhotoDialog::Close() {
  if (closed_) return;
  // Set before the host is called, so a loss of activation raised while the dialog ends returns at
  // the check above and posts no second message.
  closed_ = true;
  host_.DestroyMenuBar();
  host_.EndDialog(IDOK);
  parts_.PostToMainWindow(kDialogClosedMessage);
}

}  // namespace qv::photo
