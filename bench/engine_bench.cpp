// Find's search engine on generated contacts (10,000 and 100,000, seed 7), one contacts
// worker driven on this thread:
//  - a full scan for a rare and a frequent text, as a search on an empty cache does (and
//    the same scan without making the hits);
//  - type-ahead: after the scan for the first two letters of a name, each further letter
//    re-checks only the matches of the letter before.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/platform/resources.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/generate.h"
#include "find/engine/worker.h"
#include "find/matching/hits.h"
#include "testing/temp_device.h"

namespace {

using namespace qv::find;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSeed = 7;
constexpr std::int64_t kSizes[] = {10'000, 100'000};

// A surname substring of an accented name (a few per cent of the contacts) and a common
// two-letter text (most of them).
constexpr char16_t kRareText[] = u"ångst";
constexpr char16_t kFrequentText[] = u"an";
// Typed one letter at a time in the type-ahead benchmark.
// Typed names: a common start and a rare one (the steps that count are those whose
// earlier text matched few contacts).
constexpr const char16_t* kTypedNames[] = {u"Hansen", u"\u00C5ngstr\u00F6m"};

// One device with the generated contacts. Benchmarks of one size run one after the
// other, so each size is generated once; a new size replaces the device.
class Data {
 public:
  // False (the benchmark skipped) when the device or the data could not be made.
  bool Ensure(std::int64_t contacts, benchmark::State& state) {
    if (contacts_ == contacts) return true;
    device_.reset();
    contacts_ = 0;
    device_.emplace();
    if (!device_->ok()) {
      state.SkipWithError(("no device: " + device_->error()).c_str());
      return false;
    }
    qv::devtools::GenerateOptions options;
    options.contacts = static_cast<std::uint64_t>(contacts);
    options.seed = kSeed;
    qv::devtools::GenerateSummary summary;
    std::string error;
    if (!qv::devtools::GenerateData(options, &summary, &error)) {
      state.SkipWithError(("generate failed: " + error).c_str());
      return false;
    }
    contacts_ = contacts;
    return true;
  }

 private:
  std::optional<qv::testing::TempDevice> device_;
  std::int64_t contacts_ = 0;
};

Data& TheData() {
  static Data data;
  return data;
}

// The contacts worker with Find's default options: text and categories, any case.
struct ContactsWorker {
  std::atomic<int> cancel{0};
  MatchOptions options;
  SearchWorker worker{kWorkerSpecs[2], qv::platform::SuiteString(kLabelContact), &cancel, &options};
  ContactsWorker() { worker.Open(); }
};

// A search on an empty cache: every record is read and tested, then the hits are made.
void BM_FullScan(benchmark::State& state, std::u16string_view text) {
  const std::int64_t contacts = state.range(0);
  if (!TheData().Ensure(contacts, state)) return;
  state.SetLabel("\"" + qv::platform::ToUtf8(text) + "\"");
  ContactsWorker w;
  std::int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    w.worker.RunSearch(
        text, [] { return true; }, [] {}, [&](FindHit) { ++hits; });
  }
  state.SetItemsProcessed(state.iterations() * contacts);
  state.counters["matches"] = static_cast<double>(hits);
  state.counters["match_pct"] = 100.0 * static_cast<double>(hits) / static_cast<double>(contacts);
}

// The same scan without making the hits (a prefetch of two or more letters into an empty
// cache), to tell the cost of the scan from that of the hits.
void BM_ScanOnly(benchmark::State& state, std::u16string_view text) {
  const std::int64_t contacts = state.range(0);
  if (!TheData().Ensure(contacts, state)) return;
  state.SetLabel("\"" + qv::platform::ToUtf8(text) + "\"");
  ContactsWorker w;
  std::size_t matches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.worker.DropCache();
    state.ResumeTiming();
    w.worker.RunPrefetch(text);
    matches = w.worker.cache().back().matches.size();
  }
  state.SetItemsProcessed(state.iterations() * contacts);
  state.counters["matches"] = static_cast<double>(matches);
}

// One type-ahead step: the cache holds the entries up to prefix length step - 1 (the
// first made by a full scan for two letters, outside the timing); the timed part brings
// it to length `step`, which re-checks the matches of the entry before.
void BM_TypeAheadStep(benchmark::State& state, const char16_t* typedName) {
  const std::int64_t contacts = state.range(0);
  const auto step = static_cast<std::size_t>(state.range(1));
  if (!TheData().Ensure(contacts, state)) return;
  const std::u16string name = typedName;
  ContactsWorker w;

  const Clock::time_point scanStart = Clock::now();
  w.worker.RunPrefetch(name.substr(0, 2));
  const double scanSeconds = std::chrono::duration<double>(Clock::now() - scanStart).count();
  for (std::size_t n = 3; n < step; ++n)
    w.worker.RunPrefetch(name.substr(0, n));
  const std::u16string before = name.substr(0, step - 1);
  const std::u16string typed = name.substr(0, step);

  std::size_t previousMatches = 0;
  std::size_t matches = 0;
  double stepSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.worker.RunPrefetch(before);  // back to the cached entry: drops the newer ones, reads nothing
    previousMatches = w.worker.cache().back().matches.size();
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    w.worker.RunPrefetch(typed);
    stepSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    matches = w.worker.cache().back().matches.size();
  }
  state.counters["rechecked"] = static_cast<double>(previousMatches);
  state.counters["rechecked_pct"] =
      100.0 * static_cast<double>(previousMatches) / static_cast<double>(contacts);
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["scan2_ms"] = scanSeconds * 1000;
  // This step against the full scan for the first two letters.
  state.counters["step_vs_scan"] =
      stepSeconds / static_cast<double>(state.iterations()) / scanSeconds;
}

void RegisterAll() {
  // All benchmarks of one size together, so that each size is generated once.
  for (const std::int64_t size : kSizes) {
    benchmark::RegisterBenchmark("BM_FullScan/rare", BM_FullScan, kRareText)
        ->ArgName("contacts")
        ->Arg(size)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FullScan/frequent", BM_FullScan, kFrequentText)
        ->ArgName("contacts")
        ->Arg(size)
        ->Unit(benchmark::kMillisecond);
    for (const char16_t* text : {kRareText, kFrequentText}) {
      benchmark::RegisterBenchmark(text == kRareText ? "BM_ScanOnly/rare" : "BM_ScanOnly/frequent",
                                   BM_ScanOnly, text)
          ->ArgName("contacts")
          ->Arg(size)
          ->Unit(benchmark::kMillisecond);
    }
    for (const char16_t* name : kTypedNames) {
      auto* typeAhead = benchmark::RegisterBenchmark(
          ("BM_TypeAheadStep/" + qv::platform::ToUtf8(name)).c_str(), BM_TypeAheadStep, name);
      const auto length = static_cast<std::int64_t>(std::u16string_view(name).size());
      for (std::int64_t step = 3; step <= length; ++step)
        typeAhead->Args({size, step});
      typeAhead->ArgNames({"contacts", "step"})->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
