/*
 * Drives the db import, dump, list, create and delete commands and compares their exit status and
 * exact text, and calls the JSON parser, the blob decoder and the property-name lookup directly.
 * The command tests write JSON to a file, import it through the DbJsonTest helpers, then read the
 * store back with a dump or a list. Tests of refused imports take a list and a dump beforehand and
 * compare them afterwards, so a partial write shows up as a difference. DbImportFaultTest repeats
 * that idea under injected write faults, leaving out the oids because its restore step creates
 * records anew. Messages and columns are spelled out in full here, so a change to the wording or
 * layout of a command's output has to be made in these tests too.
 */
#include "devtools/qvdevice/db_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/platform/ink/ink.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/command_test_fixture.h"
#include "devtools/qvdevice/prop_names.h"
#include "devtools/qvdevice/value_text.h"
#include "testing/demo_data.h"
#include "testing/fault_vfs.h"

namespace qv::devtools {
namespace {

using nlohmann::json;

// Each value is already spelled the way a dump writes it: lower-case hex digits, a date without a
// fraction, and "flags" given even though it is 0. The round-trip test compares text with text, so
// a value added here must be in that canonical form as well.
constexpr char kContactsExample[] = R"({"databases": [
  {"name": "Contacts Database", "type": 0,
   "sortOrders": [{"prop": "0x4013001F", "flags": 0}],
   "records": [
     {"props": [["0x4013001F", "Smith, John"],
                ["0x3A08001F", "+1 555 0100"],
                ["0x00160041", {"hex": "08"}],
                ["0x420D0040", "2004-03-14T09:00:00"],
                ["0x42230002", 1]]}]}]})";

// Helpers shared by the command tests. Running commands and writing input files come from the
// CommandTest fixture; what is added here is the check that the command succeeded, with its error
// text shown when it did not.
class DbJsonTest : public CommandTest {
 protected:
  // Imports `text` and expects it to succeed; `append` adds --append.
  void Import(const std::string& text, bool append = false) {
    std::vector<std::string> args = {"db", "import", WriteFile("in.json", text).string()};
    if (append) args.push_back("--append");
    auto result = Run(args);
    // A fatal assertion in a helper returns from the helper alone. After a failed import the
    // calling test still runs on, so later failures in the same test may just follow from this
    // one.
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // Parsing runs with exceptions off: output that is not JSON comes back as a discarded value and
  // does not throw. The status check is non-fatal because a function that returns a value cannot
  // use the ASSERT macros.
  json DumpJson(const std::string& name) {
    auto result = Run({"db", "dump", name, "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    return json::parse(result.out, nullptr, false);
  }
};

TEST_F(DbJsonTest, ImportThenDumpGivesBackTheSamePropertiesWithAnOidPerRecord) {
  Import(kContactsExample);
  const json example = json::parse(kContactsExample);
  const json dumped = DumpJson("Contacts Database");
  ASSERT_FALSE(dumped.is_discarded());
  ASSERT_EQ(dumped["databases"].size(), 1u);
  const json& db = dumped["databases"][0];
  EXPECT_EQ(db["name"], "Contacts Database");
  EXPECT_EQ(db["type"], 0);
  // Comparing the dumped text is stricter than comparing JSON values, since the library treats an
  // integer and a float of equal value as equal. Key order does not matter, because its default
  // object type sorts the keys.
  EXPECT_EQ(db["sortOrders"].dump(), example["databases"][0]["sortOrders"].dump());
  ASSERT_EQ(db["records"].size(), 1u);
  const json& record = db["records"][0];
  // The parser gives non-negative integers the unsigned kind, so this rejects an oid written as a
  // string, a float or a negative number.
  ASSERT_TRUE(record["oid"].is_number_unsigned());
  EXPECT_NE(record["oid"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(record["props"].dump(), example["databases"][0]["records"][0]["props"].dump());
}

TEST_F(DbJsonTest, DumpOutputImportsAgainAndAppendsInOrder) {
  Import(R"({"databases": [{"name": "Notes", "records": [
      {"props": [["0x0001001F", "first"]]},
      {"props": [["0x0001001F", "second"], ["0x00020003", -5]]},
      {"props": []}]}]})");
  const auto first = Run({"db", "dump", "Notes", "--json"});
  ASSERT_EQ(first.status, 0) << first.err;
  // The store already holds the three records, so without the append flag this import would be
  // refused.
  Import(first.out, true);  // the "oid" members are ignored

  const json dumped = DumpJson("Notes");
  const json& records = dumped["databases"][0]["records"];
  // Three records from the first import plus three from the second. Creation order puts the copies
  // at 3 to 5, which is why record i is compared with record i + 3, the one with empty props
  // included.
  ASSERT_EQ(records.size(), 6u);
  std::set<std::uint64_t> oids;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i]["props"], records[i + 3]["props"]) << i;
  }
  for (const auto& record : records)
    oids.insert(record["oid"].get<std::uint64_t>());
  // Six different oids show that the second import gave its records identifiers of their own and
  // did not take over those in the file.
  EXPECT_EQ(oids.size(), 6u);
  EXPECT_EQ(records[1]["props"].dump(), R"([["0x0001001F","second"],["0x00020003",-5]])");
}

// The low 16 bits of a property identifier select the value's type, so 0x00030002 and 0x00040002
// are two properties of the same type. The integer rows sit on the limits of their types, such as
// -32768 and 32767 for 0x0002.
TEST_F(DbJsonTest, EveryValueFormReadsAndIsWrittenInItsCanonicalForm) {
  Import(R"({"databases": [{"name": "Types", "records": [{"props": [
      ["0x0001001F", "Gr\u00fc\u00dfe \"q\" \\ \n \ud83d\ude00"],
      ["0x0002001F", ""],
      ["0x00030002", -32768], ["0x00040002", 32767],
      ["0x00050012", 65535], ["0x00060003", -2147483648], ["0x00070013", 4294967295],
      ["0x0008000B", 0], ["0x0009000B", 1],
      ["0x000A0005", 0.1], ["0x000B0005", -1e300], ["0x000C0005", 3], ["0x000D0005", "NaN"],
      ["0x000E0040", 0],
      ["0x000F0040", "2004-03-14T09:00:00.5"],
      ["0x00100040", 127237284000000000],
      ["0x00110040", 18446744073709551615],
      ["0x00120041", {"hex": "DEADbeef"}],
      ["0x00130041", {"base64": "AQL/"}],
      ["0x00140041", {"hex": ""}],
      ["0x0015001f", "lower-case id"]]}]}]})");
  // The rows that change in the round trip: the R8 value 3 becomes 3.0, a date given as a number
  // of 100-nanosecond ticks since 1601 becomes a date string, so that 0 is 1601-01-01T00:00:00, a
  // fraction is padded to seven digits, base64 "AQL/" becomes hex 0102ff, and the identifier's hex
  // digits become upper case. The largest 64-bit tick count stays a number, as its year is far
  // beyond four digits.
  const json want = json::parse(R"([
      ["0x0001001F", "Gr\u00fc\u00dfe \"q\" \\ \n \ud83d\ude00"],
      ["0x0002001F", ""],
      ["0x00030002", -32768], ["0x00040002", 32767],
      ["0x00050012", 65535], ["0x00060003", -2147483648], ["0x00070013", 4294967295],
      ["0x0008000B", 0], ["0x0009000B", 1],
      ["0x000A0005", 0.1], ["0x000B0005", -1e300], ["0x000C0005", 3.0], ["0x000D0005", "NaN"],
      ["0x000E0040", "1601-01-01T00:00:00"],
      ["0x000F0040", "2004-03-14T09:00:00.5000000"],
      ["0x00100040", "2004-03-14T09:00:00"],
      ["0x00110040", 18446744073709551615],
      ["0x00120041", {"hex": "deadbeef"}],
      ["0x00130041", {"hex": "0102ff"}],
      ["0x00140041", {"hex": ""}],
      ["0x0015001F", "lower-case id"]])");
  const json got = DumpJson("Types")["databases"][0]["records"][0]["props"];
  // Fatal, so that the loop below does not index past the end of a shorter result.
  ASSERT_EQ(got.size(), want.size());
  // The texts are compared because 3 and 3.0 are equal as JSON values, which would hide whether
  // the R8 property was written as a float.
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(got[i].dump(), want[i].dump()) << i;
}

TEST_F(DbJsonTest, ImportCreatesWhatIsMissingAndAppendsToWhatExists) {
  Import(R"({"databases": [{"name": "Existing", "type": 3,
      "records": [{"props": [["0x0001001F", "old"]]}]}]})");
  // The second mention of "Existing" (in another case) appends to the same database; its
  // type and sort orders in the file do not change the database.
  Import(R"({"databases": [
      {"name": "Fresh", "type": 7,
       "sortOrders": [{"prop": "0x0001001F", "flags": 2}, {"prop": "0x00020013"}],
       "records": [{"props": [["0x0001001F", "f"]]}]},
      {"name": "EXISTING", "type": 9, "records": [{"props": [["0x0001001F", "new 1"]]}]},
      {"name": "Existing", "records": [{"props": [["0x0001001F", "new 2"]]}]}]})",
         true);
  auto list = Run({"db", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  // The columns are name, type in hex, record count and sort orders, with "-" for none. "Existing"
  // keeps type 3 although the file says 9, and counts 1 + 1 + 1 = 3 records. The second sort order
  // of "Fresh" has no "flags" in the file and reads as 0.
  EXPECT_EQ(list.out,
            "Existing\t0x00000003\t3\t-\n"
            "Fresh\t0x00000007\t1\t0x0001001F:2 0x00020013:0\n");
  const json records = DumpJson("Existing")["databases"][0]["records"];
  // Position shows the order: the record already stored comes first, then those of the two entries
  // in the order the file names them.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["props"][0][1], "old");
  EXPECT_EQ(records[1]["props"][0][1], "new 1");
  EXPECT_EQ(records[2]["props"][0][1], "new 2");
}

// A file imported twice used to double every record: adding to a database that holds
// records takes --append.
TEST_F(DbJsonTest, ImportRefusesToAddToFilledDatabasesWithoutAppend) {
  Import(R"({"databases": [{"name": "Existing", "records": [
      {"props": [["0x0001001F", "a"]]}, {"props": [["0x0001001F", "b"]]}]}]})");
  // A database that exists but holds no records; the refusal depends on the records held, not on
  // whether the database exists.
  ASSERT_EQ(Run({"db", "create", "Empty"}).status, 0);
  // In the second case the offending entry comes last, after one that would create a database and
  // one that would fill an empty one. Neither may take effect. The message quotes the name as the
  // file spells it, "EXISTING", and its ending changes between one record and several.
  const struct {
    const char* name;
    std::string json;
    std::string error;  // the whole line after "qvdevice: db import: "
  } refused[] = {
      {"one record more", R"({"databases": [{"name": "Existing", "records": [{"props": []}]}]})",
       R"(databases[0] "Existing" already holds 2 records; nothing imported (give --append to add the file's record to them))"},
      {"a new database before a filled one",
       R"({"databases": [{"name": "Fresh", "records": [{"props": []}]},
           {"name": "Empty", "records": [{"props": []}]},
           {"name": "EXISTING", "records": [{"props": []}, {"props": []}]}]})",
       R"(databases[2] "EXISTING" already holds 2 records; nothing imported (give --append to add the file's 2 records to them))"},
  };
  // The list carries record counts, so it would reveal a record added to "Empty" or a new "Fresh".
  // The JSON dump carries oids, so it would also reveal records that were deleted and written
  // again.
  const std::string listBefore = Run({"db", "list"}).out;
  const std::string existingBefore = Run({"db", "dump", "Existing", "--json"}).out;
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto result = Run({"db", "import", WriteFile("again.json", c.json).string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "qvdevice: db import: " + c.error + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Run({"db", "list"}).out, listBefore);
    EXPECT_EQ(Run({"db", "dump", "Existing", "--json"}).out, existingBefore);
  }

  // Nothing is added to a filled database here: an empty one fills, a filled one is only
  // named, and a new one named twice gets both lists.
  Import(R"({"databases": [{"name": "Empty", "records": [{"props": []}]},
      {"name": "Existing", "sortOrders": [{"prop": "0x0001001F"}]},
      {"name": "Twice", "records": [{"props": []}]},
      {"name": "Twice", "records": [{"props": []}]}]})");
  // "Twice" ends with 1 + 1 = 2 records, since the refusal looks at what a database held before
  // the import and not at what an earlier entry of the same file added. "Existing" still shows
  // "-", as the sort orders in the file do not alter a database that is already there.
  EXPECT_EQ(Run({"db", "list"}).out,
            "Existing\t0x00000000\t2\t-\n"
            "Empty\t0x00000000\t1\t-\n"
            "Twice\t0x00000000\t2\t-\n");

  // The flag stands before the path here and after it in Import(), so both positions are covered.
  // The file is written again because the loop left the text of its last case in again.json.
  auto appended =
      Run({"db", "import", "--append", WriteFile("again.json", refused[0].json).string()});
  EXPECT_EQ(appended.status, 0) << appended.err;
  // The report uses the stored name and the singular "record" for a count of one.
  EXPECT_EQ(appended.out, "\"Existing\": 1 record added\n");
}

TEST_F(DbJsonTest, TheDemoDataImportsOnceAndTwiceOnlyWithAppend) {
  const std::string demo = qv::testing::DemoDataPath();
  auto first = Run({"db", "import", demo});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string listBefore = Run({"db", "list"}).out;

  auto again = Run({"db", "import", demo});
  EXPECT_EQ(again.status, 1);
  // A search with rfind limited to position 0 is a prefix test. The database's name and count are
  // left open, so the demo data can change without breaking this test.
  EXPECT_EQ(again.err.rfind("qvdevice: db import: databases[0] ", 0), 0u) << again.err;
  EXPECT_NE(again.err.find(" already holds "), std::string::npos) << again.err;
  EXPECT_EQ(std::count(again.err.begin(), again.err.end(), '\n'), 1) << again.err;
  EXPECT_EQ(Run({"db", "list"}).out, listBefore);

  ASSERT_EQ(Run({"db", "import", "--append", demo}).status, 0);
  // Every database that got records from the file now holds twice as many.
  std::istringstream before(listBefore);
  // The lists are compared line by line, which works because the second import creates no database
  // and so leaves the same lines in the same order.
  std::istringstream after(Run({"db", "list"}).out);
  std::string lineBefore;
  std::string lineAfter;
  int doubled = 0;
  while (std::getline(before, lineBefore) && std::getline(after, lineAfter)) {
    // Cuts out the third tab-separated field. For "Existing\t0x00000003\t3\t-" the tabs are at 8,
    // 19 and 21, so the field starts at 20 and has length 21 - 19 - 1 = 1, giving "3". This
    // depends on database names holding no tab.
    auto count = [](const std::string& line) {
      const auto second = line.find('\t', line.find('\t') + 1);
      return std::stoul(line.substr(second + 1, line.find('\t', second + 1) - second - 1));
    };
    // An empty database would pass the check trivially, as 0 is twice 0, so it is skipped and does
    // not count towards the total below.
    if (count(lineBefore) == 0) continue;
    EXPECT_EQ(count(lineAfter), 2 * count(lineBefore)) << lineAfter;
    ++doubled;
  }
  // Keeps the test from passing on a loop that compared nothing. Demo data with fewer than four
  // filled databases would fail here.
  EXPECT_GE(doubled, 4);
}

// The lookup takes the database's name as well as the identifier, because one identifier can be
// known in one database and not in another: 0x0037001F is "subject" in tasks but has no name in
// contacts. Letter case in the database name is ignored, the whole name must match, and no match
// gives an empty string.
TEST(PropNames, NamedOnlyInTheDatabasesTheSuiteKnowsThemIn) {
  const struct {
    std::u16string database;
    platform::PropId id;
    std::string_view name;
  } cases[] = {
      {u"Contacts Database", 0x3A06001F, "given name"},
      {u"contacts DATABASE", 0x3A06001F, "given name"},
      {u"My Contacts", 0x3A06001F, ""},
      {u"Contacts Database", 0x404A001F, "other street"},
      {u"Tasks Database", 0x0037001F, "subject"},
      {u"Contacts Database", 0x0037001F, ""},
      {u"Appointments Database", 0x00160041, "categories"},
      {u"\\Categories Database", 0x00160041, ""},
      {u"QuorvaneAlarmNotes", 0x00000003, "note number"},
      {u"Contacts Database", 0x00000003, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PropName(c.database, c.id), c.name)
        << FormatHex32(c.id) << " in " << platform::ToUtf8(c.database);
  }
}

// An empty `error` marks a case where the test checks just the position and that the message is a
// single line.
struct BadFileCase {
  const char* name;
  std::string json;
  std::string error;  // the whole line after "qvdevice: db import: "
};

// Wraps database entries in the file's top level, after one valid database that import
// would create and one valid record for the existing database.
std::string FileWith(const std::string& databases) {
  return R"({"databases": [{"name": "New One", "records": [{"props": [["0x0001001F", "n"]]}]},
      {"name": "Existing", "records": [{"props": [["0x0001001F", "more"]]}]},
      )" +
         databases + "]}";
}

TEST_F(DbJsonTest, MalformedFileNamesTheFirstBadPlaceAndChangesNothing) {
  Import(R"({"databases": [{"name": "Existing", "records": [{"props": [["0x0001001F", "x"]]}]}]})");
  // Three valid empty records come first, so the message has to give the true indexes, records[3]
  // and props[1]. The bad value is a number where the type in the low half of 0x3A08001F calls for
  // a string.
  const std::string contacts =
      R"({"name": "Contacts Database", "records": [{"props": []}, {"props": []}, {"props": []},
          {"props": [["0x4013001F", "Smith"], ["0x3A08001F", 5550100]]}]})";
  // Some cases turn on a detail: 2003 is not a leap year, so 29 February is refused; the
  // 34-character name is over the limit of 31; 0x0001001F and 0x0001001f are the same property
  // despite the case of the last digit. The two inputs of 100,000 characters check that a quoted
  // value is cut to 60 characters plus an ellipsis, so a message stays short whatever the file
  // holds.
  const BadFileCase cases[] = {
      {"wrong JSON type", FileWith(contacts),
       R"(databases[2] "Contacts Database" records[3] props[1] 0x3A08001F: expected a string)"},
      {"bad hex",
       FileWith(R"({"name": "B", "records": [{"props": [["0x00160041", {"hex": "0g"}]]}]})"),
       R"(databases[2] "B" records[0] props[0] 0x00160041: bad hex "0g" (expected pairs of hex digits))"},
      {"odd hex",
       FileWith(R"({"name": "B", "records": [{"props": [["0x00160041", {"hex": "080"}]]}]})"),
       R"(databases[2] "B" records[0] props[0] 0x00160041: bad hex "080" (expected pairs of hex digits))"},
      {"unknown blob form",
       FileWith(R"({"name": "B", "records": [{"props": [["0x00160041", "08"]]}]})"),
       R"(databases[2] "B" records[0] props[0] 0x00160041: expected {"hex": ...} or {"base64": ...} or {"ink": ...})"},
      {"ink not a string",
       FileWith(R"({"name": "B", "records": [{"props": [["0x00160041", {"ink": 5}]]}]})"),
       R"(databases[2] "B" records[0] props[0] 0x00160041: "ink" must be a string)"},
      {"ink with NUL",
       FileWith(R"({"name": "B", "records": [{"props": [["0x00160041", {"ink": "a\u0000b"}]]}]})"),
       R"(databases[2] "B" records[0] props[0] 0x00160041: an ink note's text cannot hold NUL)"},
      {"I2 out of range",
       FileWith(R"({"name": "B", "records": [{"props": [["0x00010002", 32768]]}]})"),
       R"(databases[2] "B" records[0] props[0] 0x00010002: expected an integer from -32768 to 32767, got 32768)"},
      {"UI4 negative", FileWith(R"({"name": "B", "records": [{"props": [["0x00010013", -1]]}]})"),
       R"(databases[2] "B" records[0] props[0] 0x00010013: expected an integer from 0 to 4294967295, got -1)"},
      {"I4 not an integer",
       FileWith(R"({"name": "B", "records": [{"props": [["0x00010003", 1.5]]}]})"),
       R"(databases[2] "B" records[0] props[0] 0x00010003: expected an integer)"},
      {"BOOL 2", FileWith(R"({"name": "B", "records": [{"props": [["0x0001000B", 2]]}]})"),
       R"(databases[2] "B" records[0] props[0] 0x0001000B: expected 0 or 1)"},
      {"bad date",
       FileWith(
           R"({"name": "B", "records": [{"props": [["0x00010040", "2003-02-29T00:00:00"]]}]})"),
       R"(databases[2] "B" records[0] props[0] 0x00010040: bad date "2003-02-29T00:00:00" (expected a valid "YYYY-MM-DDThh:mm:ss[.fffffff]" from the year 1601))"},
      {"unknown type", FileWith(R"({"name": "B", "records": [{"props": [["0x00160099", 1]]}]})"),
       R"(databases[2] "B" records[0] props[0] 0x00160099: unknown type 0x0099)"},
      {"unknown sort type", FileWith(R"({"name": "B", "sortOrders": [{"prop": "0x00160099"}]})"),
       R"(databases[2] "B" sortOrders[0] 0x00160099: unknown type 0x0099)"},
      {"missing name", FileWith(R"({"records": []})"), R"(databases[2]: missing "name")"},
      {"name too long", FileWith(R"({"name": "0123456789012345678901234567890123"})"),
       R"(databases[2] "0123456789012345678901234567890123": a database name has 1 to 31 characters)"},
      {"name with a tab", FileWith(R"({"name": "A\tB"})"),
       R"(databases[2] "A\tB": a database name cannot hold a control character (U+0000 to U+001F, U+007F))"},
      {"name with a line break", FileWith(R"({"name": "A\nB", "records": []})"),
       R"(databases[2] "A\nB": a database name cannot hold a control character (U+0000 to U+001F, U+007F))"},
      {"name with NUL", FileWith(R"({"name": "A\u0000B"})"),
       R"(databases[2] "A\u0000B": a database name cannot hold a control character (U+0000 to U+001F, U+007F))"},
      {"name with DEL", FileWith(R"({"name": "A\u007fB"})"),
       R"(databases[2] "A\u007FB": a database name cannot hold a control character (U+0000 to U+001F, U+007F))"},
      {"very long name", FileWith(R"({"name": ")" + std::string(100'000, 'n') + R"("})"),
       "databases[2] \"" + std::string(60, 'n') +
           "\u2026\": a database name has 1 to 31 characters"},
      {"very long bad hex",
       FileWith(R"({"name": "B", "records": [{"props": [["0x00160041", {"hex": ")" +
                std::string(100'000, 'g') + R"("}]]}]})"),
       R"(databases[2] "B" records[0] props[0] 0x00160041: bad hex ")" + std::string(60, 'g') +
           "\u2026\" (expected pairs of hex digits)"},
      {"number out of range",
       FileWith(R"({"name": "B", "records": [{"props": [["0x00010005", 1e999]]}]})"),
       "line 3, column 59: the number 1e999 is out of range"},
      {"bad prop id", FileWith(R"({"name": "B", "records": [{"props": [["Name", "x"]]}]})"),
       R"(databases[2] "B" records[0] props[0]: bad property identifier "Name")"},
      {"property twice",
       FileWith(
           R"({"name": "B", "records": [{"props": [["0x0001001F", "x"], ["0x0001001f", "y"]]}]})"),
       R"(databases[2] "B" records[0] props[1] 0x0001001F: the property appears twice in the record)"},
      {"prop not a pair", FileWith(R"({"name": "B", "records": [{"props": [["0x0001001F"]]}]})"),
       R"(databases[2] "B" records[0] props[0]: expected ["0xPROPID", value])"},
      {"no databases", R"({"database": []})", R"(missing "databases")"},
      {"syntax error", R"({"databases": [})", ""},
  };
  // Taken after the setup import. A "New One" in the later list, or a second record in "Existing",
  // would mean that the valid entries before the bad one had been written.
  const std::string listBefore = Run({"db", "list"}).out;
  const std::string existingBefore = Run({"db", "dump", "Existing", "--json"}).out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = Run({"db", "import", WriteFile("bad.json", c.json).string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out.empty()) << result.out;
    if (!c.error.empty()) {
      EXPECT_EQ(result.err, "qvdevice: db import: " + c.error + "\n");
    } else {
      // In {"databases": [} the stray brace is the 16th character, which is the column expected
      // here.
      EXPECT_NE(result.err.find("line 1, column 16"), std::string::npos) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_EQ(Run({"db", "list"}).out, listBefore);
    EXPECT_EQ(Run({"db", "dump", "Existing", "--json"}).out, existingBefore);
  }
}

struct SyntaxCase {
  const char* name;
  std::string text;
  std::string error;
};

// Columns count characters, not bytes: the two accented letters take four bytes, yet the number
// after them is at column 8 and not 10. For the string that never ends, 16 characters of opening
// plus 1,000,000 put the error one past the end, at 1000017. Comparing the whole message also
// proves that the long input is not echoed.
TEST(DatabasesJsonSyntax, ErrorsGiveTheLineAndColumnAndNeverTheWholeInput) {
  const SyntaxCase cases[] = {
      {"empty", "", "the file is empty"},
      {"blank", " \n\t\r\n", "the file is empty"},
      {"unexpected", R"({"databases": [})",
       "line 1, column 16: unexpected '}'; expected '[', '{', or a literal"},
      {"out of range on line 3", "{\"databases\":\n\n  [1e999]}",
       "line 3, column 4: the number 1e999 is out of range"},
      {"negative out of range", "[-1e400]", "line 1, column 2: the number -1e400 is out of range"},
      {"columns count characters", "[\"\xC3\xA9\xC3\xA9\", 1e999]",
       "line 1, column 8: the number 1e999 is out of range"},
      {"ill-formed UTF-8", "{\"databases\": [\"a\xFF\"]}",
       "line 1, column 18: invalid string: ill-formed UTF-8 byte"},
      {"text after the end", "{\"databases\": []} x",
       "line 1, column 19: invalid literal; expected end of input"},
      {"a string that never ends", "{\"databases\": [\"" + std::string(1'000'000, 'x'),
       "line 1, column 1000017: invalid string: missing closing quote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DatabaseDoc> docs;
    std::string error;
    // The parser is called directly, so the message comes without the "qvdevice: db import: "
    // prefix that the command puts in front.
    EXPECT_FALSE(ParseDatabasesJson(c.text, &docs, &error));
    EXPECT_EQ(error, c.error);
  }
}

// Write faults at every point of an import: it either lands whole or changes nothing.
class DbImportFaultTest : public DbJsonTest {
 protected:
  void SetUp() override {
    // A failure here ends SetUp before the base fixture's part, and GoogleTest then skips the test
    // body, so the test cannot run without the fault layer in place.
    ASSERT_TRUE(qv::testing::FaultVfs::Install());
    DbJsonTest::SetUp();
  }
  void TearDown() override {
    qv::testing::FaultVfs::Reset();
    DbJsonTest::TearDown();
  }

  // The databases and their records, without the oids (which a restore renews).
  std::string State() {
    std::string state = Run({"db", "list"}).out;
    for (const char* name : {"Existing", "Fresh"}) {
      json dumped = json::parse(Run({"db", "dump", name, "--json"}).out, nullptr, false);
      // A name whose dump is not JSON, as when the database is missing, adds nothing. Its absence
      // still shows in the list text at the start of the state.
      if (dumped.is_discarded()) continue;
      for (auto& record : dumped["databases"][0]["records"])
        record.erase("oid");
      state += dumped.dump();
    }
    return state;
  }
};

TEST_F(DbImportFaultTest, AFailedWriteAnywhereLeavesNothingBehind) {
  const std::string baseline =
      R"({"databases": [{"name": "Existing", "records": [{"props": [["0x0001001F", "x"]]}]}]})";
  Import(baseline);
  const std::string before = State();
  // The file both creates a database with sort orders and appends to a filled one, so the faults
  // can fall on either kind of write. That "Existing" comes second matters: a failure there must
  // also undo "Fresh".
  const auto file = WriteFile("two.json", R"({"databases": [
      {"name": "Fresh", "sortOrders": [{"prop": "0x0001001F"}],
       "records": [{"props": [["0x0001001F", "b"]]}, {"props": [["0x0001001F", "a"]]}]},
      {"name": "Existing", "records": [{"props": [["0x0001001F", "y"]]}]}]})");
  // Does nothing while the state still matches, as it should after a failed import. After a
  // successful one both databases are deleted and the baseline is imported again; without that,
  // records would pile up and the counts expected below would be wrong. Results of the deletes are
  // ignored, since "Fresh" may not exist.
  auto restore = [&] {
    if (State() == before) return;
    for (const char* name : {"Existing", "Fresh"})
      Run({"db", "delete", name});
    Import(baseline);
  };
  const int faulted = qv::testing::ForEachWriteFault(
      restore,
      [&] {
        return Run({"db", "import", "--append", file.string()});
      },
      [&](const CommandResult& result, int n, bool injected) {
        SCOPED_TRACE("write " + std::to_string(n));
        // With no fault injected there is no excuse for failing. The assertion returns from this
        // lambda, not from the test.
        if (!injected) {
          ASSERT_EQ(result.status, 0) << result.err;
        }
        // A successful status is accepted even when a fault was injected, but then the import must
        // have landed whole: 1 + 1 records in "Existing" and 2 in "Fresh".
        if (result.status == 0) {
          EXPECT_EQ(Run({"db", "list"}).out,
                    "Existing\t0x00000000\t2\t-\n"
                    "Fresh\t0x00000000\t2\t0x0001001F:0\n");
          return;
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.rfind("qvdevice: db import: ", 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // The other half of all or nothing: after a reported failure the databases, counts, sort
        // orders and properties must equal those from before.
        EXPECT_EQ(State(), before);
      });
  // Without this the test would pass if no fault had been tried at all.
  EXPECT_GT(faulted, 0);
}

TEST_F(DbJsonTest, TextDumpShowsEachRecordWithOidTypesAndValues) {
  Import(R"({"databases": [{"name": "Contacts Database", "type": 16,
      "sortOrders": [{"prop": "0x4013001F", "flags": 1}],
      "records": [{"props": [["0x4013001F", "Smith, \"John\""], ["0x00160041", {"hex": "0801"}],
                             ["0x420D0040", "2004-03-14T09:00:00"], ["0x42230002", -1],
                             ["0x0001000B", 1], ["0x00020005", 2.5]]},
                  {"props": []}]}]})");
  const json dumped = DumpJson("Contacts Database");
  // The store assigns the oids, so the expected text cannot hold fixed numbers; they are read from
  // the JSON dump first.
  const auto oid0 = dumped["databases"][0]["records"][0]["oid"].get<std::uint64_t>();
  const auto oid1 = dumped["databases"][0]["records"][1]["oid"].get<std::uint64_t>();
  auto result = Run({"db", "dump", "contacts database"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The name is asked for in lower case and printed as stored. The identifier column is as wide as
  // its longest entry, "0x4013001F (display name)", so types and values line up under each other.
  // BOOL reads true here where the JSON form has 1, and a record with no properties is just its
  // heading line.
  EXPECT_EQ(result.out,
            "database \"Contacts Database\" type 0x00000010 records 2\n"
            "sort 0x4013001F (display name) LPWSTR flags 1\n"
            "\n"
            "record " +
                std::to_string(oid0) +
                "\n"
                // Names where the suite knows the property in contacts; one column for all.
                "  0x4013001F (display name)  LPWSTR    \"Smith, \\\"John\\\"\"\n"
                "  0x00160041 (categories)    BLOB      08 01\n"
                "  0x420D0040                 FILETIME  2004-03-14T09:00:00\n"
                "  0x42230002                 I2        -1\n"
                "  0x0001000B                 BOOL      true\n"
                "  0x00020005                 R8        2.5\n"
                "\n"
                "record " +
                std::to_string(oid1) + "\n");
}

TEST_F(DbJsonTest, InkFormStoresANoteWithTheTextAndTheDumpsKeepIt) {
  const platform::InkStroke stroke{0x0000FF, 30, {{0, 0}, {100, 50}}};
  // The hex is made without a separator between bytes, because the JSON form takes plain pairs of
  // hex digits.
  const std::string drawn = FormatHexBytes(platform::MakeInkNote(u"Call Bob", {&stroke, 1}), '\0');
  std::string file = R"({"databases": [{"name": "Notes", "records": [{"props": [
      ["0x00050041", {"ink": "Buy milk"}],
      ["0x00060041", {"ink": "Gr\u00fc\u00dfe \ud83d\ude00"}],
      ["0x00070041", {"ink": ""}],
      ["0x00080041", {"hex": "DRAWN"}]]}]}]})";
  // The bytes of the drawn note are known only at run time, so they are spliced into the literal.
  // The marker must occur just once in the text, as the first match is the one replaced.
  file.replace(file.find("DRAWN"), 5, drawn);
  Import(file);
  const json first = DumpJson("Notes")["databases"][0]["records"][0]["props"];
  ASSERT_EQ(first.size(), 4u);
  // Hex that does not parse gives an empty blob, which fails the comparisons below without
  // throwing. The index must be below the size asserted above.
  auto blobAt = [&](std::size_t i) {
    return ParseHexBytes(first[i][1]["hex"].get<std::string>(), false).value_or(platform::Blob{});
  };
  EXPECT_EQ(platform::InkToString(blobAt(0)), u"Buy milk");
  EXPECT_EQ(platform::InkToString(blobAt(1)), u"Gr\u00fc\u00dfe \U0001F600");
  // Starts with the text "x" so that a parse that succeeded without filling in the note would fail
  // the comparison with an empty one.
  platform::InkNote empty{u"x", {}};
  ASSERT_TRUE(platform::ParseInkNote(blobAt(2), &empty));
  EXPECT_EQ(empty, platform::InkNote{});
  // An empty note is a valid note, but it has no text to return: the result is no value, not an
  // empty string.
  EXPECT_FALSE(platform::InkToString(blobAt(2)).has_value());

  // The JSON dump writes the bytes, so it imports again byte for byte.
  Import(Run({"db", "dump", "Notes", "--json"}).out, true);
  const json records = DumpJson("Notes")["databases"][0]["records"];
  ASSERT_EQ(records.size(), 2u);
  // Equal properties cover the drawn note too, so its stroke survives a dump and a second import.
  EXPECT_EQ(records[1]["props"], first);

  // The text dump shows each note's text.
  auto text = Run({"db", "dump", "Notes"});
  ASSERT_EQ(text.status, 0) << text.err;
  // The stroke count appears for the one note that has a stroke and is left out for the rest. An
  // empty note shows as empty quotes and is not printed as raw bytes.
  for (const char* line : {"  0x00050041  BLOB      ink \"Buy milk\"\n",
                           "  0x00060041  BLOB      ink \"Gr\u00fc\u00dfe \U0001F600\"\n",
                           "  0x00070041  BLOB      ink \"\"\n",
                           "  0x00080041  BLOB      ink \"Call Bob\", 1 stroke\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
  }
}

TEST(BlobValue, EachFormDecodesAndOthersAreRefused) {
  platform::Blob blob;
  std::string error;
  // Double braces around a string and a value make a JSON object with one member. "0aFF" also
  // shows that upper and lower case hex digits can be mixed.
  ASSERT_TRUE(DecodeBlobValue(json{{"hex", "0aFF"}}, &blob, &error)) << error;
  EXPECT_EQ(blob, (platform::Blob{0x0A, 0xFF}));
  ASSERT_TRUE(DecodeBlobValue(json{{"base64", "CgD/"}}, &blob, &error)) << error;
  EXPECT_EQ(blob, (platform::Blob{0x0A, 0x00, 0xFF}));
  ASSERT_TRUE(DecodeBlobValue(json{{"ink", "Buy milk"}}, &blob, &error)) << error;
  EXPECT_EQ(platform::InkToString(blob), u"Buy milk");
  // In order: a bare string, an object with no member, one with two valid forms at once, two known
  // forms whose value is not a string, and an unknown form. Having exactly one member is part of
  // the rule, so the decoder must not pick one of two.
  for (const json& bad : {json("0a"), json::object(), json{{"hex", "0a"}, {"base64", "CgD/"}},
                          json{{"hex", 10}}, json{{"ink", 10}}, json{{"text", "Buy milk"}}}) {
    EXPECT_FALSE(DecodeBlobValue(bad, &blob, &error)) << bad.dump();
  }
}

}  // namespace
}  // namespace qv::devtools
