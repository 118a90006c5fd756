// The links restore with a choice of how link ends are resolved: by the item indexes
// (what RestoreLinks does) or by walking the folders item by item, with every link
// number searched from 1 in the database. Both give the same links with the same
// numbers and the same counts; the walk is kept to prove that and to measure the
// difference.
//
// Threading: as RestoreLinks (links.h): one thread, which also uses the shared
// connection to the contacts, calendar and tasks store.
#pragma once

#include <string_view>

#include "tools/links/links.h"

namespace qv::tools {

enum class LinkMatching {
  kIndexed,
  kWalk,
};

int RestoreLinksWith(LinkMatching matching, std::u16string_view archivePath, bool clearFirst,
                     LinksRestoreCounts* counts);

}  // namespace qv::tools
