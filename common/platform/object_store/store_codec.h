// Byte forms of the object store (internal to the platform layer): a record's property
// list as stored, and the sort keys whose byte order is the order of a sort order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/platform/object_store/object_store.h"

namespace qv::platform::codec {

// Appends the stored form of the properties to `out`. Strings are kept up to their
// first NUL. False when a value does not fit its identifier's type.
bool EncodeProps(std::span<const PropVal> props, std::vector<std::uint8_t>& out);

// Decodes a stored property list into `out`, reusing its elements. False for a
// malformed list (`out` then holds what was decoded before the fault).
bool DecodeProps(std::span<const std::uint8_t> bytes, std::vector<PropVal>& out);

// Decodes only the asked properties, one entry per identifier in `ids`, flagged
// CEDB_PROPNOTFOUND where the list lacks it.
bool DecodeChosenProps(std::span<const std::uint8_t> bytes, std::span<const PropId> ids,
                       std::vector<PropVal>& out);

// Finds one property in a stored list without decoding the rest; false when the list is
// malformed. *found tells whether the property is there; `value` receives it.
bool FindProp(std::span<const std::uint8_t> bytes, PropId id, bool* found, PropVal* value);

// The sort key of a value (or of a missing value, when `value` is null) under a sort
// order's flags: comparing two keys byte by byte gives their order.
std::string SortKey(const PropVal* value, std::uint32_t flags);

// Stored form of a database's sort orders.
std::vector<std::uint8_t> EncodeSortOrders(std::span<const SortOrderSpec> orders);
bool DecodeSortOrders(std::span<const std::uint8_t> bytes, std::vector<SortOrderSpec>& out);

}  // namespace qv::platform::codec
