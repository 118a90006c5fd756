// Find's side of the item editor and dialer libraries: loads them from the programs'
// folder, looks their functions up by name and makes the calls of an opening in their
// fixed order.
//
// Rules kept on purpose:
//  1. A library that cannot be loaded, or a function it does not export, is skipped
//     without a word: every call that would need it does nothing. Find ignores every
//     result the libraries give, so nothing else changes.
//  2. An opening always sets, in this order: the display options for the item's type,
//     the editor options, the note options, the contact options (contacts only) and the
//     journal options; then it calls the editing function with the editor mode and 0, 0,
//     and last the journal entry (4 appointment, 5 task, 3 contact) with 0.
//  3. The records are built from the settings at each opening (option_records.h).
//  4. The library stays loaded as long as its object lives; Destroy() only tells the
//     editor that the main window goes.
//
// Threading: an EditorLibrary or DialerLibrary is made, used and destroyed on Find's main
// thread. An opening returns when the editor closes.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/platform/handles.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/resources.h"
#include "common/platform/time.h"
#include "common/platform/ui/geometry.h"
#include "common/settings/settings.h"
#include "find/editor/editor_abi.h"

namespace qv::find {

class EditorLibrary {
 public:
  // Loads lib<libraryName>.so. `settings` is the program's record; it must outlive the
  // object and is read at every opening.
  explicit EditorLibrary(const settings::Settings& settings,
                         std::string_view libraryName = abi::kEditorLibrary);

  bool loaded() const { return library_.loaded(); }

  // `rect` is the main window's client rectangle as the caller hands it on (its bottom
  // already moved down).
  void Initialize(platform::HWnd mainWindow, const void* resourceInstance,
                  const platform::Rect& rect, std::int32_t mode = abi::kInitializeMode);
  void Destroy();
  // True when the editor handled the activation change; false also without a library.
  bool HandleActivationChange(std::uint32_t state);

  // Rule 2; each returns when the editor closes.
  void OpenAppointment(platform::HWnd owner, platform::Oid oid, const platform::SystemTime& date);
  void OpenTask(platform::HWnd owner, platform::Oid oid, const platform::SystemTime& date);
  void OpenContact(platform::HWnd owner, platform::Oid oid);

 private:
  void SetOptions(pim::ItemType type);

  const settings::Settings& settings_;
  platform::ProgramLibrary library_;
  QuorvaneEditorInitializeFn initialize_ = nullptr;
  QuorvaneEditorDestroyFn destroy_ = nullptr;
  QuorvaneEditorHandleActivationChangeFn handleActivationChange_ = nullptr;
  QuorvaneEditorSetOptionsFn setDisplayOptions_ = nullptr;
  QuorvaneEditorSetOptionsFn setEditorOptions_ = nullptr;
  QuorvaneEditorSetOptionsFn setNoteOptions_ = nullptr;
  QuorvaneEditorSetOptionsFn setJournalOptions_ = nullptr;
  QuorvaneEditorSetOptionsFn setContactOptions_ = nullptr;
  QuorvaneEditorEditDatedFn editAppointment_ = nullptr;
  QuorvaneEditorEditDatedFn editTask_ = nullptr;
  QuorvaneEditorEditContactFn editContact_ = nullptr;
  QuorvaneEditorJournalEntryFn journalEntry_ = nullptr;
};

class DialerLibrary {
 public:
  explicit DialerLibrary(std::string_view libraryName = abi::kDialerLibrary);

  bool loaded() const { return library_.loaded(); }
  void Initialize(const void* resourceInstance);

 private:
  platform::ProgramLibrary library_;
  QuorvaneDialerInitializeFn initialize_ = nullptr;
};

// The calendar time as the libraries take it.
QvEditorSystemTime ToEditorSystemTime(const platform::SystemTime& time);

}  // namespace qv::find
