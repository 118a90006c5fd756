/*
 * Checks the registry text form from both ends: values set through the registry API are exported,
 * wiped and imported again, and texts written out by hand are imported and read back. The fixture
 * tests run the export and import commands and judge exit status, output and error line; the plain
 * test calls the format and parse functions on key blocks directly. Helpers build raw bytes, fill
 * and wipe both roots, and compare trees in order. Whether a refused or interrupted import changed
 * anything is judged by comparing full exports from before and after it.
 */
#include "devtools/qvdevice/reg_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/command_test_fixture.h"
#include "testing/fault_vfs.h"

namespace qv::devtools {
namespace {

using namespace qv::platform;
using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

// Gives the low byte of each unit first and adds no terminator: a caller that wants one puts it in
// the literal, as in u"z\0"s, which becomes the four bytes 7A 00 00 00. The s suffix matters,
// since a plain literal converted to a view would end at its first NUL.
Bytes Utf16(std::u16string_view text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

// The size goes to the registry in bytes, not characters. A failed ASSERT leaves just this helper,
// so the calling test runs on with the failure recorded.
void Set(HKey root, std::u16string_view path, std::u16string_view name, std::uint32_t type,
         const Bytes& data) {
  HKey key;
  ASSERT_EQ(RegCreateKeyEx(root, path, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())),
            ERROR_SUCCESS);
}

void MakeKey(HKey root, std::u16string_view path) {
  HKey key;
  ASSERT_EQ(RegCreateKeyEx(root, path, &key), ERROR_SUCCESS);
}

// The second call adds its blocks after those of the first, so local machine keys come before
// current user keys. An empty path means the root itself, which gets a block even when it has no
// values.
std::vector<RegKeyBlock> ReadAll() {
  std::vector<RegKeyBlock> blocks;
  std::string error;
  EXPECT_TRUE(ReadRegistryTree(HKEY_LOCAL_MACHINE, u"", &blocks, &error)) << error;
  EXPECT_TRUE(ReadRegistryTree(HKEY_CURRENT_USER, u"", &blocks, &error)) << error;
  return blocks;
}

// Removes every key and value below both roots, and the roots' own values.
void Wipe() {
  for (HKey root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    // Naming the first level is enough because deleting a key takes its subkeys with it. The roots
    // cannot be deleted this way, so their own values go one by one in the loop below.
    for (const auto& name : RegListSubKeys(root))
      ASSERT_EQ(RegDeleteKey(root, name), ERROR_SUCCESS);
    for (const auto& value : RegListValues(root)) {
      ASSERT_EQ(RegDeleteValue(root, value.name), ERROR_SUCCESS);
    }
  }
}

// Position counts: the same keys or values in another order fail. The two size checks are ASSERTs
// because the loops index both sides by the size of the first, and would run past the end of a
// shorter second one.
void ExpectSameTree(const std::vector<RegKeyBlock>& want, const std::vector<RegKeyBlock>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const std::string key = RegKeyDisplayName(want[i].root, want[i].path);
    SCOPED_TRACE(key);
    EXPECT_EQ(key, RegKeyDisplayName(got[i].root, got[i].path));
    ASSERT_EQ(want[i].values.size(), got[i].values.size());
    for (std::size_t v = 0; v < want[i].values.size(); ++v) {
      EXPECT_EQ(want[i].values[v].name, got[i].values[v].name) << "value " << v;
      EXPECT_EQ(want[i].values[v].type, got[i].values[v].type) << "value " << v;
      EXPECT_EQ(want[i].values[v].data, got[i].values[v].data) << "value " << v;
    }
  }
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

// Adds nothing to the command fixture; it gives these tests a suite name of their own and a base
// for the fault tests further down.
class RegTextTest : public CommandTest {};

// Every kind of value the text form distinguishes, in an order that is not alphabetical.
void FillRegistry() {
  const std::u16string suite = u"SOFTWARE\\Halvorsk, Inc.\\Quorvane";
  // A hundred bytes need several continued hex lines. The values wrap round at index 37, where 259
  // is stored as 3.
  Bytes blob(100);
  for (std::size_t i = 0; i < blob.size(); ++i)
    blob[i] = static_cast<std::uint8_t>(i * 7);
  Set(HKEY_LOCAL_MACHINE, suite, u"Zeta", REG_SZ, Utf16(u"z\0"s));
  // Stored low byte first, so these four bytes are the number 0x12345678.
  Set(HKEY_LOCAL_MACHINE, suite, u"Alpha", REG_DWORD, {0x78, 0x56, 0x34, 0x12});
  // A quoted text reads back with a terminator, so these four bytes without one cannot share that
  // spelling and must still return as four bytes.
  Set(HKEY_LOCAL_MACHINE, suite, u"NoTerminator", REG_SZ, Utf16(u"ab"));
  // The reader refuses a NUL inside a quoted text, so a value with one in the middle has to travel
  // in another form.
  Set(HKEY_LOCAL_MACHINE, suite, u"EmbeddedNul", REG_SZ, Utf16(u"a\0b\0"s));
  // Three bytes are one and a half UTF-16 units, which no text can express; the odd byte must
  // survive.
  Set(HKEY_LOCAL_MACHINE, suite, u"OddLength", REG_SZ, {0x41, 0x00, 0x42});
  Set(HKEY_LOCAL_MACHINE, suite, u"Path", REG_EXPAND_SZ, Utf16(u"%windir%\\x\0"s));
  Set(HKEY_LOCAL_MACHINE, suite, u"List", REG_MULTI_SZ, Utf16(u"one\0two\0\0"s));
  // One NUL unit and no strings: the two bytes that an empty multi: form reads back as.
  Set(HKEY_LOCAL_MACHINE, suite, u"EmptyList", REG_MULTI_SZ, Utf16(u"\0"s));
  // The empty string between a and b is what the multi: form refuses, so this list too depends on
  // a fallback that keeps the raw bytes.
  Set(HKEY_LOCAL_MACHINE, suite, u"GappedList", REG_MULTI_SZ, Utf16(u"a\0\0b\0\0"s));
  // The dword: form yields four bytes however few digits it has, so a two-byte value written that
  // way would come back longer.
  Set(HKEY_LOCAL_MACHINE, suite, u"ShortDword", REG_DWORD, {0x01, 0x02});
  Set(HKEY_LOCAL_MACHINE, suite, u"Blob", REG_BINARY, blob);
  Set(HKEY_LOCAL_MACHINE, suite, u"EmptyBlob", REG_BINARY, {});
  Set(HKEY_LOCAL_MACHINE, suite, u"Odd", 0x1234, {0x01, 0x02});
  Set(HKEY_LOCAL_MACHINE, suite, u"None", REG_NONE, {});
  Set(HKEY_LOCAL_MACHINE, suite, u"", REG_SZ, Utf16(u"default\0"s));
  // Quote, backslash, line break and tab in a name would each break a value line if written raw.
  // The data adds a surrogate without its partner, which plain UTF-8 cannot hold, next to a valid
  // pair.
  Set(HKEY_LOCAL_MACHINE, suite, u"we\"ird\\na\nme\t\u00E9", REG_SZ,
      Utf16(u"line1\r\nline2 \"q\" \\ \xD800 \U0001F600\0"s));
  MakeKey(HKEY_LOCAL_MACHINE, u"Empty");
  MakeKey(HKEY_CURRENT_USER, u"Order\\Beta");
  MakeKey(HKEY_CURRENT_USER, u"Order\\Alpha");
  Set(HKEY_CURRENT_USER, u"Order\\Alpha\\Deeper", u"v", REG_DWORD, {1, 0, 0, 0});
  // The empty path puts the value on the root key itself, so the root's block has to carry values
  // as well.
  Set(HKEY_CURRENT_USER, u"", u"RootValue", REG_SZ, Utf16(u"r\0"s));
}

TEST_F(RegTextTest, ExportWipeImportGivesBackTypesBytesAndOrder) {
  FillRegistry();
  const auto before = ReadAll();
  const auto file = root() / "all.reg";
  auto exported = Run({"reg", "export", "--output", file.string()});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string text = ReadFile(file);

  Wipe();
  // Without this check a wipe that did nothing would let the import pass, as the old tree would
  // still be there to compare.
  ASSERT_EQ(ReadAll().size(), 2u);  // only the two roots are left

  auto imported = Run({"reg", "import", file.string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  ExpectSameTree(before, ReadAll());

  // A second export writes the same text: nothing drifts over a round trip.
  auto again = Run({"reg", "export"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, text);
}

TEST_F(RegTextTest, ExportOfOneKeyUsesStoredNamesAndTheDocumentedForms) {
  const std::u16string suite = u"SOFTWARE\\Halvorsk, Inc.\\Quorvane";
  // Forty bytes force one break: 22 fit on the first line, which is 78 characters long with its
  // name and backslash, and the other 18 follow on the indented line.
  Bytes blob(40);
  for (std::size_t i = 0; i < blob.size(); ++i)
    blob[i] = static_cast<std::uint8_t>(i);
  Set(HKEY_LOCAL_MACHINE, suite + u"\\Sub", u"Blob", REG_BINARY, blob);
  Set(HKEY_LOCAL_MACHINE, suite + u"\\Sub", u"", REG_EXPAND_SZ, Utf16(u"%x%\0"s));
  Set(HKEY_LOCAL_MACHINE, suite + u"\\Sub", u"Multi", REG_MULTI_SZ, Utf16(u"a\0b c\0\0"s));
  Set(HKEY_LOCAL_MACHINE, suite + u"\\Sub", u"Odd", 0xABCD, {0xFF});
  MakeKey(HKEY_LOCAL_MACHINE, suite + u"\\Sub\\Leaf");

  // The argument uses the short root name and lower case, while the expected key lines show the
  // full root name and the case the keys were created with.
  auto result = Run({"reg", "export", "hklm\\software\\halvorsk, inc.\\quorvane"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The values from VerMajor to AppLocation are not set by this test, so a change to those
  // defaults changes this expected text as well. The order is that of creation, not of the
  // alphabet: Blob, the default value, Multi, Odd.
  EXPECT_EQ(result.out,
            "Quorvane Registry Export 1\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorsk, Inc.\\Quorvane]\n"
            "\"VerMajor\"=dword:00000006\n"
            "\"VerMinor\"=dword:00000000\n"
            "\"VerSub\"=dword:00000000\n"
            "\"Dist\"=\"Linux\"\n"
            "\"Lang\"=\"EN\"\n"
            "\"AppLocation\"=\"\\\\Program Files\\\\Quorvane\\\\qvapp.exe\"\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorsk, Inc.\\Quorvane\\Sub]\n"
            "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
            "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27\n"
            "@=expand:\"%x%\"\n"
            "\"Multi\"=multi:\"a\",\"b c\"\n"
            "\"Odd\"=hex(abcd):ff\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorsk, Inc.\\Quorvane\\Sub\\Leaf]\n");
}

TEST_F(RegTextTest, ImportAcceptsHandWrittenVariants) {
  // Comments, blank lines, CRLF line ends, short dwords, the root abbreviations and
  // blanks around hex bytes are all read.
  auto file = WriteFile("hand.reg",
                        "; written by hand\r\n"
                        "Quorvane Registry Export 1\r\n"
                        "\r\n"
                        "  [HKCU\\Hand]  \r\n"
                        "\"D\"=dword:1f\r\n"
                        "\"B\"=hex: 01, 02 ,\\\r\n"
                        "    03\r\n"
                        "\"M\"=multi:\r\n");
  auto result = Run({"reg", "import", file.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  HKey key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Hand", &key), ERROR_SUCCESS);
  // The indexes below rely on the values being listed in the order of the file.
  auto values = RegListValues(key);
  ASSERT_EQ(values.size(), 3u);
  // The two digits 1f are padded to a full number, 31, stored as 1F 00 00 00. The hex value joins
  // its two lines into three bytes, and the empty multi: becomes a single NUL unit.
  EXPECT_EQ(values[0].data, (Bytes{0x1F, 0, 0, 0}));
  EXPECT_EQ(values[1].data, (Bytes{1, 2, 3}));
  EXPECT_EQ(values[2].type, REG_MULTI_SZ);
  EXPECT_EQ(values[2].data, (Bytes{0, 0}));
}

struct MalformedCase {
  const char* name;
  std::string text;
  // Counted from 1 over the lines of the file, header included.
  int line;
  // A piece of the message that must appear somewhere after the line number, not the whole
  // wording.
  const char* reason;
};

TEST_F(RegTextTest, MalformedImportNamesTheLineAndChangesNothing) {
  // Lines 1 to 3 are good and would create HKCU\Fresh; the fault stands on line 4.
  const std::string good = "Quorvane Registry Export 1\n[HKCU\\Fresh]\n\"good\"=\"x\"\n";
  const MalformedCase cases[] = {
      {"no header", "[HKCU\\Fresh]\n", 1, "expected \"Quorvane Registry Export 1\""},
      {"value before any key", "Quorvane Registry Export 1\n\"a\"=\"b\"\n", 2, "needs a key line"},
      {"value name too long",
       "Quorvane Registry Export 1\n[HKCU\\Fresh]\n\"" + std::string(256, 'n') + "\"=\"x\"\n", 3,
       "at most 255"},
      {"unknown root", good + "[HKEY_CLASSES_ROOT\\X]\n", 4, "HKEY_LOCAL_MACHINE"},
      {"empty key name", good + "[HKCU\\A\\\\B]\n", 4, "empty key name"},
      {"key line not closed", good + "[HKCU\\A\n", 4, "must end with ']'"},
      {"unterminated text", good + "\"a\"=\"b\n", 4, "missing closing"},
      {"unknown escape", good + "\"a\"=\"\\q\"\n", 4, "unknown escape"},
      {"text after the value", good + "\"a\"=\"b\" c\n", 4, "after the closing"},
      {"NUL in a text", good + "\"a\"=\"x\\u0000y\"\n", 4, "NUL"},
      {"dword too long", good + "\"a\"=dword:123456789\n", 4, "dword"},
      {"dword not hex", good + "\"a\"=dword:xyz\n", 4, "dword"},
      {"hex byte of one digit", good + "\"a\"=hex:1,02\n", 4, "bad hex"},
      {"hex trailing comma", good + "\"a\"=hex:01,02,\n", 4, "bad hex"},
      {"bad type number", good + "\"a\"=hex(zz):01\n", 4, "type number"},
      {"bad continued hex", good + "\"a\"=hex:01,\\\n  zz\n", 4, "bad hex"},
      {"hex continued past the end", good + "\"a\"=hex:01,\\", 4, "ends inside"},
      {"empty text in multi", good + "\"a\"=multi:\"x\",\"\"\n", 4, "non-empty"},
      {"unknown data form", good + "\"a\"=str:\"x\"\n", 4, "unknown data form"},
      {"not a value line", good + "a=b\n", 4, "expected a key line"},
      {"key name too long", good + "[HKCU\\A\\" + std::string(256, 'k') + "]\n", 4,
       "is longer than 255 characters"},
      {"tab in a key name", good + "[HKCU\\A\\tab\there]\n", 4,
       "key name \"tab\\there\" holds a control character (U+0009)"},
      {"DEL in a key name", good + "[HKCU\\del\x7f]\n", 4, "a control character (U+007F)"},
      {"U+001F in a key name", good + "[HKCU\\x\x1f]\n", 4, "a control character (U+001F)"},
      {"key too deep", good + "[HKCU" + Repeat("\\k", kMaxRegKeyDepth + 1) + "]\n", 4,
       "key is 513 levels deep; at most 512"},
      {"key path too long",
       good + "[HKCU\\" + std::string(250, 'a') + Repeat("\\" + std::string(250, 'b'), 130) + "]\n",
       4, "key path is 32880 characters long; at most 32767"},
  };
  const std::string before = Run({"reg", "export"}).out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so the path in the expected prefix stays the same.
    auto file = WriteFile("bad.reg", c.text);
    auto result = Run({"reg", "import", file.string()});
    EXPECT_EQ(result.status, 1);
    const std::string prefix =
        "qvdevice: reg import " + file.string() + ": line " + std::to_string(c.line) + ": ";
    EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    // One line break means one message: the reader stops at the first fault and quotes no raw line
    // break from the file.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // An import that applied lines as it read them would have left the Fresh key behind, and it
    // would show up here.
    EXPECT_EQ(Run({"reg", "export"}).out, before);
  }
}

TEST_F(RegTextTest, TheDeepestAndLongestKeyExportsWithEveryParentAndReadsBack) {
  // 512 levels of 63 characters: exactly the longest path, at exactly the deepest level.
  std::vector<std::string> prefixes;
  std::string path;
  // Collects the path of every level on the way down, since each parent gets a key line in the
  // export. The letter changes with the level and starts again at a after z.
  for (std::size_t level = 0; level < kMaxRegKeyDepth; ++level) {
    if (level != 0) path += '\\';
    path += std::string(63, static_cast<char>('a' + level % 26));
    prefixes.push_back(path);
  }
  // 512 names of 63 characters and 511 separators make 32256 + 511 = 32767. If either limit is
  // changed, the name length has to be worked out again.
  ASSERT_EQ(path.size(), kMaxRegKeyPathLength);
  const auto file = WriteFile(
      "deep.reg", std::string(kRegTextHeader) + "\n[HKCU\\" + path + "]\n\"v\"=dword:00000001\n");
  auto imported = Run({"reg", "import", file.string()});
  ASSERT_EQ(imported.status, 0) << imported.err;

  // The parents hold no values, so they appear as bare key lines with a blank line before each;
  // the one value belongs to the last key and follows it directly.
  std::string want = std::string(kRegTextHeader) + "\n";
  for (const auto& prefix : prefixes)
    want += "\n[HKEY_CURRENT_USER\\" + prefix + "]\n";
  want += "\"v\"=dword:00000001\n";
  auto exported = Run({"reg", "export", "HKCU\\" + prefixes.front()});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, want);

  // What export wrote, import reads back.
  ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ToUtf16(prefixes.front())), ERROR_SUCCESS);
  auto again = Run({"reg", "import", WriteFile("again.reg", exported.out).string()});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Run({"reg", "export", "HKCU\\" + prefixes.front()}).out, want);
}

TEST(RegTextFormTest, WriteAndReadAgreeOnWhichKeysTheTextCarries) {
  // Writing refuses exactly the keys that reading refuses, so an export never holds a
  // line its import rejects (the fuzzer's first find: a name of 300 characters was
  // written). The unpaired surrogate has no UTF-8 spelling to read.
  struct Case {
    const char* what;
    std::u16string path;
    const char* reason;  // null: carried, and read back the same
  };
  // 512 one-letter names come to 1023 characters, far below the path limit, so adding one more
  // level breaks the depth rule alone.
  std::u16string deepest;
  for (std::size_t i = 0; i < kMaxRegKeyDepth; ++i)
    deepest += i == 0 ? u"d" : u"\\d";
  const std::u16string longName(kMaxRegNameLength, u'n');
  std::u16string longest;  // 128 names of 255 characters: 32767 with the separators
  for (int i = 0; i < 128; ++i)
    longest += (i == 0 ? u"" : u"\\") + longName;
  // The over-long path drops one character from the longest before adding a separator and a name:
  // 32767 - 1 + 2 = 32768, one past the limit, at 129 levels.
  const Case cases[] = {
      {"deepest key", deepest, nullptr},
      {"longest name and path", longName + u"\\" + longName, nullptr},
      {"longest path", longest, nullptr},
      {"blank, DEL's neighbours and a pair", u"a b\\~\x80\\\xD83D\xDE00", nullptr},
      {"empty name", u"A\\\\B", "empty key name in the path"},
      {"name too long", longName + u"n", "is longer than 255 characters"},
      {"tab", u"tab\tname", "holds a control character (U+0009)"},
      {"DEL", u"A\\del\x7f", "holds a control character (U+007F)"},
      {"unpaired surrogate", u"A\\\xD800x", "holds an unpaired surrogate (U+D800)"},
      {"too deep", deepest + u"\\d", "key is 513 levels deep; at most 512"},
      {"too long", longest.substr(1) + u"\\x", "key path is 32768 characters long; at most 32767"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<RegKeyBlock> blocks{{HKEY_CURRENT_USER, c.path, {}}};
    std::string text;
    std::string error;
    const bool written = FormatRegistryText(blocks, &text, &error);
    // Builds the key line by hand because the writer gives no usable text for a refused key, and
    // the reader must be shown the same key to prove that it refuses it too.
    const std::string line = std::string(kRegTextHeader) + "\n[HKCU\\" + ToUtf8(c.path) + "]\n";
    std::vector<RegKeyBlock> read;
    if (c.reason == nullptr) {
      ASSERT_TRUE(written) << error;
      ASSERT_TRUE(ParseRegistryText(text, &read, &error)) << error;
      ASSERT_EQ(read.size(), 1u);
      // Compared as a plain condition, so a failure does not print two strings of up to 32767
      // characters.
      EXPECT_TRUE(read[0].path == c.path);
      continue;
    }
    EXPECT_FALSE(written);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    if (c.path.find(u'\xD800') != std::u16string::npos) continue;
    EXPECT_FALSE(ParseRegistryText(line, &read, &error));
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST_F(RegTextTest, ExportRefusesAKeyThatImportWouldRefuse) {
  // Keys an older version could make; the registry now refuses to create them.
  struct Case {
    const char* what;
    // One chain from the top down, each name a subkey of the one before it.
    std::vector<std::u16string> names;
    const char* reason;
  };
  // The numbers reported are those of the first level that breaks a rule, not of the whole chain.
  // 128 names of 255 characters fit exactly; the 129th makes 129 * 255 + 128 = 33023, although the
  // chain has 200 names.
  const Case cases[] = {
      {"line break in a name", {u"line\nbreak"}, "a control character (U+000A)"},
      {"DEL in a name", {u"Ok", u"del\x7f"}, "a control character (U+007F)"},
      {"a runaway chain", std::vector<std::u16string>(50000, u"k"),
       "key is 513 levels deep; at most 512"},
      {"a path too long", std::vector<std::u16string>(200, std::u16string(kMaxRegNameLength, u'p')),
       "key path is 33023 characters long; at most 32767"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Goes round the normal create call, which would refuse these names and depths.
    ASSERT_TRUE(device().AddRegistryKeysDirectly(HKEY_CURRENT_USER, c.names)) << device().error();
    // Both the full export and the export of the chain's top key must refuse, whether the bad name
    // is the key asked for or one below it.
    for (const auto& args : {std::vector<std::string>{"reg", "export"},
                             {"reg", "export", "HKCU\\" + ToUtf8(c.names.front())}}) {
      auto result = Run(args);
      EXPECT_EQ(result.status, 1);
      // Keys that come before the bad one must not leak out as half an export.
      EXPECT_TRUE(result.out.empty());
      EXPECT_EQ(result.err.rfind("qvdevice: reg export: HKEY_CURRENT_USER\\", 0), 0u) << result.err;
      EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
      // However long the key's path, the message stays one readable line.
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_LT(result.err.size(), 600u) << result.err;
    }
    // Such a key can still be deleted, and then the export works again.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, c.names.front()), ERROR_SUCCESS);
    EXPECT_EQ(Run({"reg", "export"}).status, 0);
  }
}

class RegImportFaultTest : public RegTextTest {
 protected:
  void SetUp() override {
    // Comes before the base set-up, because a SQLite connection keeps the VFS it was opened with
    // and one opened earlier would not see the faults.
    ASSERT_TRUE(qv::testing::FaultVfs::Install());
    RegTextTest::SetUp();
  }
  void TearDown() override {
    // Reset first, the reverse of the set-up order, so that the base class does not clean up with
    // a fault still armed.
    qv::testing::FaultVfs::Reset();
    RegTextTest::TearDown();
  }
};

TEST_F(RegImportFaultTest, AFailedWriteAnywhereLeavesTheRegistryAsBefore) {
  // Puts back the same starting point before each attempt. Not found is accepted because Fresh is
  // absent at first and after each import that changed nothing. The two values are set in a fixed
  // order, since the exports are compared as text.
  auto baseline = [] {
    for (const char16_t* key : {u"Existing", u"Fresh"}) {
      const ErrorCode err = RegDeleteKey(HKEY_CURRENT_USER, key);
      ASSERT_TRUE(err == ERROR_SUCCESS || err == ERROR_FILE_NOT_FOUND) << err;
    }
    Set(HKEY_CURRENT_USER, u"Existing", u"Replaced", REG_SZ, Utf16(u"old\0"s));
    Set(HKEY_CURRENT_USER, u"Existing", u"Kept", REG_DWORD, {1, 0, 0, 0});
  };
  // Replaces a value, adds values to a key that is there and makes new keys with values
  // on several levels: enough writes that a partial import would show.
  std::string text = std::string(kRegTextHeader) +
                     "\n[HKCU\\Existing]\n\"Replaced\"=\"new\"\n\"Added\"=dword:00000002\n";
  // 20 keys with 20 values of 201 bytes each come to 80400 bytes of data.
  for (int k = 0; k < 20; ++k) {
    text += "[HKCU\\Fresh\\Key" + std::to_string(k) + "\\Below]\n";
    for (int v = 0; v < 20; ++v)
      text += "\"v" + std::to_string(v) + "\"=hex:" + Repeat("5a,", 200) + "5a\n";
  }
  const auto file = WriteFile("import.reg", text);
  baseline();
  const std::string before = Run({"reg", "export"}).out;
  ASSERT_EQ(Run({"reg", "import", file.string()}).status, 0);
  const std::string after = Run({"reg", "export"}).out;
  // If the two texts were equal, the checks below could not tell an import that happened from one
  // that did not.
  ASSERT_NE(before, after);

  for (bool persistent : {false, true}) {
    SCOPED_TRACE(persistent ? "every write from the nth fails" : "the nth write fails");
    int failures = 0;
    const int faulted = qv::testing::ForEachWriteFault(
        [&] {
          baseline();
          // Drops the connections used for the baseline, so the import under test does not inherit
          // them.
          qv::testing::TempDevice::ReleaseConnections();
        },
        [&] {
          return Run({"reg", "import", file.string()});
        },
        [&](const CommandResult& result, int n, bool injected) {
          SCOPED_TRACE("write " + std::to_string(n));
          // A run that met no fault has no excuse to fail.
          if (!injected) {
            ASSERT_EQ(result.status, 0) << result.err;
          }
          const std::string now = Run({"reg", "export"}).out;
          // A fault may hit a write whose loss does no harm. Reporting success is then allowed,
          // but just with the complete result; a partial import fails here.
          if (result.status == 0) {
            EXPECT_EQ(now, after);
            return;
          }
          ++failures;
          EXPECT_EQ(result.status, 1);
          EXPECT_EQ(result.err.rfind("qvdevice: reg import: ", 0), 0u) << result.err;
          EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
          EXPECT_EQ(now, before);
        },
        persistent);
    // Guards against a test that proves nothing: some writes must have been hit, and some of those
    // hits must have made the import fail.
    EXPECT_GT(faulted, 0);
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
}  // namespace qv::devtools
