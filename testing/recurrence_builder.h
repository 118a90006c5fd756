// The recurrence blob writer under the names the tests have long used; the writer itself
// lives with the reader in common/datetime/recurrence_writer.h.
#pragma once

#include "common/datetime/recurrence_writer.h"

namespace qv::testing {

using RecurrenceExceptionSpec = datetime::RecurrenceException;
using RecurrenceBuilder = datetime::RecurrenceWriter;

}  // namespace qv::testing
