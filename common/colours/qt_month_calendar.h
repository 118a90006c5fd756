// The month-calendar control of the Qt programs: Qt's calendar widget behind the
// MonthCalendarControl that the date-picker colours are captured from and applied to.
//
// Rules kept on purpose:
//  1. A fresh control answers GetColor with the colours it is drawn in: the window
//     background, the text, the title (the navigation bar) and its text, the month's
//     background and the greyed days of the months around it, from the widget's palette.
//  2. SetColor changes what the widget draws at once and GetColor then gives the colour
//     set (the top byte is dropped, as colour values carry none).
//  3. The widget is a child of the parent's widget when the resolver finds one, else a
//     hidden top-level widget; it is destroyed with the control.
//
// Threading: the GUI thread.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "common/colours/month_calendar.h"

class QCalendarWidget;

namespace qv::colours {

// The widget of a window handle, or null.
using WidgetResolver = std::function<QWidget*(platform::HWnd)>;

// Makes a control (rules 1 and 3).
std::unique_ptr<MonthCalendarControl> MakeQtMonthCalendar(const MonthCalendarRequest& request,
                                                          const WidgetResolver& parentOf);

// Installs MakeQtMonthCalendar as the process's factory.
void InstallQtMonthCalendar(WidgetResolver parentOf);

}  // namespace qv::colours
