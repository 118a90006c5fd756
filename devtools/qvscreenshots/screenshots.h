// Pieces of qvscreenshots that need more than the platform layer.
#pragma once

#include <filesystem>
#include <string>

namespace qv::platform {
class Application;
}

namespace qv::devtools {

// qvapp's window with a few lines received, as after a day's use.
bool ShotMainApplication(platform::Application& app, const std::filesystem::path& file);

// Quorvane Find's main window in its states, as qvfind-STATE-DPI.png in `folder`.
bool ShotFindStates(platform::Application& app, const std::filesystem::path& folder,
                    const std::string& dpi);
// Quorvane Tools' dialog on each page and a backup report, as qvtools-STATE-DPI.png.
bool ShotToolsStates(platform::Application& app, const std::filesystem::path& folder,
                     const std::string& dpi);
// The reminder showing a due note, handwritten and typed, as qvnotify-STATE-DPI.png.
bool ShotReminderStates(platform::Application& app, const std::filesystem::path& folder,
                        const std::string& dpi);
// The contact photo picker for a contact without pictures, with a picture and a logo,
// without a company, and in German, as qvphoto-STATE-DPI.png.
bool ShotPhotoStates(platform::Application& app, const std::filesystem::path& folder,
                     const std::string& dpi);
// The editor stand-in showing a contact.
bool ShotEditor(const std::filesystem::path& file);

}  // namespace qv::devtools
