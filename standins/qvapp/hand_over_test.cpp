/*
 * Runs the hand-over functions against real files in a test device's run folder. The tests cover
 * the round trip, the exact bytes, the length limit, refused files and the sweep by age. Besides
 * the returned value they look at which files remain, since a take must leave nothing behind even
 * when it refuses. The fixture writes and reads files directly, so malformed ones can be planted
 * without WriteHandOver.
 */
#include "standins/qvapp/hand_over.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/platform/device/device.h"
#include "common/platform/errors.h"
#include "common/platform/text.h"
#include "testing/temp_device.h"

namespace qv::qvapp {
namespace {

namespace fs = std::filesystem;
using namespace qv::platform;

class HandOverTest : public qv::testing::DeviceTest {
 protected:
  fs::path Run() const { return RunFolder(DeviceRoot()); }
  fs::path FileOf(std::uint64_t id) const { return Run() / HandOverFileName(id); }

  std::vector<unsigned char> Bytes(std::uint64_t id) const {
    std::ifstream in(FileOf(id), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Write(const fs::path& path, const std::vector<unsigned char>& bytes) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Directory order is not specified, so the tests compare this list only where at most one name
  // is expected. Half-written ".new" files share the prefix and would show up here.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Run())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("handover-")) names.push_back(name);
    }
    return names;
  }
};

TEST_F(HandOverTest, TextGoesThroughTheFileOnceAndTheFileGoes) {
  // Exactly at the limit, so it must still pass; a later test goes one unit beyond.
  const std::u16string longest(kMaxHandOverUnits, u'n');
  // The empty text gives a file of the header alone. The emoji takes two UTF-16 units, which must
  // come back unchanged, as must the quotes and line break.
  const std::u16string texts[] = {u"", u"OpenAlarmNote \\My Documents\\x.pwi NoActivate",
                                  u"\u00fc \U0001F600 \"quoted\"\r\nsecond line", longest};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(text.size());
    const std::optional<std::uint64_t> id = WriteHandOver(text);
    ASSERT_TRUE(id) << LastErrorText();
    EXPECT_NE(*id, 0u);
    EXPECT_EQ(Files(), std::vector<std::string>{HandOverFileName(*id)});
    EXPECT_EQ(fs::status(FileOf(*id)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(TakeHandOver(*id, static_cast<std::int64_t>(text.size())), text);
    EXPECT_EQ(Files(), std::vector<std::string>{});
    // The first take removed the file, so the same id yields nothing a second time.
    EXPECT_EQ(TakeHandOver(*id, static_cast<std::int64_t>(text.size())), std::nullopt);
  }
}

TEST_F(HandOverTest, FileBytes) {
  const std::optional<std::uint64_t> id = WriteHandOver(u"A\u00e9");
  ASSERT_TRUE(id);
  EXPECT_EQ(HandOverFileName(0x1234), "handover-0000000000001234");
  // Two units make 8 + 4 = 12 bytes. The count and each unit have their low byte first, so U+00E9
  // is stored as E9 00.
  EXPECT_EQ(Bytes(*id),
            (std::vector<unsigned char>{'Q', 'V', 'H', '1', 2, 0, 0, 0, 'A', 0, 0xE9, 0}));
  RemoveHandOver(*id);
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(HandOverTest, TooLongATextIsNotWritten) {
  // Clears the last error so that the code checked below can only come from this call.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WriteHandOver(std::u16string(kMaxHandOverUnits + 1, u'n')), std::nullopt);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(HandOverTest, AFileThatDoesNotMatchItsMessageIsDroppedAndRemoved) {
  const std::vector<unsigned char> good = {'Q', 'V', 'H', '1', 1, 0, 0, 0, 'x', 0};
  struct Case {
    const char* name;
    std::int64_t units;  // as the message announces it
    std::function<void(const fs::path&)> plant;
  };
  // Each row breaks one condition. Announcing 2 units calls for 12 bytes while the good file has
  // 10, so the size test refuses it. The wrong mark and the wrong count keep the right size of 10
  // bytes, so they get as far as the header comparison. The link points to a file that would be
  // accepted, so only the refusal to follow links can stop it.
  const Case cases[] = {
      {"announced length differs", 2, [&](const fs::path& p) { Write(p, good); }},
      {"negative length", -1, [&](const fs::path& p) { Write(p, good); }},
      {"length beyond the limit", static_cast<std::int64_t>(kMaxHandOverUnits) + 1,
       [&](const fs::path& p) { Write(p, good); }},
      {"wrong mark", 1,
       [&](const fs::path& p) {
         Write(p, {'Q', 'V', 'H', '2', 1, 0, 0, 0, 'x', 0});
       }},
      {"count in the file differs", 1,
       [&](const fs::path& p) {
         Write(p, {'Q', 'V', 'H', '1', 2, 0, 0, 0, 'x', 0});
       }},
      {"one byte more", 1,
       [&](const fs::path& p) {
         Write(p, {'Q', 'V', 'H', '1', 1, 0, 0, 0, 'x', 0, 0});
       }},
      {"cut short", 1,
       [&](const fs::path& p) {
         Write(p, {'Q', 'V', 'H', '1', 1, 0, 0, 0});
       }},
      {"a link to a good file", 1,
       [&](const fs::path& p) {
         Write(root() / "elsewhere", good);
         fs::create_symlink(root() / "elsewhere", p);
       }},
      {"missing", 1, [](const fs::path&) {}},
  };
  constexpr std::uint64_t kId = 0xABCDEF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows reuse one id, which works because each take must leave the folder empty for the
    // next.
    c.plant(FileOf(kId));
    EXPECT_EQ(TakeHandOver(kId, c.units), std::nullopt);
    EXPECT_EQ(Files(), std::vector<std::string>{});
  }
  EXPECT_TRUE(fs::exists(root() / "elsewhere"));  // only the link went
  // The counterpart to the table: the same good bytes with the matching count are accepted, so the
  // refusals above came from the differences and not from the id or the way files are planted.
  Write(FileOf(kId), good);
  EXPECT_EQ(TakeHandOver(kId, 1), u"x");
}

TEST_F(HandOverTest, SweepRemovesOnlyOldHandOverFiles) {
  // Five minutes is well past the default limit of 60 seconds, so a slow test run does not change
  // the outcome.
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  const std::vector<unsigned char> bytes = {'Q', 'V', 'H', '1', 0, 0, 0, 0};
  for (const char* name : {"handover-0000000000000001", "handover-0000000000000002.new",
                           "handover-0000000000000003", "window-99"}) {
    Write(Run() / name, bytes);
  }
  // The file ending in 3 keeps its fresh time and must stay for its age, while window-99 is made
  // old and must stay for its name. That leaves two to remove, one finished and one half-written.
  fs::last_write_time(Run() / "handover-0000000000000001", old);
  fs::last_write_time(Run() / "handover-0000000000000002.new", old);
  fs::last_write_time(Run() / "window-99", old);
  EXPECT_EQ(SweepHandOvers(), 2);
  EXPECT_EQ(Files(), std::vector<std::string>{"handover-0000000000000003"});
  EXPECT_TRUE(fs::exists(Run() / "window-99"));
}

}  // namespace
}  // namespace qv::qvapp
