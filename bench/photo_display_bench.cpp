// Drawing the picker's two image buttons with a 12-megapixel camera JPEG stored for each
// name: the first drawing (both files read and decoded), a repaint (both files unchanged),
// and for comparison one picture decoded at full size and stretched, as every drawing
// would cost without the scaled decode and the per-version cache.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <memory>
#include <string>

#include "common/display/dpi_scale.h"
#include "common/platform/files.h"
#include "common/platform/ui/gdi/dc.h"
#include "photo/display/picture_display.h"
#include "resources/photo/photo_resources.h"
#include "testing/temp_device.h"

namespace {

using namespace qv::photo;
using qv::platform::Bitmap;
using qv::platform::CustomDraw;
using qv::platform::Dc;

// Measures drawing through a picture holder that is global to the process: it has to be prepared
// before a drawing, and each benchmark that uses it releases it at the end so the next starts
// fresh. The pictures are files on a temporary device, written once from a single generated JPEG.
// The comparison benchmark bypasses the holder and works on that JPEG in memory. A main of its own
// is needed because a Qt application object must exist around the runs.
constexpr char16_t kFolder[] = u"\\My Documents\\Photos";
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Red and green rise slowly and never wrap: 3999 / 16 and 2999 / 12 both give 249. Blue wraps
// often, as 37 * 7 = 259 becomes 3, which leaves the encoder detail it cannot compress away.
QByteArray CameraJpeg() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      // Smooth colour with fine texture, so the file is of a photograph's size.
      row[x] = qRgb((x / 16) & 0xFF, (y / 12) & 0xFF, ((x ^ y) * 7) & 0xFF);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

// The device comes first because the constructor body writes into it. The file names are the names
// DrawBoth passes, plus ".jpg".
struct Fixture {
  qv::testing::TempDevice device;
  QByteArray jpeg = CameraJpeg();

  Fixture() {
    qv::display::InitDpiScale();
    qv::platform::CreateDirectory(kFolder);
    for (const char* name : {"Smith, John.jpg", "Acme.jpg"}) {
      QFile out(QString::fromStdString(
          device.HostPath(std::string("My Documents/Photos/") + name).string()));
      if (out.open(QIODevice::WriteOnly)) out.write(jpeg);
    }
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void Prepare() {
  PreparePictureHolder([] { return std::u16string(kFolder); }, kFrameBitmap,
                       kDefaultPictureBackground);
}

void DrawBoth(QImage& target) {
  Dc dc(target);
  CustomDraw draw;
  draw.bounds = {0, 0, target.width(), target.height()};
  draw.dc = &dc;
  draw.id = kContactImageButton;
  DrawImageButton(draw, u"Smith, John", u"Select Image");
  draw.id = kCompanyImageButton;
  DrawImageButton(draw, u"Acme", u"Select Image");
}

void BM_FirstDrawing(benchmark::State& state) {
  // Called only so that the files exist before timing starts.
  Shared();
  QImage target(72, 60, QImage::Format_RGB32);
  for (auto _ : state) {
    // Released and prepared again in each pass, inside the timing; otherwise only the first pass
    // would be a first drawing.
    ReleasePictureHolder();
    Prepare();
    DrawBoth(target);
  }
  ReleasePictureHolder();
}
BENCHMARK(BM_FirstDrawing)->Unit(benchmark::kMillisecond);

void BM_Repaint(benchmark::State& state) {
  Shared();
  QImage target(72, 60, QImage::Format_RGB32);
  Prepare();
  // This untimed drawing takes the reading and decoding, leaving repaints for the loop.
  DrawBoth(target);
  for (auto _ : state)
    DrawBoth(target);
  ReleasePictureHolder();
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMicrosecond);

void BM_FullDecodeAndStretchOne(benchmark::State& state) {
  const QByteArray& jpeg = Shared().jpeg;
  for (auto _ : state) {
    Bitmap full;
    full.image = QImage::fromData(jpeg).convertToFormat(QImage::Format_RGB32);
    QImage tile(55, 55, QImage::Format_RGB32);
    Dc dc(tile);
    // 4000 x 3000 fitted to a width of 50 is 37.5 high, cut to 37.
    dc.StretchBlt(1, 7, 50, 37, full, 0, 0, full.Width(), full.Height());
    // Keeps the compiler from dropping work whose pixels nobody reads.
    benchmark::DoNotOptimize(tile.constBits());
  }
}
BENCHMARK(BM_FullDecodeAndStretchOne)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the application object, which picks its platform plugin when constructed;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
