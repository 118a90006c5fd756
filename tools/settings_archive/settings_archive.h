// Backup, restore and reset of the suite's user settings and colours (value archives).
//
// Rules kept on purpose (tests pin each one):
//  1. A settings archive carries the values of four keys (kSettingsKeys, the index is the
//     record's source key index): from the suite key every value whose name contains
//     none of kSettingsExcludedNames (case-sensitive, anywhere in the name) and whose
//     data is not empty; from the other three every value whose data is not empty. A
//     colours archive carries the suite key's values whose names contain ".Colors",
//     whatever their data, and those containing "CatColor." when the user agrees.
//  2. A restore writes only what the matching backup would have taken: the same tests
//     are applied to every record, and a record refused is passed over silently like a
//     value that fails to be written.
//  3. A value whose name or data does not fit the enumeration buffers (260 characters,
//     2048 bytes), or whose name is longer than 31 characters (the archive's name field
//     cannot hold it, and a cut name would restore under another name), is left out on
//     its own; the values after it are still taken.
//  4. The category question is asked at most once per operation, and only when a
//     "CatColor." value is met (in backup: in the suite key; in restore: a record read
//     in full).
//  5. A backup that fails deletes its archive. A restore that fails part-way keeps what
//     it wrote; it never deletes a value.
//
// Threading: each call runs on the caller's thread; none keeps state between calls.
#pragma once

#include <array>
#include <functional>
#include <string_view>

namespace qv::tools {

// The keys (HKEY_LOCAL_MACHINE) of a settings archive, by source key index.
inline constexpr std::array<std::u16string_view, 4> kSettingsKeys = {
    u"Software\\Halvorsk, Inc.\\Quorvane",
    u"Software\\Halvorsk, Inc.\\Quorvane Editor\\Templates",
    u"Software\\Halvorsk, Inc.\\Quorvane Find\\Options",
    u"Software\\Halvorsk, Inc.\\Quorvane Find\\Strings",
};

// Parts of names that keep a suite key value out of a settings archive.
inline constexpr std::array<std::u16string_view, 8> kSettingsExcludedNames = {
    u".Colors",     u"VerMajor", u"VerMinor", u"VerSub",
    u"AppLocation", u"Lang",     u"Dist",     u"CatFilter.",
};

inline constexpr std::u16string_view kColorBlockMark = u".Colors";
inline constexpr std::u16string_view kCategoryColorMark = u"CatColor.";

inline constexpr std::u16string_view kBackupCategoryQuestion =
    u"Include your category colors in backup?\n\nIf you plan to share your color theme with "
    u"others, you may not want to include category color definitions in your backup.";
inline constexpr std::u16string_view kRestoreCategoryQuestion =
    u"Would you like to also restore the category colors?";

// Asks the user a Yes/No question about the category colours; true is Yes. The dialog
// shows a message box; the command answers from its --category-colors flag.
using CategoryColorsQuestion = std::function<bool(std::u16string_view question)>;

// Each returns an ArchiveResult (archive.h).
int BackupColors(std::u16string_view archivePath, const CategoryColorsQuestion& ask);
int RestoreColors(std::u16string_view archivePath, const CategoryColorsQuestion& ask);
int BackupSettings(std::u16string_view archivePath);
int RestoreSettings(std::u16string_view archivePath);

// Marks colours and/or settings for reset at the next start of a suite program.
void SetResetFlags(bool colors, bool settings);

}  // namespace qv::tools
