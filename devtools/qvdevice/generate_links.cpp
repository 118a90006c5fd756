/*
 * Links randomly chosen pairs of existing organizer items of different kinds. The object ids of
 * contacts, appointments and tasks are read first, and the organizer is closed again before the
 * links database is opened. Each link then becomes two records, one per end, written inside one
 * store transaction that is committed only after the last link.
 */
#include "devtools/qvdevice/generate_links.h"

#include <array>
#include <random>
#include <vector>

#include "common/platform/object_store/object_store.h"
#include "common/platform/outlook/outlook.h"
#include "tools/links/link_database.h"

namespace qv::devtools {

using namespace qv::platform;
namespace ol = qv::platform::outlook;

namespace {

// The object ids of one kind's items, and the link type that names that kind.
struct Kind {
  std::int16_t linkType = 0;
  std::vector<Oid> items;
};

template <class Item>
bool ReadKind(ol::Application& app, int folder, std::int16_t linkType, Kind* kind) {
  const auto items = app.GetDefaultFolder(folder);
  std::vector<Item> read;
  if (!items || !items->ReadAll(&read)) return false;
  kind->linkType = linkType;
  for (const Item& item : read)
    kind->items.push_back(item.oid);
  return true;
}

}  // namespace

// Zero links succeeds at once, without opening anything. The draws depend on the seed and on the
// order in which items are read, so a seed repeats its links only over the same items.
bool GenerateLinks(std::uint64_t links, std::uint64_t seed, std::string* error) {
  if (links == 0) return true;
  std::array<Kind, 3> kinds;
  ol::Application& app = ol::Application::Shared();
  if (!app.Open()) {
    *error = "the contacts, calendar and tasks cannot be opened";
    return false;
  }
  const bool read =
      ReadKind<ol::ContactItem>(app, ol::olFolderContacts, tools::kLinkToContact, &kinds[0]) &&
      ReadKind<ol::AppointmentItem>(app, ol::olFolderCalendar, tools::kLinkToAppointment,
                                    &kinds[1]) &&
      ReadKind<ol::TaskItem>(app, ol::olFolderTasks, tools::kLinkToTask, &kinds[2]);
  // Closes before the result is tested, so a failed read also leaves the application closed.
  app.Close();
  if (!read) {
    *error = "the contacts, calendar and tasks cannot be read";
    return false;
  }
  std::vector<const Kind*> present;
  for (const Kind& kind : kinds) {
    if (!kind.items.empty()) present.push_back(&kind);
  }
  if (present.size() < 2) {
    *error = "links need items of two kinds: generate contacts, appointments or tasks first";
    return false;
  }

  tools::LinkNumbers numbers;
  // Declared before the database, so on an early return the database object is destroyed first and
  // the transaction last.
  StoreTransaction txn;
  tools::LinksDatabase db;
  if (!txn.ok() || !numbers.Load() || !db.Open(tools::kPropLinkNumber, 0, true)) {
    *error = "the links database cannot be opened";
    return false;
  }
  std::mt19937_64 random(seed);
  // The count must not be zero; the check for two non-empty kinds ensures that for every call
  // below.
  auto any = [&random](std::size_t count) { return static_cast<std::size_t>(random() % count); };
  for (std::uint64_t i = 0; i < links; ++i) {
    const std::size_t from = any(present.size());
    // The step from the source is 1 to size - 1, so the target is never the same kind. With three
    // kinds, from 2 and a draw of 1 give (2 + 1 + 1) % 3 = 1.
    const std::size_t to = (from + 1 + any(present.size() - 1)) % present.size();
    const Kind& source = *present[from];
    const Kind& target = *present[to];
    const Oid sourceItem = source.items[any(source.items.size())];
    const Oid targetItem = target.items[any(target.items.size())];
    // Each record sits on one item and names the other's kind and id. Both take their own number,
    // so 10 links use 20.
    for (const auto& [item, type, other] : {std::tuple{sourceItem, target.linkType, targetItem},
                                            std::tuple{targetItem, source.linkType, sourceItem}}) {
      const int number = numbers.LowestFree();
      if (number == 0) {
        *error = "the links database has no free link numbers left";
        return false;
      }
      if (tools::WriteLinkRecord(db.handle(), item, number, type, other, {}) == kNoOid) {
        *error = "a link cannot be written";
        return false;
      }
      numbers.MarkUsed(number);
    }
  }
  db.Close();
  if (!txn.Commit()) {
    *error = "the links cannot be committed";
    return false;
  }
  return true;
}

}  // namespace qv::devtools
