// The demo data set (testing/data/demo-device.json), imported into the current device as
// `qvdevice db import` would.
#pragma once

#include <string>

namespace qv::testing {

// The path of the demo data set in the source tree.
std::string DemoDataPath();
// Imports it; false with the reason in *error.
bool ImportDemoData(std::string* error);

}  // namespace qv::testing
