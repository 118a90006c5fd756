// The ink control's state and messages, without Qt: the note it holds (saved bytes,
// text, strokes), its zoom, its ink mode, its modified flag and whether the input panel
// is up. The Qt widget (ink_control.h) draws this state; the recording host keeps it for
// presenter tests, so both hosts answer the messages alike.
//
// The messages (numbers as the reminder window sends them; payloads as owned values):
//   kInkGetRichInk  0, 0               the window that takes the rich-ink messages: the
//                                      control itself (the hosts answer its identifier)
//   kInkLoad        count, bytes       loads saved note data; 1 when it is an ink note
//   kInkStrokeCount 0, 0               how many strokes the note holds (0: no drawing)
//   kInkGetData     0, 0               our own: the note's saved data, and its size
//   kInkSetZoom     0, percent         zoom; 1 when taken
//   EM_SETMODIFY    flag, 0            sets or clears the modified flag
//   EM_GETMODIFY    0, 0               1 when modified
//   kInkSetMode     mode, 0            kInkModeWriting, kInkModeDrawing or kInkModeTyping
//   kInkInputPanel  1 when up, 0       remembered only: a desktop has no input panel
//
// Rules kept on purpose (ink_model_test.cpp pins each one):
//  1. Data round-trips: kInkGetData gives back exactly the bytes loaded (ink note or
//     not) until the user changes the note; then it gives MakeInkNote of the note.
//  2. Loading replaces everything the note held and clears the modified flag; data that
//     is not an ink note loads as an empty note (and is still given back as it was).
//  3. The user's strokes and typing change the note only in a mode that takes them:
//     strokes in the writing and drawing modes, typed text in the typing mode. Each
//     change sets the modified flag.
//  4. A zoom outside kInkMinZoom..kInkMaxZoom, a mode that is none of the three and an
//     unknown message change nothing and answer 0.
//
// Threading: a plain value of the user-interface thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/ink/ink.h"

namespace qv::platform {

// Edit-control messages the ink control answers.
inline constexpr std::uint32_t EM_GETMODIFY = 0x00B8;
inline constexpr std::uint32_t EM_SETMODIFY = 0x00B9;

inline constexpr std::uint32_t kInkSetMode = 0x051F;
inline constexpr std::uint32_t kInkSetZoom = 0x0522;
inline constexpr std::uint32_t kInkInputPanel = 0x0549;
inline constexpr std::uint32_t kInkStrokeCount = 0x0602;
inline constexpr std::uint32_t kInkLoad = 0x0604;
inline constexpr std::uint32_t kInkGetRichInk = 0x0614;
// Not one the reminder sends: how a presenter reads the note back to save it.
inline constexpr std::uint32_t kInkGetData = 0x0615;

// Ink modes (kInkSetMode).
inline constexpr std::uint32_t kInkModeWriting = 2;  // the pen writes
inline constexpr std::uint32_t kInkModeDrawing = 4;  // the pen draws
inline constexpr std::uint32_t kInkModeTyping = 16;  // keys type; the pen does nothing

inline constexpr int kInkDefaultZoom = 100;
inline constexpr int kInkMinZoom = 10;
inline constexpr int kInkMaxZoom = 1000;

// The pen of the user's strokes: black, 0.5 mm.
inline constexpr std::uint32_t kInkPenColour = 0x000000;
inline constexpr std::uint16_t kInkPenWidth = 50;

class InkModel {
 public:
  // A message; `bytes` is the buffer it hands over (kInkLoad), `out` receives the one
  // it hands back (kInkGetData). kInkGetRichInk is the host's to answer: 0 here.
  std::int64_t Handle(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam,
                      std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* out);

  // Rule 2. True when the bytes are an ink note.
  bool Load(std::span<const std::uint8_t> bytes);
  // Rule 1.
  const std::vector<std::uint8_t>& Data() const { return data_; }
  const InkNote& Note() const { return note_; }

  // The user's acts (rule 3); false when the mode does not take them or nothing changed.
  bool AddStroke(const InkStroke& stroke);
  bool TypeText(std::u16string_view text);
  bool EraseCharacter();  // the last character typed (or of the text), Backspace

  bool TakesStrokes() const { return mode_ == kInkModeWriting || mode_ == kInkModeDrawing; }
  bool TakesTyping() const { return mode_ == kInkModeTyping; }

  int zoom() const { return zoom_; }
  std::uint32_t mode() const { return mode_; }
  bool modified() const { return modified_; }
  bool inputPanelUp() const { return inputPanelUp_; }

 private:
  bool Store(InkNote note);

  std::vector<std::uint8_t> data_;
  InkNote note_;
  int zoom_ = kInkDefaultZoom;
  std::uint32_t mode_ = kInkModeWriting;
  bool modified_ = false;
  bool inputPanelUp_ = false;
};

}  // namespace qv::platform
