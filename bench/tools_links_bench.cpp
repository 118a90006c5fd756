// The links restore of Quorvane Tools on a large device: 2,000 two-way item links
// (contacts, appointments and tasks) restored into a device of 100,000 contacts, 20,000
// appointments and 10,000 tasks, with the item indexes; and the item-by-item walk on a
// tenth of both (200 links, a tenth of the items), whose cost grows with links x items, so
// that it scales to the full size by 100.
//
//   bench_tools_links [--scale N]   N divides every size (default 1), for a quick look
//
// Each size is generated on a temporary device as `qvdevice generate --seed 7` does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/object_store/object_store.h"
#include "devtools/qvdevice/generate.h"
#include "devtools/qvdevice/generate_links.h"
#include "testing/temp_device.h"
#include "tools/links/link_database.h"
#include "tools/links/link_restore.h"
#include "tools/links/links.h"

namespace {

using namespace qv::platform;
using Clock = std::chrono::steady_clock;

constexpr char16_t kArchive[] = u"\\My Documents\\QuorvaneLinks.qvl";

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Sizes {
  std::uint64_t contacts, appointments, tasks;
  int links;
};

// A device with the generated items and `links` two-way item links between random items
// of two different kinds, backed up into kArchive.
bool Prepare(const Sizes& sizes) {
  qv::devtools::GenerateOptions options;
  options.contacts = sizes.contacts;
  options.appointments = sizes.appointments;
  options.tasks = sizes.tasks;
  options.seed = 7;
  qv::devtools::GenerateSummary summary;
  std::string error;
  const auto start = Clock::now();
  if (!qv::devtools::GenerateData(options, &summary, &error)) {
    std::fprintf(stderr, "generate: %s\n", error.c_str());
    return false;
  }
  std::printf("  generated %llu contacts, %llu appointments, %llu tasks in %.1f s\n",
              static_cast<unsigned long long>(summary.contacts),
              static_cast<unsigned long long>(summary.appointments),
              static_cast<unsigned long long>(summary.tasks), Seconds(Clock::now() - start));

  if (!qv::devtools::GenerateLinks(static_cast<std::uint64_t>(sizes.links), 2004, &error)) {
    std::fprintf(stderr, "generate links: %s\n", error.c_str());
    return false;
  }
  qv::tools::LinksBackupCounts counts;
  const auto backupStart = Clock::now();
  if (qv::tools::BackupLinks(kArchive, &counts) != 0) return false;
  std::printf("  backed up %d links (%d unresolved) in %.2f s\n", counts.backedUp,
              counts.unresolved, Seconds(Clock::now() - backupStart));
  return true;
}

// Seconds of one restore that clears first; its counts are printed.
double TimeRestore(qv::tools::LinkMatching matching, const char* what) {
  qv::tools::LinksRestoreCounts counts;
  const auto start = Clock::now();
  const int result = qv::tools::RestoreLinksWith(matching, kArchive, true, &counts);
  const double seconds = Seconds(Clock::now() - start);
  std::printf("  %-28s %8.3f s  (result %d, %d restored, %d unresolved)\n", what, seconds, result,
              counts.restored, counts.unresolved);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int scale = 1;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0) scale = std::max(1, std::atoi(argv[i + 1]));
  }
  const auto u = static_cast<std::uint64_t>(scale);
  const Sizes full{100'000 / u, 20'000 / u, 10'000 / u, 2'000 / scale};
  const Sizes tenth{full.contacts / 10, full.appointments / 10, full.tasks / 10, full.links / 10};

  double indexedFull = 0;
  {
    std::printf("full size: %d links\n", full.links);
    qv::testing::TempDevice device;
    if (!device.ok() || !Prepare(full)) return 1;
    indexedFull = 1e9;
    for (int run = 0; run < 3; ++run)
      indexedFull =
          std::min(indexedFull, TimeRestore(qv::tools::LinkMatching::kIndexed, "indexed restore"));
  }
  double walkTenth = 0;
  double indexedTenth = 0;
  {
    std::printf("a tenth: %d links\n", tenth.links);
    qv::testing::TempDevice device;
    if (!device.ok() || !Prepare(tenth)) return 1;
    indexedTenth = TimeRestore(qv::tools::LinkMatching::kIndexed, "indexed restore");
    walkTenth = TimeRestore(qv::tools::LinkMatching::kWalk, "walked restore");
  }
  const double walkScaled = walkTenth * 100;
  std::printf("\nindexed restore, full size (best of 3): %.3f s (limit 5 s): %s\n", indexedFull,
              indexedFull < 5 ? "ok" : "TOO SLOW");
  std::printf("walked restore, a tenth: %.3f s, scaled by 100: %.1f s\n", walkTenth, walkScaled);
  std::printf("indexed restore, a tenth: %.3f s\n", indexedTenth);
  std::printf("speed-up at full size: %.0fx (at least 100x): %s\n", walkScaled / indexedFull,
              walkScaled / indexedFull >= 100 ? "ok" : "TOO SLOW");
  return 0;
}
