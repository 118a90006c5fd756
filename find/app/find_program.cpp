#include "find/app/find_program.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>

#include <cstdio>

#include "common/platform/errors.h"
#include "common/platform/resources.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/dialog_template.h"
#include "find/engine/messages.h"
#include "find/filters/filter_store.h"
#include "find/form/button_drawing.h"
#include "find/options/options_dialog.h"

namespace qv::find {

using namespace qv::platform;

namespace {

// The main window is a plain frame: its size comes from the screen, its content from the
// search form.
DialogTemplate MainWindowTemplate() {
  DialogTemplate result;
  result.units = {160, 200};
  result.title = SuiteString(kProgramTitleString);
  return result;
}

// A row of the result list: two lines of text beside the kind's picture.
constexpr int kRowHeight = 32;

// How far the editor's window reaches below the main window's client area.
constexpr int kEditorAreaExtra = 27;

}  // namespace

SearchOptions& LoadFindSettings(settings::Settings& settings) {
  FilterStore filters;
  FilterStoreHandOver handOver(filters);
  settings::LoadSettings(settings, &handOver);
  SearchOptions& options = TheSearchOptions();
  options.Load();
  return options;
}

FindProgram::FindProgram(Application& app, const settings::Settings& settings,
                         SearchOptions& options, FindLook look)
    : app_(app),
      options_(options),
      look_(std::move(look)),
      engine_(options.EngineOptions()),
      editor_(settings),
      mainHost_(MainWindowTemplate(), kFindWindowClass),
      mainWindow_(mainHost_, options, *this),
      rowPainter_(look_.bold, look_.kindImages.Valid() ? &look_.kindImages : nullptr) {
  mainHost_.Attach(mainWindow_);
  app_.SetMessageHandler([this](Message& message) { Route(message); });
  engineRecheck_.setSingleShot(true);
  engineRecheck_.setInterval(kEngineMessageRecheck);
  QObject::connect(&engineRecheck_, &QTimer::timeout, [this] { TakeEngineMessages(); });
}

FindProgram::~FindProgram() {
  app_.SetMessageHandler({});
  app_.UnregisterWindow(mainHost_.Window());
  DestroySearchForm();
  engine_.Stop();
}

bool FindProgram::Open() {
  if (mainHost_.Window() == kNoWindow) {
    std::fprintf(stderr, "qvfind: no main window: %s\n", LastErrorText().c_str());
    return false;
  }
  app_.RegisterWindow(mainHost_.Window(), mainHost_.window());
  mainHost_.Show();
  dialer_.Initialize(&SuiteResources());
  const QWidget* client = mainHost_.clientArea();
  const Rect editorArea{0, 0, client->width(), client->height() + look_.scale.Py(kEditorAreaExtra)};
  editor_.Initialize(mainHost_.Window(), &SuiteResources(), editorArea);
  return true;
}

void FindProgram::Route(Message& message) {
  if (message.message == QFM_ENGINE_MESSAGES) {
    TakeEngineMessages();
  } else if (message.message == WM_CLOSE) {
    mainHost_.Deliver(message);
  } else if (formHost_ != nullptr) {
    formHost_->Deliver(message);
  }
}

// ---- The main window's parts ----

bool FindProgram::CreateSearchForm() {
  const std::optional<DialogTemplate> formTemplate =
      LoadDialogTemplate(SuiteResources(), kSearchFormTemplate);
  if (!formTemplate) return false;
  formHost_ = std::make_unique<QtDialogHost>(*formTemplate, kSearchFormClass,
                                             mainHost_.clientArea(), HostPlacement::kChild);
  form_ = std::make_unique<SearchForm>(*formHost_, options_, *this, *this);
  form_->SetRowPainter(&rowPainter_);
  form_->SetButtonPainter(this);
  formHost_->Attach(*form_);
  // The fonts of the form: the captions and the list bold, the boxes and labels in the
  // form font. A row is two lines of text high, as the kind pictures are.
  for (const int id : {kSearchCaption, kKindCaption, kResultList}) {
    if (QWidget* widget = formHost_->control(id)) widget->setFont(look_.bold);
  }
  for (const int id : {kSearchBox, kKindChooser, kSearchLabel, kKindLabel}) {
    if (QWidget* widget = formHost_->control(id)) widget->setFont(look_.form);
  }
  // A closed drop-down is as high as its field, and the field grew with the font.
  for (const int id : {kSearchBox, kKindChooser}) {
    if (QWidget* widget = formHost_->control(id)) {
      widget->resize(widget->width(), widget->sizeHint().height());
    }
  }
  formHost_->SetRowHeight(kResultList, look_.scale.Py(kRowHeight));
  formHost_->Show();
  return true;
}

void FindProgram::SizeSearchForm(Size client) {
  if (formHost_ != nullptr) formHost_->window()->setGeometry(0, 0, client.cx, client.cy);
}

void FindProgram::DestroySearchForm() {
  if (formHost_ == nullptr) return;
  // The host goes first: its widgets may still report while they are taken down.
  formHost_.reset();
  form_.reset();
}

void FindProgram::RunOptionsDialog() {
  const std::optional<DialogTemplate> optionsTemplate =
      LoadDialogTemplate(SuiteResources(), kOptionsDialogTemplate);
  if (!optionsTemplate) return;
  QtDialogHost host(*optionsTemplate, kOptionsDialogClass, mainHost_.window());
  OptionsDialog presenter(options_, host);
  host.Attach(presenter);
  host.RunModal();
}

void FindProgram::PostClose() {
  PostThreadMessage(app_.UiThread(), Message{WM_CLOSE, 0, 0, nullptr});
}

void FindProgram::PostQuit(int exitCode) {
  PostQuitMessage(exitCode);
}

bool FindProgram::EditorHandlesActivation(bool active) {
  return editor_.HandleActivationChange(active ? 1 : 0);
}

void FindProgram::ReleaseEditor() {
  editor_.Destroy();
}

// ---- The form's owner ----

void FindProgram::OpenAlarmNote(std::uint32_t reference) {
  OpenAlarmNoteFromFind(mainHost_.Window(), reference);
}

void FindProgram::OpenAppointment(Oid oid, const SystemTime& date) {
  editor_.OpenAppointment(mainHost_.Window(), oid, date);
}

void FindProgram::OpenContact(Oid oid) {
  editor_.OpenContact(mainHost_.Window(), oid);
}

void FindProgram::OpenTask(Oid oid, const SystemTime& date) {
  editor_.OpenTask(mainHost_.Window(), oid, date);
}

void FindProgram::EnableMenuBar(bool enable) {
  mainHost_.EnableMenuBar(enable);
}

void FindProgram::SetWaitCursor(bool on) {
  if (on == waitCursor_) return;
  waitCursor_ = on;
  if (on) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void FindProgram::EndProgram() {
  PostClose();
}

// ---- The engine ----

bool FindProgram::Start() {
  return engine_.Start(this);
}

void FindProgram::PostMessage(Message message) {
  bool tell = false;
  {
    std::lock_guard lock(engineMutex_);
    tell = !engineMessagesTold_ || message.message != QFM_HIT;
    engineMessages_.push_back(std::move(message));
    engineMessagesTold_ = true;
  }
  if (tell) PostThreadMessage(app_.UiThread(), Message{QFM_ENGINE_MESSAGES, 0, 0, nullptr});
}

void FindProgram::TakeEngineMessages() {
  // One at a time from the shared queue: a handler may run a nested loop (a message box)
  // that takes the following ones, and the order must hold.
  for (std::size_t taken = 0; taken < kEngineMessageBatch; ++taken) {
    Message message;
    {
      std::lock_guard lock(engineMutex_);
      if (engineMessages_.empty()) {
        // More may follow soon after some; a look that finds none (the recheck's) asks to
        // be told again.
        if (taken > 0) {
          engineRecheck_.start();
        } else if (!engineRecheck_.isActive()) {
          engineMessagesTold_ = false;
        }
        return;
      }
      message = std::move(engineMessages_.front());
      engineMessages_.pop_front();
    }
    Route(message);
  }
  // The rest after the loop has run: a long search must not hold up input and paints.
  PostThreadMessage(app_.UiThread(), Message{QFM_ENGINE_MESSAGES, 0, 0, nullptr});
}

// ---- The owner-drawn buttons ----

void FindProgram::PaintFindButton(CustomDraw& draw, std::u16string_view caption) {
  if (draw.dc == nullptr) return;
  DrawFindButton(*draw.dc, draw.bounds, (draw.itemState & CDIS_SELECTED) != 0, caption, look_.bold,
                 look_.findGlyph, look_.scale);
}

void FindProgram::PaintArrowButton(CustomDraw& draw) {
  if (draw.dc != nullptr) DrawArrowButton(*draw.dc, draw.bounds, look_.scale);
}

}  // namespace qv::find
