// For tests: items written into the organizer's databases of the current device, which
// are made (empty, as the organizer makes them) on first use.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/text.h"

namespace qv::standins::test {

// Adds a record with `props` to the database `name`; kNoOid (and a test failure) when it
// cannot be written.
inline platform::Oid AddRecord(std::u16string_view name,
                               const std::vector<platform::PropVal>& props) {
  platform::Oid database = platform::kNoOid;
  platform::DbHandle handle = platform::OpenDatabase(&database, name, 0, 0);
  if (!handle) {
    database = platform::CreateDatabase(name, 0, {});
    handle = platform::OpenDatabase(&database, {}, 0, 0);
  }
  EXPECT_TRUE(handle) << "cannot open " << platform::ToUtf8(name);
  const platform::Oid record = platform::WriteRecordProps(handle, platform::kNoOid, props);
  EXPECT_NE(record, platform::kNoOid);
  return record;
}

inline platform::Oid AddContact(std::u16string_view name, std::u16string_view mobile) {
  return AddRecord(pim::kContactsDbName,
                   {platform::MakeProp(pim::kPropContactDisplayName, std::u16string(name)),
                    platform::MakeProp(pim::kPropMobileTelephone, std::u16string(mobile))});
}

inline platform::Oid AddTask(std::u16string_view subject) {
  return AddRecord(pim::kTasksDbName,
                   {platform::MakeProp(pim::kPropSubject, std::u16string(subject))});
}

inline platform::Oid AddAppointment(std::u16string_view subject, std::u16string_view location) {
  return AddRecord(pim::kAppointmentsDbName,
                   {platform::MakeProp(pim::kPropSubject, std::u16string(subject)),
                    platform::MakeProp(pim::kPropApptLocation, std::u16string(location))});
}

}  // namespace qv::standins::test
