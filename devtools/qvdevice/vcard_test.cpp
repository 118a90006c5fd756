/*
 * Checks the export at three levels: folding and escaping alone, FormatVCard on a contact built in
 * memory, and the "export --vcard" command on databases that were imported or generated. Expected
 * texts are literals, or are derived from the stored records with the search's own
 * find::IsTextProperty. Where values are looked up inside a card, the text is unfolded first,
 * because a fold may fall in the middle of a value.
 */
#include "devtools/qvdevice/vcard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/pim/category_bitmap.h"
#include "common/pim/pim_schema.h"
#include "common/platform/ink/ink.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/command_test_fixture.h"
#include "devtools/qvdevice/db_json.h"
#include "devtools/qvdevice/value_text.h"
#include "find/matching/match.h"

namespace qv::devtools {
namespace {

using namespace qv::platform;

// The card text with its folds undone: CR LF followed by a blank joins the lines.
std::string Unfold(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips three characters: two here and one by the loop. Near the end compare sees fewer than
    // three and does not match.
    if (text.compare(i, 3, "\r\n ") == 0) {
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

TEST(VCardTextTest, FoldsAt75OctetsWithoutSplittingACharacter) {
  // These prefixes place the character under test at a chosen octet: after a74 it starts at octet
  // 75, after a74.substr(1) at octet 74.
  const std::string a74(74, 'a');
  const std::string a75(75, 'a');
  struct Case {
    const char* what;
    std::string line;
    std::string folded;
  };
  // The 150 octets of the "continuation holds 74" case split into 75, 74 and 1; a limit of 75 for
  // continuation lines would leave only two pieces. In the last case é fills octets 74 and 75
  // exactly, so the fold comes after it.
  const Case cases[] = {
      {"short", "FN:x", "FN:x\r\n"},
      {"exactly 75", a75, a75 + "\r\n"},
      {"76", a75 + "b", a75 + "\r\n b\r\n"},
      {"continuation holds 74", a75 + a74 + "c", a75 + "\r\n " + a74 + "\r\n c\r\n"},
      // é is C3 A9: it would straddle octets 75 and 76, so it moves to the next line.
      {"two-byte letter at the edge", a74 + "é", a74 + "\r\n é\r\n"},
      {"three-byte sign at the edge", a74 + "—x", a74 + "\r\n —x\r\n"},
      {"four-byte sign at the edge", a74.substr(1) + "🙂", a74.substr(1) + "\r\n 🙂\r\n"},
      {"letter that just fits", a74.substr(1) + "é" + "z", a74.substr(1) + "é\r\n z\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FoldVCardLine(c.line), c.folded);
  }
}

TEST(VCardTextTest, EscapesSeparatorsAndLineBreaks) {
  struct Case {
    std::u16string text;
    std::string escaped;
  };
  // Two line breaks in a row stay two. The unpaired surrogate D800 has no UTF-8 form and comes out
  // as U+FFFD, the bytes EF BF BD.
  const Case cases[] = {
      {u"plain Søren", "plain Søren"},
      {u"a,b;c\\d", "a\\,b\\;c\\\\d"},
      {u"one\r\ntwo\rthree\nfour", "one\\ntwo\\nthree\\nfour"},
      {u"\r\n\r\n", "\\n\\n"},
      {u"tab\tkept", "tab\tkept"},
      {u"bell\adropped\x7f", "belldropped"},
      {std::u16string(u"lone ") + char16_t{0xD800}, "lone \xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(EscapeVCardText(c.text), c.escaped);
  }
}

TEST(VCardTextTest, EveryTextTheSearchReadsIsWritten) {
  // A contact with each text property the search reads, each with its own value.
  std::vector<PropVal> props;
  // Asks the search about each possible property number instead of copying its list, so a text
  // property known to the search but not to the export fails here. The counter is 32 bits wide
  // because a 16-bit one would wrap at 0xFFFF and never end the loop.
  for (std::uint32_t number = 0; number <= 0xFFFF; ++number) {
    const PropId id = MakePropId(static_cast<std::uint16_t>(number), CEVT_LPWSTR);
    if (find::IsTextProperty(id))
      props.push_back(MakeProp(id, u"value" + ToUtf16(FormatHex32(id))));
  }
  // Guards against passing with few or no properties to check.
  ASSERT_GT(props.size(), 40u);
  const std::string card = Unfold(FormatVCard(props, {}));
  // Each value contains its own property id and all have the same length, so none can be found
  // inside another.
  for (const PropVal& prop : props) {
    const std::string value = ToUtf8(*prop.AsString());
    SCOPED_TRACE(value);
    const std::size_t at = card.find(value);
    ASSERT_NE(at, std::string::npos) << card;
    // Once holds for the given name and surname because this contact has a display name, which FN
    // uses in place of them.
    EXPECT_EQ(card.find(value, at + 1), std::string::npos) << "written once";
  }
}

class VCardExportTest : public CommandTest {
 protected:
  // A failed ASSERT leaves only this helper; the calling test goes on.
  void Import(const std::string& json) {
    auto result = Run({"db", "import", WriteFile("data.json", json).string()});
    ASSERT_EQ(result.status, 0) << result.err;
  }
};

// The identifiers are stored in the order 0, 3, 1 while the card lists names by identifier. No
// contact below has the bit of category 1, so "Unused" must not appear.
constexpr char kCategories[] = R"({"databases": [
  {"name": "\\Categories Database", "sortOrders": [{"prop": "0x4001001F"}], "records": [
    {"props": [["0x4001001F", "Business"], ["0x40020002", 0]]},
    {"props": [["0x4001001F", "Clients, Key"], ["0x40020002", 3]]},
    {"props": [["0x4001001F", "Unused"], ["0x40020002", 1]]}]}]})";

// The first contact fills most kinds of line; its bitmap 09000000 selects categories 0 and 3. The
// second has a note long enough to fold twice. The third holds what must be left out: an empty
// title, a bitmap of three bytes and a note without readable ink. It has no names either, so FN
// falls back to the company and N is only separators.
constexpr char kContacts[] = R"({"databases": [
  {"name": "Contacts Database", "sortOrders": [{"prop": "0x4013001F"}], "records": [
    {"props": [["0x4013001F", "Müller, Søren"], ["0x3A06001F", "Søren"],
               ["0x3A11001F", "Müller"], ["0x3A05001F", "Jr."],
               ["0x3A16001F", "Smith, Barnes & Co."], ["0x3A18001F", "R&D; Labs"],
               ["0x3A17001F", "Head of Purchasing"], ["0x3A08001F", "+49 30 5550 1234"],
               ["0x3A1C001F", "+49 151 5550 9876"], ["0x3A25001F", "+49 30 5550 1299"],
               ["0x4083001F", "soeren.mueller@example.de"], ["0x4093001F", "s.m@mail.example"],
               ["0x4040001F", "Hauptstraße 5"], ["0x3A19001F", "Building 2\\Room 4"],
               ["0x00160041", {"hex": "09000000"}],
               ["0x00170041", {"ink": "Line one\r\nLine two; done"}]]},
    {"props": [["0x4013001F", "Ångström, Zoë"], ["0x3A06001F", "Zoë"],
               ["0x3A11001F", "Ångström"],
               ["0x00170041", {"ink": "Zoë Ångström wrote: «Grüße aus Tromsø, København und Zürich» — see you at Café Lumière on the Øresund day; bring the cakes 🙂 and the ÆØÅ keyboard"}]]},
    {"props": [["0x3A16001F", "Halden & Co."], ["0x3A17001F", ""],
               ["0x4008001F", "https://halden.example/"],
               ["0x00160041", {"hex": "010000"}], ["0x00170041", {"hex": "0102"}]]}]}]})";

// Escaped separators, categories by name (a comma inside one escaped), the ink note's
// text, a searched text without a field of its own, and a note folded twice where a
// two-byte and a four-byte character would have been cut.
constexpr char kGolden[] =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "FN:Müller\\, Søren\r\n"
    "N:Müller;Søren;;;Jr.\r\n"
    "ORG:Smith\\, Barnes & Co.;R&D\\; Labs\r\n"
    "TITLE:Head of Purchasing\r\n"
    "TEL;TYPE=WORK,VOICE:+49 30 5550 1234\r\n"
    "TEL;TYPE=CELL:+49 151 5550 9876\r\n"
    "TEL;TYPE=HOME,FAX:+49 30 5550 1299\r\n"
    "EMAIL;TYPE=INTERNET,PREF:soeren.mueller@example.de\r\n"
    "EMAIL;TYPE=INTERNET:s.m@mail.example\r\n"
    "X-QUORVANE-3A19001F:Building 2\\\\Room 4\r\n"
    "X-QUORVANE-4040001F:Hauptstraße 5\r\n"
    "CATEGORIES:Business,Clients\\, Key\r\n"
    "NOTE:Line one\\nLine two\\; done\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "FN:Ångström\\, Zoë\r\n"
    "N:Ångström;Zoë;;;\r\n"
    "NOTE:Zoë Ångström wrote: «Grüße aus Tromsø\\, København und Zürich\r\n"
    " » — see you at Café Lumière on the Øresund day\\; bring the cakes \r\n"
    " 🙂 and the ÆØÅ keyboard\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "FN:Halden & Co.\r\n"
    "N:;;;;\r\n"
    "ORG:Halden & Co.\r\n"
    "X-QUORVANE-4008001F:https://halden.example/\r\n"
    "END:VCARD\r\n";

TEST_F(VCardExportTest, WritesTheCardsOfHandMadeContacts) {
  Import(kCategories);
  Import(kContacts);
  // With "-" the output is the cards and nothing else; the "exported" summary appears when a file
  // is named.
  auto result = Run({"export", "--vcard", "-"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, kGolden);

  const auto path = root() / "contacts.vcf";
  auto toFile = Run({"export", "--vcard", path.string()});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "exported 3 contacts to " + path.string() + "\n");
  EXPECT_EQ(ReadFile(path), kGolden);
}

// The first contact still has its category bitmap, but without names no bit can be listed. NOTE
// follows CATEGORIES in a card, so finding it shows that the card went on past that point.
TEST_F(VCardExportTest, WithoutCategoriesDatabaseTheCardsHaveNoCategories) {
  Import(kContacts);
  auto result = Run({"export", "--vcard", "-"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.find("CATEGORIES"), std::string::npos);
  EXPECT_NE(result.out.find("NOTE:Line one"), std::string::npos);
}

TEST_F(VCardExportTest, WithoutContactsDatabaseNothingIsWritten) {
  const auto path = root() / "contacts.vcf";
  auto result = Run({"export", "--vcard", path.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "qvdevice: export: \"Contacts Database\": not found\n");
  // A failed export must not leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(VCardExportTest, GeneratedContactsKeepEveryTextTheSearchSees) {
  ASSERT_EQ(Run({"generate", "--contacts", "300", "--seed", "11"}).status, 0);
  auto result = Run({"export", "--vcard", "-"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string text = Unfold(result.out);
  // Every line ends in CR LF; no line is longer than 75 octets before unfolding.
  std::size_t lineStart = 0;
  // Measures the raw output, before unfolding. `at` is the LF and at - 1 the CR, so at - 1 -
  // lineStart is the length without the line end: for "FN:x" and its CR LF that is 5 - 1 - 0 = 4.
  // The ASSERT keeps at - 1 inside the current line.
  for (std::size_t at = result.out.find('\n'); at != std::string::npos;
       at = result.out.find('\n', lineStart)) {
    ASSERT_GT(at, lineStart);
    EXPECT_EQ(result.out[at - 1], '\r');
    EXPECT_LE(at - 1 - lineStart, 75u);
    lineStart = at + 1;
  }

  DatabaseDoc contacts;
  DatabaseDoc categories;
  std::string error;
  // Reads the stored records by another route than the export, to compare the cards with them.
  ASSERT_TRUE(ReadDatabase(pim::kContactsDbName, &contacts, &error)) << error;
  ASSERT_TRUE(ReadDatabase(pim::kCategoriesDbName, &categories, &error)) << error;
  std::map<std::int16_t, std::u16string> names;
  for (const auto& record : categories.records) {
    // Relies on the name being the first property of a category record and the identifier the
    // second, as a 16-bit integer.
    names[std::get<std::int16_t>(record.props[1].val)] = *record.props[0].AsString();
  }
  std::size_t from = 0;
  std::size_t notes = 0;
  for (const auto& record : contacts.records) {
    // Cards and records are paired by position: `from` moves past each checked card, so the export
    // must keep the order of ReadDatabase. If no BEGIN is left, the search for END fails too and
    // the ASSERT stops the test.
    const std::size_t begin = text.find("BEGIN:VCARD\r\n", from);
    const std::size_t end = text.find("END:VCARD\r\n", begin);
    ASSERT_NE(end, std::string::npos);
    const std::string card = text.substr(begin, end - begin);
    from = end;
    for (const PropVal& prop : record.props) {
      if (find::IsTextProperty(prop.propid)) {
        // The card holds the escaped form, so the stored text has to be escaped before it is
        // looked up.
        EXPECT_NE(card.find(EscapeVCardText(*prop.AsString())), std::string::npos)
            << FormatHex32(prop.propid) << " of " << card;
      } else if (prop.propid == pim::kPropNotes) {
        EXPECT_NE(card.find("NOTE:" + EscapeVCardText(*InkToString(*prop.AsBlob()))),
                  std::string::npos)
            << card;
        ++notes;
      } else if (prop.propid == pim::kPropCategories) {
        // The line break in front, and the one added when searching, make this match a whole line,
        // so an extra or missing name is noticed. The map is ordered by identifier, as the names
        // are in the export.
        std::string line = "\r\nCATEGORIES:";
        for (const auto& [id, name] : names) {
          if (!pim::CategoryBitSet(*prop.AsBlob(), id)) continue;
          if (line.back() != ':') line += ',';
          line += EscapeVCardText(name);
        }
        EXPECT_NE(card.find(line + "\r\n"), std::string::npos) << line << " in " << card;
      }
    }
  }
  // `from` stands at the END of the last matched card, so a further BEGIN would be a card without
  // a record.
  EXPECT_EQ(text.find("BEGIN:VCARD", from), std::string::npos) << "one card per contact";
  // Makes sure that the note check above ran at least once.
  EXPECT_GT(notes, 0u);
}

}  // namespace
}  // namespace qv::devtools
