// Finding the note file of a note record, for programs that open a note from the
// database (Find): the record and its file are made together, the file armed and the
// record carrying the same notification handle.
//
// Rules kept on purpose:
//  1. The file whose name carries the record's handle wins; failing that (the note was
//     snoozed, which gives its file a new handle), the file with the record's alarm time
//     whose bytes equal the record's data; failing that, none.
//  2. Reading names never arms a note (ReadNotePath).
//
// Threading: any thread.
#pragma once

#include <optional>
#include <string>

#include "notify/store/alarm_note_store.h"

namespace qv::notify {

// The device path of the note file of `record`, or nothing when it has none (rule 1).
std::optional<std::u16string> FindNoteFileOf(const AlarmNoteRecord& record);

}  // namespace qv::notify
