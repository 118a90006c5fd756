// The device: one folder on the host that holds all state of one installation of the
// suite (its personal folder, its Windows folder, the programs' folder, and in
// `.system/` the registry and the object store).
//
// Threading: the device root is chosen once at start-up (or by a test before it starts
// threads) and only read afterwards; DeviceRoot() may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv::platform {

// $QV_DEVICE when set, else $XDG_DATA_HOME/quorvane/device (~/.local/share/...).
std::filesystem::path DefaultDeviceRoot();

// The device this process works on; DefaultDeviceRoot() until SetDeviceRoot is called.
std::filesystem::path DeviceRoot();

// Chooses the device of this process. Connections to the registry and the store of an
// earlier device are dropped by every thread at its next call.
void SetDeviceRoot(const std::filesystem::path& root);

// Changes with every SetDeviceRoot; per-thread caches compare it to notice a new device.
std::uint64_t DeviceGeneration();

// The host folder that holds the registry and the object store of the device.
std::filesystem::path SystemFolder(const std::filesystem::path& root);
std::filesystem::path RegistryFile(const std::filesystem::path& root);
std::filesystem::path StoreFile(const std::filesystem::path& root);
// The run folder: sockets and lock files of running programs.
std::filesystem::path RunFolder(const std::filesystem::path& root);

// A file in the system folder closed after writing whenever the device's timers changed
// (the notification table, the clock's offset), after the change was committed: whoever
// watches it and reads after its event sees the change. A database's own file events
// come before its commit is visible to readers, so they cannot promise that.
std::filesystem::path TimersChangedFile(const std::filesystem::path& root);
// Opens and closes it for writing on the current device; nothing when that fails.
void MarkTimersChanged();

// Creates the device's folders and empty system databases (registry and object store)
// under `root`; what exists already is kept. False, with the last error set, when a
// folder or database cannot be created or an existing one is not usable.
bool CreateDevice(const std::filesystem::path& root);

// True when `root` holds a device made by CreateDevice.
bool DeviceExists(const std::filesystem::path& root);
// What a program with windows says when there is no device at `root`: where it looked
// and how to make one (two paragraphs).
std::u16string NoDeviceText(const std::filesystem::path& root);

// Opens the current device's registry and object store on the calling thread. False,
// with the last error naming the file and the reason, when either is not a sound file
// of ours, is reached through a symbolic link, or may not be written by this user. The
// tools that show a device call it first, so that such a device is an error and not an
// empty one.
bool CheckDevice();

}  // namespace qv::platform
