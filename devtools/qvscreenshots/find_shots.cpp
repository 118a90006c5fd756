// The windows of Quorvane Find and of the editor stand-in, as a user sees them: the search
// form idle, searching, with hits of every kind and after a search that found nothing,
// and an item in the editor.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPixmap>

#include <memory>
#include <optional>
#include <string>

#include "common/platform/resources.h"
#include "common/platform/ui/dialogs/qt_host.h"
#include "common/settings/settings.h"
#include "devtools/qvscreenshots/screenshots.h"
#include "find/app/find_program.h"
#include "find/engine/messages.h"
#include "standins/quorvaneeditor/item_dialog.h"

namespace qv::devtools {

namespace fs = std::filesystem;
using platform::Message;

namespace {

bool Save(QWidget* window, const fs::path& file) {
  return window->grab().save(QString::fromStdString(file.string()), "PNG");
}

Message Hit(std::int32_t kind, std::u16string title, std::u16string left, std::u16string right) {
  find::FindHit hit;
  hit.kind = kind;
  hit.oid = platform::Oid{100u + static_cast<std::uint32_t>(kind)};
  hit.title = std::move(title);
  hit.left = std::move(left);
  hit.right = std::move(right);
  return Message{find::QFM_HIT, 0, 0, platform::MakePayload(std::move(hit))};
}

// Runs the event loop until the form's search has ended.
void WaitForSearch(find::FindProgram& program) {
  QElapsedTimer waited;
  waited.start();
  while (program.form() != nullptr && program.form()->searching() && waited.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Types `text` into the form's search box and presses Find.
void StartSearch(find::FindProgram& program, std::u16string_view text) {
  platform::QtDialogHost& form = *program.formHost();
  program.form()->OnCommand(find::kSearchLabel, platform::BN_CLICKED);
  form.SetText(find::kSearchBox, text);
  program.form()->OnCommand(find::kFindButton, platform::BN_CLICKED);
}

}  // namespace

bool ShotFindStates(platform::Application& app, const fs::path& folder, const std::string& dpi) {
  settings::Settings settings;
  settings::LoadSettings(settings);
  find::SearchOptions options;
  find::FindProgram program(app, settings, options, find::LoadFindLookForScreen());
  if (!program.Open() || program.form() == nullptr) return false;
  QWidget* window = program.mainHost().window();
  auto file = [&folder, &dpi](const char* name) {
    return folder / ("qvfind-" + std::string(name) + "-" + dpi + ".png");
  };
  bool saved = Save(window, file("idle"));

  // The device is empty: this search finds nothing.
  StartSearch(program, u"planning");
  saved = Save(window, file("searching")) && saved;
  WaitForSearch(program);
  saved = Save(window, file("nothing-found")) && saved;

  // Hits of every kind, as the workers would post them (the real search, which finds
  // nothing, ends after the picture).
  StartSearch(program, u"smith");
  platform::QtDialogHost& form = *program.formHost();
  Message hits[] = {
      Hit(find::kHitAlarmNote, u"Call the bank about Smith's transfer", u"Alarm Note",
          u"3/12/2004 9:00 AM"),
      Hit(find::kHitAppointment, u"Planning meeting with Anna Smith", u"Appointment",
          u"3/10/2004 10:00 AM"),
      Hit(find::kHitContact, u"Smith, John", u"Contact", u"+1 (555) 010-0100"),
      Hit(find::kHitTask, u"Send the contract to Smith & Partners", u"Task", u"3/15/2004"),
      Hit(find::kHitAllDayAppointment, u"Smith family visit", u"Appointment", u"3/20/2004"),
  };
  for (Message& hit : hits)
    form.Deliver(hit);
  Message finished{find::QFM_SEARCH_FINISHED, 0, 0, nullptr};
  form.Deliver(finished);
  saved = Save(window, file("hits")) && saved;
  return saved;
}

bool ShotEditor(const fs::path& file) {
  standins::EditorItem item;
  item.type = pim::ItemType::Contact;
  item.title = u"Smith, John";
  item.lines = {{u"Company", u"Acme Corporation"},
                {u"Work tel", u"+1 (555) 010-0100"},
                {u"Mobile tel", u"+1 (555) 010-0199"},
                {u"Categories", u"Business"}};
  item.notes = u"Met at the trade fair in Hamburg.";
  const std::unique_ptr<QDialog> dialog = standins::BuildItemDialog(item);
  dialog->adjustSize();
  return Save(dialog.get(), file);
}

}  // namespace qv::devtools
