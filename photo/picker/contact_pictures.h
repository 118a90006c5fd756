// The contact a picker is started for, the two names its pictures are stored under, and
// storing a chosen picture under one of them.
//
// Rules kept on purpose:
//  1. The command line names the contact by its record identifier in decimal after the
//     first "[" ("[12345]"); without both a "[" and a "]" it names none. The number is
//     read as the C library reads one, so "]x[77" names 77 and "[0]" none.
//  2. The names are the record's file-as name and company name, each cut to 259
//     characters; a property the record lacks, or a record that cannot be read, gives an
//     empty name.
//  3. A picture's base path is the picture folder, "\" and the name cleaned by
//     MakeValidFileName (a name of more than 250 characters is used as it is). A name
//     that cleans to nothing, a long name holding "\" or "/", and a base path longer
//     than 259 characters give no base path: nothing is ever stored under a name cut
//     short or in another folder.
//  4. Storing a picture never leaves the contact without one when it fails: the chosen
//     file is first copied beside the target; only when that copy is whole are the old
//     pictures of the base path (".gif", ".bmp", ".jpg", ".jpeg", whatever their case)
//     removed and the copy renamed into place. The target's extension is the chosen
//     file's, as typed. Choosing the file already stored under the target keeps it.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::photo {

// The longest name, base path and target path, in characters.
inline constexpr std::size_t kMaxPictureName = 259;

// Rule 1; 0 for none.
std::uint32_t ContactIdFromCommandLine(std::u16string_view commandLine);

struct ContactNames {
  std::u16string fileAs;
  std::u16string company;
};

// Rule 2.
ContactNames ReadContactNames(std::uint32_t recordId);

// Rule 3; empty when there is none.
std::u16string PictureBasePath(std::u16string_view folder, std::u16string_view name);

// The extension of the chosen file's name: from its last "." on, empty when it has none.
std::u16string_view ChosenExtension(std::u16string_view chosenPath);

// Rule 4: stores `chosenPath` as the picture of `basePath`. False, with the earlier
// picture kept, when nothing was stored (no base path, a target longer than 259
// characters, a copy that failed).
bool StoreChosenPicture(std::u16string_view chosenPath, std::u16string_view basePath);

}  // namespace qv::photo
