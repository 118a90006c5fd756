// What the stand-in editor shows of an item: its title and a list of labelled lines,
// read from the item databases by object identifier.
//
// Rules kept on purpose:
//  1. An identifier that is not a record of the database of the asked type gives
//     nothing; the dialog then says that the item no longer exists.
//  2. Missing properties leave their line out; a record without a title gets
//     "(no subject)" or "(no name)".
//  3. Notes are shown as the text of the ink note; a note that holds only strokes, or
//     bytes that are no ink note, show no text.
//
// Threading: plain functions; each opens and closes its own store handles.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/time.h"

namespace qv::standins {

struct ItemLine {
  std::u16string label;
  std::u16string value;
  bool operator==(const ItemLine&) const = default;
};

struct EditorItem {
  pim::ItemType type = pim::ItemType::None;
  platform::Oid oid = platform::kNoOid;
  std::u16string title;
  std::vector<ItemLine> lines;  // dates, location, company, telephones, categories
  std::u16string notes;
};

// The item `oid` of `type`; `date` is the date the caller opens it for (appointments and
// tasks), shown as such when given.
std::optional<EditorItem> ReadEditorItem(pim::ItemType type, platform::Oid oid,
                                         const platform::SystemTime* date = nullptr);

// The names of the categories set in `bitmap`, in the categories database's order,
// separated by ", ".
std::u16string CategoryNames(const std::vector<std::uint8_t>& bitmap);

}  // namespace qv::standins
