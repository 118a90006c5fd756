// Message boxes: the suite's modal questions and notices.
//
// The platform layer has no windows of its own, so a message box is answered by a
// handler that the program installs: the Qt programs show a real dialog, tests script
// the answers and record what was asked.
//
// Rules kept on purpose:
//  1. With no handler installed the box is written to stderr ("caption: text") and
//     answered with the choice that changes nothing: IDOK for MB_OK, IDCANCEL for
//     MB_OKCANCEL, MB_YESNOCANCEL and MB_RETRYCANCEL, IDNO for MB_YESNO, IDABORT for
//     MB_ABORTRETRYIGNORE. A program that runs unattended never confirms a deletion.
//  2. The handler's answer is returned as it is.
//
// Threading: any thread may show a message box or install a handler. The handler is
// called on the thread that shows the box, without any lock held, so it may itself
// show a box or install another handler; a box that is being answered keeps the handler
// it started with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/platform/handles.h"

namespace qv::platform {

// Buttons (the low four bits of the type).
inline constexpr std::uint32_t MB_OK = 0x0;
inline constexpr std::uint32_t MB_OKCANCEL = 0x1;
inline constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr std::uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr std::uint32_t MB_YESNO = 0x4;
inline constexpr std::uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr std::uint32_t MB_TYPEMASK = 0xF;
// Icons.
inline constexpr std::uint32_t MB_ICONHAND = 0x10;
inline constexpr std::uint32_t MB_ICONERROR = MB_ICONHAND;
inline constexpr std::uint32_t MB_ICONSTOP = MB_ICONHAND;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x20;
inline constexpr std::uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr std::uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr std::uint32_t MB_ICONASTERISK = 0x40;
inline constexpr std::uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr std::uint32_t MB_ICONMASK = 0xF0;
// Default button.
inline constexpr std::uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr std::uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr std::uint32_t MB_DEFBUTTON3 = 0x200;
// Modality and placement.
inline constexpr std::uint32_t MB_APPLMODAL = 0x0000;
inline constexpr std::uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr std::uint32_t MB_TOPMOST = 0x40000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// One box as it was asked for.
struct MessageBoxRequest {
  HWnd owner = kNoWindow;
  std::u16string text;
  std::u16string caption;
  std::uint32_t type = MB_OK;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Installs the handler that answers every message box of the process (an empty one
// removes it); returns the handler that was installed before.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a box and returns the answer (rules 1 and 2).
int MessageBox(HWnd owner, std::u16string_view text, std::u16string_view caption,
               std::uint32_t type);

// The answer given when no handler is installed (rule 1).
int DefaultMessageBoxAnswer(std::uint32_t type);

}  // namespace qv::platform
