/*
 * Keeps the saved bytes and the note they describe in step. Load takes bytes and derives the note
 * from them; the user's acts go the other way, each changing a copy of the note and passing it to
 * Store, which derives the bytes and replaces both. Handle serves the messages, while the acts are
 * called directly and check the mode themselves.
 */
#include "common/platform/ui/ink/ink_model.h"

#include <algorithm>
#include <utility>

namespace qv::platform {

namespace {

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::int64_t InkModel::Handle(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam,
                              std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* out) {
  switch (message) {
    case kInkLoad: {
      // The count says how much of the buffer is the note; never read past the buffer.
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(wParam, bytes.size()));
      // A count of 10 with a buffer of 4 bytes loads 4.
      return Load(bytes.first(count)) ? 1 : 0;
    }
    case kInkStrokeCount:
      return static_cast<std::int64_t>(note_.strokes.size());
    case kInkGetData:
      if (out != nullptr) *out = data_;
      return static_cast<std::int64_t>(data_.size());
    case kInkSetZoom:
      // Compared at full 64-bit width before the cast, so a large value cannot be cut down into
      // the range.
      if (lParam < kInkMinZoom || lParam > kInkMaxZoom) return 0;
      zoom_ = static_cast<int>(lParam);
      return 1;
    case EM_SETMODIFY:
      modified_ = wParam != 0;
      return 0;
    case EM_GETMODIFY:
      return modified_ ? 1 : 0;
    case kInkSetMode:
      if (wParam != kInkModeWriting && wParam != kInkModeDrawing && wParam != kInkModeTyping) {
        return 0;
      }
      mode_ = static_cast<std::uint32_t>(wParam);
      return 1;
    case kInkInputPanel:
      inputPanelUp_ = wParam != 0;
      return 0;
    default:
      return 0;
  }
}

bool InkModel::Load(std::span<const std::uint8_t> bytes) {
  // The bytes are kept before parsing and whatever its outcome, so foreign data can still be
  // handed back.
  data_.assign(bytes.begin(), bytes.end());
  modified_ = false;
  InkNote note;
  const bool isInk = ParseInkNote(bytes, &note);
  note_ = std::move(note);
  return isInk;
}

bool InkModel::AddStroke(const InkStroke& stroke) {
  if (!TakesStrokes() || stroke.points.empty()) return false;
  InkNote note = note_;
  note.strokes.push_back(stroke);
  // Clears the top byte, leaving the three colour bytes: 0xFF0000FF is stored as 0x0000FF.
  note.strokes.back().colour &= 0x00FFFFFF;
  return Store(std::move(note));
}

bool InkModel::TypeText(std::u16string_view text) {
  if (!TakesTyping()) return false;
  std::u16string typed(text);
  // A note's text never holds NUL.
  std::erase(typed, u'\0');
  if (typed.empty()) return false;
  InkNote note = note_;
  note.text += typed;
  return Store(std::move(note));
}

// Removes one code point: a surrogate pair such as 0xD83D 0xDE00 goes as two units, so no half is
// left behind, and anything else goes as one.
bool InkModel::EraseCharacter() {
  if (!TakesTyping() || note_.text.empty()) return false;
  InkNote note = note_;
  std::u16string& text = note.text;
  const bool pair =
      text.size() >= 2 && IsLowSurrogate(text.back()) && IsHighSurrogate(text[text.size() - 2]);
  text.resize(text.size() - (pair ? 2 : 1));
  return Store(std::move(note));
}

// The bytes are made first, and the members change only once that has succeeded; on failure the
// note, the data and the modified flag stay as they were.
bool InkModel::Store(InkNote note) {
  std::vector<std::uint8_t> data = MakeInkNote(note.text, note.strokes);
  // A note that cannot be written is not taken: the saved data and the drawing agree.
  if (data.empty()) return false;
  data_ = std::move(data);
  note_ = std::move(note);
  modified_ = true;
  return true;
}

}  // namespace qv::platform
