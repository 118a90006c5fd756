// For tests: one offscreen QGuiApplication for the whole test program, made before the
// first test and destroyed after the last, so fonts and screens exist without a display.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

namespace qv::platform::testing {

class GuiTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[9] = "gui_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

// gtest owns the environment it is given.
inline ::testing::Environment* const kGuiTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

}  // namespace qv::platform::testing
