// Where the picker keeps its pictures and where the user last chose one: two values of
// the suite key, read whenever they are needed.
//
// Rules kept on purpose:
//  1. The picture folder is "ContactPhotoFolder" when it holds a path; when it is missing
//     or empty, the default, "\My Documents\QuorvaneContactPhotos", which is created each
//     time it is used. A stored folder is never created.
//  2. "LastImgSource" is the folder of the picture file chosen last; storing it creates
//     the suite key when it is missing.
//  3. Values are read through buffers of 260 characters: a longer value reads as
//     missing.
//
// Threading: any thread (the registry's rules).
#pragma once

#include <string>
#include <string_view>

namespace qv::photo {

inline constexpr char16_t kPictureFolderValue[] = u"ContactPhotoFolder";
inline constexpr char16_t kLastImageSourceValue[] = u"LastImgSource";
inline constexpr char16_t kDefaultPictureFolderName[] = u"QuorvaneContactPhotos";

// Rule 1.
std::u16string PictureFolder();
bool StorePictureFolder(std::u16string_view folder);

// Rule 2; empty when there is none.
std::u16string LastImageSource();
bool StoreLastImageSource(std::u16string_view folder);

}  // namespace qv::photo
