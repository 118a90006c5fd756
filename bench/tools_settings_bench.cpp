// Settings and colours archives of Quorvane Tools on a full suite key: every block and
// value that SaveSettings writes from the defaults, a few category colours, and the
// Editor templates and Find keys with a few dozen values. Backup and restore are each
// meant to stay under 50 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/platform/registry/registry.h"
#include "common/settings/settings.h"
#include "testing/temp_device.h"
#include "tools/settings_archive/settings_archive.h"

namespace {

using namespace qv::platform;

// Target of BM_BackupSettings and source of BM_RestoreSettings. Each backup in this run writes to
// the same path again.
constexpr char16_t kSettingsPath[] = u"\\My Documents\\QuorvaneSettings.qvs";
constexpr char16_t kColorsPath[] = u"\\My Documents\\QuorvaneColors.qvc";

// Gives the text as REG_SZ data: low byte first, then two zero bytes as terminator, because the
// registry calls count bytes and not characters. "AB" becomes 41 00 42 00 00 00.
std::vector<std::uint8_t> Text(const std::u16string& text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// A name ends in a letter that cycles every 26 values and a digit that counts the cycles, so i =
// 27 gives "B1". The digit stays within 0 to 9 up to 260 values.
void Fill(std::u16string_view keyPath, int count, const std::u16string& prefix, bool binary) {
  HKey key;
  RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyPath, &key);
  for (int i = 0; i < count; ++i) {
    const std::u16string name = prefix + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                std::u16string(1, static_cast<char16_t>(u'0' + i / 26));
    if (binary) {
      // The sizes cycle from 64 to 176 bytes in steps of 16, so the values differ in length; i = 9
      // gives 80 bytes of value 9.
      std::vector<std::uint8_t> data(64 + 16 * (i % 8), static_cast<std::uint8_t>(i));
      RegSetValueEx(key, name, REG_BINARY, data.data(), static_cast<std::uint32_t>(data.size()));
    } else {
      const auto data = Text(u"A remembered text of the suite, number " + name);
      RegSetValueEx(key, name, REG_SZ, data.data(), static_cast<std::uint32_t>(data.size()));
    }
  }
}

// One device for all benchmarks of the run.
struct Fixture {
  qv::testing::TempDevice device;
  std::size_t suiteValues = 0;

  Fixture() {
    qv::settings::Settings settings;
    qv::settings::ApplyDefaultSettings(settings);
    qv::settings::SaveSettings(settings);
    Fill(qv::tools::kSettingsKeys[0], 8, u"CatColor.", false);
    Fill(qv::tools::kSettingsKeys[1], 30, u"Template.", true);
    Fill(qv::tools::kSettingsKeys[2], 12, u"Option.", true);
    Fill(qv::tools::kSettingsKeys[3], 10, u"String", false);
    HKey suite;
    // Counted after the Fill calls, so the eight CatColor values are part of the figure. Values in
    // the other three keys are not looked at.
    RegOpenKeyEx(HKEY_LOCAL_MACHINE, qv::tools::kSettingsKeys[0], &suite);
    suiteValues = RegListValues(suite).size();
  }
};

// Built on the first call and then shared. Each benchmark calls it before its timed loop, which
// keeps the setup out of the measurement whichever benchmark runs first.
Fixture& Device() {
  static Fixture fixture;
  return fixture;
}

// Answers yes without looking at the question, so the colour benchmarks run with no one to ask.
const qv::tools::CategoryColorsQuestion kYes = [](std::u16string_view) { return true; };

void BM_BackupSettings(benchmark::State& state) {
  Device();
  for (auto _ : state) {
    if (qv::tools::BackupSettings(kSettingsPath) != 0) state.SkipWithError("backup failed");
  }
  state.counters["suite_values"] = static_cast<double>(Device().suiteValues);
}
BENCHMARK(BM_BackupSettings)->Unit(benchmark::kMillisecond);

void BM_RestoreSettings(benchmark::State& state) {
  Device();
  // The archive is made here, outside the timed loop, so this benchmark also works when a filter
  // runs it alone. If this fails, SkipWithError makes the loop below run no iterations.
  if (qv::tools::BackupSettings(kSettingsPath) != 0) state.SkipWithError("backup failed");
  for (auto _ : state) {
    if (qv::tools::RestoreSettings(kSettingsPath) != 0) state.SkipWithError("restore failed");
  }
}
BENCHMARK(BM_RestoreSettings)->Unit(benchmark::kMillisecond);

void BM_BackupColors(benchmark::State& state) {
  Device();
  for (auto _ : state) {
    if (qv::tools::BackupColors(kColorsPath, kYes) != 0) state.SkipWithError("backup failed");
  }
}
BENCHMARK(BM_BackupColors)->Unit(benchmark::kMillisecond);

void BM_RestoreColors(benchmark::State& state) {
  Device();
  if (qv::tools::BackupColors(kColorsPath, kYes) != 0) state.SkipWithError("backup failed");
  for (auto _ : state) {
    if (qv::tools::RestoreColors(kColorsPath, kYes) != 0) state.SkipWithError("restore failed");
  }
}
BENCHMARK(BM_RestoreColors)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
