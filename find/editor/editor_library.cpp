/*
 * Forwards Find's calls to the item editor and dialer libraries, which are loaded by name when the
 * wrapper objects are built. The constructors look up the exported functions once and keep them as
 * pointers; a call through a null pointer is skipped. Handles, identifiers, rectangles and dates
 * are turned into plain C values on the way. Opening an item is a fixed sequence: option records
 * first, then the edit call, then the journal entry.
 */
#include "find/editor/editor_library.h"

#include <string>
#include <utility>

#include "common/platform/text.h"
#include "find/editor/option_records.h"

namespace qv::find {

// The values are matched by position, and the day of the week comes before the day of the month.
// All fields have the same type, so a swapped pair would still compile.
QvEditorSystemTime ToEditorSystemTime(const platform::SystemTime& time) {
  return QvEditorSystemTime{time.wYear, time.wMonth,  time.wDayOfWeek, time.wDay,
                            time.wHour, time.wMinute, time.wSecond,    time.wMilliseconds};
}

EditorLibrary::EditorLibrary(const settings::Settings& settings, std::string_view libraryName)
    : settings_(settings), library_(platform::LoadProgramLibrary(platform::ToUtf16(libraryName))) {
  using namespace abi;
  // The type named here must agree with the library's real signature; a lookup by name cannot
  // check it.
  initialize_ = library_.Function<QuorvaneEditorInitializeFn>(kEditorInitialize);
  destroy_ = library_.Function<QuorvaneEditorDestroyFn>(kEditorDestroy);
  handleActivationChange_ =
      library_.Function<QuorvaneEditorHandleActivationChangeFn>(kEditorHandleActivationChange);
  // The five option setters share one function type, so only the name ties a setter to its record.
  // Mixing two up would compile, yet the library would read the wrong size, for instance 544 bytes
  // from a record of 188.
  setDisplayOptions_ = library_.Function<QuorvaneEditorSetOptionsFn>(kEditorSetDisplayOptions);
  setEditorOptions_ = library_.Function<QuorvaneEditorSetOptionsFn>(kEditorSetEditorOptions);
  setNoteOptions_ = library_.Function<QuorvaneEditorSetOptionsFn>(kEditorSetNoteOptions);
  setJournalOptions_ = library_.Function<QuorvaneEditorSetOptionsFn>(kEditorSetJournalOptions);
  setContactOptions_ = library_.Function<QuorvaneEditorSetOptionsFn>(kEditorSetContactOptions);
  editAppointment_ = library_.Function<QuorvaneEditorEditDatedFn>(kEditorEditAppointment);
  editTask_ = library_.Function<QuorvaneEditorEditDatedFn>(kEditorEditTask);
  editContact_ = library_.Function<QuorvaneEditorEditContactFn>(kEditorEditContact);
  journalEntry_ = library_.Function<QuorvaneEditorJournalEntryFn>(kEditorJournalEntry);
}

void EditorLibrary::Initialize(platform::HWnd mainWindow, const void* resourceInstance,
                               const platform::Rect& rect, std::int32_t mode) {
  if (initialize_ == nullptr) return;
  // A local copy, so the address given to the library is good only during the call.
  const QvEditorRect editorRect{rect.left, rect.top, rect.right, rect.bottom};
  initialize_(platform::ToUint(mainWindow), resourceInstance, &editorRect, mode);
}

void EditorLibrary::Destroy() {
  if (destroy_ != nullptr) destroy_();
}

// A missing function gives the same answer as a library that returns 0: false.
bool EditorLibrary::HandleActivationChange(std::uint32_t state) {
  return handleActivationChange_ != nullptr && handleActivationChange_(state) != 0;
}

// Steps 1 to 5 of an opening (rule 2). Each record lives until its call returns; the
// editor keeps its own copy.
void EditorLibrary::SetOptions(pim::ItemType type) {
  // The record is a temporary that lasts to the end of the full statement. Keeping the data()
  // pointer in a variable for a later call would leave it dangling.
  if (setDisplayOptions_ != nullptr)
    setDisplayOptions_(DisplayOptionsRecord(settings_, type).data());
  if (setEditorOptions_ != nullptr) setEditorOptions_(EditorOptionsRecord(settings_).data());
  if (setNoteOptions_ != nullptr) setNoteOptions_(NoteOptionsRecord(settings_).data());
  // Only a contact gets this record, so its opening sends five records and an appointment's or
  // task's sends four.
  if (type == pim::ItemType::Contact && setContactOptions_ != nullptr)
    setContactOptions_(ContactOptionsRecord(settings_).data());
  if (setJournalOptions_ != nullptr) setJournalOptions_(JournalOptionsRecord(settings_).data());
}

void EditorLibrary::OpenAppointment(platform::HWnd owner, platform::Oid oid,
                                    const platform::SystemTime& date) {
  SetOptions(pim::ItemType::Appointment);
  const QvEditorSystemTime editorDate = ToEditorSystemTime(date);
  // The editor mode is worked out from the settings at each opening. The zeros are the interface's
  // reserved arguments.
  if (editAppointment_ != nullptr)
    editAppointment_(platform::ToUint(owner), &editorDate, platform::ToUint(oid),
                     EditorMode(settings_), 0, 0);
  // Comes after the edit call has returned and does not depend on its result.
  if (journalEntry_ != nullptr)
    journalEntry_(platform::ToUint(oid), abi::kJournalAppointmentOpened, 0);
}

void EditorLibrary::OpenTask(platform::HWnd owner, platform::Oid oid,
                             const platform::SystemTime& date) {
  SetOptions(pim::ItemType::Task);
  const QvEditorSystemTime editorDate = ToEditorSystemTime(date);
  if (editTask_ != nullptr)
    editTask_(platform::ToUint(owner), &editorDate, platform::ToUint(oid), EditorMode(settings_), 0,
              0);
  if (journalEntry_ != nullptr) journalEntry_(platform::ToUint(oid), abi::kJournalTaskOpened, 0);
}

// Contacts have no date to pass, so their edit call has its own function type.
void EditorLibrary::OpenContact(platform::HWnd owner, platform::Oid oid) {
  SetOptions(pim::ItemType::Contact);
  if (editContact_ != nullptr)
    editContact_(platform::ToUint(owner), platform::ToUint(oid), EditorMode(settings_), 0, 0);
  if (journalEntry_ != nullptr) journalEntry_(platform::ToUint(oid), abi::kJournalContactOpened, 0);
}

DialerLibrary::DialerLibrary(std::string_view libraryName)
    : library_(platform::LoadProgramLibrary(platform::ToUtf16(libraryName))) {
  initialize_ = library_.Function<QuorvaneDialerInitializeFn>(abi::kDialerInitialize);
}

void DialerLibrary::Initialize(const void* resourceInstance) {
  if (initialize_ != nullptr) initialize_(resourceInstance);
}

}  // namespace qv::find
