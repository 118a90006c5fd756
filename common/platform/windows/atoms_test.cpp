/*
 * Tests the numbering behind RegisterWindowMessage through its return values and the number of
 * values stored under kAtomsKey. New names get consecutive numbers from kFirstRegisteredMessage,
 * names differing only in case share one, and refused names use none up. The last test has two
 * child processes register overlapping lists, then merges the "name number" lines they print into
 * one map to find disagreements, duplicates or gaps.
 */
#include "common/platform/windows/atoms.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/process/probe_child.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

using qv::platform::testing::ProbeChild;

class AtomsTest : public qv::testing::DeviceTest {};

// A key that cannot be opened counts as 0, so a table that was never made looks the same as an
// empty one.
std::uint32_t AtomCount() {
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAtomsKey, &key) != ERROR_SUCCESS) return 0;
  std::uint32_t values = 0;
  RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr);
  return values;
}

TEST_F(AtomsTest, NamesGetNumbersFromC000KeptAcrossRestarts) {
  const std::uint32_t first = RegisterWindowMessage(u"QuorvaneFindHit");
  EXPECT_EQ(first, kFirstRegisteredMessage);
  EXPECT_EQ(RegisterWindowMessage(u"quorvanefindhit"), first);
  EXPECT_EQ(RegisterWindowMessage(u"QUORVANEFINDHIT"), first);
  const std::uint32_t second = RegisterWindowMessage(u"Ünïcode message");
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(RegisterWindowMessage(u"üNÏCODE MESSAGE"), second);

  // A restart: this process's connection goes, the table stays.
  qv::testing::TempDevice::ReleaseConnections();
  EXPECT_EQ(RegisterWindowMessage(u"QuorvaneFindHit"), first);
  EXPECT_EQ(RegisterWindowMessage(u"Third"), second + 1);
  // Six calls before and after the restart used three distinct names; the case variants and the
  // repeat added no value.
  EXPECT_EQ(AtomCount(), 3u);
}

TEST_F(AtomsTest, RefusedNamesRegisterNothing) {
  const std::u16string names[] = {
      u"",
      std::u16string(u"a\0b", 3),
      std::u16string(kMaxRegNameLength + 1, u'm'),
  };
  for (const std::u16string& name : names) {
    SCOPED_TRACE(name.size());
    // Cleared on each pass so that the error read below cannot be left over from the name before.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(RegisterWindowMessage(name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(AtomCount(), 0u);
  // The longest name allowed is accepted, and it gets the very first number: the refusals above
  // consumed none.
  EXPECT_EQ(RegisterWindowMessage(std::u16string(kMaxRegNameLength, u'm')),
            kFirstRegisteredMessage);
}

TEST_F(AtomsTest, ProcessesRegisteringAtOnceAgree) {
  // Two processes register interleaved lists: shared names (in different case on each
  // side) and names of their own, all at the same moment.
  constexpr int kNames = 40;
  std::u16string lineA = u"atoms";
  std::u16string lineB = u"atoms";
  for (int i = 0; i < kNames; ++i) {
    const std::u16string n = ToUtf16(std::to_string(i));
    lineA += u" shared" + n + u" onlyA" + n;
    lineB += u" SHARED" + n + u" onlyB" + n;
  }
  ProbeChild a;
  ProbeChild b;
  ASSERT_TRUE(a.Start(lineA)) << LastErrorText();
  ASSERT_TRUE(b.Start(lineB)) << LastErrorText();
  // Both children are running before either is sent its 'g', so the start-up time of the second
  // gives the first no head start.
  ASSERT_TRUE(a.Send('g'));
  ASSERT_TRUE(b.Send('g'));

  std::map<std::string, std::uint32_t> byName;  // folded name -> number
  std::set<std::uint32_t> numbers;
  for (ProbeChild* child : {&a, &b}) {
    for (int i = 0; i < 2 * kNames; ++i) {
      const auto line = child->ReadLine();
      ASSERT_TRUE(line.has_value()) << "the child stopped early";
      const auto blank = line->find(' ');
      ASSERT_NE(blank, std::string::npos) << *line;
      // Folding puts "shared7" from one child and "SHARED7" from the other under the same key.
      const std::string name = ToUtf8(FoldCase(ToUtf16(line->substr(0, blank))));
      const auto number = static_cast<std::uint32_t>(std::stoul(line->substr(blank + 1)));
      ASSERT_NE(number, 0u) << *line;
      // emplace leaves an existing entry alone, so for a shared name `it` still holds the first
      // child's number and the next line compares the two.
      const auto [it, added] = byName.emplace(name, number);
      EXPECT_EQ(it->second, number) << name << " got two numbers";
      if (added) numbers.insert(number);
    }
    EXPECT_EQ(child->Finish(), 0u);
  }
  // Three sets of names, each with a number of its own, given without gaps.
  ASSERT_EQ(byName.size(), 3u * kNames);
  EXPECT_EQ(numbers.size(), byName.size()) << "two names share a number";
  EXPECT_EQ(*numbers.begin(), kFirstRegisteredMessage);
  // 3 * 40 = 120 names end at first + 119; with 120 distinct numbers starting at first, that
  // leaves no room for a gap.
  EXPECT_EQ(*numbers.rbegin(), kFirstRegisteredMessage + 3 * kNames - 1);
  EXPECT_EQ(RegisterWindowMessage(u"Shared7"), byName["shared7"]);
}

}  // namespace
}  // namespace qv::platform
