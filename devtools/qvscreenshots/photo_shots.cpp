// The contact photo picker as a user sees it: for a contact with no pictures yet, with a
// picture and a company logo stored, for a contact without a company, and in German.
//
// Rules kept on purpose:
//  1. The dialog is the program's own (PhotoProgram), so the picture is what users see;
//     it is grabbed before anything can take the activation from it, which would close
//     it.
//  2. The pictures are drawn here and stored as a person's picture and a company's logo
//     usually are, a JPEG and a GIF, under the names the picker itself makes from the
//     contact (PictureBasePath).
//  3. "Lang" is written to the suite key and read by the program, as on a device set to
//     German, and set back to English afterwards.
//
// Threading: the UI thread.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/files.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/registry/registry.h"
#include "devtools/qvdevice/device_setup.h"
#include "devtools/qvscreenshots/screenshots.h"
#include "photo/app/photo_program.h"
#include "photo/picker/contact_pictures.h"
#include "photo/picker/picker_settings.h"
#include "photo/picker/picker_texts.h"

namespace qv::devtools {

namespace fs = std::filesystem;

namespace {

using platform::MakeProp;
using platform::Oid;

// A contact record in the contacts database, made when missing; its identifier, or 0.
std::uint32_t AddContact(std::u16string_view fileAs, std::u16string_view company) {
  Oid database = platform::kNoOid;
  platform::DbHandle contacts = platform::OpenDatabase(&database, pim::kContactsDbName, 0, 0);
  if (!contacts) {
    const platform::SortOrderSpec byName[] = {{pim::kPropContactDisplayName, 0}};
    database = platform::CreateDatabase(pim::kContactsDbName, 0, byName);
    if (database == platform::kNoOid) return 0;
    contacts = platform::OpenDatabase(&database, u"", 0, 0);
    if (!contacts) return 0;
  }
  std::vector<platform::PropVal> props = {
      MakeProp(pim::kPropContactDisplayName, std::u16string(fileAs))};
  if (!company.empty()) props.push_back(MakeProp(pim::kPropCompanyName, std::u16string(company)));
  return static_cast<std::uint32_t>(platform::WriteRecordProps(contacts, platform::kNoOid, props));
}

// A portrait of our own: head and shoulders on a sky-blue ground, taller than wide.
QImage Portrait() {
  QImage image(120, 150, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 150);
  sky.setColorAt(0, QColor(120, 180, 235));
  sky.setColorAt(1, QColor(215, 235, 250));
  painter.fillRect(image.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(40, 70, 120));  // jacket
  painter.drawEllipse(QRectF(10, 110, 100, 90));
  painter.setBrush(QColor(235, 195, 160));  // neck and face
  painter.drawRect(QRectF(50, 90, 20, 25));
  painter.drawEllipse(QRectF(32, 30, 56, 70));
  painter.setBrush(QColor(90, 55, 30));  // hair
  QPainterPath hair;
  hair.moveTo(30, 58);
  hair.cubicTo(26, 18, 94, 18, 90, 58);
  hair.cubicTo(80, 38, 44, 38, 30, 58);
  painter.drawPath(hair);
  painter.setBrush(QColor(40, 40, 40));  // eyes
  painter.drawEllipse(QRectF(46, 58, 7, 7));
  painter.drawEllipse(QRectF(67, 58, 7, 7));
  painter.setPen(QPen(QColor(150, 60, 60), 2.5, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(QRectF(48, 66, 24, 18), 200 * 16, 140 * 16);  // smile
  return image;
}

// A company logo of a few flat colours, wider than tall.
QImage Logo() {
  QImage image(160, 90, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(200, 30, 40));
  painter.drawPolygon(QPolygonF({QPointF(6, 78), QPointF(34, 12), QPointF(62, 78)}));
  painter.setBrush(Qt::white);
  painter.drawPolygon(QPolygonF({QPointF(24, 78), QPointF(34, 54), QPointF(44, 78)}));
  painter.setPen(QColor(30, 40, 90));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(24);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRectF(64, 10, 92, 70), Qt::AlignCenter, QStringLiteral("ACME"));
  return image;
}

// `image` as a GIF file: Qt reads GIF but does not write it. The codes stay 8 bits wide
// (a palette of at most 128 colours and a clear code well before the table would need 9
// bits), so the file needs no compression at all.
QByteArray GifFile(const QImage& image) {
  constexpr int kPaletteSize = 128;
  constexpr int kClearCode = kPaletteSize;
  constexpr int kEndCode = kPaletteSize + 1;
  constexpr int kCodesBetweenClears = 100;
  // A small palette: the logo's own colours and a ramp of greys for the edges of letters.
  QList<QRgb> palette = {qRgb(255, 255, 255), qRgb(200, 30, 40), qRgb(30, 40, 90)};
  for (int level = 0; level < 16; ++level)
    palette.push_back(qRgb(level * 17, level * 17, level * 17));
  const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, palette,
                                               Qt::ThresholdDither | Qt::AvoidDither);
  QByteArray out("GIF89a");
  auto put16 = [&out](int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8 & 0xFF));
  };
  put16(image.width());
  put16(image.height());
  out.append(static_cast<char>(0xF6));  // global palette of 2^(6+1) entries
  out.append('\0');
  out.append('\0');
  for (int i = 0; i < kPaletteSize; ++i) {
    const QRgb colour = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
    out.append(static_cast<char>(qRed(colour)));
    out.append(static_cast<char>(qGreen(colour)));
    out.append(static_cast<char>(qBlue(colour)));
  }
  out.append(',');
  put16(0);
  put16(0);
  put16(image.width());
  put16(image.height());
  out.append('\0');
  out.append(static_cast<char>(7));  // the smallest code size: codes of 8 bits
  QByteArray codes;
  int sinceClear = kCodesBetweenClears;
  for (int y = 0; y < indexed.height(); ++y) {
    const uchar* line = indexed.constScanLine(y);
    for (int x = 0; x < indexed.width(); ++x) {
      if (sinceClear == kCodesBetweenClears) {
        codes.append(static_cast<char>(kClearCode));
        sinceClear = 0;
      }
      codes.append(static_cast<char>(line[x]));
      ++sinceClear;
    }
  }
  codes.append(static_cast<char>(kEndCode));
  for (qsizetype at = 0; at < codes.size(); at += 255) {
    const qsizetype length = std::min<qsizetype>(255, codes.size() - at);
    out.append(static_cast<char>(length));
    out.append(codes.mid(at, length));
  }
  out.append('\0');
  out.append(';');
  return out;
}

QByteArray JpegFile(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 90);
  return bytes;
}

// Stores `bytes` as the picture of `name` with `extension`, where the picker finds it.
// False when the bytes are not a picture Qt reads back, or cannot be written.
bool StorePicture(std::u16string_view name, std::u16string_view extension,
                  const QByteArray& bytes) {
  if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) return false;
  const std::u16string base = photo::PictureBasePath(photo::PictureFolder(), name);
  if (base.empty()) return false;
  const platform::FileHandle file = platform::CreateFile(
      base + std::u16string(extension), platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
  if (!file) return false;
  std::uint32_t written = 0;
  return platform::WriteFile(file, bytes.constData(), static_cast<std::uint32_t>(bytes.size()),
                             &written) &&
         written == static_cast<std::uint32_t>(bytes.size());
}

bool WriteLanguage(std::u16string_view code) {
  platform::HKey suite;
  if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kSuiteKey, &suite) !=
      platform::ERROR_SUCCESS) {
    return false;
  }
  const bool written = platform::RegWriteString(suite, u"Lang", code) == platform::ERROR_SUCCESS;
  platform::RegCloseKey(suite);
  return written;
}

// The picker for `contactId`, opened as a start for that contact opens it, grabbed.
bool ShotPicker(platform::Application& app, std::uint32_t contactId, const fs::path& file) {
  if (contactId == 0) return false;
  photo::PhotoProgram program(app, contactId, photo::PickerTexts::FromSettings());
  if (!program.Open()) return false;
  program.OpenDialog();
  if (program.dialogHost() == nullptr || !program.DialogOpen()) return false;
  return program.dialogHost()->window()->grab().save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace

bool ShotPhotoStates(platform::Application& app, const fs::path& folder, const std::string& dpi) {
  auto file = [&folder, &dpi](const char* name) {
    return folder / ("qvphoto-" + std::string(name) + "-" + dpi + ".png");
  };
  constexpr char16_t kFileAs[] = u"Smith, John";
  constexpr char16_t kCompany[] = u"Acme Corporation";
  const std::uint32_t john = AddContact(kFileAs, kCompany);
  const std::uint32_t anna = AddContact(u"Baker, Anna", u"");
  bool saved = ShotPicker(app, john, file("empty"));
  saved = StorePicture(kFileAs, u".jpg", JpegFile(Portrait())) && saved;
  saved = StorePicture(kCompany, u".gif", GifFile(Logo())) && saved;
  saved = ShotPicker(app, john, file("pictures")) && saved;
  saved = ShotPicker(app, anna, file("disabled")) && saved;
  saved = WriteLanguage(u"DE") && saved;
  saved = ShotPicker(app, john, file("german")) && saved;
  saved = WriteLanguage(u"EN") && saved;
  return saved;
}

}  // namespace qv::devtools
