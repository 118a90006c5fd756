// Find's search form (template 624): the search box with its placeholder and label, the
// kind chooser with its label, the Find button and the result list, and the way they
// drive the search engine.
//
// Rules kept on purpose:
//  1. The search box and the kind chooser are shown only while in use; a label with an
//     arrow button stands in the place of each otherwise.
//  2. An empty search box shows the placeholder "< ... >". The placeholder and its seven
//     leading fragments never reach the engine as a prefetch; Find with an empty box or
//     the placeholder only beeps.
//  3. Idle: search box, kind chooser and menu bar enabled, the Find button reads 63665.
//     Searching (a Find press with a usable text until QFM_SEARCH_FINISHED): the three
//     disabled, the wait cursor, the button reads 63666 and cancels.
//  4. The result list: the searching row while a search runs, replaced by the first
//     hit; hits in arrival order; the nothing-found row after a search without hits;
//     after a search with hits the first row is selected and focused and the list has
//     the focus. Every FindHit is owned by the form from its arrival until the list is
//     cleared.
//  5. QFM_SELECT_KIND messages are handled in order, so of several command-line words
//     the last one found wins.
//
// Threading: the form, its host, the options and the owner belong to the UI thread;
// hits arrive there by posted message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/time.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "find/matching/find_hit.h"
#include "find/options/search_options.h"

namespace qv::find {

inline constexpr int kSearchFormTemplate = 624;

// Controls of the form.
inline constexpr int kSearchBox = 1000;
inline constexpr int kKindChooser = 1001;
inline constexpr int kResultList = 1002;
inline constexpr int kFindButton = 1003;
inline constexpr int kSearchCaption = 1006;
inline constexpr int kKindCaption = 1007;
inline constexpr int kSearchArrow = 1014;
inline constexpr int kSearchLabel = 1015;
inline constexpr int kKindArrow = 1016;
inline constexpr int kKindLabel = 1017;

// The form's private message from start-up: wParam is a kind chooser index.
inline constexpr std::uint32_t QFM_SELECT_KIND = 2202;

// The Action key of the handheld.
inline constexpr int VK_ACTION = 0x86;

inline constexpr std::u16string_view kPlaceholder = u"< ... >";

// Resource strings of the form.
inline constexpr std::uint32_t kFindCaptionString = 63665;
inline constexpr std::uint32_t kStopCaptionString = 63666;
inline constexpr std::uint32_t kSearchingString = 63664;
inline constexpr std::uint32_t kNothingFoundString = 63667;
inline constexpr std::uint32_t kEngineFailedString = 63663;
inline constexpr std::uint32_t kProgramTitleString = 63651;

// The search box's text cut as the form reads it, and the kind label's.
inline constexpr std::size_t kMaxSearchText = 255;
inline constexpr std::size_t kMaxKindText = 63;

// True for the placeholder and its seven leading fragments "<" ... "< ... >".
bool IsPlaceholderFragment(std::u16string_view text);

// The command-line words and the kind chooser index each selects, in the order they are
// looked for.
struct KindWord {
  std::u16string_view word;
  int index;
};
inline constexpr KindWord kKindWords[] = {
    {u"AllItems", 0}, {u"AlarmNotes", 1}, {u"Appointments", 2}, {u"Contacts", 3}, {u"Tasks", 4},
};
// The kind chooser indexes the command line asks for, in the order of kKindWords
// (case-sensitive substring search).
std::vector<int> KindWordsIn(std::u16string_view commandLine);

// What the form asks of the search engine.
class SearchRequests {
 public:
  virtual ~SearchRequests() = default;
  virtual bool Start() = 0;
  virtual void SetKinds(std::uint32_t mask) = 0;
  virtual void Prefetch(std::u16string_view text) = 0;
  virtual void Search(std::u16string_view text) = 0;
  virtual void Cancel() = 0;
};

// What the form asks of the program around it.
class FormOwner {
 public:
  virtual ~FormOwner() = default;
  // The items a tapped hit opens (the editor calls wait until the editor closes).
  virtual void OpenAlarmNote(std::uint32_t reference) = 0;
  virtual void OpenAppointment(platform::Oid oid, const platform::SystemTime& date) = 0;
  virtual void OpenContact(platform::Oid oid) = 0;
  virtual void OpenTask(platform::Oid oid, const platform::SystemTime& date) = 0;
  // The main window's menu bar, greyed while a search runs.
  virtual void EnableMenuBar(bool enable) = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // The engine could not start: the program ends.
  virtual void EndProgram() = 0;
};

// Draws the rows of the result list (row_drawing.h does it on a real list).
class RowPainter {
 public:
  virtual ~RowPainter() = default;
  virtual void Paint(platform::CustomDraw& draw, const FindHit& hit) = 0;
};

// Draws the owner-drawn buttons of the form (button_drawing.h does it on real buttons).
class ButtonPainter {
 public:
  virtual ~ButtonPainter() = default;
  virtual void PaintFindButton(platform::CustomDraw& draw, std::u16string_view caption) = 0;
  virtual void PaintArrowButton(platform::CustomDraw& draw) = 0;
};

class SearchForm : public platform::DialogPresenter {
 public:
  // All four must outlive the form.
  SearchForm(platform::DialogHost& host, SearchOptions& options, SearchRequests& engine,
             FormOwner& owner)
      : host_(host), options_(options), engine_(engine), owner_(owner) {}

  void OnInitDialog() override;
  bool OnCommand(int id, int code) override;
  bool OnNotify(const platform::Notification& notification) override;
  bool OnKeyDown(int id, int virtualKey) override;
  void OnStylusUp(int id) override;
  bool OnMessage(platform::Message& message) override;
  void OnSize(platform::Size client) override { Layout(client); }
  // Rows are drawn by the painter, when one is given; a row without a hit is left to the
  // host.
  std::uint32_t OnCustomDraw(platform::CustomDraw& draw) override;
  void SetRowPainter(RowPainter* painter) { painter_ = painter; }
  // The Find button and the two arrow buttons are drawn by this painter, when one is
  // given; the Find button gets its caption (at most 63 characters).
  void SetButtonPainter(ButtonPainter* painter) { buttonPainter_ = painter; }

  bool searching() const { return searching_; }
  // The hit shown in a row, null for none.
  const FindHit* HitAt(int row) const;

 private:
  std::u16string SearchText() const;
  void ShowSearchBox();
  void SearchBoxLeft();
  void SearchBoxDroppedDown();
  void SearchTextEdited();
  void ShowKindChooser();
  void KindChooserChanged(int code);
  void SelectKind(int index);
  void FindPressed();
  void SearchFinished();
  // A row's hit, in the payload it arrived in.
  using HitRow = std::unique_ptr<platform::PayloadOf<FindHit>>;
  void HitArrived(HitRow hit);
  void ActivateRow(int row);
  void ClearList();
  void ShowMessageRow(std::uint32_t text);
  void Layout(platform::Size client);

  platform::DialogHost& host_;
  SearchOptions& options_;
  SearchRequests& engine_;
  FormOwner& owner_;
  RowPainter* painter_ = nullptr;
  ButtonPainter* buttonPainter_ = nullptr;
  bool searching_ = false;
  bool noHitYet_ = false;
  std::vector<HitRow> rows_;  // row i shows rows_[i]
};

}  // namespace qv::find
