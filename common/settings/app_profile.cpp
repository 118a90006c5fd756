/*
 * Stores a program's settings in the registry under HKEY_LOCAL_MACHINE, in nested keys for
 * software, company, program and section. The Open...Key helpers go down one level each, create
 * what is missing and close the parent, so reading a setting also creates the keys on its path.
 * The Profile functions put the resulting key into an OpenKey, which closes it on return. When no
 * key can be had, reads give the default or false, and writes give false.
 */
#include "common/settings/app_profile.h"

#include <cstdint>

#include "common/platform/errors.h"
#include "common/platform/registry/registry.h"

namespace qv::settings {

using namespace qv::platform;

namespace {

constexpr char16_t kSoftwareKey[] = u"software";

// The company key, created on the way when missing; an invalid handle when the profile
// has no company or a key cannot be made.
HKey OpenCompanyKey(const AppProfile& profile) {
  if (profile.company.empty()) return HKey();
  HKey software;
  // The key is created only when it cannot be opened.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSoftwareKey, &software) != ERROR_SUCCESS &&
      RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSoftwareKey, &software) != ERROR_SUCCESS) {
    return HKey();
  }
  HKey company;
  const bool ok = RegCreateKeyEx(software, profile.company, &company) == ERROR_SUCCESS;
  // The parent is closed whether or not the company key was made; the caller has just one key to
  // close.
  RegCloseKey(software);
  return ok ? company : HKey();
}

HKey OpenProgramKey(const AppProfile& profile) {
  HKey company = OpenCompanyKey(profile);
  if (!company) return HKey();
  HKey program;
  const bool ok = RegCreateKeyEx(company, profile.program, &program) == ERROR_SUCCESS;
  RegCloseKey(company);
  return ok ? program : HKey();
}

HKey OpenSectionKey(const AppProfile& profile, std::u16string_view section) {
  HKey program = OpenProgramKey(profile);
  // An empty section stands for the program key itself. The same return passes on an invalid key.
  if (!program || section.empty()) return program;
  HKey key;
  const bool ok = RegCreateKeyEx(program, section, &key) == ERROR_SUCCESS;
  RegCloseKey(program);
  return ok ? key : HKey();
}

// Closes the key it holds when it goes, so every return path releases it.
class OpenKey {
 public:
  // Takes over the key. Copying is forbidden because two objects would close the same key twice;
  // get only lends it.
  explicit OpenKey(HKey key) : key_(key) {}
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  HKey get() const { return key_; }
  explicit operator bool() const { return static_cast<bool>(key_); }

 private:
  HKey key_;
};

}  // namespace

std::int32_t ProfileReadInt(const AppProfile& profile, std::u16string_view section,
                            std::u16string_view name, std::int32_t defaultValue) {
  OpenKey key(OpenSectionKey(profile, section));
  if (!key) return defaultValue;
  const std::optional<std::uint32_t> value = RegReadDword(key.get(), name);
  // Values are stored unsigned, and the cast restores the sign: -1 is written as 0xFFFFFFFF and
  // read back as -1.
  return value ? static_cast<std::int32_t>(*value) : defaultValue;
}

std::u16string ProfileReadString(const AppProfile& profile, std::u16string_view section,
                                 std::u16string_view name, std::u16string_view defaultValue) {
  OpenKey key(OpenSectionKey(profile, section));
  if (!key) return std::u16string(defaultValue);
  // RegReadString asks for the size and then reads the whole value.
  std::optional<std::u16string> text = RegReadString(key.get(), name);
  return text ? std::move(*text) : std::u16string(defaultValue);
}

bool ProfileReadBinary(const AppProfile& profile, std::u16string_view section,
                       std::u16string_view name, std::vector<std::uint8_t>* bytes) {
  if (bytes == nullptr) return false;
  OpenKey key(OpenSectionKey(profile, section));
  if (!key) return false;
  std::optional<RegValue> value = RegGetValue(key.get(), name);
  // A value of another type counts as missing. The caller's bytes are changed only on success.
  if (!value || value->type != REG_BINARY) return false;
  *bytes = std::move(value->data);
  return true;
}

bool ProfileWriteInt(const AppProfile& profile, std::u16string_view section,
                     std::u16string_view name, std::int32_t value) {
  OpenKey key(OpenSectionKey(profile, section));
  return key && RegWriteDword(key.get(), name, static_cast<std::uint32_t>(value)) == ERROR_SUCCESS;
}

bool ProfileWriteString(const AppProfile& profile, std::u16string_view section,
                        std::optional<std::u16string_view> name,
                        std::optional<std::u16string_view> text) {
  // Without a name the call is about the whole section; if the section is empty as well, that
  // means the whole program key.
  if (!name) return ProfileDeleteSection(profile, section);
  OpenKey key(OpenSectionKey(profile, section));
  if (!key) return false;
  // An empty text is not stored but removes the value, so a later read gives the caller's default.
  if (!text || text->empty()) return RegDeleteValue(key.get(), *name) == ERROR_SUCCESS;
  return RegWriteString(key.get(), *name, *text) == ERROR_SUCCESS;
}

bool ProfileWriteBinary(const AppProfile& profile, std::u16string_view section,
                        std::u16string_view name, std::span<const std::uint8_t> bytes) {
  // The registry call takes a 32-bit size; without this test the cast would cut 4294967297 bytes
  // down to 1.
  if (bytes.size() > UINT32_MAX) return false;
  OpenKey key(OpenSectionKey(profile, section));
  return key && RegSetValueEx(key.get(), name, REG_BINARY, bytes.data(),
                              static_cast<std::uint32_t>(bytes.size())) == ERROR_SUCCESS;
}

bool ProfileDeleteSection(const AppProfile& profile, std::u16string_view section) {
  if (section.empty()) {
    // The program key is the section; it goes from its company key.
    OpenKey company(OpenCompanyKey(profile));
    return company && RegDeleteKey(company.get(), profile.program) == ERROR_SUCCESS;
  }
  // A key is deleted through its parent, so the program key is opened here and not the section.
  OpenKey program(OpenProgramKey(profile));
  return program && RegDeleteKey(program.get(), section) == ERROR_SUCCESS;
}

}  // namespace qv::settings
