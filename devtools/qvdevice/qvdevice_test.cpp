/*
 * Drives the qvdevice command line and pins its exact output, error lines and exit statuses. Most
 * tests pass argument words to the fixture's Run and compare status, out and err in-process; a few
 * call RunQvdevice directly to name another device. Commands within one test share a device, so a
 * later command shows what an earlier one stored, and the order of calls matters. Refusal tests
 * also check afterwards that nothing was written. The last two fixtures run the built executable
 * through a shell and set up the journal's flags and contacts.
 */
#include "devtools/qvdevice/qvdevice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/platform/clock.h"
#include "common/platform/device/device.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/registry/registry.h"
#include "common/platform/time.h"
#include "devtools/qvdevice/command_test_fixture.h"

namespace qv::devtools {
namespace {

using namespace qv::platform;

// Arguments reach the program as separate strings, not through a shell, so the space and the comma
// in this key need no quoting; the doubled backslashes are only C++ escapes.
const std::string kSuite = "HKLM\\SOFTWARE\\Halvorsk, Inc.\\Quorvane";

// Adds nothing to CommandTest; it gives the in-process tests a suite name apart from the binary
// and journal tests.
class QvdeviceTest : public CommandTest {};

TEST_F(QvdeviceTest, InitPrintsTheRootAndChangesNothingTheSecondTime) {
  // The fixture's device is already initialised; a changed value must survive init.
  ASSERT_EQ(Run({"reg", "set", kSuite, "Lang", "--type", "sz", "DE"}).status, 0);
  // The whole registry is compared, not just Lang, so init would also be caught adding or
  // resetting some other value.
  const std::string before = Run({"reg", "export"}).out;
  auto result = Run({"init"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, root().string() + "\n");
  EXPECT_EQ(Run({"reg", "export"}).out, before);
}

TEST_F(QvdeviceTest, InitMakesANewDeviceThatOtherCommandsThenUse) {
  const auto fresh = root() / "fresh";
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunQvdevice({"init", "--device", fresh.string()}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), fresh.string() + "\n");
  EXPECT_TRUE(DeviceExists(fresh));
  // The stream keeps the output of init; without clearing it the exact comparison below would see
  // both commands' text.
  out.str("");
  // --device may also follow the command words.
  ASSERT_EQ(RunQvdevice({"reg", "get", "--device", fresh.string(), kSuite, "VerMajor"}, out, err),
            0)
      << err.str();
  // The value was never set here, so it shows that init fills a new device's registry and does not
  // just make an empty store.
  EXPECT_EQ(out.str(), "\"VerMajor\"=dword:00000006\n");
}

// One way of writing a value, with the text expected back. The line has no newline at its end; the
// test adds it when comparing.
struct SetCase {
  std::vector<std::string> args;  // after KEY NAME
  std::string line;               // what reg get prints
};

TEST_F(QvdeviceTest, SetWritesEachTypeAndGetShowsIt) {
  // Named types parse text, while a numeric type takes raw hex bytes. So type 4 with 01020304 is
  // stored in that byte order and reads back little-endian as dword:04030201. Type 1 with 4100
  // holds one UTF-16 unit and no terminator, and is shown as hex(1):41,00 instead of as a quoted
  // string, which keeps the missing terminator visible.
  const SetCase cases[] = {
      {{"--type", "sz", "Grüße \"x\""}, "\"V\"=\"Grüße \\\"x\\\"\""},
      {{"--type", "expand_sz", "%windir%\\a"}, "\"V\"=expand:\"%windir%\\\\a\""},
      {{"--type", "dword", "4294967295"}, "\"V\"=dword:ffffffff"},
      {{"--type", "dword", "0x10"}, "\"V\"=dword:00000010"},
      {{"--type", "REG_DWORD", "7"}, "\"V\"=dword:00000007"},
      {{"--type", "binary", "01 02 ff"}, "\"V\"=hex:01,02,ff"},
      {{"--type", "binary", "0102ff"}, "\"V\"=hex:01,02,ff"},
      {{"--type", "binary", ""}, "\"V\"=hex:"},
      {{"--type", "multi_sz", "one", "two words"}, "\"V\"=multi:\"one\",\"two words\""},
      {{"--type", "0x1234", "0a0b"}, "\"V\"=hex(1234):0a,0b"},
      {{"--type", "1", "4100"}, "\"V\"=hex(1):41,00"},
      {{"--type", "4", "01020304"}, "\"V\"=dword:04030201"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The cases reuse one value name, so each set must replace the data and also the type left by
    // the case before.
    std::vector<std::string> args = {"reg", "set", "HKCU\\Software\\Test", "V"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto set = Run(args);
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(set.err.empty());
    // Read back under the long root name and in other letter case: HKCU and hkey_current_user are
    // the same root, and key and value names match without regard to case.
    auto get = Run({"reg", "get", "hkey_current_user\\software\\TEST", "v"});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, c.line + "\n");
  }
  // The text form of sz carries its terminator: "EN" is 6 bytes.
  ASSERT_EQ(Run({"reg", "set", "HKCU\\Software\\Test", "T", "--type", "sz", "EN"}).status, 0);
  HKey key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Test", &key), ERROR_SUCCESS);
  // Reads the bytes through the registry API, because the printed form would hide whether the
  // terminator was stored.
  auto value = RegGetValue(key, u"T");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->data, (std::vector<std::uint8_t>{'E', 0, 'N', 0, 0, 0}));
}

TEST_F(QvdeviceTest, ListGetAndDeleteWorkOnKeysAndValues) {
  // Sub2 is made before Sub1 and b before a, so a listing sorted by name would fail the comparison
  // below. The expected text keeps the order of creation, with subkeys ahead of values.
  ASSERT_EQ(Run({"reg", "set", "HKCU\\A\\Sub2", "x", "--type", "dword", "1"}).status, 0);
  ASSERT_EQ(Run({"reg", "set", "HKCU\\A\\Sub1", "x", "--type", "dword", "1"}).status, 0);
  ASSERT_EQ(Run({"reg", "set", "HKCU\\A", "b", "--type", "sz", "B"}).status, 0);
  ASSERT_EQ(Run({"reg", "set", "HKCU\\A", "a", "--type", "sz", "A"}).status, 0);
  const std::string listing = "Sub2\\\nSub1\\\n\"b\"=\"B\"\n\"a\"=\"A\"\n";
  EXPECT_EQ(Run({"reg", "list", "HKCU\\A"}).out, listing);
  // Without a value name, get prints the same listing as list.
  EXPECT_EQ(Run({"reg", "get", "HKEY_CURRENT_USER\\A"}).out, listing);

  ASSERT_EQ(Run({"reg", "delete", "HKCU\\A", "b"}).status, 0);
  // With no value name, delete removes the key itself. Sub2 still holds the value x, so a key need
  // not be empty to be deleted.
  ASSERT_EQ(Run({"reg", "delete", "HKCU\\A\\Sub2"}).status, 0);
  EXPECT_EQ(Run({"reg", "list", "HKCU\\A"}).out, "Sub1\\\n\"a\"=\"A\"\n");

  auto missing = Run({"reg", "get", "HKCU\\A", "b"});
  EXPECT_EQ(missing.status, 1);
  // Errors spell out the root, HKCU becoming HKEY_CURRENT_USER, whichever form was typed. Value
  // names are quoted and keys are not.
  EXPECT_EQ(missing.err, "qvdevice: reg get HKEY_CURRENT_USER\\A \"b\": not found\n");
  auto gone = Run({"reg", "delete", "HKCU\\A\\Sub2"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "qvdevice: reg delete HKEY_CURRENT_USER\\A\\Sub2: not found\n");
}

TEST_F(QvdeviceTest, DatabasesAreCreatedListedAndDeleted) {
  // Sort orders are a property number with optional flags after a colon. 0x4013001F is given
  // without flags and is listed as 0x4013001F:0. Second is created without --type and is listed
  // with type 0.
  auto create = Run({"db", "create", "Contacts Database", "--type", "0x10", "--sort", "0x4013001F",
                     "0x3A08001F:6"});
  ASSERT_EQ(create.status, 0) << create.err;
  ASSERT_EQ(Run({"db", "create", "Second", "--sort", "0x00010013:1"}).status, 0);
  EXPECT_EQ(Run({"db", "list"}).out,
            "Contacts Database\t0x00000010\t0\t0x4013001F:0 0x3A08001F:6\n"
            "Second\t0x00000000\t0\t0x00010013:1\n");
  // Database names collide regardless of letter case, so this is a second creation of the first
  // database.
  auto again = Run({"db", "create", "contacts database"});
  EXPECT_EQ(again.status, 1);
  // Searching backwards from position 0 can match only at the start, so rfind(text, 0) == 0 means
  // "begins with". Only the prefix is fixed here; the reason after it is left open.
  EXPECT_EQ(again.err.rfind("qvdevice: db create \"contacts database\": ", 0), 0u) << again.err;

  ASSERT_EQ(Run({"db", "delete", "Contacts Database"}).status, 0);
  EXPECT_EQ(Run({"db", "list"}).out, "Second\t0x00000000\t0\t0x00010013:1\n");
  auto gone = Run({"db", "dump", "Contacts Database"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "qvdevice: db dump: \"Contacts Database\": not found\n");
}

TEST_F(QvdeviceTest, BadArgumentsExitWithTwoAndOneErrorLine) {
  // Several entries sit just past a limit: 0x100000000 needs 33 bits, 10000001 contacts is one
  // over the maximum, and 65536 notes likewise. "012" has an odd number of hex digits. An empty
  // string inside multi_sz is refused because an empty string is what ends such a list. The last
  // --around entry is a valid minute, but that option takes a date alone.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"reg"},
      {"reg", "get"},
      {"reg", "get", "HKXX\\Software"},
      {"reg", "get", kSuite, "VerMajor", "extra"},
      {"reg", "set", kSuite, "V", "1"},
      {"reg", "set", kSuite, "V", "--type", "dword", "-1"},
      {"reg", "set", kSuite, "V", "--type", "dword", "0x100000000"},
      {"reg", "set", kSuite, "V", "--type", "dword", "12abc"},
      {"reg", "set", kSuite, "V", "--type", "dword", "1", "2"},
      {"reg", "set", kSuite, "V", "--type", "binary", "0g"},
      {"reg", "set", kSuite, "V", "--type", "binary", "012"},
      {"reg", "set", kSuite, "V", "--type", "string", "x"},
      {"reg", "set", kSuite, "V", "--type", "multi_sz", "a", ""},
      {"reg", "delete", "HKLM"},
      {"reg", "export", "--bogus"},
      {"db", "create", "X", "--sort", "0x1", "0x2", "0x3", "0x4", "0x5"},
      {"db", "create", "X", "--sort", "0x00010099"},
      {"db", "create", "X", "--sort", "0x0001001F:8"},
      {"db", "create", "X", "--sort", "0x0001001F", "0x0001001F:1"},
      {"db", "create", "X", "--type", "ten"},
      {"db", "create", std::string(32, 'n')},
      {"db", "dump"},
      {"generate", "--contacts", "-1"},
      {"generate", "--contacts", "ten"},
      {"generate", "--contacts", "10000001"},
      {"generate", "--notes", "65536"},
      {"generate", "--seed", "x"},
      {"generate", "--around", "2004-02-30"},
      {"generate", "--around", "1899-12-31"},
      {"generate", "--around", "2004-03-15 10:00"},
      {"export"},
      {"export", "--vcard"},
  };
  // The bad set commands aim at a real key, so a value written before the arguments were fully
  // checked would show up as a difference from this snapshot.
  const std::string before = Run({"reg", "export"}).out;
  for (const auto& args : cases) {
    std::string line;
    for (const auto& arg : args)
      line += arg + " ";
    SCOPED_TRACE(line);
    auto result = Run(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_EQ(result.err.rfind("qvdevice: ", 0), 0u) << result.err;
    // Exactly one newline means exactly one line, so scripts can read an error as a single record.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  EXPECT_EQ(Run({"reg", "export"}).out, before);
  // No database may remain from the refused create and generate commands.
  EXPECT_EQ(Run({"db", "list"}).out, "");
}

TEST_F(QvdeviceTest, HelpGoesToStandardOutput) {
  // The key, name and type are left out on purpose: --help must win over the complaint about
  // missing arguments.
  auto result = Run({"reg", "set", "--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("--type"), std::string::npos);
  EXPECT_TRUE(result.err.empty());
}

TEST_F(QvdeviceTest, CommandsOnAMissingDeviceFailWithoutCreatingIt) {
  const auto nowhere = root() / "nowhere";
  // The first element spells out its type because the list's element type is deduced from it; the
  // bare braces that follow have no type of their own and are converted to it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"reg", "list", "HKLM"}, {"db", "list"}, {"reg", "export"}}) {
    std::vector<std::string> full = {"--device", nowhere.string()};
    full.insert(full.end(), args.begin(), args.end());
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunQvdevice(full, out, err), 1);
    // A prefix match, because advice on choosing or making a device follows the path; the next
    // checks look for that advice.
    EXPECT_EQ(err.str().rfind(
                  "qvdevice: " + args[0] + " " + args[1] + ": no device at " + nowhere.string(), 0),
              0u)
        << err.str();
    // The way out: how a device is chosen, and how one is made.
    EXPECT_NE(err.str().find("--device DIR or $QV_DEVICE"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("qvdevice init --device DIR"), std::string::npos) << err.str();
  }
  // Reading must not create the folder as a side effect, or a mistyped path would leave a stray
  // device behind and the next command would find it.
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// A store that cannot be read is an error in every command that shows the device,
// never an empty device or the default settings.
TEST_F(QvdeviceTest, AnUnreadableStoreIsAnErrorNotAnEmptyDevice) {
  ASSERT_EQ(Run({"generate", "--contacts", "300"}).status, kExitOk);
  ASSERT_EQ(Run({"reg", "set", kSuite, "NoExit", "--type", "dword", "1"}).status, kExitOk);
  // Must come before the file is cut, so that the commands below open the damaged file anew and do
  // not work through a connection made while it was whole.
  qv::testing::TempDevice::ReleaseConnections();
  const auto store = StoreFile(root());
  // Half the file is kept, so the store still exists and is not empty; it can be confused neither
  // with a missing device nor with a new one.
  std::filesystem::resize_file(store, std::filesystem::file_size(store) / 2);
  // Covers databases, settings and the registry, and ends with generate, which writes: it too must
  // stop at the damage and not start a new store over it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"db", "list"},
                                               {"db", "dump", "Contacts Database"},
                                               {"settings", "load"},
                                               {"reg", "list", "HKLM"},
                                               {"generate", "--contacts", "1"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const auto result = Run(args);
    EXPECT_EQ(result.status, kExitFailure);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // The message names the store file itself, so the user knows which file on the host is
    // damaged.
    EXPECT_NE(result.err.find(store.string() + ": damaged"), std::string::npos) << result.err;
  }
}

// An unset variable in a script must not turn into the user's own device.
TEST_F(QvdeviceTest, AnEmptyDeviceIsRefusedAndNothingIsMade) {
  // Both fallbacks point into the fixture's folder. If an empty --device fell through to
  // $QV_DEVICE or to the default device, a new folder would appear here, where the checks at the
  // end look, and not in the home of whoever runs the test.
  const auto fromEnv = root() / "from-env";
  const auto xdg = root() / "xdg";
  ScopedEnv device("QV_DEVICE", fromEnv.string());
  ScopedEnv data("XDG_DATA_HOME", xdg.string());
  // The option is tried before and after the command, and joined with an equals sign. The delete
  // case is the one that would lose data if it reached a device the caller did not mean.
  const std::vector<std::vector<std::string>> cases = {
      {"--device", "", "init"},
      {"init", "--device", ""},
      {"--device=", "init"},
      {"--device", "", "db", "delete", "Contacts Database"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    auto result = RunWithoutDevice(args);
    EXPECT_EQ(result.status, kExitUsage);
    EXPECT_EQ(result.err,
              "qvdevice: --device is empty: give the device folder, or leave --device out for "
              "$QV_DEVICE, else the default device\n");
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
  EXPECT_FALSE(std::filesystem::exists(fromEnv));
  EXPECT_FALSE(std::filesystem::exists(xdg));
}

TEST_F(QvdeviceTest, AnEmptyQvDeviceCountsAsUnset) {
  // Nothing creates this folder beforehand, so init also has to make the missing parents of the
  // default device.
  const auto xdg = root() / "xdg";
  ScopedEnv device("QV_DEVICE", "");
  ScopedEnv data("XDG_DATA_HOME", xdg.string());
  auto result = RunWithoutDevice({"init"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, (xdg / "quorvane" / "device").string() + "\n");
  EXPECT_TRUE(DeviceExists(xdg / "quorvane" / "device"));
}

TEST_F(QvdeviceTest, AnUnknownCommandIsNamedWithTheNearestKnownOne) {
  // The message quotes only the command words: "settings lod --json" is reported as "settings
  // lod". A near miss gets one suggestion, also when only the letter case differs, and a word
  // close to nothing gets the list. If the first word is known, that list holds its subcommands
  // only. The 500-letter word is cut to 60 characters and an ellipsis.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"dbb", "list"}, "unknown command \"dbb\"; did you mean \"db\"?"},
      {{"DB", "list"}, "unknown command \"DB\"; did you mean \"db\"?"},
      {{"clokc", "show"}, "unknown command \"clokc\"; did you mean \"clock\"?"},
      {{"db", "lst"}, "unknown command \"db lst\"; did you mean \"db list\"?"},
      {{"settings", "lod", "--json"},
       "unknown command \"settings lod\"; did you mean \"settings load\"?"},
      {{"frobnicate"},
       "unknown command \"frobnicate\"; the commands are init, reg, db, generate, export, "
       "settings, clock, journal, notify, notes, window"},
      {{"reg", "frob", kSuite},
       "unknown command \"reg frob\"; the commands of reg are get, set, delete, list, export, "
       "import"},
      {{std::string(500, 'q')},
       "unknown command \"" + std::string(60, 'q') +
           "\u2026\"; the commands are init, reg, db, generate, export, settings, clock, "
           "journal, notify, notes, window"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(args[0]);
    auto result = Run(args);
    EXPECT_EQ(result.status, kExitUsage);
    EXPECT_EQ(result.err, "qvdevice: " + error + "\n");
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

TEST_F(QvdeviceTest, GenerateRefusesNumbersOutsideTheirRange) {
  // The largest seed is 2^64 - 1. An unsigned conversion that accepts a minus sign would turn -1
  // into that very number, and one past the maximum could wrap to 0, so both must be refused by
  // name and not taken as some other seed. Notes have a lower limit than contacts and tasks.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--seed", "-1"},
       "bad --seed \"-1\": expected a whole number from 0 to 18446744073709551615"},
      {{"--seed", "18446744073709551616"},
       "bad --seed \"18446744073709551616\": expected a whole number from 0 to "
       "18446744073709551615"},
      {{"--contacts", "-5"}, "bad --contacts \"-5\": expected a whole number from 0 to 10000000"},
      {{"--tasks", "1.5"}, "bad --tasks \"1.5\": expected a whole number from 0 to 10000000"},
      {{"--notes", "65536"}, "bad --notes \"65536\": expected a whole number from 0 to 65535"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    std::vector<std::string> full = {"generate"};
    full.insert(full.end(), args.begin(), args.end());
    auto result = Run(full);
    EXPECT_EQ(result.status, kExitUsage);
    EXPECT_EQ(result.err, "qvdevice: generate: " + error + "\n");
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
  // The numbers are checked before generate makes its databases, so a refused run leaves none.
  EXPECT_EQ(Run({"db", "list"}).out, "");

  // The largest seed is a seed; a leading zero is still decimal.
  auto largest = Run({"generate", "--seed", "18446744073709551615", "--contacts", "010"});
  ASSERT_EQ(largest.status, 0) << largest.err;
  // 010 read as octal would give 8 contacts.
  EXPECT_EQ(largest.out.rfind("generated 10 contacts, ", 0), 0u) << largest.out;
  // The seed is printed back in full; a signed or floating-point type on the way would change its
  // digits.
  EXPECT_NE(largest.out.find("(seed 18446744073709551615)"), std::string::npos) << largest.out;
}

TEST_F(QvdeviceTest, DatabaseNamesWithControlCharactersAreRefused) {
  // The rows of db list are lines with tab-separated fields, so a tab or newline in a name would
  // break a row apart. The last name gives its length because a string built from a plain literal
  // would end at the zero byte.
  for (const std::string& name : {std::string("A\tB"), std::string("A\nB"), std::string("A\rB"),
                                  std::string("A\x7F"), std::string("A\0B", 3)}) {
    SCOPED_TRACE(name);
    auto result = Run({"db", "create", name});
    EXPECT_EQ(result.status, kExitUsage);
    EXPECT_EQ(result.err,
              "qvdevice: db create: a database name cannot hold a control character (U+0000 to "
              "U+001F, U+007F)\n");
  }
  EXPECT_EQ(Run({"db", "list"}).out, "");
  // Other characters stay allowed.
  ASSERT_EQ(Run({"db", "create", "Grüße \xF0\x9F\x98\x80"}).status, 0);
}

TEST_F(QvdeviceTest, ErrorsShowLongValuesCutAndOnOneLine) {
  const std::string cut = "\u2026";
  // One character in two UTF-8 bytes. Values are cut after 60 characters, not 60 bytes: the 100
  // characters here are 200 bytes, and the expected text keeps 120 of them. A cut by bytes would
  // keep only 30 characters, and an odd limit would split one.
  const std::string e = "\xC3\xA9";
  std::string names;
  for (int i = 0; i < 100; ++i)
    names += e;
  std::string shownNames;
  for (int i = 0; i < 60; ++i)
    shownNames += e;
  // A newline inside a value is shown as a backslash and n, which keeps the error on one line.
  // Errors raised by the argument parser are cut in the same way as those raised by the commands.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"db", "dump", names}, "db dump: \"" + shownNames + cut + "\": not found"},
      {{"db", "delete", "a\nb"}, "db delete \"a\\nb\": not found"},
      {{"reg", "set", kSuite, "V", "--type", "dword", std::string(1000, '9')},
       "reg set: bad dword \"" + std::string(60, '9') + cut +
           "\": expected a decimal number or 0x hex within 32 bits"},
      {{"reg", "set", kSuite, "V", "--type", std::string(1000, 't'), "x"},
       "reg set: bad --type \"" + std::string(60, 't') + cut +
           "\": expected sz, expand_sz, binary, dword, multi_sz or a type number"},
      {{"clock", "set", std::string(500, 'x')},
       "clock set: bad time \"" + std::string(60, 'x') + cut +
           "\": write the device's local time as \"YYYY-MM-DD hh:mm\""},
      {{"reg", "get", kSuite, "VerMajor", std::string(500, 'y')},
       "The following argument was not expected: " + std::string(60, 'y') + cut +
           " (see qvdevice --help)"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(args[1]);
    auto result = Run(args);
    // The cases mix failures with status 1, such as a missing database, and usage errors with
    // status 2, so only success is ruled out.
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.err, "qvdevice: " + error + "\n");
  }
  // A key is a path: its display keeps more, and is cut as well.
  const std::string key = "HKCU\\" + std::string(300, 'k');
  auto result = Run({"reg", "get", key, "v"});
  EXPECT_EQ(result.status, 1);
  // The limit of 200 characters applies to the path as displayed, with the root written out.
  // HKEY_CURRENT_USER and its backslash take 18, which leaves 182 of the 300 letters before the
  // ellipsis.
  const std::string shown = "HKEY_CURRENT_USER\\" + std::string(200 - 18, 'k') + cut + ": ";
  EXPECT_EQ(result.err.rfind("qvdevice: reg get " + shown, 0), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

TEST_F(QvdeviceTest, ImportRefusesWhatIsNotARegularFileBeforeReadingIt) {
  const auto folder = root() / "a folder";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string before = Run({"reg", "export"}).out;
  // /dev/null would read as an empty file, so without the check on the file's kind an import from
  // it could pass as one with nothing to do.
  const std::pair<std::string, std::string> files[] = {
      {folder.string(), " is a folder, not a file"},
      {"/dev/null", " is a device, not a file"},
  };
  for (const std::string command : {"db", "reg"}) {
    for (const auto& [path, why] : files) {
      SCOPED_TRACE(command + " import " + path);
      auto result = Run({command, "import", path});
      // Status 1, not 2: the arguments are well formed, and it is the named path that cannot be
      // used.
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "qvdevice: " + command + " import: " + path + why + "\n");
      EXPECT_TRUE(result.out.empty()) << result.out;
    }
  }
  EXPECT_EQ(Run({"reg", "export"}).out, before);
  EXPECT_EQ(Run({"db", "list"}).out, "");
}

// The device's local time as the first line of clock show prints it, to the minute.
std::string LocalMinuteShown(const std::string& out) {
  // The sample text serves only for its length, 24 characters. Dates are written with fixed width,
  // so this holds for other minutes too. The seconds are dropped because the clock keeps running
  // between the setting and the printing.
  return out.substr(0, std::string("local:  2004-03-14 09:30").size());
}

TEST_F(QvdeviceTest, ClockSetShowAndReset) {
  // The zone is fixed so that the UTC times below do not depend on the machine running the test.
  ScopedDeviceTimeZone zone(u"America/New_York");
  ASSERT_TRUE(zone.ok());

  auto set = Run({"clock", "set", "2004-03-14 09:30"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(LocalMinuteShown(set.out), "local:  2004-03-14 09:30");
  // 09:30 is 14:30 UTC because New York was still at UTC-5: in 2004 summer time began in April.
  // Under the rule in force since 2007 it would begin on this very date, the second Sunday of
  // March, and the result would be 13:30.
  EXPECT_NE(set.out.find("utc:    2004-03-14 14:30:"), std::string::npos) << set.out;
  EXPECT_NE(DeviceClockOffsetSeconds(), 0);
  // Other programs see it through the platform's clock.
  SystemTime local;
  GetLocalTime(&local);
  EXPECT_EQ(local.wYear, 2004);
  EXPECT_EQ(local.wDay, 14);

  // Two words are one time too.
  auto words = Run({"clock", "set", "2004-07-04", "12:00"});
  ASSERT_EQ(words.status, 0) << words.err;
  EXPECT_EQ(LocalMinuteShown(words.out), "local:  2004-07-04 12:00");

  {
    // Pinned, the whole report is known: summer time in New York.
    FileTime pinned;
    // The fields run year, month, weekday, day, hour, minute, second, millisecond. The weekday is
    // left 0, and the report must work out Sunday from the date. The time is UTC: 16:00:05 is
    // 12:00:05 in New York at UTC-4.
    ASSERT_TRUE(SystemTimeToFileTime(SystemTime{2004, 7, 0, 4, 16, 0, 5, 0}, &pinned));
    // Lives only to the end of this block, so that the reset below works with the running clock
    // again.
    ScopedClockOverride clock(pinned);
    auto show = Run({"clock", "show"});
    ASSERT_EQ(show.status, 0) << show.err;
    // The comparison stops before the offset line, whose number depends on the host's clock at the
    // moment the time was set.
    EXPECT_EQ(show.out.substr(0, show.out.find("offset:")),
              "local:  2004-07-04 12:00:05 Sunday\n"
              "utc:    2004-07-04 16:00:05 Sunday\n"
              "zone:   America/New_York, Eastern Daylight Time, UTC-04:00\n");
  }

  auto reset = Run({"clock", "reset"});
  ASSERT_EQ(reset.status, 0) << reset.err;
  EXPECT_NE(reset.out.find("offset: 0 s (the host's clock)"), std::string::npos) << reset.out;
  EXPECT_EQ(DeviceClockOffsetSeconds(), 0);
  HKey key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kDeviceClockKey, &key), ERROR_SUCCESS);
  // Reset deletes the stored offset and does not write a 0. The key itself must still open.
  EXPECT_FALSE(RegGetValue(key, kClockOffsetValue).has_value());
}

TEST_F(QvdeviceTest, ClockSetRejectsBadTimesAndChangesNothing) {
  // Each text breaks one rule of the form: a day the month lacks, hour 24, no time, a one-digit
  // month, another field order, added seconds. The last is well formed but lies before 1601, where
  // FILETIME begins.
  for (const std::string text :
       {"2004-02-30 09:30", "2004-03-14 24:00", "2004-03-14", "2004-3-14 09:30", "14.03.2004 09:30",
        "2004-03-14 09:30:15", "1600-12-31 23:59"}) {
    SCOPED_TRACE(text);
    auto result = Run({"clock", "set", text});
    EXPECT_EQ(result.status, kExitUsage);
    EXPECT_EQ(result.err.rfind("qvdevice: clock set: bad time \"" + text + "\"", 0), 0u)
        << result.err;
  }
  EXPECT_EQ(DeviceClockOffsetSeconds(), 0);
}

// The built executable, run as a user would, on the fixture's device.
class QvdeviceBinaryTest : public CommandTest {
 protected:
  // Runs the program through the shell with its output captured; the exit status.
  // `wrapper` goes before the program ("timeout 20 ").
  int RunBinary(const std::string& args, std::string* out, const std::string& wrapper = "") {
    // Set by whoever starts the tests, to the folder that holds the built program.
    const char* binDir = std::getenv("QV_BIN_DIR");
    if (binDir == nullptr) {
      // ADD_FAILURE records the failure without returning. The ASSERT macros return nothing and so
      // cannot be used in a function with an int result.
      ADD_FAILURE() << "QV_BIN_DIR is not set";
      return -1;
    }
    // The single quotes keep spaces in the two paths from splitting them, so neither path may
    // contain a single quote itself. args is inserted as it stands, and callers quote what needs
    // it. Error output is merged into standard output because popen captures only the latter.
    const std::string command = wrapper + "'" +
                                (std::filesystem::path(binDir) / "qvdevice").string() +
                                "' --device '" + root().string() + "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
      ADD_FAILURE() << "popen failed";
      return -1;
    }
    std::array<char, 4096> buffer;
    std::size_t n = 0;
    // Output is appended, not replaced: a caller that compares the text exactly must clear the
    // string between runs.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
      out->append(buffer.data(), n);
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code, so it has to be unpacked. -1 stands for an
    // end without an exit code and equals no status the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(QvdeviceBinaryTest, RunsCommandsEndToEnd) {
  std::string out;
  ASSERT_EQ(RunBinary("reg set 'HKCU\\Software\\E2E' Count --type dword 0x2a", &out), 0) << out;
  // The string still holds the output of the set command, so the exact comparison also requires
  // that set printed nothing.
  ASSERT_EQ(RunBinary("reg get 'HKCU\\Software\\E2E' Count", &out), 0) << out;
  EXPECT_EQ(out, "\"Count\"=dword:0000002a\n");

  out.clear();
  EXPECT_EQ(RunBinary("reg get", &out), 2);
  EXPECT_EQ(out.rfind("qvdevice: ", 0), 0u) << out;

  out.clear();
  EXPECT_EQ(RunBinary("db dump Missing", &out), 1);
  EXPECT_EQ(out, "qvdevice: db dump: \"Missing\": not found\n");
}

TEST_F(QvdeviceBinaryTest, ImportFromAFifoIsRefusedWithoutWaitingForAWriter) {
  const auto fifo = root() / "fifo";
  // No process opens the other end, so opening this fifo for reading in the usual blocking way
  // would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string command : {"db", "reg"}) {
    std::string out;
    // A reader that opened the fifo would wait for a writer for ever: timeout ends it.
    EXPECT_EQ(RunBinary(command + " import '" + fifo.string() + "'", &out, "timeout 20 "), 1);
    EXPECT_EQ(out,
              "qvdevice: " + command + " import: " + fifo.string() + " is a fifo, not a file\n");
  }
}

// ---- journal ----

class JournalCommandTest : public CommandTest {
 protected:
  // "Core.Journal": the flags word, then two words of 0.
  CommandResult SetJournalFlags(int flags) {
    // Writes 12 bytes, three little-endian 32-bit words, with the flags in the lowest byte of the
    // first: 0x09 gives 09 00 00 00 and then eight zeros. Only one byte is formatted, so flags
    // must lie between 0 and 0xff. The text takes 36 characters with its terminator, well within
    // the buffer.
    char hex[64];
    std::snprintf(hex, sizeof hex, "%02x 00 00 00 00 00 00 00 00 00 00 00", flags);
    return Run({"reg", "set", kSuite, "Core.Journal", "--type", "binary", hex});
  }
  // The journal's path on the host. The commands print the device's own form, \My
  // Documents\Quorvane.jnl.
  std::filesystem::path JournalHost() { return root() / "My Documents" / "Quorvane.jnl"; }
  Oid AddContact(std::u16string name) {
    // Creates the database itself, so it expects a device that has no Contacts Database yet.
    Oid db = CreateDatabase(u"Contacts Database", 0, {});
    EXPECT_NE(db, kNoOid) << LastErrorText();
    DbHandle handle = OpenDatabase(&db, {}, 0, 0);
    const PropVal props[] = {MakeProp(0x4013001F, std::move(name))};
    // Passing kNoOid in place of a record asks for a new one. The result is its id, or kNoOid on
    // failure, which the caller checks.
    return WriteRecordProps(handle, kNoOid, props);
  }
};

TEST_F(JournalCommandTest, NothingIsWrittenWhileJournalingIsOff) {
  const CommandResult add = Run({"journal", "add", "Synced"});
  EXPECT_EQ(add.status, kExitFailure);
  EXPECT_NE(add.err.find("journaling of kind 7 is off"), std::string::npos) << add.err;
  EXPECT_NE(add.err.find("nothing written"), std::string::npos) << add.err;
  EXPECT_FALSE(std::filesystem::exists(JournalHost()));

  // On, but not for contacts.
  ASSERT_EQ(SetJournalFlags(0x01).status, kExitOk);
  const CommandResult item = Run({"journal", "item", "0x10001", "3"});
  EXPECT_EQ(item.status, kExitFailure);
  // The required value is 0x08 and 0x01 together. Only 0x01 is set, so the journal is on but the
  // bit for contacts is missing. The test adds no contact, so the refusal has to rest on the
  // flags.
  EXPECT_NE(item.err.find("needs 0x00000009"), std::string::npos) << item.err;
  EXPECT_FALSE(std::filesystem::exists(JournalHost()));
}

TEST_F(JournalCommandTest, AddItemShowAndExportWorkOnTheSettingsJournal) {
  ASSERT_EQ(SetJournalFlags(0x09).status, kExitOk);
  const Oid contact = AddContact(u"Anna Berg");
  ASSERT_NE(contact, kNoOid);
  const CommandResult add = Run({"journal", "add", "Synced \u00e9"});
  ASSERT_EQ(add.status, kExitOk) << add.err;
  EXPECT_EQ(add.out, "written to \\My Documents\\Quorvane.jnl\n");
  // The record id is passed in decimal here, while other tests write it in hex; the command takes
  // both.
  const CommandResult item = Run({"journal", "item", std::to_string(ToUint(contact)), "3"});
  ASSERT_EQ(item.status, kExitOk) << item.err;

  const CommandResult show = Run({"journal", "show", "--json"});
  ASSERT_EQ(show.status, kExitOk) << show.err;
  // Parsed, not compared as text, so that spacing and the order of the members do not matter.
  const auto doc = nlohmann::json::parse(show.out);
  EXPECT_EQ(doc["path"], "\\My Documents\\Quorvane.jnl");
  EXPECT_EQ(doc["journaling"], true);
  // Has to stop the test on a mismatch: indexing a constant JSON array past its end is undefined.
  ASSERT_EQ(doc["entries"].size(), 2u);
  EXPECT_EQ(doc["entries"][0]["kind"], 7);
  // A free-text entry belongs to no record, which is written as 0.
  EXPECT_EQ(doc["entries"][0]["record"], 0);
  EXPECT_EQ(doc["entries"][0]["text"], "Synced \u00e9");
  EXPECT_EQ(doc["entries"][1]["kind"], 3);
  EXPECT_EQ(doc["entries"][1]["record"], ToUint(contact));
  // The text is built from the contact: the name stored by AddContact, after a word for kind 3.
  EXPECT_EQ(doc["entries"][1]["text"], "Created: Anna Berg");

  const CommandResult text = Run({"journal", "show"});
  ASSERT_EQ(text.status, kExitOk) << text.err;
  EXPECT_NE(text.out.find("entries: 2\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("kind 3  record 0x"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\"Created: Anna Berg\"\n"), std::string::npos) << text.out;

  const CommandResult exported = Run({"journal", "export"});
  ASSERT_EQ(exported.status, kExitOk) << exported.err;
  EXPECT_EQ(exported.out, "The journal was exported to \\My Documents\\Quorvane.txt.\n");
  EXPECT_TRUE(exported.err.empty()) << exported.err;
  const std::string lines = ReadFile(root() / "My Documents" / "Quorvane.txt");
  // The export writes é as the single byte E9, not as the two UTF-8 bytes of the argument, and
  // ends lines with CR LF. The leading space ties the match to the text after whatever the line
  // begins with.
  EXPECT_NE(lines.find(" Synced \xE9\r\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" Created: Anna Berg\r\n"), std::string::npos) << lines;
}

TEST_F(JournalCommandTest, MissingOrForeignJournalsAreReported) {
  const CommandResult show = Run({"journal", "show"});
  // A journal that does not exist yet is a normal state to show, but there is nothing to export,
  // so only export fails.
  EXPECT_EQ(show.status, kExitOk) << show.err;
  EXPECT_NE(show.out.find("(none yet)"), std::string::npos) << show.out;
  EXPECT_FALSE(std::filesystem::exists(JournalHost()));
  EXPECT_EQ(Run({"journal", "export"}).status, kExitFailure);

  WriteFile("My Documents/Quorvane.jnl", "not a journal");
  const CommandResult foreign = Run({"journal", "show"});
  EXPECT_EQ(foreign.status, kExitFailure);
  EXPECT_NE(foreign.err.find("is not a journal file"), std::string::npos) << foreign.err;
  // The foreign file must keep its bytes: show may neither repair it nor start a new journal in
  // its place.
  EXPECT_EQ(ReadFile(JournalHost()), "not a journal");
}

TEST_F(JournalCommandTest, ItemArgumentsAreChecked) {
  // Covers kinds on both sides of the range, a record that is not a number, record 0, and
  // 4294967296, which is 2^32 and would wrap to 0 in 32 bits. Journaling is not switched on here,
  // yet the status is that of a usage error, so the arguments are checked before the flags.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"journal", "item", "0x10001", "6"},
           {"journal", "item", "0x10001", "0"},
           {"journal", "item", "x1", "1"},
           {"journal", "item", "0", "1"},
           {"journal", "item", "4294967296", "1"},
       }) {
    EXPECT_EQ(Run(args).status, kExitUsage) << args[2] << " " << args[3];
  }
}

}  // namespace
}  // namespace qv::devtools
