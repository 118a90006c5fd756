// A fresh device with the organizer's databases, for the matcher's and hit builders'
// tests.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/object_store/object_store.h"
#include "find/matching/match.h"
#include "testing/temp_device.h"

namespace qv::find {

inline platform::PropVal Str(platform::PropId id, std::u16string text) {
  return platform::MakeProp(id, std::move(text));
}

class RecordTest : public qv::testing::DeviceTest {
 protected:
  // Creates a database and opens it as a search worker does: no sort order, each read
  // moving to the next record.
  platform::DbHandle MakeDatabase(const char16_t* name,
                                  std::vector<platform::SortOrderSpec> sorts = {}) {
    platform::Oid oid = platform::CreateDatabase(name, 0, sorts);
    EXPECT_NE(oid, platform::kNoOid);
    return platform::OpenDatabase(&oid, {}, 0, platform::CEDB_AUTOINCREMENT);
  }

  platform::DbHandle MakeAlarmNotes() {
    platform::Oid oid = platform::CreateDatabase(pim::kAlarmNotesDbName, pim::kAlarmNotesDbType,
                                                 pim::kAlarmNotesSortOrders);
    return platform::OpenDatabase(&oid, {}, 0, platform::CEDB_AUTOINCREMENT);
  }

  // The categories database with one record per (identifier, name); an identifier of
  // -1 leaves the record without one. Opened sorted on the name, as the workers do.
  platform::Oid MakeCategories(const std::vector<std::pair<int, std::u16string>>& entries) {
    platform::Oid oid =
        platform::CreateDatabase(pim::kCategoriesDbName, 0,
                                 std::vector<platform::SortOrderSpec>{{pim::kPropCategoryName, 0}});
    categories_ =
        platform::OpenDatabase(&oid, {}, pim::kPropCategoryName, platform::CEDB_AUTOINCREMENT);
    for (const auto& [id, name] : entries) {
      std::vector<platform::PropVal> props{Str(pim::kPropCategoryName, name)};
      if (id != -1) {
        props.push_back(platform::MakeProp(pim::kPropCategoryId, static_cast<std::int16_t>(id)));
      }
      Add(categories_, props);
    }
    return oid;
  }

  platform::Oid Add(platform::DbHandle& db, const std::vector<platform::PropVal>& props) {
    platform::Oid oid = platform::WriteRecordProps(db, platform::kNoOid, props);
    EXPECT_NE(oid, platform::kNoOid);
    return oid;
  }

  WorkerContext Context(int index, int searchType, int searchCase) {
    WorkerContext ctx;
    ctx.index = index;
    ctx.options.searchType = searchType;
    ctx.options.searchCase = searchCase;
    ctx.categoriesDb = &categories_;
    ctx.cancel = &cancel_;
    return ctx;
  }

  // The search string as the worker hands it on.
  static std::u16string Search(const WorkerContext& ctx, std::u16string_view typed) {
    return ctx.options.searchCase == kCaseInsensitive ? FoldSearchText(typed)
                                                      : std::u16string(typed);
  }

  platform::DbHandle categories_;
  std::atomic<int> cancel_{0};
};

}  // namespace qv::find
