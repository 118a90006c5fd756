// The contacts database as vCard 3.0 text, so that address books and text tools see the
// same texts the search sees.
//
// Rules kept on purpose (tests pin each one):
//  1. Each contact is one card: BEGIN, VERSION, FN, N, then ORG, TITLE, TEL, EMAIL, one
//     X-QUORVANE-<property id> line for each other text property the search reads,
//     CATEGORIES and NOTE when the contact has them, END. Empty texts are left out.
//     Categories and notes are read as the search reads them: a non-empty bitmap of whole
//     4-byte words, an ink note with text.
//  2. Text values escape backslash, comma and semicolon with a backslash; a line break
//     (CR LF, CR or LF) becomes \n; other control characters but tab are dropped.
//  3. Lines are UTF-8, end in CR LF and are folded at 75 octets (a continuation line is
//     a blank and at most 74 octets), never inside a character.
//
// Threading: runs on the calling thread and reads the store through it.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "common/platform/object_store/object_store.h"

namespace qv::devtools {

// Category names by identifier, as the categories database holds them.
using CategoryNames = std::map<std::int32_t, std::u16string>;

// Reads the names of the categories database; none (and true) when it does not exist.
bool ReadCategoryNames(CategoryNames* names, std::string* error);

// A text value as UTF-8 with the escapes of rule 2.
std::string EscapeVCardText(std::u16string_view text);

// One content line (without its line end) folded by rule 3, each piece ending in CR LF.
std::string FoldVCardLine(std::string_view line);

// The card of one contact, from its properties in any order.
std::string FormatVCard(std::span<const platform::PropVal> props, const CategoryNames& names);

// Writes every contact in creation order; *count receives how many. False, with `error`
// set, when the contacts database cannot be read or `out` fails.
bool ExportVCards(std::ostream& out, std::uint64_t* count, std::string* error);

}  // namespace qv::devtools
