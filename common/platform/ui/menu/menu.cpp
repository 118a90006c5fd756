/*
 * Builds menus and changes their items through a list that copied handles share, so a change made
 * through one handle shows through the others. Item lookups go through FindMutable: EnableItem and
 * CheckItem use it to reach the entry they alter, and return the state it had before. Each
 * operation tests for a missing list before touching the items.
 */
#include "common/platform/ui/menu/menu.h"

namespace qv::platform {

namespace {
// Items returns a reference, so an invalid menu needs an empty list that outlives the call.
const std::vector<MenuItem> kNoItems;
}

Menu Menu::CreatePopupMenu() {
  Menu menu;
  menu.items_ = std::make_shared<std::vector<MenuItem>>();
  return menu;
}

bool Menu::Append(std::uint32_t flags, int command, std::u16string_view text, Menu popup) {
  if (!Valid()) return false;
  MenuItem item;
  // Lookup bits such as MF_BYPOSITION are dropped, not stored with the item.
  item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
  if ((flags & MF_POPUP) != 0) {
    if (!popup.Valid() || popup == *this) return false;
    item.popup = std::move(popup);
  } else if ((flags & MF_SEPARATOR) == 0) {
    item.command = command;
  }
  if ((flags & MF_SEPARATOR) == 0) item.text = std::u16string(text);
  items_->push_back(std::move(item));
  return true;
}

const std::vector<MenuItem>& Menu::Items() const {
  return Valid() ? *items_ : kNoItems;
}

int Menu::ItemCount() const {
  return Valid() ? static_cast<int>(items_->size()) : -1;
}

const MenuItem* Menu::Find(int item, std::uint32_t flags) const {
  return const_cast<Menu*>(this)->FindMutable(item, flags);
}

MenuItem* Menu::FindMutable(int item, std::uint32_t flags) {
  if (!Valid()) return nullptr;
  if ((flags & MF_BYPOSITION) != 0) {
    if (item < 0 || item >= ItemCount()) return nullptr;
    return &(*items_)[static_cast<std::size_t>(item)];
  }
  for (MenuItem& entry : *items_) {
    if ((entry.flags & MF_POPUP) != 0) {
      // A submenu's own entry never matches a command, only its contents do; with duplicates the
      // first in depth-first order wins.
      if (MenuItem* inner = entry.popup.FindMutable(item, MF_BYCOMMAND)) return inner;
    } else if (!entry.separator() && entry.command == item) {
      return &entry;
    }
  }
  return nullptr;
}

int Menu::EnableItem(int item, std::uint32_t flags) {
  MenuItem* entry = FindMutable(item, flags);
  if (entry == nullptr) return -1;
  const int previous =
      entry->enabled() ? static_cast<int>(MF_ENABLED) : static_cast<int>(MF_GRAYED);
  // MF_ENABLED is 0, so both bits must be cleared first for it to have an effect.
  entry->flags &= ~(MF_GRAYED | MF_DISABLED);
  entry->flags |= flags & (MF_GRAYED | MF_DISABLED);
  return previous;
}

int Menu::CheckItem(int item, std::uint32_t flags) {
  MenuItem* entry = FindMutable(item, flags);
  if (entry == nullptr) return -1;
  const int previous =
      entry->checked() ? static_cast<int>(MF_CHECKED) : static_cast<int>(MF_UNCHECKED);
  entry->flags = (entry->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

}  // namespace qv::platform
