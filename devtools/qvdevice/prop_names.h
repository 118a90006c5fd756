// Names of the properties the suite reads or writes, for people reading a dump.
//
// Rules kept on purpose:
//  1. A name is given only in the databases the suite knows the property in: the three
//     item databases, the categories database and the alarm-note database. The same
//     number in a database of one's own has no name, since there it means what its
//     writer says.
//  2. The organizer's contact fields that the suite knows by number only are named after
//     what `generate` puts in them (nickname, assistant, e-mail, the three addresses).
//  3. Database names compare without regard to case, as the store compares them.
//
// Threading: none; the table is constant.
#pragma once

#include <string_view>

#include "common/platform/object_store/object_store.h"

namespace qv::devtools {

// The name of property `id` in database `database` ("given name"); empty when the suite
// gives it none there.
std::string_view PropName(std::u16string_view database, platform::PropId id);

}  // namespace qv::devtools
