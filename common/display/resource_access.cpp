/*
 * Holds the two module pointers that the program sets and serves texts from the resource one. Menu
 * items, message boxes and filter strings all fetch their texts through ResourceString, so a
 * missing module shows up in them as empty text and not as an error. The menu readers work on the
 * menu alone and need no module.
 */
#include "common/display/resource_access.h"

#include <algorithm>

#include "common/platform/message_box.h"

namespace qv::display {
namespace {

// Borrowed pointers: nothing here loads or frees a module, so clear them before the module goes
// away.
const platform::ResourceModule* gResourceInstance = nullptr;
const platform::ResourceModule* gProgramInstance = nullptr;

}  // namespace

void SetResourceInstance(const platform::ResourceModule* module) {
  gResourceInstance = module;
}

const platform::ResourceModule* GetResourceInstance() {
  return gResourceInstance;
}

void SetProgramInstance(const platform::ResourceModule* module) {
  gProgramInstance = module;
}

const platform::ResourceModule* GetProgramInstance() {
  return gProgramInstance;
}

std::u16string_view ResourceString(std::uint32_t id) {
  if (gResourceInstance == nullptr) return {};
  return platform::ResourceText(*gResourceInstance, id);
}

bool AppendResourceMenuItem(platform::Menu& menu, std::uint32_t flags, int command,
                            std::uint32_t stringId) {
  return menu.Append(flags, command, ResourceString(stringId));
}

int MenuItemCount(const platform::Menu& menu) {
  // The lower bound turns a negative count into 0.
  return std::clamp(menu.ItemCount(), 0, kMaxMenuItems);
}

int MenuItemText(const platform::Menu& menu, int item, char16_t* buffer, int length,
                 bool byPosition) {
  // Also keeps length - 1 below from going negative and becoming a huge unsigned value.
  if (buffer == nullptr || length < 1) return 0;
  const platform::MenuItem* found =
      menu.Find(item, byPosition ? platform::MF_BYPOSITION : platform::MF_BYCOMMAND);
  const std::u16string_view text =
      found != nullptr && !found->separator() ? std::u16string_view(found->text) : u"";
  // One place is kept for the terminator: with length 5, "Quorvane" is cut to "Quor".
  const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(length - 1));
  std::copy_n(text.data(), copied, buffer);
  buffer[copied] = u'\0';
  return static_cast<int>(copied);
}

int ResourceMessageBox(platform::HWnd owner, std::uint32_t textId, std::uint32_t captionId,
                       std::uint32_t style) {
  return platform::MessageBox(owner, ResourceString(textId), ResourceString(captionId), style);
}

int MessageBoxResourceCaption(platform::HWnd owner, std::u16string_view text,
                              std::uint32_t captionId, std::uint32_t style) {
  return platform::MessageBox(owner, text, ResourceString(captionId), style);
}

int MessageBoxResourceText(platform::HWnd owner, std::uint32_t textId, std::u16string_view caption,
                           std::uint32_t style) {
  return platform::MessageBox(owner, ResourceString(textId), caption, style);
}

// The terminators are part of the string's length, so the result must be handled by size; reading
// it as a terminated string would stop after the description.
std::u16string BuildFilterString(std::uint32_t descriptionId, std::uint32_t patternId) {
  std::u16string filter(ResourceString(descriptionId));
  filter += u'\0';
  filter += ResourceString(patternId);
  filter += u'\0';
  filter += u'\0';
  return filter;
}

}  // namespace qv::display
