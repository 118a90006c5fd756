/*
 * Backs a month-calendar control with a QCalendarWidget and an array of six colour values. The
 * array is filled from the widget's palette; reads are answered from it, while a write stores one
 * value and then pushes the whole set to the widget. A maker function resolves the parent, builds
 * the widget and hands it to the control that will delete it. The install call binds that function
 * and its resolver into the process-wide factory.
 */
#include "common/colours/qt_month_calendar.h"

#include <QCalendarWidget>
#include <QTextCharFormat>
#include <array>

namespace qv::colours {

namespace {

// Colour values are 0x00BBGGRR.
QColor ToQColor(std::uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

std::uint32_t FromQColor(const QColor& colour) {
  return static_cast<std::uint32_t>(colour.red()) |
         (static_cast<std::uint32_t>(colour.green()) << 8) |
         (static_cast<std::uint32_t>(colour.blue()) << 16);
}

class QtMonthCalendar final : public MonthCalendarControl {
 public:
  // Takes ownership of the widget, which must not be null because its palette is read here.
  explicit QtMonthCalendar(QCalendarWidget* widget) : widget_(widget) {
    const QPalette palette = widget->palette();
    colours_[MCSC_BACKGROUND] = FromQColor(palette.color(QPalette::Window));
    colours_[MCSC_TEXT] = FromQColor(palette.color(QPalette::Text));
    colours_[MCSC_TITLEBK] = FromQColor(palette.color(QPalette::Highlight));
    colours_[MCSC_TITLETEXT] = FromQColor(palette.color(QPalette::HighlightedText));
    colours_[MCSC_MONTHBK] = FromQColor(palette.color(QPalette::Base));
    colours_[MCSC_TRAILINGTEXT] = FromQColor(palette.color(QPalette::Disabled, QPalette::Text));
  }
  ~QtMonthCalendar() override { delete widget_; }
  QtMonthCalendar(const QtMonthCalendar&) = delete;
  QtMonthCalendar& operator=(const QtMonthCalendar&) = delete;

  std::uint32_t GetColor(int index) override {
    // An index outside 0 to 5 gives 0, which is also the value of black.
    return index >= 0 && index < static_cast<int>(colours_.size()) ? colours_[index] : 0;
  }

  void SetColor(int index, std::uint32_t colour) override {
    if (index < 0 || index >= static_cast<int>(colours_.size())) return;
    colours_[index] = colour & 0x00FFFFFF;
    Apply();
  }

 private:
  void Apply() {
    // Starting from the current palette leaves the roles not named below as they were.
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, ToQColor(colours_[MCSC_BACKGROUND]));
    palette.setColor(QPalette::Text, ToQColor(colours_[MCSC_TEXT]));
    palette.setColor(QPalette::Base, ToQColor(colours_[MCSC_MONTHBK]));
    palette.setColor(QPalette::Highlight, ToQColor(colours_[MCSC_TITLEBK]));
    palette.setColor(QPalette::HighlightedText, ToQColor(colours_[MCSC_TITLETEXT]));
    // The Text call above sets that role in all colour groups, so this one has to come after it,
    // or the greyed days would take the normal text colour.
    palette.setColor(QPalette::Disabled, QPalette::Text, ToQColor(colours_[MCSC_TRAILINGTEXT]));
    widget_->setPalette(palette);
    // The bar is found by Qt's internal object name; when no child has that name, only this part
    // is skipped.
    if (QWidget* bar = widget_->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
      QPalette barPalette = bar->palette();
      barPalette.setColor(QPalette::Window, ToQColor(colours_[MCSC_TITLEBK]));
      barPalette.setColor(QPalette::ButtonText, ToQColor(colours_[MCSC_TITLETEXT]));
      bar->setAutoFillBackground(true);
      bar->setPalette(barPalette);
    }
    QTextCharFormat header;
    header.setBackground(ToQColor(colours_[MCSC_TITLEBK]));
    header.setForeground(ToQColor(colours_[MCSC_TITLETEXT]));
    widget_->setHeaderTextFormat(header);
  }

  QCalendarWidget* widget_;
  std::array<std::uint32_t, 6> colours_{};
};

}  // namespace

std::unique_ptr<MonthCalendarControl> MakeQtMonthCalendar(const MonthCalendarRequest& request,
                                                          const WidgetResolver& parentOf) {
  // An empty resolver cannot be called, so it counts as finding no parent.
  QWidget* parent = parentOf ? parentOf(request.parent) : nullptr;
  auto* widget = new QCalendarWidget(parent);
  widget->setGeometry(0, 0, request.width, request.height);
  widget->setVisible(request.visible);
  return std::make_unique<QtMonthCalendar>(widget);
}

void InstallQtMonthCalendar(WidgetResolver parentOf) {
  // The lambda holds the resolver, which therefore lives as long as the factory does.
  SetMonthCalendarFactory([parentOf = std::move(parentOf)](const MonthCalendarRequest& request) {
    return MakeQtMonthCalendar(request, parentOf);
  });
}

}  // namespace qv::colours
