// The C interface between Find and the item editor and dialer libraries: the exported
// function names and their types, shared by Find's caller (editor_library.h) and the
// stand-in libraries (standins/quorvaneeditor, standins/quorvanedialer).
//
// Rules kept on purpose:
//  1. Plain C types only: no C++ object crosses the library boundary, so a library built
//     apart from the suite (or another compiler) can be loaded.
//  2. Option records travel by address as bytes of a fixed size per function
//     (option_records.h builds them); the receiver knows the size from the function.
//  3. Every function returns a 32-bit result that Find ignores; the libraries never
//     throw.
//
// Threading: every call is made on Find's main thread.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A rectangle in pixels; right and bottom are outside it.
struct QvEditorRect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

// Calendar time, field for field as platform::SystemTime.
struct QvEditorSystemTime {
  std::uint16_t wYear;
  std::uint16_t wMonth;
  std::uint16_t wDayOfWeek;
  std::uint16_t wDay;
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};

// Windows are the platform's window handles (platform::HWnd); object identifiers the
// store's (platform::Oid).
using QuorvaneEditorInitializeFn = std::int32_t (*)(std::uint64_t mainWindow,
                                                    const void* resourceInstance,
                                                    const QvEditorRect* rect, std::int32_t mode);
using QuorvaneEditorDestroyFn = void (*)();
using QuorvaneEditorHandleActivationChangeFn = std::int32_t (*)(std::uint32_t state);
using QuorvaneEditorSetOptionsFn = std::int32_t (*)(const std::uint8_t* record);
using QuorvaneEditorEditDatedFn = std::int32_t (*)(std::uint64_t owner,
                                                   const QvEditorSystemTime* date,
                                                   std::uint32_t oid, std::uint32_t editorMode,
                                                   std::uint32_t reserved1,
                                                   std::uint32_t reserved2);
using QuorvaneEditorEditContactFn = std::int32_t (*)(std::uint64_t owner, std::uint32_t oid,
                                                     std::uint32_t editorMode,
                                                     std::uint32_t reserved1,
                                                     std::uint32_t reserved2);
using QuorvaneEditorJournalEntryFn = std::int32_t (*)(std::uint32_t oid, std::uint32_t entryType,
                                                      std::uint32_t reserved);
using QuorvaneDialerInitializeFn = std::int32_t (*)(const void* resourceInstance);

}  // extern "C"

namespace qv::find::abi {

inline constexpr char kEditorLibrary[] = "QuorvaneEditor";
inline constexpr char kDialerLibrary[] = "QuorvaneDialer";

inline constexpr char kEditorInitialize[] = "QuorvaneEditor_Initialize";
inline constexpr char kEditorDestroy[] = "QuorvaneEditor_Destroy";
inline constexpr char kEditorHandleActivationChange[] = "QuorvaneEditor_HandleActivationChange";
inline constexpr char kEditorSetDisplayOptions[] = "QuorvaneEditor_SetDisplayOptions";
inline constexpr char kEditorSetEditorOptions[] = "QuorvaneEditor_SetEditorOptions";
inline constexpr char kEditorSetNoteOptions[] = "QuorvaneEditor_SetNoteOptions";
inline constexpr char kEditorSetJournalOptions[] = "QuorvaneEditor_SetJournalOptions";
inline constexpr char kEditorSetContactOptions[] = "QuorvaneEditor_SetContactOptions";
inline constexpr char kEditorEditAppointment[] = "QuorvaneEditor_EditAppointment";
inline constexpr char kEditorEditTask[] = "QuorvaneEditor_EditTask";
inline constexpr char kEditorEditContact[] = "QuorvaneEditor_EditContact";
inline constexpr char kEditorJournalEntry[] = "QuorvaneEditor_JournalEntry";
inline constexpr char kDialerInitialize[] = "QuorvaneDialer_Initialize";

// The sizes of the option records (rule 2).
inline constexpr std::size_t kDisplayOptionsSize = 188;
inline constexpr std::size_t kEditorOptionsSize = 544;
inline constexpr std::size_t kNoteOptionsSize = 156;
inline constexpr std::size_t kJournalOptionsSize = 536;
inline constexpr std::size_t kContactOptionsSize = 28;

// The journal entry types of the openings.
inline constexpr std::uint32_t kJournalContactOpened = 3;
inline constexpr std::uint32_t kJournalAppointmentOpened = 4;
inline constexpr std::uint32_t kJournalTaskOpened = 5;

// The value Find passes as Initialize's last argument.
inline constexpr std::int32_t kInitializeMode = 2;

}  // namespace qv::find::abi
