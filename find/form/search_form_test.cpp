/*
 * Drives the form through a recording host and checks what it did to the controls, the engine and
 * the program around it. The fixture opens the form on the suite's own dialog template and
 * discards the calls made by opening, so each test sees what its own steps caused. Input goes in
 * through the host as typing, clicks, keys and posted messages; the outcome is read from the
 * controls, from HitAt and from the recorder's log. Reading that log empties it, so the places
 * where a test calls Take divide its steps from one another.
 */
#include "find/form/search_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/message_box.h"
#include "common/platform/resources.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/recording_host.h"
#include "common/platform/windows/beep.h"
#include "find/engine/messages.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

using platform::Message;
using platform::RecordingHost;
using Calls = std::vector<std::string>;

// The engine and the program around the form, as lines of text.
class Recorder : public SearchRequests, public FormOwner {
 public:
  // One object plays both the engine and the owner, so their calls land in a single list and the
  // order between them can be checked. Start passes on the true that Say returns, which reports a
  // successful start.
  bool Start() override { return Say("start"); }
  void SetKinds(std::uint32_t mask) override { Say("kinds " + std::to_string(mask)); }
  void Prefetch(std::u16string_view text) override { Say("prefetch " + platform::ToUtf8(text)); }
  void Search(std::u16string_view text) override { Say("search " + platform::ToUtf8(text)); }
  void Cancel() override { Say("cancel"); }
  void OpenAlarmNote(std::uint32_t reference) override {
    Say("alarm note " + std::to_string(reference));
  }
  void OpenAppointment(platform::Oid oid, const platform::SystemTime& date) override {
    Say("appointment " + std::to_string(platform::ToUint(oid)) + " " + Day(date));
  }
  void OpenContact(platform::Oid oid) override {
    Say("contact " + std::to_string(platform::ToUint(oid)));
  }
  void OpenTask(platform::Oid oid, const platform::SystemTime& date) override {
    Say("task " + std::to_string(platform::ToUint(oid)) + " " + Day(date));
  }
  void EnableMenuBar(bool enable) override { Say(enable ? "menu bar on" : "menu bar off"); }
  void SetWaitCursor(bool on) override { Say(on ? "wait cursor" : "normal cursor"); }
  void EndProgram() override { Say("end"); }

  // Leaves an empty log behind, so the next Take returns only what was called in between.
  Calls Take() { return std::exchange(calls_, {}); }

 private:
  bool Say(std::string line) {
    calls_.push_back(std::move(line));
    return true;
  }
  // Month, day and year without padding, as in 6/27/2004; the time of day is left out.
  static std::string Day(const platform::SystemTime& date) {
    return std::to_string(date.wMonth) + "/" + std::to_string(date.wDay) + "/" +
           std::to_string(date.wYear);
  }
  Calls calls_;
};

platform::DialogTemplate FormTemplate() {
  auto loaded = platform::LoadDialogTemplate(platform::SuiteResources(), kSearchFormTemplate);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed load is reported
  // here and an empty template is returned.
  EXPECT_TRUE(loaded) << "the resource library has no search form";
  return loaded.value_or(platform::DialogTemplate{});
}

// The number goes into both oid and ref, so the log shows it whichever of the two the form hands
// on. The date matters only for the appointment and task kinds.
Message Hit(std::int32_t kind, std::uint32_t oid, std::u16string title, double date = 0) {
  FindHit hit;
  hit.kind = kind;
  hit.oid = platform::Oid{oid};
  hit.ref = oid;
  hit.date = date;
  hit.title = std::move(title);
  return Message{QFM_HIT, 0, 0, platform::MakePayload(std::move(hit))};
}

class SearchFormTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    host_.Attach(form_);
    host_.Open();
    // Drops the "start" that opening the form has just recorded.
    engine_.Take();
  }
  void TearDown() override {
    // A test's beeper may refer to that test's local variables, which are gone by now, so it is
    // removed even when the test failed.
    platform::SetBeeper({});
    DeviceTest::TearDown();
  }
  std::u16string Row(int row) const {
    const FindHit* hit = form_.HitAt(row);
    // A row without a hit gives a text of its own, so a wrong row shows up as a failed comparison
    // and not as a null access.
    return hit != nullptr ? hit->title : u"<none>";
  }
  void Type(std::u16string_view text) {
    host_.Focus(kSearchBox);
    host_.Type(kSearchBox, text);
  }

  // The order of these members matters: the form keeps references to the three before it, so it is
  // built last and destroyed first. The recorder is passed twice, once for each of its roles.
  SearchOptions options_;
  Recorder engine_;
  RecordingHost host_{FormTemplate()};
  SearchForm form_{host_, options_, engine_, engine_};
};

TEST_F(SearchFormTest, TheSearchFormHasEveryControlItsBehaviourNeeds) {
  using platform::ControlClass;
  // The form reaches its controls by id alone, so this table ties each id to the class of control
  // that the form's calls and notifications expect.
  const std::pair<int, ControlClass> controls[] = {
      {kSearchBox, ControlClass::DropDownCombo},     {kKindChooser, ControlClass::DropDownList},
      {kResultList, ControlClass::ListView},         {kFindButton, ControlClass::OwnerDrawButton},
      {kSearchArrow, ControlClass::OwnerDrawButton}, {kSearchLabel, ControlClass::TapLabel},
      {kKindArrow, ControlClass::OwnerDrawButton},   {kKindLabel, ControlClass::TapLabel},
      {kSearchCaption, ControlClass::Static},        {kKindCaption, ControlClass::Static},
  };
  for (const auto& [id, kind] : controls)
    EXPECT_EQ(host_.At(id).kind, kind) << id;
}

TEST_F(SearchFormTest, OpeningStartsTheEngineWithTheSearchBoxInUseAndTheKindLabelShown) {
  // The fixture's form is already open with an empty history. The current string is read while
  // opening, so this test fills the history first and then opens a form of its own.
  RecordingHost host(FormTemplate());
  Recorder engine;
  options_.AddToHistory(u"smith");
  SearchForm form(host, options_, engine, engine);
  host.Attach(form);
  host.Open();
  // Nothing but the start: selecting the first kind while opening sends no mask to the engine.
  EXPECT_EQ(engine.Take(), Calls{"start"});
  EXPECT_EQ(host.GetText(kFindButton), u"Find");
  EXPECT_EQ(host.GetText(kSearchLabel), u"smith");
  EXPECT_EQ(host.GetText(kSearchBox), u"smith");
  EXPECT_EQ(host.GetText(kKindLabel), u"All Items");
  EXPECT_FALSE(host.IsControlVisible(kKindChooser));
  EXPECT_TRUE(host.IsControlVisible(kKindLabel));
  EXPECT_TRUE(host.IsControlVisible(kSearchBox)) << "the box has the focus";
  EXPECT_FALSE(host.IsControlVisible(kSearchLabel));
  EXPECT_FALSE(host.IsControlVisible(kSearchArrow));
  ASSERT_EQ(host.GetCount(kKindChooser), 5);
  // The first mask is the other four together: 1 + 2 + 4 + 8 = 15.
  const std::int64_t masks[] = {15, 1, 2, 4, 8};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(host.GetItemData(kKindChooser, i), masks[i]) << i;
  EXPECT_EQ(host.GetFocus(), kSearchBox);
  EXPECT_EQ(host.At(kResultList).extendedStyle,
            platform::LVS_EX_FULLROWSELECT | platform::LVS_EX_ONECLICKACTIVATE)
      << "a single tap on a row opens it";
  // The Find button stands at the top right corner of the form.
  EXPECT_EQ(host.ControlRect(kFindButton).right, host.ClientSize().cx);
  EXPECT_EQ(host.ControlRect(kFindButton).top, 0);
  // Layout ends the box one unit to the left of the Find button.
  EXPECT_EQ(host.ControlRect(kSearchBox).right, host.ControlRect(kFindButton).left - 1);
}

TEST_F(SearchFormTest, AnEmptyCurrentStringShowsThePlaceholder) {
  EXPECT_EQ(host_.GetText(kSearchBox), kPlaceholder);
  EXPECT_EQ(host_.GetText(kSearchLabel), kPlaceholder);
}

TEST_F(SearchFormTest, OnlyRealTextIsPrefetched) {
  struct Case {
    std::u16string typed;
    Calls calls;
  };
  // The first three are leading parts of the placeholder and stay silent. "<a" departs from it at
  // the second character, and "< ... >x" runs past its end, so both count as real text.
  const Case cases[] = {
      {u"<", {}},
      {u"< .", {}},
      {u"< ... >", {}},
      {u"a", {"prefetch a"}},
      {u"<a", {"prefetch <a"}},
      {u"< ... >x", {"prefetch < ... >x"}},
  };
  for (const Case& c : cases) {
    Type(c.typed);
    EXPECT_EQ(engine_.Take(), c.calls) << platform::ToUtf8(c.typed);
  }
  // Emptying the box puts the placeholder back, all of it selected.
  Type(u"");
  EXPECT_EQ(host_.GetText(kSearchBox), kPlaceholder);
  // The form asks for a selection from 0 to -1, which means to the end; the placeholder is seven
  // units long.
  EXPECT_EQ(host_.editSelection(kSearchBox), (std::pair{0, 7}));
  EXPECT_EQ(engine_.Take(), Calls{});
  EXPECT_TRUE(IsPlaceholderFragment(u"< ..."));
  // Asked directly, because SearchTextEdited returns on an empty text before it gets to this
  // function.
  EXPECT_FALSE(IsPlaceholderFragment(u""));
}

TEST_F(SearchFormTest, BackspaceOnThePlaceholderKeepsItSelected) {
  host_.Focus(kSearchBox);
  EXPECT_TRUE(host_.PressKey(kSearchBox, platform::VK_BACK)) << "the key is swallowed";
  EXPECT_EQ(host_.GetText(kSearchBox), kPlaceholder);
  EXPECT_EQ(host_.editSelection(kSearchBox), (std::pair{0, 7}));
  Type(u"ab");
  // The guard compares the whole text with the placeholder, so "ab" leaves the key to the control.
  EXPECT_FALSE(host_.PressKey(kSearchBox, platform::VK_BACK)) << "real text is edited";
}

TEST_F(SearchFormTest, ATapOnThePlaceholderEmptiesTheBoxAndOnTextChangesNothing) {
  host_.Focus(kSearchBox);
  ASSERT_EQ(host_.GetText(kSearchBox), kPlaceholder);
  EXPECT_TRUE(host_.LiftStylus(kSearchBox));
  // The box stays empty because setting the text from code raises no edit notification here;
  // SearchTextEdited would have put the placeholder back.
  EXPECT_EQ(host_.GetText(kSearchBox), u"");
  Type(u"ab");
  host_.LiftStylus(kSearchBox);
  EXPECT_EQ(host_.GetText(kSearchBox), u"ab");
  EXPECT_EQ(engine_.Take(), Calls{"prefetch ab"}) << "the emptying itself asks for nothing";
}

TEST_F(SearchFormTest, FindWithoutATextOnlyBeeps) {
  std::vector<std::uint32_t> beeps;
  platform::SetBeeper([&beeps](std::uint32_t type) { beeps.push_back(type); });
  host_.Click(kFindButton);  // the placeholder
  Type(u"");
  // Typing an empty text brings the placeholder back, so the box is emptied directly to reach the
  // other refused case.
  host_.SetText(kSearchBox, u"");
  host_.Click(kFindButton);
  EXPECT_EQ(beeps,
            (std::vector<std::uint32_t>{platform::MB_ICONASTERISK, platform::MB_ICONASTERISK}));
  // No menu bar or cursor call either: the refusal comes before FindPressed changes any state.
  EXPECT_EQ(engine_.Take(), Calls{});
  EXPECT_FALSE(form_.searching());
  EXPECT_EQ(host_.RowCount(kResultList), 0);
}

TEST_F(SearchFormTest, ASearchShowsItsRowsInArrivalOrderAndSelectsTheFirst) {
  Type(u"smith");
  // Drops the prefetch that the typing caused.
  engine_.Take();
  host_.Click(kFindButton);
  // The order counts: the menu bar is off and the cursor is set before the engine is asked.
  EXPECT_EQ(engine_.Take(), (Calls{"menu bar off", "wait cursor", "search smith"}));
  EXPECT_TRUE(form_.searching());
  EXPECT_FALSE(host_.IsControlEnabled(kSearchBox));
  EXPECT_FALSE(host_.IsControlEnabled(kKindChooser));
  EXPECT_EQ(host_.GetText(kFindButton), u"Stop");
  ASSERT_EQ(host_.RowCount(kResultList), 1);
  EXPECT_EQ(Row(0), u"Searching...");
  // The text is in the history while the search is still running.
  EXPECT_EQ(options_.history().front(), u"smith");

  host_.Click(kFindButton);
  // No other call is logged, because cancelling leaves the form searching; the hits posted below
  // are still taken in.
  EXPECT_EQ(engine_.Take(), Calls{"cancel"}) << "while searching, Find cancels";

  host_.Post(Hit(kHitContact, 7, u"Smith, Anna"));
  host_.Post(Hit(kHitTask, 8, u"Call Smith"));
  ASSERT_EQ(host_.RowCount(kResultList), 2) << "the first hit replaced the searching row";
  EXPECT_EQ(Row(0), u"Smith, Anna");
  EXPECT_EQ(Row(1), u"Call Smith");

  host_.Post(Message{QFM_SEARCH_FINISHED, 0, 0, nullptr});
  EXPECT_EQ(engine_.Take(), (Calls{"normal cursor", "menu bar on"}));
  EXPECT_FALSE(form_.searching());
  EXPECT_TRUE(host_.IsControlEnabled(kSearchBox));
  EXPECT_EQ(host_.GetText(kFindButton), u"Find");
  EXPECT_EQ(host_.GetFocus(), kResultList);
  EXPECT_EQ(host_.RowState(kResultList, 0, platform::LVIS_SELECTED | platform::LVIS_FOCUSED),
            platform::LVIS_SELECTED | platform::LVIS_FOCUSED);
}

TEST_F(SearchFormTest, ASearchWithoutHitsEndsWithTheNothingFoundRowWhichOpensNothing) {
  Type(u"zzz");
  host_.Click(kFindButton);
  // HitArrived clears the list and its first-arrival flag before it looks at the hit.
  host_.Post(Message{QFM_HIT, 0, 0, nullptr});  // a null hit only clears the searching row
  EXPECT_EQ(host_.RowCount(kResultList), 0);
  host_.Post(Message{QFM_SEARCH_FINISHED, 0, 0, nullptr});
  // With that flag already cleared, SearchFinished takes the path for a search with hits and adds
  // no nothing-found row.
  ASSERT_EQ(host_.RowCount(kResultList), 0) << "a null hit counts as the first arrival";

  Type(u"nothing");
  host_.Click(kFindButton);
  // Empties the log of both searches so far, leaving only what the finish and the activation
  // cause.
  engine_.Take();
  host_.Post(Message{QFM_SEARCH_FINISHED, 0, 0, nullptr});
  ASSERT_EQ(host_.RowCount(kResultList), 1);
  EXPECT_EQ(Row(0), u"No matching items found.");
  // The message row has a hit, but its kind matches no case in ActivateRow, so the log below holds
  // only the calls of the finish.
  host_.ActivateRow(kResultList, 0);
  EXPECT_EQ(engine_.Take(), (Calls{"normal cursor", "menu bar on"}));
}

TEST_F(SearchFormTest, ATappedHitOpensItsItem) {
  Type(u"x");
  host_.Click(kFindButton);
  // A variant date counts days from 30 December 1899, and the fraction is the time of day: day
  // 38165 is 27 June 2004 and .75 of a day is 18 hours.
  const double june27of2004 = 38165.75;  // 6/27/2004 6:00 PM
  host_.Post(Hit(kHitAlarmNote, 41, u"note"));
  host_.Post(Hit(kHitAppointment, 42, u"meeting", june27of2004));
  host_.Post(Hit(kHitContact, 43, u"Anna"));
  host_.Post(Hit(kHitTask, 44, u"call", june27of2004));
  host_.Post(Hit(kHitAllDayAppointment, 45, u"holiday", june27of2004));
  host_.Post(Message{QFM_SEARCH_FINISHED, 0, 0, nullptr});
  engine_.Take();
  // The rows stand in the order of posting, so the expected calls below follow the five posts.
  for (int row = 0; row < 5; ++row)
    host_.ActivateRow(kResultList, row);
  // The alarm note is opened by its ref and the others by oid; an all-day appointment takes the
  // same call as a timed one.
  EXPECT_EQ(engine_.Take(), (Calls{"alarm note 41", "appointment 42 6/27/2004", "contact 43",
                                   "task 44 6/27/2004", "appointment 45 6/27/2004"}));
}

TEST_F(SearchFormTest, CommandLineWordsChooseTheKindAndTheLastOneWins) {
  EXPECT_EQ(KindWordsIn(u"Contacts Tasks"), (std::vector<int>{3, 4}));
  EXPECT_EQ(KindWordsIn(u"tasks"), std::vector<int>{}) << "the words are case-sensitive";
  // The words are looked for as substrings, so two that run together are both found.
  EXPECT_EQ(KindWordsIn(u"AllItemsAlarmNotes"), (std::vector<int>{0, 1}));
  for (const int index : KindWordsIn(u"Contacts Tasks")) {
    host_.Post(Message{QFM_SELECT_KIND, static_cast<std::uint64_t>(index), 0, nullptr});
  }
  EXPECT_EQ(host_.GetCurSel(kKindChooser), 4);
  EXPECT_EQ(host_.GetText(kKindLabel), u"Tasks");
  // Both choices reach the engine, and the later one stands. Index 3 carries mask 4 and index 4
  // carries mask 8.
  EXPECT_EQ(engine_.Take(), (Calls{"kinds 4", "kinds 8"}));
}

TEST_F(SearchFormTest, TheKindChooserStandsInForItsLabelWhileInUse) {
  host_.Click(kKindLabel);
  EXPECT_TRUE(host_.IsControlVisible(kKindChooser));
  EXPECT_FALSE(host_.IsControlVisible(kKindLabel));
  EXPECT_EQ(host_.GetFocus(), kKindChooser);
  // Index 2 is the third entry, whose mask also happens to be 2.
  host_.Choose(kKindChooser, 2);
  EXPECT_EQ(host_.GetText(kKindLabel), u"Appointments");
  EXPECT_EQ(engine_.Take(), Calls{"kinds 2"});
  // Moving the focus away is what gives the label its place back.
  host_.Focus(kResultList);
  EXPECT_FALSE(host_.IsControlVisible(kKindChooser));
  EXPECT_TRUE(host_.IsControlVisible(kKindLabel));
}

TEST_F(SearchFormTest, TheSearchBoxLeavesItsTextOnItsLabel) {
  host_.Focus(kSearchBox);
  host_.Focus(kResultList);
  EXPECT_TRUE(host_.IsControlVisible(kSearchLabel)) << "the box gave way to its label";
  EXPECT_FALSE(host_.IsControlVisible(kSearchBox));
  // The label takes the path through ShowSearchBox, which shows, fills, focuses and drops down the
  // box in one go.
  host_.Click(kSearchLabel);
  EXPECT_TRUE(host_.IsControlVisible(kSearchBox));
  EXPECT_FALSE(host_.IsControlVisible(kSearchLabel));
  EXPECT_TRUE(host_.IsDropDownShown(kSearchBox));
  EXPECT_EQ(host_.editSelection(kSearchBox), (std::pair{0, 7})) << "the placeholder, selected";
  Type(u"anna");
  host_.Focus(kResultList);
  EXPECT_EQ(host_.GetText(kSearchLabel), u"anna");
  EXPECT_FALSE(host_.IsControlVisible(kSearchBox));
  // Dropping the list down fills it from the history and puts the label's text back.
  options_.AddToHistory(u"first");
  options_.AddToHistory(u"second");
  // The box is shown directly and not by a tap on its label, so that the drop-down notification is
  // tested alone.
  host_.ShowControl(kSearchBox, true);
  host_.DropDown(kSearchBox);
  EXPECT_EQ(host_.GetCount(kSearchBox), 2);
  // The newest text comes first.
  EXPECT_EQ(host_.GetItemText(kSearchBox, 0), u"second");
  EXPECT_EQ(host_.GetText(kSearchBox), u"anna");
}

TEST_F(SearchFormTest, AnEngineThatCannotStartIsReportedAndEndsTheProgram) {
  std::vector<std::u16string> boxes;
  // The handler answers in place of a real box, which would wait for a user.
  platform::SetMessageBoxHandler([&boxes](const platform::MessageBoxRequest& request) {
    boxes.push_back(request.caption + u": " + request.text);
    return platform::IDOK;
  });
  host_.Post(Message{QFM_ENGINE_FAILED, 0, 0, nullptr});
  // Removed before the first ASSERT, which would return at once on failure and leave behind a
  // handler that refers to the local vector.
  platform::SetMessageBoxHandler({});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].starts_with(u"Quorvane Find: ")) << platform::ToUtf8(boxes[0]);
  EXPECT_EQ(engine_.Take(), Calls{"end"});
}

// Writes down the rows it is asked to paint.
class PaintedRows : public RowPainter {
 public:
  void Paint(platform::CustomDraw& draw, const FindHit& hit) override {
    // The marks for selection and pressing let the tests see that the draw state reaches the
    // painter.
    titles.push_back(platform::ToUtf8(hit.title) + (draw.itemState != 0 ? " (selected)" : ""));
  }
  std::vector<std::string> titles;
};

TEST_F(SearchFormTest, RowsWithAHitArePaintedByThePainterAndOthersLeftToTheHost) {
  PaintedRows painter;
  form_.SetRowPainter(&painter);
  Type(u"x");
  host_.Click(kFindButton);
  host_.Post(Hit(kHitContact, 7, u"Anna"));
  // Follows the order in which a list draws: first the stage for the whole list, then one for each
  // row.
  platform::CustomDraw draw;
  draw.id = kResultList;
  draw.stage = platform::CDDS_PREPAINT;
  EXPECT_EQ(host_.Draw(draw), platform::CDRF_NOTIFYITEMDRAW);
  draw.stage = platform::CDDS_ITEMPREPAINT;
  draw.item = 0;
  draw.itemState = platform::CDIS_SELECTED;
  EXPECT_EQ(host_.Draw(draw), platform::CDRF_SKIPDEFAULT);
  // The hit replaced the searching row, so row 0 is the only one.
  draw.item = 1;  // no such row
  EXPECT_EQ(host_.Draw(draw), platform::CDRF_DODEFAULT);
  // No button painter has been given, so the buttons are left to the host.
  draw.id = kFindButton;
  EXPECT_EQ(host_.Draw(draw), platform::CDRF_DODEFAULT);
  // A single entry shows that neither the stage for the whole list nor the missing row reached the
  // painter.
  EXPECT_EQ(painter.titles, std::vector<std::string>{"Anna (selected)"});
}

// Writes down the buttons it is asked to paint.
class PaintedButtons : public ButtonPainter {
 public:
  void PaintFindButton(platform::CustomDraw& draw, std::u16string_view caption) override {
    buttons.push_back("find " + platform::ToUtf8(caption) +
                      (draw.itemState != 0 ? " (pressed)" : ""));
  }
  void PaintArrowButton(platform::CustomDraw& draw) override {
    buttons.push_back("arrow " + std::to_string(draw.id));
  }
  std::vector<std::string> buttons;
};

TEST_F(SearchFormTest, TheFindButtonIsPaintedWithTheCaptionOfTheFormsState) {
  PaintedButtons painter;
  form_.SetButtonPainter(&painter);
  platform::CustomDraw draw;
  draw.stage = platform::CDDS_ITEMPREPAINT;
  // The first round runs while the form is idle and nothing is pressed, so the Find button carries
  // the find caption without a mark.
  for (const int id : {kFindButton, kSearchArrow, kKindArrow}) {
    draw.id = id;
    EXPECT_EQ(host_.Draw(draw), platform::CDRF_SKIPDEFAULT) << id;
  }
  Type(u"x");
  // Starting a search changes the caption; the painter must get the new one at the next draw.
  host_.Click(kFindButton);
  draw.id = kFindButton;
  draw.itemState = platform::CDIS_SELECTED;
  host_.Draw(draw);
  // The captions are taken from the same string resources the form uses, so a changed wording does
  // not break this test.
  const std::vector<std::string> expected = {
      "find " + platform::ToUtf8(platform::SuiteString(kFindCaptionString)),
      "arrow " + std::to_string(kSearchArrow), "arrow " + std::to_string(kKindArrow),
      "find " + platform::ToUtf8(platform::SuiteString(kStopCaptionString)) + " (pressed)"};
  EXPECT_EQ(painter.buttons, expected);
}

}  // namespace
}  // namespace qv::find
