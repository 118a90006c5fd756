#include "devtools/qvdevice/reg_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/platform/registry.h"
#include "devtools/qvdevice/command_test_fixture.h"

namespace qv::devtools {
namespace {

using namespace qv::platform;
using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

Bytes Utf16(std::u16string_view text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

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
    for (const auto& name : RegListSubKeys(root))
      ASSERT_EQ(RegDeleteKey(root, name), ERROR_SUCCESS);
    for (const auto& value : RegListValues(root)) {
      ASSERT_EQ(RegDeleteValue(root, value.name), ERROR_SUCCESS);
    }
  }
}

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

class RegTextTest : public CommandTest {};

// Every kind of value the text form distinguishes, in an order that is not alphabetical.
void FillRegistry() {
  const std::u16string suite = u"SOFTWARE\\Halvorsk, Inc.\\Quorvane";
  Bytes blob(100);
  for (std::size_t i = 0; i < blob.size(); ++i)
    blob[i] = static_cast<std::uint8_t>(i * 7);
  Set(HKEY_LOCAL_MACHINE, suite, u"Zeta", REG_SZ, Utf16(u"z\0"s));
  Set(HKEY_LOCAL_MACHINE, suite, u"Alpha", REG_DWORD, {0x78, 0x56, 0x34, 0x12});
  Set(HKEY_LOCAL_MACHINE, suite, u"NoTerminator", REG_SZ, Utf16(u"ab"));
  Set(HKEY_LOCAL_MACHINE, suite, u"EmbeddedNul", REG_SZ, Utf16(u"a\0b\0"s));
  Set(HKEY_LOCAL_MACHINE, suite, u"OddLength", REG_SZ, {0x41, 0x00, 0x42});
  Set(HKEY_LOCAL_MACHINE, suite, u"Path", REG_EXPAND_SZ, Utf16(u"%windir%\\x\0"s));
  Set(HKEY_LOCAL_MACHINE, suite, u"List", REG_MULTI_SZ, Utf16(u"one\0two\0\0"s));
  Set(HKEY_LOCAL_MACHINE, suite, u"EmptyList", REG_MULTI_SZ, Utf16(u"\0"s));
  Set(HKEY_LOCAL_MACHINE, suite, u"GappedList", REG_MULTI_SZ, Utf16(u"a\0\0b\0\0"s));
  Set(HKEY_LOCAL_MACHINE, suite, u"ShortDword", REG_DWORD, {0x01, 0x02});
  Set(HKEY_LOCAL_MACHINE, suite, u"Blob", REG_BINARY, blob);
  Set(HKEY_LOCAL_MACHINE, suite, u"EmptyBlob", REG_BINARY, {});
  Set(HKEY_LOCAL_MACHINE, suite, u"Odd", 0x1234, {0x01, 0x02});
  Set(HKEY_LOCAL_MACHINE, suite, u"None", REG_NONE, {});
  Set(HKEY_LOCAL_MACHINE, suite, u"", REG_SZ, Utf16(u"default\0"s));
  Set(HKEY_LOCAL_MACHINE, suite, u"we\"ird\\na\nme\t\u00E9", REG_SZ,
      Utf16(u"line1\r\nline2 \"q\" \\ \xD800 \U0001F600\0"s));
  MakeKey(HKEY_LOCAL_MACHINE, u"Empty");
  MakeKey(HKEY_CURRENT_USER, u"Order\\Beta");
  MakeKey(HKEY_CURRENT_USER, u"Order\\Alpha");
  Set(HKEY_CURRENT_USER, u"Order\\Alpha\\Deeper", u"v", REG_DWORD, {1, 0, 0, 0});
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
  Bytes blob(40);
  for (std::size_t i = 0; i < blob.size(); ++i)
    blob[i] = static_cast<std::uint8_t>(i);
  Set(HKEY_LOCAL_MACHINE, suite + u"\\Sub", u"Blob", REG_BINARY, blob);
  Set(HKEY_LOCAL_MACHINE, suite + u"\\Sub", u"", REG_EXPAND_SZ, Utf16(u"%x%\0"s));
  Set(HKEY_LOCAL_MACHINE, suite + u"\\Sub", u"Multi", REG_MULTI_SZ, Utf16(u"a\0b c\0\0"s));
  Set(HKEY_LOCAL_MACHINE, suite + u"\\Sub", u"Odd", 0xABCD, {0xFF});
  MakeKey(HKEY_LOCAL_MACHINE, suite + u"\\Sub\\Leaf");

  auto result = Run({"reg", "export", "hklm\\software\\halvorsk, inc.\\quorvane"});
  ASSERT_EQ(result.status, 0) << result.err;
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
  auto values = RegListValues(key);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].data, (Bytes{0x1F, 0, 0, 0}));
  EXPECT_EQ(values[1].data, (Bytes{1, 2, 3}));
  EXPECT_EQ(values[2].type, REG_MULTI_SZ);
  EXPECT_EQ(values[2].data, (Bytes{0, 0}));
}

struct MalformedCase {
  const char* name;
  std::string text;
  int line;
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
  };
  const std::string before = Run({"reg", "export"}).out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = WriteFile("bad.reg", c.text);
    auto result = Run({"reg", "import", file.string()});
    EXPECT_EQ(result.status, 1);
    const std::string prefix =
        "qvdevice: reg import " + file.string() + ": line " + std::to_string(c.line) + ": ";
    EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(Run({"reg", "export"}).out, before);
  }
}

TEST_F(RegTextTest, ExportRefusesAKeyNameTheTextCannotCarry) {
  MakeKey(HKEY_CURRENT_USER, u"line\nbreak");
  auto result = Run({"reg", "export"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.out.empty());
  EXPECT_NE(result.err.find("cannot carry"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace qv::devtools
