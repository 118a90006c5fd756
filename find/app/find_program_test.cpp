// The program's wiring on real widgets, offscreen: what the engine's threads post reaches
// the form whole and in order.
#include "find/app/find_program.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fstream>

#include <optional>
#include <string>
#include <thread>

#include "common/platform/resources.h"
#include "find/engine/messages.h"
#include "testing/demo_data.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

using platform::Message;

class FindProgramTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    SetUpProgram();
  }
  void SetUpProgram() {
    app_.emplace(1, argv_);
    settings::LoadSettings(settings_);
    program_.emplace(*app_, settings_, options_, LoadFindLookForScreen());
    ASSERT_TRUE(program_->Open());
    ASSERT_NE(program_->form(), nullptr);
  }
  void TearDown() override {
    program_.reset();
    app_.reset();
    DeviceTest::TearDown();
  }

  // Runs the loop until `done` holds or two seconds have passed.
  template <class Done>
  static bool RunUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 2000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }

  qv::testing::ScopedEnv offscreen_{"QT_QPA_PLATFORM", "offscreen"};
  char name_[16] = "find_program";
  char* argv_[2] = {name_, nullptr};
  std::optional<platform::Application> app_;
  settings::Settings settings_;
  SearchOptions options_;
  std::optional<FindProgram> program_;
};

TEST_F(FindProgramTest, EverythingTheEngineThreadsPostArrivesInOrder) {
  constexpr int kHits = 3000;
  FormWindow& engineSide = *program_;
  // Hits from one thread, a pause now and then, and a message that is not a hit last:
  // it must come after every hit although it is told at once.
  std::thread worker([&engineSide] {
    for (int i = 0; i < kHits; ++i) {
      FindHit hit;
      hit.kind = kHitContact;
      hit.oid = platform::Oid{static_cast<std::uint32_t>(i + 1)};
      engineSide.PostMessage(Message{QFM_HIT, 0, 0, platform::MakePayload(std::move(hit))});
      if (i % 700 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    engineSide.PostMessage(Message{QFM_SELECT_KIND, 4, 0, nullptr});
  });
  const std::u16string tasks = platform::SuiteString(63659);
  const bool selected =
      RunUntil([this, &tasks] { return program_->formHost()->GetText(kKindLabel) == tasks; });
  worker.join();
  ASSERT_TRUE(selected) << "the last message never arrived";
  int inOrder = 0;
  for (int i = 0; i < kHits; ++i) {
    const FindHit* hit = program_->form()->HitAt(i);
    if (hit != nullptr && platform::ToUint(hit->oid) == static_cast<std::uint32_t>(i + 1))
      ++inOrder;
  }
  EXPECT_EQ(inOrder, kHits);
  EXPECT_EQ(program_->form()->HitAt(kHits), nullptr);
  EXPECT_EQ(program_->formHost()->RowCount(kResultList), kHits);

  // A lone hit after a quiet spell is not left waiting.
  FindHit late;
  late.kind = kHitTask;
  engineSide.PostMessage(Message{QFM_HIT, 0, 0, platform::MakePayload(std::move(late))});
  EXPECT_TRUE(RunUntil([this] { return program_->form()->HitAt(kHits) != nullptr; }));
}

// The whole path of a tap: the real engine finds an exception of a recurring meeting on
// the demo data, and the editor is opened at the exception's own date and time.
class FindProgramOnTheDemoData : public FindProgramTest {
 protected:
  void SetUp() override {
    qv::testing::DeviceTest::SetUp();
    std::string error;
    ASSERT_TRUE(qv::testing::ImportDemoData(&error)) << error;
    log_.emplace("QV_EDITOR_LOG", (root() / "editor.log").string());
    FindProgramTest::SetUpProgram();
  }

  qv::testing::ScopedEnv zone_{"TZ", "America/New_York"};
  std::optional<qv::testing::ScopedEnv> log_;
};

TEST_F(FindProgramOnTheDemoData, AnExceptionOpensInTheEditorAtItsOwnDate) {
  SearchForm& form = *program_->form();
  platform::QtDialogHost& host = *program_->formHost();
  form.OnCommand(kSearchLabel, platform::BN_CLICKED);
  host.SetText(kSearchBox, u"(moved)");
  form.OnCommand(kFindButton, platform::BN_CLICKED);
  ASSERT_TRUE(RunUntil([&form] { return !form.searching(); }));
  const FindHit* hit = form.HitAt(0);
  ASSERT_NE(hit, nullptr);
  ASSERT_EQ(hit->title, u"Weekly planning (moved)");
  EXPECT_EQ(form.HitAt(1), nullptr);

  ASSERT_TRUE(host.Notify({kResultList, platform::LVN_ITEMACTIVATE, 0, 0}));
  std::ifstream log(root() / "editor.log");
  std::string edit;
  for (std::string line; std::getline(log, line);) {
    if (line.starts_with("QuorvaneEditor_EditAppointment ")) edit = line;
  }
  EXPECT_NE(edit.find(" date=2004-03-16T16:00:00"), std::string::npos) << edit;
  EXPECT_NE(edit.find(" oid=" + std::to_string(platform::ToUint(hit->oid)) + " "),
            std::string::npos)
      << edit;
}

}  // namespace
}  // namespace qv::find
