// For tests: one offscreen Qt application of class App (QGuiApplication, or QApplication
// for widgets) for the whole test program, made before the first test and destroyed
// after the last, so fonts, screens and widgets exist without a display. A test program
// registers one with ::testing::AddGlobalTestEnvironment.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <memory>

namespace qv::platform::testing {

template <class App>
class QtTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<App>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[8] = "qt_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<App> app_;
};

}  // namespace qv::platform::testing
