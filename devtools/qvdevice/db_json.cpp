/*
 * Moves databases between JSON text, DatabaseDoc values and the device's store, and prints them as
 * text for people. For an import, ParseDatabasesJson checks the whole file and builds the
 * documents before ImportDatabases writes them under one transaction. For an export, ReadDatabase
 * fills a document from the store, and FormatDatabasesJson or FormatDatabaseText turns it into
 * text. Functions that can fail return false and leave a message in the caller's error string; the
 * public ones set their out value only on success. The reading and writing halves must change
 * together, since special numbers, bools and blobs are written in forms that DecodePropValue
 * accepts.
 */
#include "devtools/qvdevice/db_json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "common/platform/errors.h"
#include "common/platform/ink/ink.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/prop_names.h"
#include "devtools/qvdevice/value_text.h"

namespace qv::devtools {

using namespace qv::platform;
using nlohmann::json;

namespace {

// ---- BLOB forms ----

bool DecodeHexForm(const json& operand, Blob* out, std::string* error) {
  // The type test has to come first: get_ref throws when the JSON value holds another type.
  if (!operand.is_string()) {
    *error = "\"hex\" must be a string";
    return false;
  }
  auto bytes = ParseHexBytes(operand.get_ref<const std::string&>(), false);
  if (!bytes) {
    *error = "bad hex \"" + ClipForMessage(operand.get_ref<const std::string&>()) +
             "\" (expected pairs of hex digits)";
    return false;
  }
  *out = std::move(*bytes);
  return true;
}

// Keeps the same contract as the hex decoder, which the shared function type in kBlobForms
// demands: out changes only after the whole text has decoded.
bool DecodeBase64Form(const json& operand, Blob* out, std::string* error) {
  if (!operand.is_string()) {
    *error = "\"base64\" must be a string";
    return false;
  }
  auto bytes = ParseBase64(operand.get_ref<const std::string&>());
  if (!bytes) {
    *error = "bad base64 \"" + ClipForMessage(operand.get_ref<const std::string&>()) + "\"";
    return false;
  }
  *out = std::move(*bytes);
  return true;
}

// {"ink": "text"}: an ink note holding the text and no strokes.
bool DecodeInkForm(const json& operand, Blob* out, std::string* error) {
  if (!operand.is_string()) {
    *error = "\"ink\" must be a string";
    return false;
  }
  Blob note = MakeInkNote(ToUtf16(operand.get_ref<const std::string&>()));
  // An empty blob is how a refused text shows here; it is turned into an error so that no empty
  // value gets stored in its place.
  if (note.empty()) {
    *error = "an ink note's text cannot hold NUL";
    return false;
  }
  *out = std::move(note);
  return true;
}

// One row of the form table: the name of the JSON object's single member, and the function that
// decodes what that member holds.
struct BlobForm {
  const char* member;
  bool (*decode)(const json& operand, Blob* out, std::string* error);
};

// The accepted forms of a BLOB value; a new form is one more line here.
constexpr BlobForm kBlobForms[] = {
    {"hex", DecodeHexForm},
    {"base64", DecodeBase64Form},
    {"ink", DecodeInkForm},
};

// Built from the table, so the message follows it when a row is added. The present rows give
// {"hex": ...} or {"base64": ...} or {"ink": ...}.
std::string BlobFormsText() {
  std::string text;
  for (const auto& form : kBlobForms) {
    if (!text.empty()) text += " or ";
    text += std::string("{\"") + form.member + "\": ...}";
  }
  return text;
}

// ---- reading ----

// An integer within [min, max]; nothing for any other JSON value.
std::optional<std::int64_t> IntegerIn(const json& value, std::int64_t min, std::int64_t max) {
  // Unsigned comes first because is_number_integer is true for unsigned values too, and one above
  // INT64_MAX would turn negative if read as signed. This branch does not compare with min, so min
  // must be 0 or less and max must not be negative, as in the calls here.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(max)) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v < min || v > max) return std::nullopt;
    return v;
  }
  // A number written with a fraction or an exponent ends here, even 1.0, because the parser stores
  // it as floating point.
  return std::nullopt;
}

// Both ends belong to the range, as in IntegerIn.
std::string RangeText(std::int64_t min, std::int64_t max) {
  return "expected an integer from " + std::to_string(min) + " to " + std::to_string(max);
}

// The message depends on the kind of fault. For 0 to 65535, the number 70000 gives "expected an
// integer from 0 to 65535, got 70000", while the string "7" gives only "expected an integer".
bool DecodeInteger(const json& value, std::int64_t min, std::int64_t max, std::int64_t* out,
                   std::string* error) {
  auto v = IntegerIn(value, min, max);
  if (!v) {
    *error = value.is_number_integer() ? RangeText(min, max) + ", got " + value.dump()
                                       : "expected an integer";
    return false;
  }
  *out = *v;
  return true;
}

// Reads a hex property identifier; its type is checked by the caller, whose message
// then names the identifier.
bool DecodePropId(const json& value, PropId* out, std::string* error) {
  if (!value.is_string()) {
    *error = "the property identifier must be a hex string like \"0x4013001F\"";
    return false;
  }
  auto id = ParsePropId(value.get_ref<const std::string&>());
  if (!id) {
    *error =
        "bad property identifier \"" + ClipForMessage(value.get_ref<const std::string&>()) + "\"";
    return false;
  }
  *out = *id;
  return true;
}

// The type is part of the identifier, so this can run before the value is looked at, and also for
// sort orders, which have no value.
bool CheckPropType(PropId id, std::string* error) {
  if (IsKnownPropType(TypeOfProp(id))) return true;
  *error = "unknown type " + PropTypeName(TypeOfProp(id));
  return false;
}

// The value of a property of a known type.
bool DecodePropValue(PropId id, const json& value, PropValue* out, std::string* error) {
  // The identifier alone selects the case; the JSON value must then fit it and is not converted,
  // so the number 5 is refused for a string property. Integers pass through n, whose range check
  // makes the narrowing casts below lossless.
  std::int64_t n = 0;
  switch (TypeOfProp(id)) {
    case CEVT_LPWSTR:
      if (!value.is_string()) {
        *error = "expected a string";
        return false;
      }
      *out = ToUtf16(value.get_ref<const std::string&>());
      return true;
    case CEVT_I2:
      if (!DecodeInteger(value, INT16_MIN, INT16_MAX, &n, error)) return false;
      *out = static_cast<std::int16_t>(n);
      return true;
    case CEVT_UI2:
      if (!DecodeInteger(value, 0, UINT16_MAX, &n, error)) return false;
      *out = static_cast<std::uint16_t>(n);
      return true;
    case CEVT_I4:
      if (!DecodeInteger(value, INT32_MIN, INT32_MAX, &n, error)) return false;
      *out = static_cast<std::int32_t>(n);
      return true;
    case CEVT_UI4:
      if (!DecodeInteger(value, 0, UINT32_MAX, &n, error)) return false;
      *out = static_cast<std::uint32_t>(n);
      return true;
    case CEVT_BOOL:
      // JSON true and false are refused, because IntegerIn takes numbers only. PropValueJson
      // writes 1 and 0 to match.
      if (!IntegerIn(value, 0, 1)) {
        *error = "expected 0 or 1";
        return false;
      }
      *out = value.get<std::int64_t>() != 0;
      return true;
    case CEVT_R8:
      // Whole numbers count too, so 3 is accepted and stored as 3.0.
      if (value.is_number()) {
        *out = value.get<double>();
        return true;
      }
      // JSON has no numbers for these; the dump writes them as strings.
      if (value == "NaN") {
        *out = std::numeric_limits<double>::quiet_NaN();
        return true;
      }
      if (value == "Infinity" || value == "-Infinity") {
        *out = value == "Infinity" ? std::numeric_limits<double>::infinity()
                                   : -std::numeric_limits<double>::infinity();
        return true;
      }
      *error = "expected a number";
      return false;
    case CEVT_FILETIME:
      // A plain number is taken as the raw tick count. PropValueJson writes that form when
      // FormatFileTime has no text for a value.
      if (value.is_number_unsigned()) {
        *out = FileTime{value.get<std::uint64_t>()};
        return true;
      }
      if (value.is_string()) {
        auto ticks = ParseFileTime(value.get_ref<const std::string&>());
        if (!ticks) {
          *error = "bad date \"" + ClipForMessage(value.get_ref<const std::string&>()) +
                   "\" (expected a valid \"YYYY-MM-DDThh:mm:ss[.fffffff]\" from the year 1601)";
          return false;
        }
        *out = FileTime{*ticks};
        return true;
      }
      *error = value.is_number_integer()
                   ? "a file time cannot be negative"
                   : "expected an integer or a date \"YYYY-MM-DDThh:mm:ss[.fffffff]\"";
      return false;
    case CEVT_BLOB: {
      Blob blob;
      if (!DecodeBlobValue(value, &blob, error)) return false;
      *out = std::move(blob);
      return true;
    }
    default:
      // CheckPropType has already written "unknown type" when it returns false. When it returns
      // true, the type is known but has no case above, and the message says "unsupported type"
      // instead.
      if (CheckPropType(id, error)) *error = "unsupported type " + PropTypeName(TypeOfProp(id));
      return false;
  }
}

// Walks the parsed JSON from the root down and stops at the first fault. Each level lengthens the
// path that starts the message, for example databases[0] "Notes" records[2] props[1] 0x4013001F:
// expected a string. The error string belongs to the caller and must outlive the reader.
class DocReader {
 public:
  explicit DocReader(std::string* error) : error_(error) {}

  // Databases are appended as they are read, so a failure leaves the earlier ones in out.
  // ParseDatabasesJson therefore passes a vector of its own.
  bool Read(const json& root, std::vector<DatabaseDoc>* out) {
    if (!root.is_object()) return Fail("", "expected an object with \"databases\"");
    auto it = root.find("databases");
    if (it == root.end()) return Fail("", "missing \"databases\"");
    if (!it->is_array()) return Fail("", "\"databases\" must be an array");
    for (std::size_t i = 0; i < it->size(); ++i) {
      DatabaseDoc doc;
      if (!ReadDatabase(i, (*it)[i], &doc)) return false;
      out->push_back(std::move(doc));
    }
    return true;
  }

 private:
  // Returns false in every case, so that a caller can report and leave in one statement.
  bool Fail(const std::string& where, const std::string& why) {
    *error_ = where.empty() ? why : where + ": " + why;
    return false;
  }

  bool ReadDatabase(std::size_t index, const json& value, DatabaseDoc* doc) {
    std::string where = "databases[" + std::to_string(index) + "]";
    if (!value.is_object()) return Fail(where, "expected an object");
    auto name = value.find("name");
    if (name == value.end()) return Fail(where, "missing \"name\"");
    if (!name->is_string()) return Fail(where, "\"name\" must be a string");
    doc->name = ToUtf16(name->get_ref<const std::string&>());
    where += " \"" + ClipForMessage(doc->name) + "\"";
    // The helpers that fill this string know nothing of the position in the file; they give the
    // reason, and Fail puts the path before it.
    std::string why;
    if (!CheckDatabaseName(doc->name, &why)) return Fail(where, why);
    // Only the name is required. Without "type", "sortOrders" or "records", the document keeps the
    // initial values of DatabaseDoc.
    if (auto type = value.find("type"); type != value.end()) {
      auto v = IntegerIn(*type, 0, UINT32_MAX);
      if (!v) return Fail(where, "\"type\": " + RangeText(0, UINT32_MAX));
      doc->type = static_cast<std::uint32_t>(*v);
    }
    if (auto sorts = value.find("sortOrders"); sorts != value.end()) {
      if (!ReadSortOrders(where, *sorts, doc)) return false;
    }
    if (auto records = value.find("records"); records != value.end()) {
      if (!records->is_array()) return Fail(where, "\"records\" must be an array");
      for (std::size_t r = 0; r < records->size(); ++r) {
        DatabaseDoc::Record record;
        if (!ReadRecord(where + " records[" + std::to_string(r) + "]", (*records)[r], &record)) {
          return false;
        }
        doc->records.push_back(std::move(record));
      }
    }
    return true;
  }

  bool ReadSortOrders(const std::string& where, const json& sorts, DatabaseDoc* doc) {
    if (!sorts.is_array()) return Fail(where, "\"sortOrders\" must be an array");
    // Checked before any entry is read, so an overlong list gets this message and not one about a
    // single entry.
    if (sorts.size() > kMaxSortOrders) {
      return Fail(where, "at most " + std::to_string(kMaxSortOrders) + " sort orders");
    }
    for (std::size_t s = 0; s < sorts.size(); ++s) {
      std::string at = where + " sortOrders[" + std::to_string(s) + "]";
      const json& sort = sorts[s];
      if (!sort.is_object()) return Fail(at, "expected {\"prop\": \"0x...\", \"flags\": N}");
      auto prop = sort.find("prop");
      if (prop == sort.end()) return Fail(at, "missing \"prop\"");
      SortOrderSpec spec;
      std::string why;
      if (!DecodePropId(*prop, &spec.propid, &why)) return Fail(at, why);
      // From here on the path names the identifier, which is why its type is checked here and not
      // in DecodePropId.
      at += " " + FormatHex32(spec.propid);
      if (!CheckPropType(spec.propid, &why)) return Fail(at, why);
      // Missing flags are allowed and leave the initial value of SortOrderSpec.
      if (auto flags = sort.find("flags"); flags != sort.end()) {
        auto v = IntegerIn(*flags, 0, kSortFlagsMask);
        if (!v) return Fail(at, "\"flags\": " + RangeText(0, kSortFlagsMask));
        spec.flags = static_cast<std::uint32_t>(*v);
      }
      // Whole identifiers are compared, type included. The size limit above keeps this search
      // through the earlier entries short.
      for (const auto& earlier : doc->sortOrders) {
        if (earlier.propid == spec.propid) {
          return Fail(at, "the property is already a sort order");
        }
      }
      doc->sortOrders.push_back(spec);
    }
    return true;
  }

  // Looks only for "props". The "oid" that FormatDatabasesJson writes is passed over, so an
  // exported file can be read again, but its record identifiers are not carried over.
  bool ReadRecord(const std::string& where, const json& value, DatabaseDoc::Record* record) {
    if (!value.is_object()) return Fail(where, "expected an object with \"props\"");
    auto props = value.find("props");
    if (props == value.end()) return Fail(where, "missing \"props\"");
    if (!props->is_array()) return Fail(where, "\"props\" must be an array");
    // Starts empty for each record: a property may occur once in a record, and again in other
    // records.
    std::set<PropId> seen;
    for (std::size_t p = 0; p < props->size(); ++p) {
      std::string at = where + " props[" + std::to_string(p) + "]";
      const json& pair = (*props)[p];
      // Pairs in an array keep the order of the file, whereas a json object would hand its members
      // back sorted by key.
      if (!pair.is_array() || pair.size() != 2) {
        return Fail(at, "expected [\"0xPROPID\", value]");
      }
      PropId id = 0;
      std::string why;
      if (!DecodePropId(pair[0], &id, &why)) return Fail(at, why);
      at += " " + FormatHex32(id);
      if (!CheckPropType(id, &why)) return Fail(at, why);
      // The second part of the result is false when the set already held the identifier.
      if (!seen.insert(id).second) return Fail(at, "the property appears twice in the record");
      PropValue val;
      if (!DecodePropValue(id, pair[1], &val, &why)) return Fail(at, why);
      record->props.push_back(MakeProp(id, std::move(val)));
    }
    return true;
  }

  std::string* error_;
};

// ---- syntax errors ----

// Where and why the parser stopped. A failed parse is run again through it: the
// exception of a number out of range carries no position.
class JsonErrorSpot : public json::json_sax_t {
 public:
  // The value callbacks keep nothing and return true, because false would stop the parser before
  // it reaches the fault.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t bytesRead, const std::string& lastToken,
                   const json::exception& e) override {
    // The arguments are references, so what JsonSyntaxError needs later is copied. Returning false
    // ends the parse.
    failed = true;
    position = bytesRead;
    token = lastToken;
    id = e.id;
    what = e.what();
    return false;
  }

  bool failed = false;
  std::size_t position = 0;  // bytes read, up to and including the one that failed
  std::string token;         // the library's text of the token it was reading
  int id = 0;
  std::string what;
};

// "line L, column C" of the byte at `index` (columns count characters).
std::string LineAndColumn(std::string_view text, std::size_t index) {
  index = std::min(index, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < index; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string JsonSyntaxError(std::string_view text) {
  // These four are the whole of JSON's white space, so a file of blank lines is reported as empty
  // and not as a syntax error.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return "the file is empty";
  JsonErrorSpot spot;
  // The second pass is expected to fail through parse_error. If it succeeds, or stops without that
  // call, there is no position to report and the general message has to do.
  if (json::sax_parse(text, &spot) || !spot.failed) return "the file could not be read as JSON";
  // The library's texts name the numbers 101 (syntax) and 406 (number out of range).
  if (spot.id == 406) {
    const std::size_t start =
        spot.position >= spot.token.size() ? spot.position - spot.token.size() : 0;
    return LineAndColumn(text, start) + ": the number " + ClipForMessage(spot.token) +
           " is out of range";
  }
  // "[json.exception.parse_error.101] parse error at line 1, column 8: syntax error while
  // parsing value - invalid literal; last read: 'TOKEN'; expected end of input": the
  // reason after " - ", without the token read, which may be the rest of the file.
  std::string reason = spot.what;
  // The first " - " is taken, and 3 is its length. A message without one loses only the part up to
  // its first ": ".
  if (auto dash = reason.find(" - "); dash != std::string::npos) {
    reason.erase(0, dash + 3);
  } else if (auto colon = reason.find(": "); colon != std::string::npos) {
    reason.erase(0, colon + 2);
  }
  // The 15 are the 14 characters of "; last read: '" and the closing quote. Whatever follows, such
  // as "; expected end of input", stays in the message.
  if (auto read = reason.find("; last read: '" + spot.token + "'"); read != std::string::npos) {
    reason.erase(read, spot.token.size() + 15);
  }
  // The rest is the library's own short text; cut anyway, should it quote the file.
  return LineAndColumn(text, spot.position == 0 ? 0 : spot.position - 1) + ": " +
         ClipForMessage(reason, 3 * kMessageValueChars);
}

// ---- writing ----

// Compact JSON with a blank after each ',' and ':', for lines people read.
std::string Compact(const json& value) {
  // The arguments ask for a single line and leave text outside ASCII unescaped. With the replace
  // handler, invalid UTF-8 comes out as U+FFFD; the default handler would throw.
  auto scalar = [](const json& v) {
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
  };
  // Arrays and objects are put together here because dump on one line adds no blanks:
  // {"hex":"00ff"} becomes {"hex": "00ff"}. Nested values go through the same function.
  if (value.is_array()) {
    std::string out = "[";
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i != 0) out += ", ";
      out += Compact(value[i]);
    }
    return out + "]";
  }
  if (value.is_object()) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += scalar(json(key)) + ": " + Compact(member);
    }
    return out + "}";
  }
  return scalar(value);
}

// The C++ type held in the variant picks the form, not the type in the identifier. Integers of
// each width share the last branch.
json PropValueJson(const PropVal& prop) {
  return std::visit(
      [](const auto& v) -> json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          return ToUtf8(v);
        } else if constexpr (std::is_same_v<T, FileTime>) {
          // A value that FormatFileTime cannot express goes out as its tick count, so it is not
          // lost.
          if (auto text = FormatFileTime(v.value)) return *text;
          return v.value;
        } else if constexpr (std::is_same_v<T, Blob>) {
          // Ink notes are written as hex too, which keeps their strokes; the "ink" form could hold
          // only the text.
          return json{{"hex", FormatHexBytes(v, '\0')}};
        } else if constexpr (std::is_same_v<T, double>) {
          // JSON has no such numbers and dump would write null, which DecodePropValue refuses for
          // this type.
          if (std::isnan(v)) return "NaN";
          if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
          return v;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? 1 : 0;
        } else {
          return v;
        }
      },
      prop.val);
}

// False, with `error` naming the first database that already holds records and would
// get more from `databases`.
bool CheckNothingWouldBeAdded(const std::vector<DatabaseDoc>& databases, std::string* error) {
  for (std::size_t i = 0; i < databases.size(); ++i) {
    const DatabaseDoc& doc = databases[i];
    // A document without records adds nothing, so it passes even when the database on the device
    // is full of them.
    if (doc.records.empty()) continue;
    Oid oid = kNoOid;
    if (!OpenDatabase(&oid, doc.name, 0, 0)) continue;  // created by the import
    const std::string where = "databases[" + std::to_string(i) + "] " + QuoteText(doc.name);
    ObjectInfo info;
    if (!OidGetInfo(oid, &info) || info.type != ObjType::Database) {
      *error = where + ": " + LastErrorText();
      return false;
    }
    const std::uint32_t held = info.database.numRecords;
    if (held == 0) continue;
    const std::size_t adding = doc.records.size();
    *error =
        where + " already holds " + std::to_string(held) + (held == 1 ? " record" : " records") +
        "; nothing imported (give --append to add " +
        (adding == 1 ? "the file's record" : "the file's " + std::to_string(adding) + " records") +
        " to them)";
    return false;
  }
  return true;
}

}  // namespace

// An object with two members is refused even if both names are known, since it would be unclear
// which one counts. Once a name matches, that form's own error message stands; the list of forms
// is given only when nothing matches.
bool DecodeBlobValue(const json& value, Blob* out, std::string* error) {
  if (value.is_object() && value.size() == 1) {
    for (const auto& form : kBlobForms) {
      auto it = value.find(form.member);
      if (it != value.end()) return form.decode(*it, out, error);
    }
  }
  *error = "expected " + BlobFormsText();
  return false;
}

bool CheckDatabaseName(std::u16string_view name, std::string* error) {
  // The length counts UTF-16 units, so a character outside the basic plane takes two of the
  // allowed number.
  if (name.empty() || name.size() > kMaxDatabaseNameLength) {
    *error = "a database name has 1 to " + std::to_string(kMaxDatabaseNameLength) + " characters";
    return false;
  }
  // A tab or a line break would make the lines of db list ambiguous.
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F) {
      *error = "a database name cannot hold a control character (U+0000 to U+001F, U+007F)";
      return false;
    }
  }
  return true;
}

bool ParseDatabasesJson(std::string_view text, std::vector<DatabaseDoc>* out, std::string* error) {
  json root;
  // The first parse only tells that the text is bad. JsonSyntaxError then reads it again to find
  // the place and the reason.
  try {
    root = json::parse(text);
  } catch (const json::exception&) {
    *error = JsonSyntaxError(text);
    return false;
  }
  // Filled apart from out, so that a fault in a later database does not hand the caller half a
  // file.
  std::vector<DatabaseDoc> docs;
  DocReader reader(error);
  if (!reader.Read(root, &docs)) return false;
  *out = std::move(docs);
  return true;
}

bool ImportDatabases(const std::vector<DatabaseDoc>& databases, std::vector<ImportResult>* out,
                     std::string* error, ExistingRecords existing) {
  // One transaction spans the check and the writes for every database. Each error path below
  // returns before Commit, and the results reach the caller only after it has succeeded.
  StoreTransaction txn;
  if (!txn.ok()) {
    *error = "cannot start a transaction: " + LastErrorText();
    return false;
  }
  // Checked before the first write, so that a database named twice in one file still
  // gets both lists of records.
  if (existing == ExistingRecords::Refuse && !CheckNothingWouldBeAdded(databases, error)) {
    return false;
  }
  std::vector<ImportResult> results;
  for (std::size_t i = 0; i < databases.size(); ++i) {
    const DatabaseDoc& doc = databases[i];
    const std::string where = "databases[" + std::to_string(i) + "] " + QuoteText(doc.name);
    ImportResult result{doc.name};
    Oid oid = kNoOid;
    // A database that already exists keeps its own type and sort orders; those in the file are
    // used only for creating one. A name that comes twice in the file is created the first time
    // and found here the second time, so only its first result says created.
    DbHandle handle = OpenDatabase(&oid, doc.name, 0, 0);
    if (!handle) {
      oid = CreateDatabase(doc.name, doc.type, doc.sortOrders);
      if (oid == kNoOid) {
        *error = where + ": cannot create the database: " + LastErrorText();
        return false;
      }
      result.created = true;
      // Opened by the identifier that CreateDatabase has just returned.
      handle = OpenDatabase(&oid, u"", 0, 0);
      if (!handle) {
        *error = where + ": cannot open the new database: " + LastErrorText();
        return false;
      }
    }
    for (std::size_t r = 0; r < doc.records.size(); ++r) {
      // The first kNoOid asks for a new record instead of naming one to change; as the result, the
      // same value means that the write failed.
      if (WriteRecordProps(handle, kNoOid, doc.records[r].props) == kNoOid) {
        *error = where + " records[" + std::to_string(r) + "]: " + LastErrorText();
        return false;
      }
    }
    result.records = doc.records.size();
    results.push_back(std::move(result));
  }
  if (!txn.Commit()) {
    *error = "cannot commit: " + LastErrorText();
    return false;
  }
  *out = std::move(results);
  return true;
}

bool ReadDatabase(std::u16string_view name, DatabaseDoc* out, std::string* error) {
  Oid oid = kNoOid;
  // With this flag each read moves on to the next record. Without it the loop below would get the
  // same record again and not end.
  DbHandle handle = OpenDatabase(&oid, name, 0, CEDB_AUTOINCREMENT);
  if (!handle) {
    // The name is the user's; the ones below are found, so they are short.
    *error = "\"" + ClipForMessage(name) + "\": " + LastErrorText();
    return false;
  }
  ObjectInfo info;
  if (!OidGetInfo(oid, &info) || info.type != ObjType::Database) {
    *error = QuoteText(name) + ": " + LastErrorText();
    return false;
  }
  DatabaseDoc doc;
  // The name comes from the store and not from the argument, so the document shows it as the
  // database holds it.
  doc.name = info.database.name;
  doc.type = info.database.type;
  doc.sortOrders = info.database.sortOrders;
  std::vector<PropVal> props;
  while (true) {
    // An empty list of identifiers asks for all properties of the record. The vector is reused for
    // each read, so the document takes a copy.
    Oid record = ReadRecordProps(handle, {}, props);
    // The same value marks the end and a failed read, so the error code has to be looked at after
    // the loop.
    if (record == kNoOid) break;
    doc.records.push_back({record, props});
  }
  // Past the last record the read fails with "no more items"; anything else is an error.
  if (ErrorCode code = GetLastError(); code != ERROR_NO_MORE_ITEMS && code != ERROR_SUCCESS) {
    *error = QuoteText(name) + ": " + LastErrorText();
    return false;
  }
  *out = std::move(doc);
  return true;
}

std::string FormatDatabasesJson(const std::vector<DatabaseDoc>& databases) {
  // The layout is written as literal text. Each list puts the line break before an item and picks
  // its closing text by whether it is empty, so an empty list stays on one line as [].
  std::string out = "{\n  \"databases\": [";
  for (std::size_t d = 0; d < databases.size(); ++d) {
    const DatabaseDoc& doc = databases[d];
    out += d == 0 ? "\n" : ",\n";
    out += "    {\n";
    // Compact adds the quotes and escapes what JSON requires, such as a quote or a backslash in
    // the name.
    out += "      \"name\": " + Compact(ToUtf8(doc.name)) + ",\n";
    out += "      \"type\": " + std::to_string(doc.type) + ",\n";
    // Written by hand so members keep the documented order ("prop" before "flags").
    std::string sortText = "[";
    for (std::size_t s = 0; s < doc.sortOrders.size(); ++s) {
      if (s != 0) sortText += ", ";
      sortText += "{\"prop\": \"" + FormatHex32(doc.sortOrders[s].propid) +
                  "\", \"flags\": " + std::to_string(doc.sortOrders[s].flags) + "}";
    }
    out += "      \"sortOrders\": " + sortText + "],\n";
    out += "      \"records\": [";
    for (std::size_t r = 0; r < doc.records.size(); ++r) {
      const auto& record = doc.records[r];
      out += r == 0 ? "\n" : ",\n";
      // The identifier is there for people and other tools; DocReader does not look at it.
      out += "        {\"oid\": " + std::to_string(ToUint(record.oid)) + ", \"props\": [";
      for (std::size_t p = 0; p < record.props.size(); ++p) {
        const PropVal& prop = record.props[p];
        out += p == 0 ? "\n" : ",\n";
        out += "          [\"" + FormatHex32(prop.propid) + "\", " + Compact(PropValueJson(prop)) +
               "]";
      }
      // An empty record closes on the line where it was opened; otherwise the bracket gets a line
      // of its own below the last property.
      out += record.props.empty() ? "]}" : "\n        ]}";
    }
    out += doc.records.empty() ? "]\n" : "\n      ]\n";
    out += "    }";
  }
  out += databases.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

// Meant for reading only: bools become words and long blobs become spaced hex, which
// DecodePropValue would not take.
std::string FormatPropValueText(const PropVal& prop) {
  // Asked before the visit, so that a missing property reads differently from one that holds no
  // value.
  if (!prop.found()) return "(not found)";
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "(none)";
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          return QuoteText(v);
        } else if constexpr (std::is_same_v<T, FileTime>) {
          auto text = FormatFileTime(v.value);
          return text ? *text : std::to_string(v.value);
        } else if constexpr (std::is_same_v<T, Blob>) {
          if (v.empty()) return "(empty)";
          // Ink notes show their text; the JSON form keeps the bytes.
          if (InkNote note; ParseInkNote(v, &note)) {
            // Strokes are only counted, and only when there are some: a note with two reads ink
            // "milk", 2 strokes.
            std::string text = "ink " + QuoteText(note.text);
            if (!note.strokes.empty()) {
              text += ", " + std::to_string(note.strokes.size()) +
                      (note.strokes.size() == 1 ? " stroke" : " strokes");
            }
            return text;
          }
          return FormatHexBytes(v, ' ');
        } else if constexpr (std::is_same_v<T, double>) {
          return FormatDouble(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else {
          return std::to_string(v);
        }
      },
      prop.val);
}

std::string FormatDatabaseText(const DatabaseDoc& database) {
  // The identifier with the property's name where the suite has one:
  // "0x3A06001F (given name)".
  auto label = [&](PropId id) {
    std::string text = FormatHex32(id);
    // An empty name means that none is known for this database and identifier; the label is then
    // the hex number alone.
    if (const std::string_view name = PropName(database.name, id); !name.empty()) {
      text += " (" + std::string(name) + ")";
    }
    return text;
  };
  // One column for the labels of the whole database, so the types and values line up.
  std::size_t width = 0;
  // A first pass over every record finds the widest label, since the width must be known before
  // the first line is written. Sort order lines take no part in it.
  for (const auto& record : database.records) {
    for (const auto& prop : record.props)
      width = std::max(width, label(prop.propid).size());
  }
  std::string out = "database " + QuoteText(database.name) + " type " + FormatHex32(database.type) +
                    " records " + std::to_string(database.records.size()) + "\n";
  for (const auto& sort : database.sortOrders) {
    out += "sort " + label(sort.propid) + " " + PropTypeName(TypeOfProp(sort.propid)) + " flags " +
           std::to_string(sort.flags) + "\n";
  }
  for (const auto& record : database.records) {
    out += "\nrecord " + std::to_string(ToUint(record.oid)) + "\n";
    for (const auto& prop : record.props) {
      std::string name = label(prop.propid);
      // Taking the larger size means that resize can only pad and not cut. With a width of 23, a
      // bare 10-character identifier gets 13 blanks.
      name.resize(std::max(name.size(), width), ' ');
      std::string type = PropTypeName(TypeOfProp(prop.propid));
      // Types are padded to 8 characters; a longer name is kept whole and moves its value to the
      // right.
      type.resize(std::max<std::size_t>(type.size(), 8), ' ');
      out += "  " + name + "  " + type + "  " + FormatPropValueText(prop) + "\n";
    }
  }
  return out;
}

}  // namespace qv::devtools
