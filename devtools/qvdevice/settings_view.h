// The settings record as qvdevice shows it: every named field of every block, the
// strings, the single and in-memory values, the internal formats and the colour values.
#pragma once

#include <string>

#include "common/settings/settings.h"

namespace qv::devtools {

// One line per field, "NAME = VALUE": block fields as "Block.Value.Field" (e.g.
// "Application.StartView = 100"), then the strings, the single values, the internal
// formats and the colours ("Today.Colors[0] 60003 = 0x00990000"; a colour value is
// 0x00BBGGRR).
std::string FormatSettingsText(const settings::Settings& settings);

// The same as one JSON document (docs/qvdevice.md).
std::string FormatSettingsJson(const settings::Settings& settings);

}  // namespace qv::devtools
