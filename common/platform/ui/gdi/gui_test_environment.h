// For tests: one offscreen QGuiApplication for the whole test program, made before the
// first test and destroyed after the last, so fonts and screens exist without a display.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "common/platform/ui/qt_test_environment.h"

namespace qv::platform::testing {

using GuiTestEnvironment = QtTestEnvironment<QGuiApplication>;

// gtest owns the environment it is given.
inline ::testing::Environment* const kGuiTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

}  // namespace qv::platform::testing
