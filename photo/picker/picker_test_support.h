// A device with contacts for the picker's tests.
#pragma once

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/files.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/registry/registry.h"
#include "launcher/main_app.h"
#include "testing/temp_device.h"

namespace qv::photo::testing {

// Test fixture whose helpers put contacts, suite key values and files in place and read them back.
// Files are opened by their host paths, so what the picker did on the device is checked by other
// means than the device's own file calls.
class PickerDeviceTest : public qv::testing::DeviceTest {
 protected:
  // Adds a contact with the names given (nullopt: the property is missing).
  std::uint32_t AddContact(std::optional<std::u16string> fileAs,
                           std::optional<std::u16string> company) {
    using namespace qv::platform;
    Oid database = kNoOid;
    DbHandle contacts = OpenDatabase(&database, pim::kContactsDbName, 0, 0);
    // The first call creates the database, sorted by display name; later calls open the one that
    // is there.
    if (!contacts) {
      const SortOrderSpec byName{pim::kPropContactDisplayName, 0};
      CreateDatabase(pim::kContactsDbName, 0, {&byName, 1});
      contacts = OpenDatabase(&database, pim::kContactsDbName, 0, 0);
    }
    std::vector<PropVal> props;
    if (fileAs) props.push_back(MakeProp(pim::kPropContactDisplayName, *fileAs));
    if (company) props.push_back(MakeProp(pim::kPropCompanyName, *company));
    // Gives the record a property even when both names are nullopt, so a contact without names can
    // be written at all.
    props.push_back(MakeProp(pim::kPropGivenName, std::u16string(u"Someone")));
    const Oid record = WriteRecordProps(contacts, kNoOid, props);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_NE(record, kNoOid);
    return ToUint(record);
  }

  // A failed ASSERT leaves only this helper; the calling test goes on.
  static void SetSuiteString(std::u16string_view name, std::u16string_view value) {
    using namespace qv::platform;
    HKey suite;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, launcher::kSuiteKey, &suite), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(suite, name, value), ERROR_SUCCESS);
    RegCloseKey(suite);
  }

  // nullopt when the key cannot be opened. Unlike the picker's own readers, this one sets no
  // length limit.
  static std::optional<std::u16string> SuiteString(std::u16string_view name) {
    using namespace qv::platform;
    HKey suite;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, launcher::kSuiteKey, &suite) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::optional<std::u16string> value = RegReadString(suite, name);
    RegCloseKey(suite);
    return value;
  }

  // Writes `bytes` to the device path `path`, making its folder.
  static void WriteDeviceFile(std::u16string_view path, const std::string& bytes) {
    const std::optional<std::filesystem::path> host = platform::DeviceToHostPath(path);
    ASSERT_TRUE(host.has_value());
    std::filesystem::create_directories(host->parent_path());
    QFile file(QString::fromStdString(host->string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when QFile goes out of scope, so it is complete once the
    // helper returns.
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

  // nullopt means that the file could not be opened; an empty file gives an empty string.
  static std::optional<std::string> ReadDeviceFile(std::u16string_view path) {
    const std::optional<std::filesystem::path> host = platform::DeviceToHostPath(path);
    if (!host) return std::nullopt;
    QFile file(QString::fromStdString(host->string()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll().toStdString();
  }

  // The names of the files in a device folder, sorted.
  static std::vector<std::string> FilesIn(std::u16string_view folder) {
    std::vector<std::string> names;
    const std::optional<std::filesystem::path> host = platform::DeviceToHostPath(folder);
    // A missing folder gives an empty list, not a failure.
    if (!host || !std::filesystem::is_directory(*host)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(*host))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so tests could not compare the result with a fixed
    // list otherwise.
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace qv::photo::testing
