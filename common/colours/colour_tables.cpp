// The colour tables, row for row, and the checks that keep their data consistent.
#include "common/colours/colour_tables.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace qv::colours {

namespace {

// Where a row's value lives, as its table gives it.
struct RowPlace {
  // Decides how `where` is read. The same number means different things: 2 is the third single
  // value for Single, but would be a misaligned byte offset for Block.
  SlotKind kind = SlotKind::Block;
  std::uint16_t where = 0;  // byte offset in the view's block, or single / unstored number
};

// Takes a byte offset, not a word number: the fourth word of a block is At(12). The block itself
// is not named here; SlotOf adds it from the table the row belongs to.
constexpr RowPlace At(std::uint16_t offset) {
  return {SlotKind::Block, offset};
}
// The cast is needed because brace initialisation does not accept narrowing a run-time int to 16
// bits. The argument is one of the k...Single numbers, which PlacesUsedOnce later checks for
// range.
constexpr RowPlace Single(int single) {
  return {SlotKind::Single, static_cast<std::uint16_t>(single)};
}
// Takes one of the k...Unstored numbers. Such a colour has a default and can be read and set like
// the others, but WriteStoredColors does not save it.
constexpr RowPlace NotStored(int place) {
  return {SlotKind::Unstored, static_cast<std::uint16_t>(place)};
}

// One row as the tables are written: the parent is named by its colour id (0 for none)
// and the group is 0 for none. BuildTable turns rows into ColorEntry values.
struct ColorRow {
  // Parents are looked up by this id within one table, so an id that another row names as its
  // parent must occur exactly once there. The same id may appear in several tables with a
  // different default, parent or group.
  std::uint32_t colorId;
  RowPlace place;
  // Written to the row's slot by ResetTable. A row with a parent still needs its own default,
  // since a value is not taken from the parent unless InheritParentColor copies it.
  std::uint32_t defaultValue;
  // Must name a row of the same table, which may stand before or after this one. RowsAreConsistent
  // rejects an unknown id and a row that names itself.
  std::uint32_t parentId;
  // Rows of different tables with the same number can be changed together by PropagateLinkedColor.
  // The number ties them, not the colour id: group 11 holds 60012 in several tables and also 60027
  // in Month.
  std::uint32_t group;
};

// Today: display name 59000, block "Today.Colors".
constexpr ColorRow kTodayRows[] = {
    // #  {colour id, offset, default, parent colour id (0: none), group (0: none)}
    /*  0 */ {60003, At(12), 0x990000, 0, 1},
    /*  1 */ {60002, At(8), 0xFFFFFF, 0, 2},
    /*  2 */ {60025, At(68), 0x800080, 60003, 3},
    /*  3 */ {60024, At(64), 0xFFFFFF, 60002, 4},
    /*  4 */ {60039, At(76), 0x808000, 60003, 5},
    /*  5 */ {60038, At(72), 0xFFFFFF, 60002, 6},
    /*  6 */ {60001, At(4), 0xFFFFFF, 0, 7},
    /*  7 */ {60021, At(84), 0xCEFFFF, 60001, 8},
    /*  8 */ {60023, At(88), 0xDEDFDE, 60001, 9},
    /*  9 */ {60000, At(0), 0x000000, 0, 10},
    /* 10 */ {60012, At(40), 0x800000, 60000, 11},
    /* 11 */ {60014, At(44), 0x008080, 60000, 12},
    /* 12 */ {60016, At(48), 0x808080, 60000, 13},
    /* 13 */ {60018, At(52), 0xFF00FF, 60000, 14},
    /* 14 */ {60005, At(16), 0x808080, 60000, 15},
    /* 15 */ {60074, At(60), 0x800000, 60000, 16},
    /* 16 */ {60011, At(36), 0x800080, 60000, 17},
    /* 17 */ {60007, At(24), 0x000000, 60000, 18},
    /* 18 */ {60008, At(28), 0x0000FF, 60000, 19},
    /* 19 */ {60009, At(32), 0xFF0000, 60000, 20},
    /* 20 */ {60031, At(80), 0x800000, 0, 21},
    /* 21 */ {60081, At(56), 0xC0C0C0, 0, 0},
};
// A row's position is the entry number that callers pass, so inserting or moving a row renumbers
// the ones after it. The block has 23 words for these 22 rows: no row describes offset 20, whose
// word starts at zero and is still read and written with the block. Row 3 starts out equal to its
// parent, row 1, as both defaults are 0xFFFFFF; row 2 does not.
static_assert(std::size(kTodayRows) == 22);

// HourlyDay: display name 59008, block "HourlyDay.Colors".
constexpr ColorRow kHourlyDayRows[] = {
    // #  {colour id, offset, default, parent colour id (0: none), group (0: none)}
    /*  0 */ {60094, At(24), 0x000000, 0, 0},
    /*  1 */ {60095, At(28), 0xFFFFFF, 0, 0},
    /*  2 */ {60003, At(4), 0xFF0000, 0, 1},
    /*  3 */ {60002, At(0), 0xFFFFFF, 0, 2},
    /*  4 */ {60025, At(12), 0x800080, 60003, 3},
    /*  5 */ {60024, At(8), 0xFFFFFF, 60002, 4},
    /*  6 */ {60039, At(20), 0x808000, 60003, 5},
    /*  7 */ {60038, At(16), 0xFFFFFF, 60002, 6},
    /*  8 */ {60102, At(68), 0xC0C0C0, 0, 0},
    /*  9 */ {60089, At(60), 0xC0C0C0, 0, 24},
    /* 10 */ {60088, At(56), 0xA6FFF6, 0, 27},
    /* 11 */ {60086, At(48), 0x808080, 0, 25},
    /* 12 */ {60087, At(52), 0x000000, 0, 26},
    /* 13 */ {60000, At(76), 0x000000, 0, 10},
    /* 14 */ {60012, At(32), 0x800000, 0, 11},
    /* 15 */ {60014, At(36), 0x008080, 0, 12},
    /* 16 */ {60016, At(40), 0x808080, 0, 13},
    /* 17 */ {60018, At(44), 0xFF00FF, 0, 14},
    /* 18 */ {60005, At(80), 0x808080, 0, 15},
    /* 19 */ {60074, At(84), 0x800000, 60000, 16},
    /* 20 */ {60011, At(72), 0x800080, 60000, 17},
    /* 21 */ {60096, At(64), 0x800000, 0, 21},
};
// Rows 14 to 18 stand alone here, while the same ids follow 60000 in Today; just rows 19 and 20
// follow it. Sharing a group does not level the defaults either: 60003 starts at 0xFF0000 here and
// at 0x990000 in Today, both in group 1. The block is 100 bytes and the last row offset is 84, so
// its final three words have no row.
static_assert(std::size(kHourlyDayRows) == 22);

// HourlyWeek: display name 59009, block "HourlyWeek.Colors".
constexpr ColorRow kHourlyWeekRows[] = {
    // #  {colour id, offset, default, parent colour id (0: none), group (0: none)}
    /*  0 */ {60091, At(4), 0x800000, 0, 22},
    /*  1 */ {60090, At(0), 0xFFFFFF, 0, 23},
    /*  2 */ {60003, At(12), 0xFF0000, 0, 1},
    /*  3 */ {60002, At(8), 0xFFFFFF, 0, 2},
    /*  4 */ {60025, At(20), 0x800080, 60003, 3},
    /*  5 */ {60024, At(16), 0xFFFFFF, 60002, 4},
    /*  6 */ {60039, At(28), 0x808000, 60003, 5},
    /*  7 */ {60038, At(24), 0xFFFFFF, 60002, 6},
    /*  8 */ {60089, At(60), 0xC0C0C0, 0, 24},
    /*  9 */ {60088, At(56), 0xA6FFF6, 0, 27},
    /* 10 */ {60086, At(48), 0x808080, 0, 25},
    /* 11 */ {60087, At(52), 0x000000, 0, 26},
    /* 12 */ {60000, At(68), 0x000000, 0, 10},
    /* 13 */ {60012, At(32), 0x800000, 0, 11},
    /* 14 */ {60014, At(36), 0x008080, 0, 12},
    /* 15 */ {60016, At(40), 0x808080, 0, 13},
    /* 16 */ {60018, At(44), 0xFF00FF, 0, 14},
    /* 17 */ {60005, At(72), 0x808080, 0, 15},
    /* 18 */ {60074, At(80), 0x800000, 60000, 16},
    /* 19 */ {60096, At(64), 0x800000, 0, 21},
};
// The 24 words of this block serve 20 rows; offsets 76, 84, 88 and 92 have no row. Offsets do not
// follow row order, so a new row has to be given a free offset by hand, and RowsAreConsistent
// stops the build if it is taken.
static_assert(std::size(kHourlyWeekRows) == 20);

// Week: display name 59002, block "Week.Colors".
constexpr ColorRow kWeekRows[] = {
    // #  {colour id, offset, default, parent colour id (0: none), group (0: none)}
    /*  0 */ {60090, At(116), 0xFFFFFF, 0, 22},
    /*  1 */ {60091, At(120), 0x800000, 0, 23},
    /*  2 */ {60003, At(20), 0x990000, 0, 1},
    /*  3 */ {60002, At(16), 0xFFFFFF, 0, 2},
    /*  4 */ {60025, At(28), 0x800080, 60003, 3},
    /*  5 */ {60024, At(24), 0xFFFFFF, 60002, 4},
    /*  6 */ {60039, At(36), 0x808000, 60003, 5},
    /*  7 */ {60038, At(32), 0xFFFFFF, 60002, 6},
    /*  8 */ {60001, At(4), 0xFFFFFF, 0, 7},
    /*  9 */ {60021, At(8), 0xCEFFFF, 60001, 8},
    /* 10 */ {60023, At(12), 0xDEDFDE, 60001, 9},
    /* 11 */ {60000, At(0), 0x000000, 0, 10},
    /* 12 */ {60012, At(68), 0x800000, 60000, 11},
    /* 13 */ {60014, At(72), 0x008080, 60000, 12},
    /* 14 */ {60016, At(76), 0x808080, 60000, 13},
    /* 15 */ {60018, At(80), 0xFF00FF, 60000, 14},
    /* 16 */ {60005, At(40), 0x808080, 60000, 15},
    /* 17 */ {60074, At(124), 0x800000, 60000, 16},
    /* 18 */ {60011, At(64), 0x800080, 60000, 17},
    /* 19 */ {60007, At(48), 0x000000, 60000, 18},
    /* 20 */ {60008, At(52), 0x0000FF, 60000, 19},
    /* 21 */ {60009, At(56), 0xFF0000, 60000, 20},
    /* 22 */ {60031, At(88), 0x800000, 0, 21},
    /* 23 */ {60026, At(84), 0xFF0000, 60001, 0},
    /* 24 */ {60032, At(92), 0x000000, 0, 28},
    /* 25 */ {60033, At(96), 0x008000, 0, 29},
    /* 26 */ {60034, At(100), 0xFFFFFF, 0, 30},
    /* 27 */ {60035, At(104), 0xFF0000, 0, 32},
    /* 28 */ {60036, At(108), 0xFFFFFF, 0, 31},
    /* 29 */ {60037, At(112), 0xFF00FF, 0, 33},
};
// Row 23 shows that a parent does not imply an equal start: 60026 defaults to 0xFF0000 and its
// parent 60001 to 0xFFFFFF, so ColorFollowsParent is false for it until the values are made equal.
// Offsets 44 and 60 of the 128 bytes have no row.
static_assert(std::size(kWeekRows) == 30);

// Agenda: display name 59001, block "Agenda.Colors".
constexpr ColorRow kAgendaRows[] = {
    // #  {colour id, offset, default, parent colour id (0: none), group (0: none)}
    /*  0 */ {60091, At(92), 0x800000, 0, 22},
    /*  1 */ {60090, At(88), 0xFFFFFF, 0, 23},
    /*  2 */ {60003, At(12), 0x990000, 0, 1},
    /*  3 */ {60002, At(8), 0xFFFFFF, 0, 2},
    /*  4 */ {60025, At(76), 0x800080, 60003, 3},
    /*  5 */ {60024, At(72), 0xFFFFFF, 60002, 4},
    /*  6 */ {60039, At(84), 0x808000, 60003, 5},
    /*  7 */ {60038, At(80), 0xFFFFFF, 60002, 6},
    /*  8 */ {60001, At(4), 0xFFFFFF, 0, 7},
    /*  9 */ {60021, At(96), 0xCEFFFF, 60001, 8},
    /* 10 */ {60023, At(100), 0xDEDFDE, 60001, 9},
    /* 11 */ {60000, At(0), 0x000000, 0, 10},
    /* 12 */ {60012, At(44), 0x800000, 60000, 11},
    /* 13 */ {60014, At(48), 0x008080, 60000, 12},
    /* 14 */ {60016, At(52), 0x808080, 60000, 13},
    /* 15 */ {60018, At(56), 0xFF00FF, 60000, 14},
    /* 16 */ {60005, At(20), 0x808080, 60000, 15},
    /* 17 */ {60074, At(64), 0x800000, 60000, 16},
    /* 18 */ {60011, At(40), 0x800080, 60000, 17},
    /* 19 */ {60007, At(28), 0x000000, 60000, 18},
    /* 20 */ {60008, At(32), 0x0000FF, 60000, 19},
    /* 21 */ {60009, At(36), 0xFF0000, 60000, 20},
    /* 22 */ {60031, At(68), 0x800000, 0, 21},
    /* 23 */ {60026, At(60), 0x000000, 60001, 0},
};
// This table is number 4 but its block is number 1, so the two constants cannot stand in for each
// other. Of the 26 words, those at offsets 16 and 24 have no row.
static_assert(std::size(kAgendaRows) == 24);

// Month: display name 59003, block "Month.Colors".
constexpr ColorRow kMonthRows[] = {
    // #  {colour id, offset, default, parent colour id (0: none), group (0: none)}
    /*  0 */ {60090, At(88), 0xFFFFFF, 0, 22},
    /*  1 */ {60091, At(92), 0x800000, 0, 23},
    /*  2 */ {60003, At(100), 0x990000, 0, 1},
    /*  3 */ {60002, At(180), 0xFFFFFF, 0, 2},
    /*  4 */ {60025, At(104), 0x800080, 60003, 3},
    /*  5 */ {60024, At(184), 0xFFFFFF, 60002, 4},
    /*  6 */ {60039, At(108), 0x808000, 60003, 5},
    /*  7 */ {60038, At(188), 0xFFFFFF, 60002, 6},
    /*  8 */ {60001, At(0), 0xFFFFFF, 0, 7},
    /*  9 */ {60021, At(4), 0xCEFFFF, 60001, 8},
    /* 10 */ {60023, At(8), 0xDEDFDE, 60001, 9},
    /* 11 */ {60000, At(96), 0x000000, 0, 10},
    /* 12 */ {60012, At(136), 0x800000, 60000, 11},
    /* 13 */ {60014, At(140), 0x008080, 60000, 12},
    /* 14 */ {60016, At(144), 0x808080, 60000, 13},
    /* 15 */ {60018, At(148), 0xFF00FF, 60000, 14},
    /* 16 */ {60005, At(112), 0x808080, 60000, 15},
    /* 17 */ {60074, At(192), 0x800000, 60000, 16},
    /* 18 */ {60011, At(132), 0x800080, 60000, 17},
    /* 19 */ {60007, At(116), 0x000000, 60000, 18},
    /* 20 */ {60008, At(120), 0x0000FF, 60000, 19},
    /* 21 */ {60009, At(124), 0xFF0000, 60000, 20},
    /* 22 */ {60031, At(152), 0x800000, 0, 21},
    /* 23 */ {60032, At(156), 0x000000, 0, 28},
    /* 24 */ {60033, At(160), 0x008000, 0, 29},
    /* 25 */ {60034, At(164), 0xFFFFFF, 0, 30},
    /* 26 */ {60035, At(168), 0xFF0000, 0, 32},
    /* 27 */ {60036, At(172), 0xFFFFFF, 0, 31},
    /* 28 */ {60037, At(176), 0xFF00FF, 0, 33},
    /* 29 */ {60080, At(84), 0x000000, 0, 0},
    /* 30 */ {60078, At(76), 0x000000, 0, 0},
    /* 31 */ {60079, At(80), 0xC0C0C0, 0, 0},
    /* 32 */ {60048, At(28), 0x808080, 0, 0},
    /* 33 */ {60060, At(12), 0xFFFF00, 0, 0},
    /* 34 */ {60099, At(16), 0x000000, 0, 0},
    /* 35 */ {60100, At(20), 0x800000, 0, 0},
    /* 36 */ {60101, At(24), 0x800000, 0, 0},
    /* 37 */ {60075, At(32), 0xFFFFFF, 0, 0},
    /* 38 */ {60076, At(40), 0xFF0000, 0, 0},
    /* 39 */ {60026, At(36), 0x990000, 60001, 0},
    /* 40 */ {60052, At(44), 0x000000, 0, 0},
    /* 41 */ {60050, At(64), 0x000000, 0, 0},
    /* 42 */ {60051, At(68), 0x000000, 0, 0},
    /* 43 */ {60103, At(196), 0x000000, 0, 0},
    /* 44 */ {60104, At(128), 0xFFFFFF, 0, 0},
    /* 45 */ {60027, At(48), 0x800000, 0, 11},
    /* 46 */ {60028, At(52), 0x008080, 0, 12},
    /* 47 */ {60029, At(56), 0x808080, 0, 13},
    /* 48 */ {60030, At(60), 0xFF00FF, 0, 14},
};
// Groups 11 to 14 occur twice here, in rows 12 to 15 and again in rows 45 to 48.
// PropagateLinkedColor stops at the first match in a table, so a change coming from another table
// reaches rows 12 to 15 and leaves 45 to 48 alone. Putting the later rows first would turn that
// round. Offset 72 has no row, and the last word, at 196, ends exactly at the block size of 200.
static_assert(std::size(kMonthRows) == 49);

// Year: display name 59005, block "Year.Colors".
constexpr ColorRow kYearRows[] = {
    // #  {colour id, offset, default, parent colour id (0: none), group (0: none)}
    /*  0 */ {60090, At(0), 0xFFFFFF, 0, 22},
    /*  1 */ {60091, At(4), 0x800000, 0, 23},
    /*  2 */ {60092, At(8), 0x000000, 0, 0},
    /*  3 */ {60093, At(12), 0xC0C0C0, 0, 0},
    /*  4 */ {60021, NotStored(kYearUnstored), 0x000000, 0, 0},
};
// The four block rows fill all 16 bytes. Row 4 lives outside the block and has neither parent nor
// group, so a change to group 8, which holds 60021 in other tables, does not reach it.
static_assert(std::size(kYearRows) == 5);

// Tasks: display name 59006, block "Tasks.Colors".
constexpr ColorRow kTasksRows[] = {
    // #  {colour id, offset, default, parent colour id (0: none), group (0: none)}
    /*  0 */ {60001, At(0), 0xFFE7CF, 0, 0},
    /*  1 */ {60047, NotStored(kTasksUnstored), 0xFFFFFF, 0, 0},
    /*  2 */ {60007, At(4), 0x000000, 0, 18},
    /*  3 */ {60008, At(8), 0x0000FF, 60007, 19},
    /*  4 */ {60009, At(12), 0x800000, 60007, 20},
    /*  5 */ {60010, At(16), 0x00FF00, 60007, 0},
    /*  6 */ {60106, Single(kTasksView1Single), 0x808080, 60007, 0},
    /*  7 */ {60031, At(20), 0x800000, 0, 21},
    /*  8 */ {60082, At(24), 0xFFCE9C, 0, 0},
    /*  9 */ {60085, At(44), 0x800000, 0, 34},
    /* 10 */ {60063, At(32), 0xFFFFFF, 0, 0},
    /* 11 */ {60084, At(36), 0x000000, 0, 0},
    /* 12 */ {60065, At(40), 0x800000, 0, 0},
};
// All three kinds of place occur here: eleven rows in the block, row 1 unstored and row 6 in a
// single value. Row 6 follows 60007, which lives in the block; this works because a parent is kept
// as a full slot and not as an offset. Offset 28 has no row.
static_assert(std::size(kTasksRows) == 13);

// Contacts: display name 59007, block "Contacts.Colors".
constexpr ColorRow kContactsRows[] = {
    // #  {colour id, offset, default, parent colour id (0: none), group (0: none)}
    /*  0 */ {60001, At(0), 0xFFFFFF, 0, 0},
    /*  1 */ {60047, At(4), 0x00FFFF, 60001, 0},
    /*  2 */ {60053, At(8), 0x000000, 0, 0},
    /*  3 */ {60061, At(44), 0x808000, 0, 0},
    /*  4 */ {60062, At(48), 0xFF00FF, 0, 0},
    /*  5 */ {60040, At(12), 0x800000, 60053, 0},
    /*  6 */ {60041, At(16), 0x800000, 60053, 0},
    /*  7 */ {60042, At(20), 0x800000, 60053, 0},
    /*  8 */ {60043, At(24), 0x800000, 60053, 0},
    /*  9 */ {60044, At(28), 0x800000, 60053, 0},
    /* 10 */ {60045, At(32), 0x800000, 60053, 0},
    /* 11 */ {60046, At(36), 0x800000, 60053, 0},
    /* 12 */ {60031, At(40), 0xFF0000, 0, 0},
    /* 13 */ {60066, At(64), 0x800000, 0, 34},
    /* 14 */ {60063, At(52), 0xFFFFFF, 0, 0},
    /* 15 */ {60064, At(56), 0x000000, 0, 0},
    /* 16 */ {60065, At(60), 0x808080, 0, 0},
    /* 17 */ {60067, At(68), 0xFFFFFF, 0, 0},
    /* 18 */ {60068, At(72), 0x000000, 0, 0},
    /* 19 */ {60069, At(76), 0x000000, 0, 0},
};
// Twenty rows fill the twenty words of the block, so a further block row would need a larger size
// in kStoredBlocks. Rows 5 to 11 all follow row 2. The group belongs to the row: 60031 has none
// here, but is in group 21 in Tasks.
static_assert(std::size(kContactsRows) == 20);

// AlarmNotes: display name 59004, block "AlarmNotes.Colors".
constexpr ColorRow kAlarmNotesRows[] = {
    // #  {colour id, offset, default, parent colour id (0: none), group (0: none)}
    /*  0 */ {60085, At(0), 0x800000, 0, 34},
    /*  1 */ {60082, Single(kAlarmNoteView1Single), 0xFFCE9C, 0, 0},
    /*  2 */ {60001, At(4), 0xFFFFFF, 0, 0},
    /*  3 */ {60031, At(12), 0xFF0000, 0, 21},
    /*  4 */ {60097, At(16), 0x000000, 0, 0},
    /*  5 */ {60098, At(20), 0xC0C0C0, 0, 0},
    /*  6 */ {60105, Single(kAlarmNoteView2Single), 0x000000, 0, 0},
};
// Five rows use the block, with no row for offset 8, and two use single values. Those two are
// saved as REG_DWORD values of their own, apart from the 24 bytes of the block.
static_assert(std::size(kAlarmNotesRows) == 7);

// Previews: display name 63634, block "Previews.Colors".
constexpr ColorRow kPreviewsRows[] = {
    // #  {colour id, offset, default, parent colour id (0: none), group (0: none)}
    /*  0 */ {63625, At(0), 0xFFFFFF, 0, 0},
    /*  1 */ {63626, At(4), 0x000000, 0, 0},
    /*  2 */ {63627, At(8), 0x800000, 0, 0},
    /*  3 */ {63628, At(12), 0xFFFFFF, 0, 0},
    /*  4 */ {63629, At(16), 0x000000, 0, 0},
    /*  5 */ {63630, At(20), 0x800000, 0, 0},
    /*  6 */ {63631, At(24), 0xFFFFFF, 0, 0},
    /*  7 */ {63632, At(28), 0x000000, 0, 0},
    /*  8 */ {63633, At(32), 0x800000, 0, 0},
};
// PreviewBackground, PreviewText and PreviewSecondText name these rows by fixed numbers, so their
// order must not change without changing those functions. With entry number e the offset is 4 * e,
// and the nine rows fill the 36 bytes.
static_assert(std::size(kPreviewsRows) == 9);

// Indexed by the k...Block numbers, so the order must match the header. Names and sizes are the
// stored format: under another name, values saved earlier are no longer found, and with a smaller
// size they no longer fit the read buffer size and are skipped. DatePicker has no row table; its
// 24 bytes are reached through DatePickerSlot.
constexpr StoredBlock kStoredBlocks[] = {
    {u"Today.Colors", 92},      {u"Agenda.Colors", 104},  {u"HourlyDay.Colors", 100},
    {u"HourlyWeek.Colors", 96}, {u"Week.Colors", 128},    {u"Year.Colors", 16},
    {u"Month.Colors", 200},     {u"Tasks.Colors", 48},    {u"Contacts.Colors", 80},
    {u"AlarmNotes.Colors", 24}, {u"Previews.Colors", 36}, {u"DatePicker.Colors", 24},
};
// Checks the number of blocks but not their order, so two swapped lines can get past it.
static_assert(std::size(kStoredBlocks) == kStoredBlockCount);

// Indexed by the k...Single numbers: rows refer to the position and the registry to the name, so
// swapping two lines would load each saved colour into the other's place.
constexpr const char16_t* kSingleValueNames[] = {
    u"Color.AlarmNoteView.1",
    u"Color.AlarmNoteView.2",
    u"Color.TasksView.1",
};
static_assert(std::size(kSingleValueNames) == kSingleValueCount);

// Adds the block number a row leaves out. At(12) in Agenda becomes {Block, 1, 12}, while Single(2)
// becomes {Single, 2, 0}: for the other two kinds `where` moves into the index and the offset
// stays 0. Keeping it 0 matters because slots are compared field by field.
constexpr ValueSlot SlotOf(const RowPlace& place, int block) {
  if (place.kind == SlotKind::Block) {
    return {SlotKind::Block, static_cast<std::uint8_t>(block), place.where};
  }
  return {place.kind, static_cast<std::uint8_t>(place.where), 0};
}

// Turns the parent's id into its slot while compiling, so that following a parent at run time
// takes no search. For row 2 of Today, parent 60003 is found in row 0 and gives {Block, 0, 12}. It
// goes one step up and does not look at the parent's own parent.
template <std::size_t N>
constexpr ValueSlot ParentSlot(const ColorRow (&rows)[N], std::uint32_t parentId, int block) {
  if (parentId == 0) return kNoSlot;
  for (const ColorRow& row : rows) {
    if (row.colorId == parentId) return SlotOf(row.place, block);
  }
  // An id that is not in the table would end up here looking like "no parent", while BuildTable
  // still sets canInherit to 1. RowsAreConsistent prevents that combination.
  return kNoSlot;
}

// Keeps the row order, so entry i is row i. Because canInherit and the parent slot both come from
// parentId, they agree as long as the parent is found in the same table.
template <std::size_t N>
constexpr std::array<ColorEntry, N> BuildTable(const ColorRow (&rows)[N], int block) {
  std::array<ColorEntry, N> entries{};
  for (std::size_t i = 0; i < N; ++i) {
    const ColorRow& row = rows[i];
    entries[i] = ColorEntry{row.colorId,
                            SlotOf(row.place, block),
                            row.parentId != 0 ? 1u : 0u,
                            ParentSlot(rows, row.parentId, block),
                            row.defaultValue,
                            row.group};
  }
  return entries;
}

// Rule 3 of the header for one table: its block offsets and its parents and groups.
template <std::size_t N>
constexpr bool RowsAreConsistent(const ColorRow (&rows)[N], int block) {
  // The size comes from the block number passed in, so each call must pair a table's rows with
  // that table's own block.
  const std::uint32_t size = kStoredBlocks[block].size;
  for (std::size_t i = 0; i < N; ++i) {
    const ColorRow& row = rows[i];
    if (row.group > kHighestGroup) return false;
    if (row.place.kind == SlotKind::Block) {
      // The whole word has to fit, not just its first byte. In Month, 196 + 4 = 200 passes; in
      // Year, offset 16 would give 20 against a size of 16 and fail.
      if (row.place.where % 4 != 0 || row.place.where + 4u > size) return false;
      // Comparing with the earlier rows alone is enough, as each pair is met once. Two rows at one
      // offset would overwrite each other's colour.
      for (std::size_t j = 0; j < i; ++j) {
        if (rows[j].place.kind == SlotKind::Block && rows[j].place.where == row.place.where) {
          return false;
        }
      }
    }
    if (row.parentId != 0) {
      // A row that is its own parent would count as following it whatever its value, and
      // inheriting would do nothing.
      if (row.parentId == row.colorId) return false;
      std::size_t found = 0;
      for (const ColorRow& other : rows) {
        if (other.colorId == row.parentId) ++found;
      }
      // None found would leave the entry without a parent slot; two would make ParentSlot silently
      // take the first.
      if (found != 1) return false;
    }
  }
  return true;
}

// A failed rule stops the build here, which is why the run-time code can use the offsets without
// checking them again.
static_assert(RowsAreConsistent(kTodayRows, kTodayBlock));
static_assert(RowsAreConsistent(kHourlyDayRows, kHourlyDayBlock));
static_assert(RowsAreConsistent(kHourlyWeekRows, kHourlyWeekBlock));
static_assert(RowsAreConsistent(kWeekRows, kWeekBlock));
static_assert(RowsAreConsistent(kAgendaRows, kAgendaBlock));
static_assert(RowsAreConsistent(kMonthRows, kMonthBlock));
static_assert(RowsAreConsistent(kYearRows, kYearBlock));
static_assert(RowsAreConsistent(kTasksRows, kTasksBlock));
static_assert(RowsAreConsistent(kContactsRows, kContactsBlock));
static_assert(RowsAreConsistent(kAlarmNotesRows, kAlarmNotesBlock));
static_assert(RowsAreConsistent(kPreviewsRows, kPreviewsBlock));

// These arrays must have static storage: kColorTables holds spans into them, not copies, and a
// constant span cannot point at a temporary or local array.
constexpr auto kTodayEntries = BuildTable(kTodayRows, kTodayBlock);
constexpr auto kHourlyDayEntries = BuildTable(kHourlyDayRows, kHourlyDayBlock);
constexpr auto kHourlyWeekEntries = BuildTable(kHourlyWeekRows, kHourlyWeekBlock);
constexpr auto kWeekEntries = BuildTable(kWeekRows, kWeekBlock);
constexpr auto kAgendaEntries = BuildTable(kAgendaRows, kAgendaBlock);
constexpr auto kMonthEntries = BuildTable(kMonthRows, kMonthBlock);
constexpr auto kYearEntries = BuildTable(kYearRows, kYearBlock);
constexpr auto kTasksEntries = BuildTable(kTasksRows, kTasksBlock);
constexpr auto kContactsEntries = BuildTable(kContactsRows, kContactsBlock);
constexpr auto kAlarmNotesEntries = BuildTable(kAlarmNotesRows, kAlarmNotesBlock);
constexpr auto kPreviewsEntries = BuildTable(kPreviewsRows, kPreviewsBlock);

// Ordered by the k...Table numbers, which follow a different order than the blocks: Year is table
// 6 with block 5, Month is table 5 with block 6. Callers index this array directly, so a moved
// line changes what a table number means.
constexpr ColorTable kColorTables[] = {
    {59000, kTodayBlock, kTodayEntries},
    {59008, kHourlyDayBlock, kHourlyDayEntries},
    {59009, kHourlyWeekBlock, kHourlyWeekEntries},
    {59002, kWeekBlock, kWeekEntries},
    {59001, kAgendaBlock, kAgendaEntries},
    {59003, kMonthBlock, kMonthEntries},
    {59005, kYearBlock, kYearEntries},
    {59006, kTasksBlock, kTasksEntries},
    {59007, kContactsBlock, kContactsEntries},
    {59004, kAlarmNotesBlock, kAlarmNotesEntries},
    {63634, kPreviewsBlock, kPreviewsEntries},
};
// Covers the count alone; the order against the k...Table numbers has to be kept by hand.
static_assert(std::size(kColorTables) == kTableCount);

// Every single value and unstored place belongs to exactly one entry, so that no two
// entries share a value behind each other's back.
constexpr bool PlacesUsedOnce() {
  // Counts how many entries claim each place. As the tables stand, the singles are claimed by rows
  // 1 and 6 of AlarmNotes and row 6 of Tasks, the unstored places by row 4 of Year and row 1 of
  // Tasks.
  int singles[kSingleValueCount] = {};
  int unstored[kUnstoredCount] = {};
  for (const ColorTable& table : kColorTables) {
    for (const ColorEntry& entry : table.entries) {
      if (entry.slot.kind == SlotKind::Single) {
        // Tested before counting, so a wrong number makes the check fail instead of indexing past
        // the array.
        if (entry.slot.index >= kSingleValueCount) return false;
        ++singles[entry.slot.index];
      } else if (entry.slot.kind == SlotKind::Unstored) {
        if (entry.slot.index >= kUnstoredCount) return false;
        ++unstored[entry.slot.index];
      } else if (entry.slot.index != table.block) {
        return false;
      }
    }
  }
  // A count of 0 is refused as well as 2: a place without an entry would not get a default from
  // ResetTable.
  for (int count : singles) {
    if (count != 1) return false;
  }
  for (int count : unstored) {
    if (count != 1) return false;
  }
  return true;
}
static_assert(PlacesUsedOnce());

// The state and the read buffer in colours.cpp give each block kLargestBlockSize bytes, so a
// larger block would run past them. The match must be exact: Month's 200 sets the limit, and a
// constant left too high also fails.
constexpr bool LargestBlockIsLargest() {
  std::uint32_t largest = 0;
  for (const StoredBlock& block : kStoredBlocks) {
    // Block values are made of 4-byte words, so a size such as 90 would end in half a word.
    if (block.size % 4 != 0) return false;
    if (block.size > largest) largest = block.size;
  }
  return largest == kLargestBlockSize;
}
static_assert(LargestBlockIsLargest());

}  // namespace

// Returns a view of constant data that lasts for the whole program, so callers may keep the span
// and pointers to its entries. Table() and Entry() rely on this.
std::span<const ColorTable, kTableCount> ColorTables() {
  return kColorTables;
}

// Includes the DatePicker block, which has no ColorTable, so a loop over the tables does not reach
// every stored block.
std::span<const StoredBlock, kStoredBlockCount> StoredBlocks() {
  return kStoredBlocks;
}

// The names are literals ending in a zero character and can be passed on as registry value names
// as they are.
std::span<const char16_t* const, kSingleValueCount> SingleValueNames() {
  return kSingleValueNames;
}

}  // namespace qv::colours
