// The ink control's messages as a presenter sends them through the recording host: what
// each one answers and changes, what the host records, and the note's data round trip.
#include "common/platform/ui/ink/ink_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/ui/dialogs/recording_host.h"

namespace qv::platform {
namespace {

constexpr int kInk = 5;
constexpr int kButton = 6;

constexpr char16_t kReminder[] =
    u"DIALOG 160 135 \"\"\n"
    u"INK 5 0 0 160 120\n"
    u"BUTTON 6 0 120 40 14 \"Go\"\n";

InkStroke Stroke(std::vector<InkPoint> points, std::uint32_t colour = 0x0000FF,
                 std::uint16_t width = 35) {
  return InkStroke{colour, width, std::move(points)};
}

std::vector<std::uint8_t> TwoStrokeNote() {
  const std::vector<InkStroke> strokes = {Stroke({{100, 200}, {900, 200}}),
                                          Stroke({{500, 500}}, 0x00FF00, 0)};
  return MakeInkNote(u"Call Anna", strokes);
}

ControlMessage Load(const std::vector<std::uint8_t>& bytes) {
  return {kInkLoad, bytes.size(), 0, bytes};
}

class InkMessagesTest : public ::testing::Test {
 protected:
  ControlReply Send(const ControlMessage& message) {
    return host_.SendControlMessage(kInk, message);
  }
  const InkModel& Ink() const { return *host_.At(kInk).ink; }

  RecordingHost host_{ParseDialogTemplate(kReminder).value()};
};

// What the model holds that a message may change.
struct InkState {
  int zoom = kInkDefaultZoom;
  std::uint32_t mode = kInkModeWriting;
  bool modified = false;
  bool inputPanelUp = false;
  bool operator==(const InkState&) const = default;
};

InkState StateOf(const InkModel& ink) {
  return {ink.zoom(), ink.mode(), ink.modified(), ink.inputPanelUp()};
}

TEST_F(InkMessagesTest, EachMessageAnswersAndChangesOnlyWhatItNames) {
  struct Case {
    const char* name;
    ControlMessage message;
    std::int64_t answer;
    InkState after;
  };
  const InkState loaded;
  const Case cases[] = {
      {"rich-ink window is the control", {kInkGetRichInk, 0, 0, {}}, kInk, loaded},
      {"stroke count", {kInkStrokeCount, 0, 0, {}}, 2, loaded},
      {"zoom 75", {kInkSetZoom, 0, 75, {}}, 1, {75, kInkModeWriting, false, false}},
      {"zoom 300", {kInkSetZoom, 0, 300, {}}, 1, {300, kInkModeWriting, false, false}},
      {"zoom 0 is refused", {kInkSetZoom, 0, 0, {}}, 0, loaded},
      {"zoom in wParam is not a zoom", {kInkSetZoom, 150, 0, {}}, 0, loaded},
      {"zoom above the largest", {kInkSetZoom, 0, kInkMaxZoom + 1, {}}, 0, loaded},
      {"modified", {EM_SETMODIFY, 1, 0, {}}, 0, {100, kInkModeWriting, true, false}},
      {"unchanged", {EM_SETMODIFY, 0, 0, {}}, 0, loaded},
      {"get modified", {EM_GETMODIFY, 0, 0, {}}, 0, loaded},
      {"typing mode", {kInkSetMode, kInkModeTyping, 0, {}}, 1, {100, kInkModeTyping, false, false}},
      {"drawing mode",
       {kInkSetMode, kInkModeDrawing, 0, {}},
       1,
       {100, kInkModeDrawing, false, false}},
      {"mode 3 is no mode", {kInkSetMode, 3, 0, {}}, 0, loaded},
      {"input panel up", {kInkInputPanel, 1, 0, {}}, 0, {100, kInkModeWriting, false, true}},
      {"input panel down", {kInkInputPanel, 0, 0, {}}, 0, loaded},
      {"unknown message", {0x0600, 1, 1, {}}, 0, loaded},
  };
  const std::vector<std::uint8_t> note = TwoStrokeNote();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host(ParseDialogTemplate(kReminder).value());
    ASSERT_EQ(host.SendControlMessage(kInk, Load(note)).result, 1);
    const ControlReply reply = host.SendControlMessage(kInk, c.message);
    EXPECT_EQ(reply.result, c.answer);
    EXPECT_TRUE(reply.bytes.empty());
    const InkModel& ink = *host.At(kInk).ink;
    EXPECT_EQ(StateOf(ink), c.after);
    // No message but a load touches the note.
    EXPECT_EQ(ink.Data(), note);
    EXPECT_EQ(ink.Note().strokes.size(), 2u);
  }
}

TEST_F(InkMessagesTest, TheDataComesBackAsLoadedByteForByte) {
  const std::vector<std::uint8_t> note = TwoStrokeNote();
  const std::vector<std::uint8_t> notInk = {'h', 'e', 'l', 'l', 'o'};
  for (const auto& bytes : {note, notInk, std::vector<std::uint8_t>{}}) {
    Send(Load(bytes));
    // The window's other messages never change the data.
    Send({kInkSetZoom, 0, 150, {}});
    Send({kInkSetMode, kInkModeDrawing, 0, {}});
    Send({EM_SETMODIFY, 1, 0, {}});
    const ControlReply reply = Send({kInkGetData, 0, 0, {}});
    EXPECT_EQ(reply.bytes, bytes);
    EXPECT_EQ(reply.result, static_cast<std::int64_t>(bytes.size()));
  }
}

TEST_F(InkMessagesTest, LoadingReadsOnlyTheCountedBytesAndReplacesTheNote) {
  const std::vector<std::uint8_t> note = TwoStrokeNote();
  ASSERT_EQ(Send(Load(note)).result, 1);
  Send({EM_SETMODIFY, 1, 0, {}});

  // A count short of the buffer cuts the note: not an ink note, so an empty control.
  EXPECT_EQ(Send({kInkLoad, note.size() - 1, 0, note}).result, 0);
  EXPECT_EQ(Send({kInkStrokeCount, 0, 0, {}}).result, 0);
  EXPECT_TRUE(Ink().Note().text.empty());
  EXPECT_EQ(Ink().Data(), std::vector<std::uint8_t>(note.begin(), note.end() - 1));
  EXPECT_FALSE(Ink().modified());

  // A count beyond the buffer reads the buffer and no further.
  EXPECT_EQ(Send({kInkLoad, note.size() + 100, 0, note}).result, 1);
  EXPECT_EQ(Ink().Note().text, u"Call Anna");
  EXPECT_EQ(Ink().Data(), note);
}

TEST_F(InkMessagesTest, TheHostRecordsEveryMessageOfEveryControlInOrder) {
  const std::vector<std::uint8_t> note = TwoStrokeNote();
  Send({kInkGetRichInk, 0, 0, {}});
  Send(Load(note));
  Send({kInkSetZoom, 0, 150, {}});
  EXPECT_EQ(host_.SendControlMessage(kButton, {kInkSetZoom, 0, 75, {}}).result, 0);
  EXPECT_EQ(host_.SendControlMessage(99, {kInkSetZoom, 0, 75, {}}).result, 0);

  const std::vector<ControlMessage>& sent = host_.At(kInk).messages;
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].message, kInkGetRichInk);
  EXPECT_EQ(sent[1].message, kInkLoad);
  EXPECT_EQ(sent[1].wParam, note.size());
  EXPECT_EQ(sent[1].bytes, note);
  EXPECT_EQ(sent[2].lParam, 150);
  // A control that is no ink control records the message and answers nothing.
  ASSERT_EQ(host_.At(kButton).messages.size(), 1u);
  EXPECT_FALSE(host_.At(kButton).ink.has_value());
  EXPECT_EQ(Ink().zoom(), 150);
}

TEST_F(InkMessagesTest, TheUsersStrokesCountOnlyInAPenMode) {
  const std::vector<std::uint8_t> note = TwoStrokeNote();
  Send(Load(note));
  const InkStroke drawn = Stroke({{10, 10}, {20, 30}}, 0x000000, 50);

  Send({kInkSetMode, kInkModeTyping, 0, {}});
  EXPECT_FALSE(host_.DrawStroke(kInk, drawn));
  EXPECT_FALSE(Ink().modified());
  EXPECT_EQ(Ink().Data(), note);

  for (const std::uint32_t mode : {kInkModeWriting, kInkModeDrawing}) {
    Send({kInkSetMode, mode, 0, {}});
    EXPECT_TRUE(host_.DrawStroke(kInk, drawn)) << mode;
  }
  EXPECT_TRUE(Ink().modified());
  EXPECT_EQ(Send({kInkStrokeCount, 0, 0, {}}).result, 4);
  // The saved data is the note with the new strokes, and reads back as that note.
  InkNote read;
  ASSERT_TRUE(ParseInkNote(Send({kInkGetData, 0, 0, {}}).bytes, &read));
  EXPECT_EQ(read, Ink().Note());
  EXPECT_EQ(read.text, u"Call Anna");
  EXPECT_EQ(read.strokes.back(), drawn);

  // Marked unchanged, the drawing stays.
  Send({EM_SETMODIFY, 0, 0, {}});
  EXPECT_EQ(Send({EM_GETMODIFY, 0, 0, {}}).result, 0);
  EXPECT_EQ(Ink().Note().strokes.size(), 4u);

  // Nothing reaches a control the user cannot reach, and a stroke needs a point.
  EXPECT_FALSE(host_.DrawStroke(kInk, Stroke({})));
  host_.ShowControl(kInk, false);
  EXPECT_FALSE(host_.DrawStroke(kInk, drawn));
  EXPECT_FALSE(host_.DrawStroke(kButton, drawn));
}

TEST(InkModelTest, TypingChangesTheTextOnlyInTheTypingMode) {
  InkModel ink;
  EXPECT_FALSE(ink.TypeText(u"a"));
  ink.Handle(kInkSetMode, kInkModeTyping, 0, {}, nullptr);
  EXPECT_TRUE(ink.TypeText(u"Hi \U0001F600"));
  EXPECT_TRUE(ink.modified());
  // Backspace takes a surrogate pair as one character.
  EXPECT_TRUE(ink.EraseCharacter());
  EXPECT_EQ(ink.Note().text, u"Hi ");
  // NUL never enters a note's text.
  EXPECT_FALSE(ink.TypeText(std::u16string(1, u'\0')));
  EXPECT_EQ(ink.Data(), MakeInkNote(u"Hi "));
  EXPECT_TRUE(ink.EraseCharacter());
  EXPECT_TRUE(ink.EraseCharacter());
  EXPECT_TRUE(ink.EraseCharacter());
  EXPECT_FALSE(ink.EraseCharacter());
  EXPECT_EQ(InkToString(ink.Data()), std::nullopt);
}

}  // namespace
}  // namespace qv::platform
