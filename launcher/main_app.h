// The interface of the main application, Quorvane App, which lies outside the suite: how
// every program finds its window, what it posts to it, the command words it is started
// with, and the values of the suite key that the programs read but never write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/settings/settings_layout.h"

namespace qv::launcher {

// Its top-level window, found by class alone (no title).
inline constexpr std::u16string_view kMainAppWindowClass = u"Quorvane App";

// Messages registered under these names (RegisterWindowMessage) are posted to its window
// with both parameters 0; nobody waits for an answer.
inline constexpr std::u16string_view kAlarmNoteInfoChangeMessage = u"QuorvaneAlarmNoteInfoChange";
inline constexpr std::u16string_view kContactPhotoChangeMessage = u"QuorvaneContactPhotoChange";

// Command words. "OpenAlarmNote" and a note path reach the main application through the
// launcher, which appends kNoActivate (with its leading blank); "ViewAlarmNote", a blank
// and a note path start the reminder manager.
inline constexpr std::u16string_view kOpenAlarmNoteCommand = u"OpenAlarmNote";
inline constexpr std::u16string_view kViewAlarmNoteCommand = u"ViewAlarmNote";
inline constexpr std::u16string_view kNoActivate = u" NoActivate";
// The reminder manager's program, found in the programs' folder.
inline constexpr std::u16string_view kReminderProgram = u"qvnotify";
// The photo picker's program, found in the programs' folder; its command line is
// BracketedRecordId of one contact.
inline constexpr std::u16string_view kPhotoPickerProgram = u"qvphoto";

// The suite key under HKEY_LOCAL_MACHINE and the values of it that the main application
// (or its installer) writes: AppLocation, REG_SZ, the full path of its program file; Lang,
// the language code as text; VerMajor and VerMinor, 4-byte numbers; VerSub and Dist.
inline constexpr std::u16string_view kSuiteKey = settings::kSuiteKey;
inline constexpr std::u16string_view kAppLocationValue = u"AppLocation";
inline constexpr std::u16string_view kLangValue = u"Lang";
inline constexpr std::u16string_view kVerMajorValue = settings::kVerMajorValue;
inline constexpr std::u16string_view kVerMinorValue = u"VerMinor";
inline constexpr std::u16string_view kVerSubValue = u"VerSub";
inline constexpr std::u16string_view kDistValue = u"Dist";

// The photo picker's command line for one contact: its record identifier in decimal
// between "[" and "]", e.g. "[123]".
std::u16string BracketedRecordId(std::uint32_t recordId);

}  // namespace qv::launcher
