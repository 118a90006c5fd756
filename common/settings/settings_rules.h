// Inside the settings module: the validation rules of each block and where each view's
// category filter lives. LoadSettings runs a block's rule right after reading it.
#pragma once

#include <cstdint>
#include <span>

#include "common/settings/settings.h"

namespace qv::settings::rules {

void ValidateApplication(Block<application::kSize>& block);
void ValidateCoreGlobal(Block<core_global::kSize>& block);
void ValidateCoreDisplay(Block<core_display::kSize>& block);
void ValidateCoreNotes(Block<core_notes::kSize>& block);
void ValidateTodayOpt(Block<today_opt::kSize>& block);
void ValidateAgendaOpt(Block<agenda_opt::kSize>& block);
void ValidateHourlyDayOpt(Block<hourly_day_opt::kSize>& block);
void ValidateHourlyWeekOpt(Block<hourly_week_opt::kSize>& block);
void ValidateWeekOpt(Block<week_opt::kSize>& block);
void ValidateMonthOpt(Block<month_opt::kSize>& block);
void ValidateYearOpt(Block<year_opt::kSize>& block);
void ValidateTasksOpt(Block<tasks_opt::kSize>& block);
void ValidateTasksState(Block<tasks_state::kSize>& block);
void ValidateContactsOpt(Block<contacts_opt::kSize>& block);
void ValidateContactsState(Block<contacts_state::kSize>& block);
void ValidateAlarmNotesOpt(Block<alarm_notes_opt::kSize>& block);
void ValidateAlarmNotesState(Block<alarm_notes_state::kSize>& block);
// The first "ViewOrder" entry lies from 100 to 107.
void ValidateViewOrder(Block<view_order::kSize>& block);

// An earlier "Tasks.State" of 104 bytes moved into the current layout: its first 72
// bytes (with a filter of categories 0 to 255) in place, its last 32 to the carried
// bytes at 168. The rest of `block` is left as it is.
void MoveEarlierTasksState(std::span<const std::uint8_t, tasks_state::kEarlierSize> earlier,
                           Block<tasks_state::kSize>& block);

// A view's stored "CatFilter." value and the 132 bytes of its state block that hold the
// same filter.
struct ViewFilterPlace {
  const char16_t* valueName;
  std::uint32_t viewBit;
};

// In the order of the views' filter bits: Today, HourlyDay, HourlyWeek, Week, Agenda,
// Month, Tasks, Contacts.
std::span<const ViewFilterPlace> ViewFilterPlaces();

// The 132 bytes of the view's filter in its state block; empty for any other bit.
std::span<std::uint8_t> FilterArea(Settings& settings, std::uint32_t viewBit);
std::span<const std::uint8_t> FilterArea(const Settings& settings, std::uint32_t viewBit);

}  // namespace qv::settings::rules
