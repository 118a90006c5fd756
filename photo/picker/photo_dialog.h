// The picker's dialog: two image buttons, the contact's picture and its company's, with
// their names under them, the picture folder and the button that changes it. Behaviour
// only; the program puts it on real widgets (photo/app/photo_program.h).
//
// Rules kept on purpose:
//  1. A button whose name is empty is disabled and its label shows the language's
//     substitute ("No File As", "No Company Name"); a record that cannot be read leaves
//     both so.
//  2. Choosing a picture or a folder runs the file dialog with the dialog's mark set;
//     while it is set, losing the activation does not close the picker. Afterwards the
//     names and base paths are read again and both buttons drawn again.
//  3. The dialog closes on the title strip's OK, on kCloseDialogMessage, on the window's
//     close box and on losing the activation (rule 2 aside): the menu bar and the dialog
//     go, and kDialogClosedMessage is posted to the main window, once.
//  4. A new folder is stored only when it is not empty and differs from the current one
//     (compared with regard to case). Pictures stored before stay where they are.
//
// Threading: the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform/ui/dialogs/dialog_host.h"
#include "photo/picker/contact_pictures.h"
#include "photo/picker/picker_texts.h"

namespace qv::photo {

// The controls of the dialog (kPhotoDialogTemplate) besides the two image buttons.
inline constexpr int kContactCaption = 1001;
inline constexpr int kCompanyCaption = 1002;
inline constexpr int kChangeFolderButton = 1004;
inline constexpr int kContactNameLabel = 1007;
inline constexpr int kCompanyNameLabel = 1008;
inline constexpr int kFolderCaption = 1009;
inline constexpr int kFolderPath = 1010;
inline constexpr int kExplanationText = 1011;

// The picker's private messages, both parameters 0.
inline constexpr std::uint32_t kOpenDialogMessage = 4024;    // to the main window
inline constexpr std::uint32_t kDialogClosedMessage = 4025;  // to the main window
inline constexpr std::uint32_t kCloseDialogMessage = 4026;   // to the dialog
inline constexpr std::uint32_t kSecondStartMessage = 4027;   // to the main window

// File-dialog flags of the two choices.
inline constexpr std::uint32_t kPictureDialogFlags = 0x00001000;
inline constexpr std::uint32_t kFolderDialogFlags = 0x00401000;

// What the dialog needs from the program around it.
class PhotoDialogParts {
 public:
  virtual ~PhotoDialogParts() = default;
  virtual void PostToMainWindow(std::uint32_t message) = 0;
};

class PhotoDialog final : public platform::DialogPresenter {
 public:
  // `host` and `parts` must outlive the dialog.
  PhotoDialog(platform::DialogHost& host, PhotoDialogParts& parts, PickerTexts texts,
              std::uint32_t contactId);

  bool fileDialogOpen() const { return fileDialogOpen_; }
  bool closed() const { return closed_; }
  const std::u16string& contactBasePath() const { return contactBase_; }
  const std::u16string& companyBasePath() const { return companyBase_; }

  // ---- DialogPresenter ----
  void OnInitDialog() override;
  bool OnCommand(int id, int code) override;
  std::uint32_t OnCustomDraw(platform::CustomDraw& draw) override;
  void OnActivate(bool active) override;
  bool OnMessage(platform::Message& message) override;
  bool OnClose() override;

 private:
  void LoadNames();
  void RedrawButtons();
  void ChoosePicture(bool company);
  void ChooseFolder();
  void Close();

  platform::DialogHost& host_;
  PhotoDialogParts& parts_;
  PickerTexts texts_;
  std::uint32_t contactId_;
  // The names the buttons are drawn with, and the base paths made from them.
  std::u16string fileAs_;
  std::u16string company_;
  std::u16string contactBase_;
  std::u16string companyBase_;
  bool fileDialogOpen_ = false;
  bool closed_ = false;
};

}  // namespace qv::photo
