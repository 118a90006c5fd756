// The reminder as a user sees it when a note falls due: a handwritten note, and a typed
// one.
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/files.h"
#include "common/platform/ink/ink.h"
#include "common/platform/registry/registry.h"
#include "common/platform/ui/ink/ink_model.h"
#include "devtools/qvscreenshots/screenshots.h"
#include "notify/reminder/reminder_program.h"
#include "notify/store/note_files.h"

namespace qv::devtools {

namespace fs = std::filesystem;

namespace {

// Handwriting of our own, in the ink's 0.01 mm: a run of loops, and a line under it.
std::vector<platform::InkStroke> Scribble() {
  std::vector<platform::InkStroke> strokes;
  platform::InkStroke loops{platform::kInkPenColour, platform::kInkPenWidth, {}};
  for (int i = 0; i <= 160; ++i) {
    const double t = i / 160.0 * 5 * 3.14159265;
    loops.points.push_back({static_cast<std::int32_t>(400 + i * 24 + 150 * std::cos(t)),
                            static_cast<std::int32_t>(1100 - 380 * std::abs(std::sin(t)))});
  }
  strokes.push_back(loops);
  strokes.push_back({0x0000C0, 80, {{300, 1300}, {1500, 1380}, {2800, 1330}, {4400, 1400}}});
  return strokes;
}

// A note file in the alarm-note folder, unarmed; its path.
std::u16string NoteFile(std::u16string_view name, const std::vector<std::uint8_t>& bytes) {
  notify::CreateNoteFolder();
  platform::SystemTime now;
  platform::GetLocalTime(&now);
  const std::u16string path = notify::BuildNotePath(name, now, {}).value_or(u"");
  platform::FileHandle file =
      platform::CreateFile(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
  platform::WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr);
  return path;
}

bool ShotNote(platform::Application& app, const std::u16string& path, const fs::path& file) {
  notify::ReminderProgram program(app, path);
  if (!program.Open()) return false;
  program.Show();
  return program.dialogHost()->window()->grab().save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace

bool ShotReminderStates(platform::Application& app, const fs::path& folder,
                        const std::string& dpi) {
  // Pictures make no sound.
  platform::HKey key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, platform::kPlatformDeviceKey, &key);
  platform::RegWriteString(key, u"AudioDevice", u"null");
  platform::RegCloseKey(key);

  const std::vector<platform::InkStroke> strokes = Scribble();
  const std::u16string written = NoteFile(u"Milk", platform::MakeInkNote(u"milk", strokes));
  const std::u16string typed =
      NoteFile(u"Dentist", platform::MakeInkNote(u"Call the dentist about Thursday"));
  const bool a = ShotNote(app, written, folder / ("qvnotify-ink-" + dpi + ".png"));
  const bool b = ShotNote(app, typed, folder / ("qvnotify-text-" + dpi + ".png"));
  return a && b;
}

}  // namespace qv::devtools
