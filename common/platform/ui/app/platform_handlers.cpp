// The program-wide set-up of the platform layer's Qt parts, once the Qt application
// exists: one style and one font on every machine, message boxes on QMessageBox and
// the desktop's bell for MessageBeep.
#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

#include "common/platform/ui/app/application.h"
#include "common/platform/ui/dialogs/qt_message_box.h"
#include "common/platform/ui/gdi/fonts.h"
#include "common/platform/ui/gdi/screen.h"
#include "common/platform/windows/beep.h"

namespace qv::platform {

namespace {

// The suite's dialog font: 8 points of its face, at the screen's resolution.
constexpr char16_t kDialogFace[] = u"Tahoma";
constexpr int kDialogPoints = 8;

// Fusion with the sizes it gives in pixels (check marks, radio buttons, scroll bars,
// icons) scaled from 96 dpi to the screen's, as the suite's own measures are.
class ScaledStyle : public QProxyStyle {
 public:
  explicit ScaledStyle(int dpi)
      : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), dpi_(dpi) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int size = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
      case PM_IndicatorWidth:
      case PM_IndicatorHeight:
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
      case PM_ScrollBarExtent:
      case PM_SmallIconSize:
      case PM_ButtonIconSize:
      case PM_ListViewIconSize:
      case PM_MessageBoxIconSize:
      case PM_ToolBarIconSize:
        return ScaleToDpi(size, dpi_);
      default:
        return size;
    }
  }

 private:
  int dpi_;
};

}  // namespace

void InstallPlatformHandlers() {
  // Fusion draws the same everywhere, so a layout and a screenshot look alike on every
  // desktop; the widgets that Qt makes itself (message boxes, file dialogs) take the
  // dialog font scaled to the screen, as the suite's own controls do.
  QApplication::setStyle(new ScaledStyle(ScreenDpiX()));
  QApplication::setFont(FontForFace(kDialogFace, PointsToPixels(kDialogPoints, ScreenDpiY())));
  InstallQtMessageBoxHandler();
  SetBeeper([](std::uint32_t) { QApplication::beep(); });
}

}  // namespace qv::platform
