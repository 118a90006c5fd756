/*
 * Turns a name into a finished tile and paints it on owner-drawn buttons. A search goes from
 * FindPicture to the one PictureHolder, whose LookUp answers for a path either from a small cache
 * keyed by file version or by reading and decoding the file; MakeTile then lays background,
 * picture and frame into the held image list. The cache keeps pictures already scaled and placed
 * but without background or frame, so those two can change without a new decode.
 * PreparePictureHolder has to run before a search can find anything, and a later search replaces
 * the list an earlier one returned.
 */
#include "photo/display/picture_display.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "common/display/dpi_scale.h"
#include "common/display/images.h"
#include "common/files/file_names.h"
#include "common/platform/files.h"
#include "common/platform/ui/gdi/dc.h"
#include "common/platform/ui/gdi/screen.h"
#include "resources/photo/photo_resources.h"

namespace qv::photo {
namespace {

using platform::Bitmap;
using platform::ColorRef;
using platform::Dc;
using platform::ImageList;
using platform::Rect;

constexpr std::array<std::u16string_view, 4> kExtensions = {u".bmp", u".jpg", u".jpeg", u".gif"};

// Enough for both buttons and a picture or two being swapped.
constexpr std::size_t kCachedFiles = 4;
// A whole JPEG ends with its end-of-image marker; a little slack allows for padding.
constexpr std::size_t kJpegTrailerSlack = 64;

// Where a picture goes in the tile and at what size (rule 2).
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Integer division cuts off fractions: 400 x 300 in a box of 50 gives a height of 300 * 50 / 400 =
// 37 and a top of (50 - 37) / 2 + 1 = 7. A very long picture can come out with a side of 0, for
// example 1000 x 10, which gives 10 * 50 / 1000 = 0; DecodePicture turns that down.
Placement PlacePicture(int w, int h, int boxX, int boxY) {
  if (w == h) {
    if (w < boxX) return {(boxX - w) / 2 + 1, (boxX - w) / 2 + 1, w, h};
    return {1, 1, boxX, boxY};
  }
  if (w < boxX && h < boxX) return {(boxX - w) / 2 + 1, (boxX - h) / 2 + 1, w, h};
  if (w < h) {
    const int width = w * boxX / h;
    return {(boxX - width) / 2 + 1, 1, width, boxY};
  }
  const int height = h * boxX / w;
  return {1, (boxX - height) / 2 + 1, boxX, height};
}

// A picture decoded and brought to its size in the tile; an invalid picture when the file
// did not decode.
struct PlacedPicture {
  Placement where;
  Bitmap picture;
};

// What the decoders leave out: a truncated file may decode to a partly grey image
// without complaint, so its ending is checked first.
bool LooksWhole(const QByteArray& format, const QByteArray& data) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
  const std::size_t size = static_cast<std::size_t>(data.size());
  if (format == "bmp") {
    return platform::ReadBmpHeader({bytes, size}).has_value();
  }
  if (format == "jpeg") {
    // Entropy-coded data never holds FF D9, so one near the end is the real marker.
    const std::size_t from = size > kJpegTrailerSlack ? size - kJpegTrailerSlack : 0;
    // Walks backwards over byte pairs. The bound keeps i - 1 at or above `from`, so an empty or
    // one-byte file runs no step; with 100 bytes, `from` is 36 and the last pair looked at is
    // bytes 36 and 37.
    for (std::size_t i = size; i-- > from + 1;) {
      if (bytes[i - 1] == 0xFF && bytes[i] == 0xD9) return true;
    }
    return false;
  }
  if (format == "gif") return size > 0 && bytes[size - 1] == 0x3B;
  return false;
}

Bitmap StretchedTo(const QImage& image, const Placement& where) {
  Bitmap source;
  source.image = image.convertToFormat(QImage::Format_RGB32);
  // A JPEG that the reader has already scaled arrives at its final size and leaves here, so it is
  // not resampled a second time.
  if (source.image.width() == where.width && source.image.height() == where.height) {
    return source;
  }
  Bitmap placed = platform::CreateCompatibleBitmap(where.width, where.height);
  Dc dc(placed);
  if (!dc.StretchBlt(0, 0, where.width, where.height, source, 0, 0, source.Width(),
                     source.Height())) {
    return {};
  }
  return placed;
}

// Each failure returns a default PlacedPicture, whose picture is not valid; LookUp caches that
// result too and reports it as Undecodable.
PlacedPicture DecodePicture(const QByteArray& data, int boxX, int boxY) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The format comes from the bytes and not from the extension, so a PNG stored as .jpg is
  // reported as "png" and LooksWhole refuses it.
  reader.setDecideFormatFromContent(true);
  // Orientation data is not applied, so the image read has the same width and height order as
  // reader.size(), from which the placement is worked out.
  reader.setAutoTransform(false);
  const QByteArray format = reader.format();
  if (!LooksWhole(format, data)) return {};
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return {};
  const Placement where = PlacePicture(size.width(), size.height(), boxX, boxY);
  if (where.width < 1 || where.height < 1) return {};
  // The scaled size must be set before read(). It is only used for shrinking; a small JPEG keeps
  // its own size.
  if (format == "jpeg" && (where.width < size.width() || where.height < size.height())) {
    reader.setScaledSize(QSize(where.width, where.height));
  }
  const QImage image = reader.read();
  if (image.isNull()) return {};
  return {where, StretchedTo(image, where)};
}

// The cache key. The box sizes belong to it because the cached picture is already scaled: after a
// change of display scale the same file no longer matches and is decoded for the new box.
struct FileVersion {
  std::u16string path;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  int boxX = 0;
  int boxY = 0;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

struct CachedPicture {
  FileVersion version;
  PlacedPicture placed;
};

// What one extension gave.
enum class Lookup { Missing, Empty, Undecodable, Found };

class PictureHolder {
 public:
  void Prepare(PictureFolderSource folder, std::uint32_t frameBitmapId, ColorRef background) {
    folder_ = std::move(folder);
    frameBitmapId_ = frameBitmapId;
    background_ = background;
    // Frame() rebuilds the list from the new bitmap id when it is next needed. The held tile stays
    // as it is until a search replaces it.
    frame_.Destroy();
    prepared_ = static_cast<bool>(folder_);
  }

  const ImageList* Find(std::u16string_view name, bool reload) {
    std::u16string cleaned(name);
    if (!files::MakeValidFileName(cleaned)) return Held();
    // heldName_ is set only while a search runs or after it succeeded. A failed search clears it,
    // so asking again for a name without a picture searches the folder again even when `reload` is
    // false.
    if (heldName_.empty() || heldName_ != cleaned) {
      held_.Destroy();
      heldName_ = std::move(cleaned);
    } else if (!reload) {
      return Held();
    }
    held_.Destroy();
    if (prepared_) {
      const std::u16string base = folder_() + u"\\" + heldName_;
      for (std::u16string_view extension : kExtensions) {
        const PlacedPicture* placed = nullptr;
        const Lookup lookup = LookUp(base + std::u16string(extension), &placed);
        if (lookup == Lookup::Empty) break;
        if (lookup != Lookup::Found) continue;
        // `placed` points into cache_, which the next LookUp may reorder or shrink, so the tile is
        // made from it at once. If no tile can be made, the next extension is tried.
        held_ = MakeTile(*placed);
        if (held_) return &held_;
      }
    }
    heldName_.clear();
    return nullptr;
  }

  int decodes() const { return decodes_; }

 private:
  const ImageList* Held() const { return held_ ? &held_ : nullptr; }

  Lookup LookUp(const std::u16string& path, const PlacedPicture** placed) {
    // Opened without sharing, as the picker replaces pictures while it runs.
    platform::FileHandle file =
        platform::CreateFile(path, platform::GENERIC_READ, 0, platform::OPEN_EXISTING);
    if (!file) return Lookup::Missing;
    struct stat status {};
    // The size and time are taken from the open handle, so they describe the same file that
    // ReadAll then reads.
    if (fstat(file.NativeFd(), &status) != 0) return Lookup::Missing;
    if (status.st_size == 0) return Lookup::Empty;
    FileVersion version{path,
                        static_cast<std::uint64_t>(status.st_size),
                        status.st_mtim.tv_sec,
                        status.st_mtim.tv_nsec,
                        display::Sx(kPictureBox),
                        display::Sy(kPictureBox)};
    auto cached = std::find_if(cache_.begin(), cache_.end(),
                               [&](const CachedPicture& c) { return c.version == version; });
    if (cached == cache_.end()) {
      std::optional<QByteArray> data = ReadAll(file, version.size);
      if (!data) return Lookup::Empty;  // no memory for it, or it shrank while read
      // Counted before decoding, so a file that fails to decode counts as well.
      ++decodes_;
      PlacedPicture decoded = DecodePicture(*data, version.boxX, version.boxY);
      CachedPicture entry{std::move(version), std::move(decoded)};
      // Older versions of this file are of no more use.
      std::erase_if(cache_, [&](const CachedPicture& c) { return c.version.path == path; });
      // The front entry is the one unused for longest. Dropping old versions of this path first
      // means that a replaced file takes its own place and does not push out another picture.
      if (cache_.size() >= kCachedFiles) cache_.erase(cache_.begin());
      cache_.push_back(std::move(entry));
      cached = cache_.end() - 1;
    } else {
      // The most recently used go last.
      std::rotate(cached, cached + 1, cache_.end());
      cached = cache_.end() - 1;
    }
    if (!cached->placed.picture.Valid()) return Lookup::Undecodable;
    *placed = &cached->placed;
    return Lookup::Found;
  }

  static std::optional<QByteArray> ReadAll(const platform::FileHandle& file, std::uint64_t size) {
    // This limit also keeps the remaining length within the 32-bit count passed to ReadFile.
    if (size > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
    QByteArray data;
    data.resize(static_cast<qsizetype>(size));
    std::uint64_t done = 0;
    // A read may deliver less than was asked for, so the loop goes on until `size` bytes are in. A
    // read of 0 bytes means that the file ended early, and the partial data is dropped.
    while (done < size) {
      std::uint32_t read = 0;
      if (!platform::ReadFile(file, data.data() + done, static_cast<std::uint32_t>(size - done),
                              &read) ||
          read == 0) {
        return std::nullopt;
      }
      done += read;
    }
    return data;
  }

  // The frame at the display's size, its pure green transparent.
  const ImageList& Frame() {
    const int width = display::Sx(kTileSize);
    const int height = display::Sy(kTileSize);
    // The frame is kept as long as the scaled tile size stays the same. After a failure frame_ is
    // left empty, so the next call tries to load it again.
    if (frame_ && frame_.CellWidth() == width && frame_.CellHeight() == height) return frame_;
    frame_.Destroy();
    Bitmap bitmap = platform::ParseBmp(PhotoBitmapFile(frameBitmapId_));
    if (!bitmap.Valid() || !display::ScaleBitmapStrip(bitmap, width, height, 1, 1)) return frame_;
    frame_ = ImageList::Create(width, height, platform::ILC_MASK, 1, 0);
    if (frame_.Add(bitmap, display::kMaskGreen) < 0) frame_.Destroy();
    return frame_;
  }

  // The order of drawing matters: the frame goes last so that its ground colour covers the corners
  // of the picture, and Add then makes that colour the transparent part of the tile.
  ImageList MakeTile(const PlacedPicture& placed) {
    const int width = display::Sx(kTileSize);
    const int height = display::Sy(kTileSize);
    Bitmap tile = platform::CreateCompatibleBitmap(width, height);
    if (!tile.Valid()) return {};
    {
      // The inner block ends the Dc before the tile bitmap is handed to the image list.
      Dc dc(tile);
      dc.FillRect(Rect{0, 0, width, height}, background_);
      // A plain copy is enough, as the picture already has the size given in `where`.
      dc.BitBlt(placed.where.x, placed.where.y, placed.where.width, placed.where.height,
                placed.picture, 0, 0);
      Frame().Draw(dc, 0, 0, 0, platform::ILD_TRANSPARENT);
    }
    ImageList list = ImageList::Create(width, height, platform::ILC_MASK, 0, 2);
    if (list.Add(tile, kTileMaskColour) < 0) return {};
    return list;
  }

  PictureFolderSource folder_;
  std::uint32_t frameBitmapId_ = kFrameBitmap;
  ColorRef background_ = kDefaultPictureBackground;
  bool prepared_ = false;
  ImageList held_;
  std::u16string heldName_;
  ImageList frame_;
  std::vector<CachedPicture> cache_;
  int decodes_ = 0;
};

PictureHolder& Holder() {
  static PictureHolder holder;
  return holder;
}

Rect Shrunk(const Rect& rect, int dx, int dy) {
  return {rect.left + dx, rect.top + dy, rect.right - dx, rect.bottom - dy};
}

}  // namespace

void PreparePictureHolder(PictureFolderSource folder, std::uint32_t frameBitmapId,
                          ColorRef background) {
  Holder().Prepare(std::move(folder), frameBitmapId, background);
}

const ImageList* FindPicture(std::u16string_view name, bool reload) {
  return Holder().Find(name, reload);
}

void DrawImageButton(platform::CustomDraw& draw, std::u16string_view name,
                     std::u16string_view prompt) {
  if (draw.dc == nullptr) return;
  Dc& dc = *draw.dc;
  const ImageList* picture = name.empty() ? nullptr : FindPicture(name, true);
  const bool pressed = (draw.itemState & ODS_SELECTED) != 0;
  const Rect outer = draw.bounds;
  // The whole button is filled first and the face painted over it, so what remains visible is a
  // border of 1 design pixel, or 2 when pressed.
  dc.FillRect(outer, kButtonFrameColour);
  Rect inner = pressed ? Shrunk(outer, display::Sx(2), display::Sy(2))
                       : Shrunk(outer, display::Sx(1), display::Sy(1));
  if (picture != nullptr) {
    dc.FillRect(inner, kPictureButtonColour);
    // The position is worked out from `outer`, so the tile does not move when the button is
    // pressed. At 96 dpi a button 72 wide puts it at 1 + (72 + 1 - 55) / 2 = 10.
    const int x = outer.left + display::Sx(1) + (outer.width() + 1 - picture->CellWidth()) / 2;
    const int y = outer.top + display::Sy(1) + (outer.height() + 1 - picture->CellHeight()) / 2;
    picture->Draw(dc, 0, x, y, platform::ILD_TRANSPARENT);
    return;
  }
  dc.FillRect(inner, kPromptButtonColour);
  inner = Shrunk(inner, display::Sx(2), display::Sy(2));
  constexpr std::uint32_t kFormat =
      platform::DT_CENTER | platform::DT_WORDBREAK | platform::DT_NOPREFIX;
  // DT_CALCRECT changes the rectangle it is given to the size of the wrapped text, so it works on
  // a copy. Half of the spare height is then added to the top: 94 rows with 30 rows of text start
  // 32 lower.
  Rect measured = inner;
  dc.DrawText(prompt, measured, kFormat | platform::DT_CALCRECT);
  inner.top += (inner.height() - measured.height()) / 2;
  const ColorRef oldColour =
      dc.SetTextColor((draw.itemState & ODS_DISABLED) != 0 ? kDisabledPromptColour : ColorRef{0});
  // The transparent mode keeps the face colour behind the letters. Mode and text colour are put
  // back afterwards because the Dc belongs to the caller.
  const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
  dc.DrawText(prompt, inner, kFormat);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldColour);
}

void ReleasePictureHolder() {
  // Assigning a new holder also empties the cache and sets the decode count back to 0.
  Holder() = PictureHolder();
}

int PictureDecodeCount() {
  return Holder().decodes();
}

}  // namespace qv::photo
