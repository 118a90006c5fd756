// QuorvaneEditor, the stand-in item editor library: the functions Find looks up by name
// (find/editor/editor_abi.h). It logs every call (call_log.h), keeps the options it is
// given, shows an item in a plain read-only dialog and writes the journal entry of an
// opening.
//
// Rules kept on purpose:
//  1. Every call is logged before it acts, so a call that crashes is still in the log.
//  2. The library carries its own copy of the platform layer: at every call it follows
//     the process's device ($QV_DEVICE, as the programs choose theirs), so a program or
//     test that moves to a new device finds the editor there too.
//  3. No window waits while Qt runs offscreen or when the caller is not the Qt
//     application's thread: the dialog is built and dropped at once (as the suite's
//     message boxes do). Without a widget application nothing is built at all.
//  4. The journal entry goes through the suite's journal with the settings this library
//     loads itself (once per device) and the journal options last given to it.
//  5. Nothing throws out of a call; an unknown item gives the missing-item notice and a
//     result of 0.
//
// Threading: Find calls on its main thread only; the state below is not locked.
#include <QApplication>
#include <QDialog>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "common/files/journal.h"
#include "common/platform/device/device.h"
#include "common/settings/settings.h"
#include "find/editor/editor_abi.h"
#include "find/editor/option_records.h"
#include "standins/quorvaneeditor/call_log.h"
#include "standins/quorvaneeditor/item_dialog.h"

#define QV_EDITOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace qv::standins {
namespace {

using find::abi::kContactOptionsSize;
using find::abi::kDisplayOptionsSize;
using find::abi::kEditorOptionsSize;
using find::abi::kJournalOptionsSize;
using find::abi::kNoteOptionsSize;

template <std::size_t N>
using Record = std::optional<std::array<std::uint8_t, N>>;

struct EditorState {
  std::uint64_t mainWindow = 0;
  QvEditorRect rect{};
  std::int32_t mode = 0;
  Record<kDisplayOptionsSize> displayOptions;
  Record<kEditorOptionsSize> editorOptions;
  Record<kNoteOptionsSize> noteOptions;
  Record<kJournalOptionsSize> journalOptions;
  Record<kContactOptionsSize> contactOptions;
  // Rule 4.
  std::unique_ptr<settings::Settings> settings;
  std::filesystem::path settingsDevice;
};

EditorState& State() {
  static EditorState state;
  return state;
}

// Rule 2.
void FollowDevice() {
  const std::filesystem::path root = platform::DefaultDeviceRoot();
  if (platform::DeviceRoot() != root) platform::SetDeviceRoot(root);
}

template <std::size_t N>
std::int32_t KeepRecord(const char* function, const std::uint8_t* bytes, Record<N>& kept) {
  if (bytes == nullptr) {
    AppendToCallLog(CallLine(function).Field("record", "null"));
    return 0;
  }
  std::array<std::uint8_t, N> copy;
  std::copy_n(bytes, N, copy.begin());
  AppendToCallLog(CallLine(function).Bytes(copy));
  kept = copy;
  return 1;
}

std::string DateField(const QvEditorSystemTime* date) {
  if (date == nullptr) return "null";
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", date->wYear, date->wMonth,
                date->wDay, date->wHour, date->wMinute, date->wSecond, date->wMilliseconds);
  return text;
}

// Rule 3.
std::int32_t ShowItem(pim::ItemType type, std::uint32_t oid, const QvEditorSystemTime* date) {
  FollowDevice();
  std::optional<platform::SystemTime> when;
  if (date != nullptr) {
    when = platform::SystemTime{date->wYear, date->wMonth,  date->wDayOfWeek, date->wDay,
                                date->wHour, date->wMinute, date->wSecond,    date->wMilliseconds};
  }
  const std::optional<EditorItem> item =
      ReadEditorItem(type, platform::Oid{oid}, when ? &*when : nullptr);
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return item ? 1 : 0;
  const std::unique_ptr<QDialog> dialog = BuildItemDialog(item);
  const bool visible = QThread::currentThread() == app->thread() &&
                       QGuiApplication::platformName() != QLatin1String("offscreen");
  if (visible) dialog->exec();
  return item ? 1 : 0;
}

std::int32_t EditDated(const char* function, pim::ItemType type, std::uint64_t owner,
                       const QvEditorSystemTime* date, std::uint32_t oid, std::uint32_t mode,
                       std::uint32_t reserved1, std::uint32_t reserved2) {
  AppendToCallLog(CallLine(function)
                      .Unsigned("owner", owner)
                      .Field("date", DateField(date))
                      .Unsigned("weekday", date != nullptr ? date->wDayOfWeek : 0)
                      .Unsigned("oid", oid)
                      .Unsigned("mode", mode)
                      .Unsigned("arg5", reserved1)
                      .Unsigned("arg6", reserved2));
  return ShowItem(type, oid, date);
}

}  // namespace
}  // namespace qv::standins

using namespace qv::standins;
namespace abi = qv::find::abi;

QV_EDITOR_EXPORT std::int32_t QuorvaneEditor_Initialize(std::uint64_t mainWindow,
                                                        const void* resourceInstance,
                                                        const QvEditorRect* rect,
                                                        std::int32_t mode) {
  const QvEditorRect given = rect != nullptr ? *rect : QvEditorRect{};
  AppendToCallLog(CallLine(abi::kEditorInitialize)
                      .Unsigned("window", mainWindow)
                      .Field("resources", resourceInstance != nullptr ? "set" : "null")
                      .Field("rect", std::to_string(given.left) + "," + std::to_string(given.top) +
                                         "," + std::to_string(given.right) + "," +
                                         std::to_string(given.bottom))
                      .Number("mode", mode));
  EditorState& state = State();
  state.mainWindow = mainWindow;
  state.rect = given;
  state.mode = mode;
  return 1;
}

QV_EDITOR_EXPORT void QuorvaneEditor_Destroy() {
  AppendToCallLog(CallLine(abi::kEditorDestroy));
  EditorState& state = State();
  state.mainWindow = 0;
  state.rect = QvEditorRect{};
  state.mode = 0;
}

QV_EDITOR_EXPORT std::int32_t QuorvaneEditor_HandleActivationChange(std::uint32_t state) {
  AppendToCallLog(CallLine(abi::kEditorHandleActivationChange).Unsigned("state", state));
  return 0;  // never handled: Find goes on with its own handling
}

QV_EDITOR_EXPORT std::int32_t QuorvaneEditor_SetDisplayOptions(const std::uint8_t* record) {
  return KeepRecord(abi::kEditorSetDisplayOptions, record, State().displayOptions);
}

QV_EDITOR_EXPORT std::int32_t QuorvaneEditor_SetEditorOptions(const std::uint8_t* record) {
  return KeepRecord(abi::kEditorSetEditorOptions, record, State().editorOptions);
}

QV_EDITOR_EXPORT std::int32_t QuorvaneEditor_SetNoteOptions(const std::uint8_t* record) {
  return KeepRecord(abi::kEditorSetNoteOptions, record, State().noteOptions);
}

QV_EDITOR_EXPORT std::int32_t QuorvaneEditor_SetJournalOptions(const std::uint8_t* record) {
  return KeepRecord(abi::kEditorSetJournalOptions, record, State().journalOptions);
}

QV_EDITOR_EXPORT std::int32_t QuorvaneEditor_SetContactOptions(const std::uint8_t* record) {
  return KeepRecord(abi::kEditorSetContactOptions, record, State().contactOptions);
}

QV_EDITOR_EXPORT std::int32_t QuorvaneEditor_EditAppointment(
    std::uint64_t owner, const QvEditorSystemTime* date, std::uint32_t oid,
    std::uint32_t editorMode, std::uint32_t reserved1, std::uint32_t reserved2) {
  return EditDated(abi::kEditorEditAppointment, qv::pim::ItemType::Appointment, owner, date, oid,
                   editorMode, reserved1, reserved2);
}

QV_EDITOR_EXPORT std::int32_t QuorvaneEditor_EditTask(std::uint64_t owner,
                                                      const QvEditorSystemTime* date,
                                                      std::uint32_t oid, std::uint32_t editorMode,
                                                      std::uint32_t reserved1,
                                                      std::uint32_t reserved2) {
  return EditDated(abi::kEditorEditTask, qv::pim::ItemType::Task, owner, date, oid, editorMode,
                   reserved1, reserved2);
}

QV_EDITOR_EXPORT std::int32_t QuorvaneEditor_EditContact(std::uint64_t owner, std::uint32_t oid,
                                                         std::uint32_t editorMode,
                                                         std::uint32_t reserved1,
                                                         std::uint32_t reserved2) {
  AppendToCallLog(CallLine(abi::kEditorEditContact)
                      .Unsigned("owner", owner)
                      .Unsigned("oid", oid)
                      .Unsigned("mode", editorMode)
                      .Unsigned("arg4", reserved1)
                      .Unsigned("arg5", reserved2));
  return ShowItem(qv::pim::ItemType::Contact, oid, nullptr);
}

// Rule 4.
QV_EDITOR_EXPORT std::int32_t QuorvaneEditor_JournalEntry(std::uint32_t oid,
                                                          std::uint32_t entryType,
                                                          std::uint32_t reserved) {
  AppendToCallLog(CallLine(abi::kEditorJournalEntry)
                      .Unsigned("oid", oid)
                      .Unsigned("type", entryType)
                      .Unsigned("arg3", reserved));
  FollowDevice();
  EditorState& state = State();
  const std::filesystem::path device = qv::platform::DeviceRoot();
  if (!state.settings || state.settingsDevice != device) {
    state.settings = std::make_unique<qv::settings::Settings>();
    qv::settings::LoadSettings(*state.settings);
    state.settingsDevice = device;
  }
  qv::settings::Settings& settings = *state.settings;
  if (state.journalOptions) {
    namespace field = qv::find::journal_options;
    const auto& bytes = *state.journalOptions;
    const auto word = [&bytes](std::size_t offset) {
      return static_cast<std::uint32_t>(bytes[offset] | (bytes[offset + 1] << 8) |
                                        (bytes[offset + 2] << 16) |
                                        (static_cast<std::uint32_t>(bytes[offset + 3]) << 24));
    };
    settings.coreJournal.SetU32(qv::settings::core_journal::kFlags, word(field::kFlags));
    settings.coreJournal.SetU32(qv::settings::core_journal::kWord4, word(field::kWord4));
    settings.coreJournal.SetU32(qv::settings::core_journal::kWord8, word(field::kWord8));
    std::u16string path;
    for (std::size_t at = field::kJournalFile; at + 1 < bytes.size(); at += 2) {
      const auto unit = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
      if (unit == u'\0') break;
      path.push_back(unit);
    }
    settings.coreJournalFile.Set(path);
  }
  return qv::files::JournalItemEvent(settings, qv::platform::Oid{oid}, entryType) ? 1 : 0;
}
