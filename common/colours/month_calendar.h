// The month-calendar control as the date-picker colours see it: six colours read with
// MCM_GETCOLOR and written with MCM_SETCOLOR, by colour index.
//
// The platform layer has no windows of its own, so the program installs a factory that
// makes a real control (the Qt programs) and tests install one that records what was
// asked.
//
// Rules kept on purpose:
//  1. A control made by the factory is destroyed (its window included) when the
//     MonthCalendarControl object is destroyed.
//  2. With no factory installed, or when it gives no control, nothing is created and the
//     caller keeps the colours it had.
//
// Threading: the factory is installed and called on the user-interface thread; the
// control belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/platform/handles.h"

namespace qv::colours {

// Colour indexes of a month-calendar control.
inline constexpr int MCSC_BACKGROUND = 0;
inline constexpr int MCSC_TEXT = 1;
inline constexpr int MCSC_TITLEBK = 2;
inline constexpr int MCSC_TITLETEXT = 3;
inline constexpr int MCSC_MONTHBK = 4;
inline constexpr int MCSC_TRAILINGTEXT = 5;

inline constexpr char16_t kMonthCalendarClass[] = u"SysMonthCal32";

// A month-calendar control (rule 1).
class MonthCalendarControl {
 public:
  virtual ~MonthCalendarControl() = default;
  // MCM_GETCOLOR: the colour at an MCSC_ index.
  virtual std::uint32_t GetColor(int mcscIndex) = 0;
  // MCM_SETCOLOR: sets the colour at an MCSC_ index.
  virtual void SetColor(int mcscIndex, std::uint32_t colour) = 0;
};

// A control to create: a child window of `parent` of class `className` at (0, 0) with
// the given size and control identifier, shown or hidden.
struct MonthCalendarRequest {
  platform::HWnd parent = platform::kNoWindow;
  std::u16string className;
  int width = 0;
  int height = 0;
  int controlId = 0;
  bool visible = false;
};

// Makes the control, or gives null when it cannot (rule 2).
using MonthCalendarFactory =
    std::function<std::unique_ptr<MonthCalendarControl>(const MonthCalendarRequest&)>;

// Installs the factory of the process (an empty one removes it); returns the factory that
// was installed before.
MonthCalendarFactory SetMonthCalendarFactory(MonthCalendarFactory factory);

// Makes a control with the installed factory; null without one (rule 2).
std::unique_ptr<MonthCalendarControl> CreateMonthCalendar(const MonthCalendarRequest& request);

}  // namespace qv::colours
