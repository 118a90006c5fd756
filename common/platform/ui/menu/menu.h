// Menus as data: popup menus with commands, separators and submenus, built by the
// programs and shown by a host (the Qt host as a menu bar at the bottom of a window, the
// recording host as state a test can read). No Qt here.
//
// Rules kept on purpose:
//  1. A Menu is a shared handle: copies name the same menu, so a submenu appended to a
//     bar can still be changed through the handle its maker kept. A default-made Menu is
//     none; every operation on it fails (false, 0, an empty text).
//  2. Items are addressed by command (MF_BYCOMMAND, searched depth first through the
//     submenus) or by position (MF_BYPOSITION, this menu only).
//  3. MenuItemCount and texts are what was appended, in order; texts keep their "&"
//     mnemonics as given.
//
// Threading: menus belong to the user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// AppendMenu / EnableMenuItem / CheckMenuItem flags.
inline constexpr std::uint32_t MF_STRING = 0x0000;
inline constexpr std::uint32_t MF_BYCOMMAND = 0x0000;
inline constexpr std::uint32_t MF_ENABLED = 0x0000;
inline constexpr std::uint32_t MF_UNCHECKED = 0x0000;
inline constexpr std::uint32_t MF_GRAYED = 0x0001;
inline constexpr std::uint32_t MF_DISABLED = 0x0002;
inline constexpr std::uint32_t MF_CHECKED = 0x0008;
inline constexpr std::uint32_t MF_POPUP = 0x0010;
inline constexpr std::uint32_t MF_BYPOSITION = 0x0400;
inline constexpr std::uint32_t MF_SEPARATOR = 0x0800;

struct MenuItem;

class Menu {
 public:
  Menu() = default;
  static Menu CreatePopupMenu();

  bool Valid() const { return items_ != nullptr; }
  explicit operator bool() const { return Valid(); }
  bool operator==(const Menu& other) const { return items_ == other.items_; }

  // AppendMenu: a command (MF_STRING), a separator (MF_SEPARATOR) or, with MF_POPUP, the
  // submenu `popup` titled `text`. False for an invalid menu or an MF_POPUP without a
  // valid submenu.
  bool Append(std::uint32_t flags, int command, std::u16string_view text, Menu popup = {});
  // EnableMenuItem with MF_ENABLED or MF_GRAYED: the previous state (MF_ENABLED or
  // MF_GRAYED), or -1 when there is no such item.
  int EnableItem(int item, std::uint32_t flags);
  // CheckMenuItem: the previous state (MF_CHECKED or MF_UNCHECKED), or -1.
  int CheckItem(int item, std::uint32_t flags);
  // GetMenuItemCount; -1 for an invalid menu.
  int ItemCount() const;
  // The item at a position or with a command (rule 2).
  const MenuItem* Find(int item, std::uint32_t flags) const;
  const std::vector<MenuItem>& Items() const;

 private:
  std::shared_ptr<std::vector<MenuItem>> items_;
  MenuItem* FindMutable(int item, std::uint32_t flags);
};

struct MenuItem {
  std::uint32_t flags = MF_STRING;  // MF_SEPARATOR, MF_POPUP, MF_GRAYED, MF_CHECKED
  int command = 0;                  // 0 for separators and submenus
  std::u16string text;
  Menu popup;  // valid for MF_POPUP

  bool enabled() const { return (flags & (MF_GRAYED | MF_DISABLED)) == 0; }
  bool checked() const { return (flags & MF_CHECKED) != 0; }
  bool separator() const { return (flags & MF_SEPARATOR) != 0; }
};

}  // namespace qv::platform
