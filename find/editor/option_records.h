// The option records Find hands the item editor before every opening, built from the
// suite's settings and colours.
//
// Rules kept on purpose:
//  1. Every record starts all zero and is filled field by field, little-endian, at its
//     offsets; bytes no field names stay zero.
//  2. Records are built afresh from the record and the colours at each call, so a
//     setting changed since the last opening reaches the editor at the next one.
//  3. A face name or path is copied up to its terminator and cut to leave room for one
//     in its field: a field never runs into the next one.
//  4. The preview font size follows the item type: "Tasks.Opt" for appointments and
//     tasks, "Contacts.Opt" for contacts, 9 for any other type.
//
// Threading: plain functions; the settings are read on the caller's thread, which must
// be the one that may read them (settings.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/pim/pim_schema.h"
#include "common/settings/settings.h"
#include "find/editor/editor_abi.h"

namespace qv::find {

using DisplayOptions = std::array<std::uint8_t, abi::kDisplayOptionsSize>;
using EditorOptions = std::array<std::uint8_t, abi::kEditorOptionsSize>;
using NoteOptions = std::array<std::uint8_t, abi::kNoteOptionsSize>;
using JournalOptions = std::array<std::uint8_t, abi::kJournalOptionsSize>;
using ContactOptions = std::array<std::uint8_t, abi::kContactOptionsSize>;

// Field offsets of the records.
namespace display_options {
inline constexpr std::size_t kSize = 0;
inline constexpr std::size_t kFontFace = 4;
inline constexpr std::size_t kFontFaceRoom = 64;  // characters, terminator included
inline constexpr std::size_t kFontWord = 132;
inline constexpr std::size_t kBackground = 136;
inline constexpr std::size_t kSecondText = 140;
inline constexpr std::size_t kText = 144;
inline constexpr std::size_t kPreviewFontSize = 148;
inline constexpr std::size_t kGlobalFlag48 = 152;
inline constexpr std::size_t kGlobalWord84 = 156;
inline constexpr std::size_t kReserved = 160;
inline constexpr std::size_t kDatePickerColors = 164;  // six u32
}  // namespace display_options

namespace editor_options {
inline constexpr std::size_t kSize = 0;
inline constexpr std::size_t kGlobalWord8 = 4;
inline constexpr std::size_t kGlobalWord24 = 8;
inline constexpr std::size_t kGlobalWord0 = 12;
inline constexpr std::size_t kFixedWord = 16;
inline constexpr std::size_t kCategoryFolder = 20;
inline constexpr std::size_t kCategoryFolderRoom = 260;
inline constexpr std::size_t kGlobalMinutes40 = 540;
}  // namespace editor_options

namespace note_options {
inline constexpr std::size_t kSecondInkMode = 0;
inline constexpr std::size_t kInkMode = 4;
inline constexpr std::size_t kWord8 = 8;
inline constexpr std::size_t kZoom = 12;
inline constexpr std::size_t kHalf20 = 16;  // widened to u32
inline constexpr std::size_t kHalf24 = 20;  // widened to u32
inline constexpr std::size_t kHalf22 = 24;  // u16
inline constexpr std::size_t kFontFace = 26;
inline constexpr std::size_t kFontFaceRoom = 65;
}  // namespace note_options

namespace journal_options {
inline constexpr std::size_t kSize = 0;
inline constexpr std::size_t kFlags = 4;
inline constexpr std::size_t kWord4 = 8;
inline constexpr std::size_t kWord8 = 12;
inline constexpr std::size_t kJournalFile = 16;
inline constexpr std::size_t kJournalFileRoom = 260;
}  // namespace journal_options

namespace contact_options {
inline constexpr std::size_t kWord52 = 0;
inline constexpr std::size_t kWord24 = 4;
inline constexpr std::size_t kWord48 = 8;
inline constexpr std::size_t kLineIndex = 12;
inline constexpr std::size_t kAllowEndCall = 16;
inline constexpr std::size_t kUseDialingSettings = 20;
inline constexpr std::size_t kReserved = 24;
}  // namespace contact_options

// The display options for an item of `type`: font, preview colours and font size of
// the type, and the date-picker colours.
DisplayOptions DisplayOptionsRecord(const settings::Settings& settings, pim::ItemType type);
EditorOptions EditorOptionsRecord(const settings::Settings& settings);
NoteOptions NoteOptionsRecord(const settings::Settings& settings);
JournalOptions JournalOptionsRecord(const settings::Settings& settings);
ContactOptions ContactOptionsRecord(const settings::Settings& settings);

// The editor mode passed with every opening ("Core.Display" word at 160).
std::uint32_t EditorMode(const settings::Settings& settings);

}  // namespace qv::find
