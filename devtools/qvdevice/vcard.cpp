/*
 * Turns contact records of the object store into vCard 3.0 text. ExportVCards loads the category
 * names first, then walks the contacts database and hands the properties of each record to
 * FormatVCard, which builds one card in memory. Text values pass through EscapeVCardText before
 * the finished content line passes through FoldVCardLine; in that order folding counts the octets
 * that are really written. Both database loops end on kNoOid, so the last error, read right after
 * the loop, decides between the normal end and a failure.
 */
#include "devtools/qvdevice/vcard.h"

#include <algorithm>
#include <vector>

#include "common/pim/category_bitmap.h"
#include "common/pim/pim_schema.h"
#include "common/platform/errors.h"
#include "common/platform/ink/ink.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/value_text.h"

namespace qv::devtools {

using namespace qv::platform;

namespace {

constexpr std::size_t kFirstLineOctets = 75;
constexpr std::size_t kContinuationOctets = 74;  // after the leading blank

// Telephone properties and their vCard types, in the order they are written.
struct TelephoneField {
  PropId id;
  const char* name;
};
// Row order is line order. The two home numbers share one type, so only their order tells them
// apart in the card.
constexpr TelephoneField kTelephones[] = {
    {pim::kPropBusinessTelephone, "TEL;TYPE=WORK,VOICE"},
    {pim::kPropHomeTelephone, "TEL;TYPE=HOME,VOICE"},
    {pim::kPropHome2Telephone, "TEL;TYPE=HOME,VOICE"},
    {pim::kPropMobileTelephone, "TEL;TYPE=CELL"},
    {pim::kPropCarTelephone, "TEL;TYPE=CAR"},
    {pim::kPropRadioTelephone, "TEL;TYPE=X-RADIO"},
    {pim::kPropBusinessFax, "TEL;TYPE=WORK,FAX"},
    {pim::kPropHomeFax, "TEL;TYPE=HOME,FAX"},
};

// Borrows TelephoneField for its id and name pair. PREF belongs to the first row alone: a contact
// without that address has no preferred one.
constexpr TelephoneField kEmails[] = {
    {pim::kPropContact4083, "EMAIL;TYPE=INTERNET,PREF"},
    {pim::kPropContact4093, "EMAIL;TYPE=INTERNET"},
    {pim::kPropContact40A3, "EMAIL;TYPE=INTERNET"},
};

// Texts the search reads that have a vCard field of their own.
constexpr PropId kOwnFields[] = {
    pim::kPropContactDisplayName,
    pim::kPropSurname,
    pim::kPropGivenName,
    pim::kPropGeneration,
    pim::kPropCompanyName,
    pim::kPropDepartment,
    pim::kPropTitle,
    pim::kPropBusinessTelephone,
    pim::kPropHomeTelephone,
    pim::kPropHome2Telephone,
    pim::kPropMobileTelephone,
    pim::kPropCarTelephone,
    pim::kPropRadioTelephone,
    pim::kPropBusinessFax,
    pim::kPropHomeFax,
    pim::kPropContact4083,
    pim::kPropContact4093,
    pim::kPropContact40A3,
};

// Every text property the search reads, in ascending order: those without a field of
// their own become X-QUORVANE-<id> lines in this order.
std::vector<PropId> SearchedTexts() {
  std::vector<PropId> ids = {
      pim::kPropSubject,     pim::kPropApptLocation, pim::kPropContactDisplayName,
      pim::kPropCompanyName, pim::kPropContact4002,  pim::kPropContact4004,
      pim::kPropContact4006, pim::kPropContact4007,  pim::kPropContact4008,
      pim::kPropContact4009, pim::kPropContact400A,  pim::kPropContact4023};
  ids.insert(ids.end(), pim::kContactMapiTextFields.begin(), pim::kContactMapiTextFields.end());
  for (const auto& group : pim::kContactFieldGroupsOfFive)
    ids.insert(ids.end(), group.begin(), group.end());
  ids.insert(ids.end(), pim::kContactFieldGroupOfThree.begin(),
             pim::kContactFieldGroupOfThree.end());
  // Sorting does not remove duplicates: an id listed in two of the sources above would be written
  // twice.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Absent, not a string and empty all give null, so callers need one test. The first property with
// the id decides, even if a later one has text.
const std::u16string* TextOf(std::span<const PropVal> props, PropId id) {
  for (const PropVal& prop : props) {
    if (prop.propid != id) continue;
    const std::u16string* text = prop.AsString();
    return text != nullptr && !text->empty() ? text : nullptr;
  }
  return nullptr;
}

// Unlike TextOf, an empty blob is passed on; the caller has to check its size.
const Blob* BlobOf(std::span<const PropVal> props, PropId id) {
  for (const PropVal& prop : props) {
    if (prop.propid == id) return prop.AsBlob();
  }
  return nullptr;
}

// Null becomes an empty string, which keeps the positions of the N and ORG parts when one is
// missing.
std::string Escaped(const std::u16string* text) {
  return text != nullptr ? EscapeVCardText(*text) : std::string();
}

}  // namespace

bool ReadCategoryNames(CategoryNames* names, std::string* error) {
  names->clear();
  Oid oid = kNoOid;
  DbHandle db = OpenDatabase(&oid, pim::kCategoriesDbName, 0, CEDB_AUTOINCREMENT);
  if (!db) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    *error = QuoteText(pim::kCategoriesDbName) + ": " + LastErrorText();
    return false;
  }
  // The order here fixes the indexes below: props[0] is the name and props[1] the identifier.
  const PropId wanted[] = {pim::kPropCategoryName, pim::kPropCategoryId};
  std::vector<PropVal> props;
  while (ReadRecordProps(db, wanted, props) != kNoOid) {
    const std::u16string* name = props[0].AsString();
    // The identifier counts only if it is stored as a 16-bit integer; get_if gives null for
    // another type. Records without a usable name or identifier are skipped, not reported, and for
    // a repeated identifier the record read last wins.
    const auto* id = props[1].found() ? std::get_if<std::int16_t>(&props[1].val) : nullptr;
    if (name != nullptr && id != nullptr && pim::IsCategoryId(*id)) (*names)[*id] = *name;
  }
  if (ErrorCode code = GetLastError(); code != ERROR_NO_MORE_ITEMS && code != ERROR_SUCCESS) {
    *error = QuoteText(pim::kCategoriesDbName) + ": " + LastErrorText();
    return false;
  }
  return true;
}

// Works byte by byte on UTF-8, which is possible because the bytes of a multi-byte character are
// all 0x80 or above and so match none of the cases. For example a,b;c becomes a\,b\;c.
std::string EscapeVCardText(std::u16string_view text) {
  const std::string utf8 = ToUtf8(text);
  std::string out;
  out.reserve(utf8.size() + 8);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    switch (c) {
      case '\\':
      case ',':
      case ';':
        out.push_back('\\');
        out.push_back(c);
        break;
      case '\r':
        // Steps over the LF of a CR LF pair, so that the pair gives one \n and not two.
        if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      // The cast to unsigned char matters: where char is signed, the bytes of non-ASCII characters
      // are negative and would be dropped as control characters.
      default:
        // vCard text has no place for control characters other than tab.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) break;
        out.push_back(c);
        break;
    }
  }
  return out;
}

std::string FoldVCardLine(std::string_view line) {
  std::string out;
  // Each fold adds three octets (CR, LF, blank) and the end two. Backing up may cause more folds
  // than estimated, which costs at most a reallocation.
  out.reserve(line.size() + line.size() / kContinuationOctets * 3 + 2);
  std::size_t limit = kFirstLineOctets;
  // A piece of exactly `limit` octets is not folded. Because the line is longer than `limit`,
  // line[cut] below is within range.
  while (line.size() > limit) {
    // `cut` is the first octet of the next piece. With 74 letters and é (C3 A9), line[75] is A9,
    // so cut moves back to 74 and é starts the next line whole. In valid UTF-8 this takes at most
    // three steps, so every pass shortens the line.
    std::size_t cut = limit;
    // Back up to the first byte of a character: UTF-8 continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
      --cut;
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    limit = kContinuationOctets;
  }
  out.append(line);
  out += "\r\n";
  return out;
}

std::string FormatVCard(std::span<const PropVal> props, const CategoryNames& names) {
  // Built on the first call and reused for later cards.
  static const std::vector<PropId> kSearched = SearchedTexts();
  std::string card;
  // Expects content that is already escaped and has no line end; folding adds the CR LF.
  auto line = [&card](const std::string& content) { card += FoldVCardLine(content); };
  line("BEGIN:VCARD");
  line("VERSION:3.0");

  const std::u16string* display = TextOf(props, pim::kPropContactDisplayName);
  const std::u16string* given = TextOf(props, pim::kPropGivenName);
  const std::u16string* surname = TextOf(props, pim::kPropSurname);
  const std::u16string* company = TextOf(props, pim::kPropCompanyName);
  const std::u16string* department = TextOf(props, pim::kPropDepartment);
  // FN is required: without a display name, the name the card would show.
  std::u16string formatted;
  // Each source is tried only when the ones before it have no text. With none at all, a bare "FN:"
  // line is still written.
  if (display != nullptr) {
    formatted = *display;
  } else if (given != nullptr || surname != nullptr) {
    formatted = given != nullptr ? *given : u"";
    if (given != nullptr && surname != nullptr) formatted += u' ';
    if (surname != nullptr) formatted += *surname;
  } else if (company != nullptr) {
    formatted = *company;
  }
  line("FN:" + EscapeVCardText(formatted));
  // N has five parts: surname, given name, two left blank here, and the suffix, as in
  // "N:Müller;Søren;;;Jr.". The separators are added after escaping, so a semicolon inside a name
  // stays distinct from them.
  line("N:" + Escaped(surname) + ";" + Escaped(given) + ";;;" +
       Escaped(TextOf(props, pim::kPropGeneration)));
  if (company != nullptr || department != nullptr) {
    // A department without a company gives "ORG:;Labs", which keeps it in second place.
    line("ORG:" + Escaped(company) + (department != nullptr ? ";" + Escaped(department) : ""));
  }
  if (const auto* title = TextOf(props, pim::kPropTitle)) line("TITLE:" + EscapeVCardText(*title));
  for (const TelephoneField& field : kTelephones) {
    if (const auto* text = TextOf(props, field.id)) {
      line(std::string(field.name) + ":" + EscapeVCardText(*text));
    }
  }
  for (const TelephoneField& field : kEmails) {
    if (const auto* text = TextOf(props, field.id)) {
      line(std::string(field.name) + ":" + EscapeVCardText(*text));
    }
  }
  for (const PropId id : kSearched) {
    // An id in kOwnFields is skipped here, so it must have a line above or its text is missing
    // from the card.
    if (std::find(std::begin(kOwnFields), std::end(kOwnFields), id) != std::end(kOwnFields)) {
      continue;
    }
    if (const auto* text = TextOf(props, id)) {
      // substr(2) cuts the "0x": 0x3A19001F gives X-QUORVANE-3A19001F.
      line("X-QUORVANE-" + FormatHex32(id).substr(2) + ":" + EscapeVCardText(*text));
    }
  }
  // Categories as the search reads them: a non-empty bitmap of whole 4-byte words.
  const Blob* bitmap = BlobOf(props, pim::kPropCategories);
  if (bitmap != nullptr && !bitmap->empty() && bitmap->size() % 4 == 0) {
    std::string list;
    // Walks the names and not the bits, so a set bit without a name is left out and the order is
    // by identifier. Bytes 09 00 00 00 have bits 0 and 3 set and list the names of categories 0
    // and 3. The comma between names stays unescaped; one inside a name is escaped.
    for (const auto& [id, name] : names) {
      if (name.empty() || !pim::CategoryBitSet(*bitmap, id)) continue;
      if (!list.empty()) list += ',';
      list += EscapeVCardText(name);
    }
    if (!list.empty()) line("CATEGORIES:" + list);
  }
  if (const Blob* notes = BlobOf(props, pim::kPropNotes)) {
    if (auto text = InkToString(*notes)) line("NOTE:" + EscapeVCardText(*text));
  }
  line("END:VCARD");
  return card;
}

// On failure, cards already written stay in `out`, and *count tells how many were written without
// an error.
bool ExportVCards(std::ostream& out, std::uint64_t* count, std::string* error) {
  *count = 0;
  CategoryNames names;
  if (!ReadCategoryNames(&names, error)) return false;
  Oid oid = kNoOid;
  DbHandle db = OpenDatabase(&oid, pim::kContactsDbName, 0, CEDB_AUTOINCREMENT);
  if (!db) {
    *error = QuoteText(pim::kContactsDbName) + ": " + LastErrorText();
    return false;
  }
  std::vector<PropVal> props;
  // The empty list asks for no particular property: the card needs whatever the record holds.
  while (ReadRecordProps(db, {}, props) != kNoOid) {
    const std::string card = FormatVCard(props, names);
    out.write(card.data(), static_cast<std::streamsize>(card.size()));
    if (!out) {
      *error = "cannot write the cards";
      return false;
    }
    ++*count;
  }
  if (ErrorCode code = GetLastError(); code != ERROR_NO_MORE_ITEMS && code != ERROR_SUCCESS) {
    *error = QuoteText(pim::kContactsDbName) + ": " + LastErrorText();
    return false;
  }
  // A buffered stream may report a failed write only when flushed, so the state is checked once
  // more before success is returned.
  out.flush();
  if (!out) {
    *error = "cannot write the cards";
    return false;
  }
  return true;
}

}  // namespace qv::devtools
