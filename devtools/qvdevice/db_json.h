// Databases of the object store as JSON (docs/database-json.md) and as readable text:
// reading a file into memory with every value checked, importing it in one transaction,
// reading a database back, and writing it out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/platform/object_store/object_store.h"

namespace qv::devtools {

struct DatabaseDoc {
  struct Record {
    platform::Oid oid = platform::kNoOid;  // set when read from the store
    std::vector<platform::PropVal> props;
  };
  std::u16string name;
  std::uint32_t type = 0;
  std::vector<platform::SortOrderSpec> sortOrders;
  std::vector<Record> records;
};

// Turns the JSON value of a BLOB property into bytes. Each accepted form is an object
// with one member naming the form ({"hex": "..."}, {"base64": "..."}); a new form is one
// more entry in the table of forms in db_json.cpp. False, with `error` set, for anything
// else.
bool DecodeBlobValue(const nlohmann::json& value, platform::Blob* out, std::string* error);

// True when `name` can name a database: 1 to 31 characters, none of them a control
// character (a tab or line break would make the lines of db list ambiguous). False, with
// `error` saying so, otherwise.
bool CheckDatabaseName(std::u16string_view name, std::string* error);

// Reads and checks a whole file of the JSON form. False, with `error` naming the first
// bad place ("databases[0] \"Contacts\" records[3] props[1] 0x3A08001F: expected a
// string"), when anything in it is malformed; a syntax error gives the line and column
// ("line 3, column 9: the number 1e999 is out of range").
bool ParseDatabasesJson(std::string_view text, std::vector<DatabaseDoc>* out, std::string* error);

struct ImportResult {
  std::u16string name;
  bool created = false;
  std::size_t records = 0;
};

// What an import does with a database that already holds records.
enum class ExistingRecords {
  Refuse,  // the whole import fails: a file imported twice would double every record
  Append,
};

// Creates each database that is missing (with its type and sort orders) and appends the
// records in order, all in one store transaction: all of it lands, or nothing. With
// ExistingRecords::Refuse, a file that would add records to a database that held records
// before the import fails with `error` naming that database, and nothing is written.
bool ImportDatabases(const std::vector<DatabaseDoc>& databases, std::vector<ImportResult>* out,
                     std::string* error, ExistingRecords existing = ExistingRecords::Refuse);

// Reads a database by name with its records in creation order.
bool ReadDatabase(std::u16string_view name, DatabaseDoc* out, std::string* error);

// The JSON form of the databases, each record with its "oid".
std::string FormatDatabasesJson(const std::vector<DatabaseDoc>& databases);

// The readable text form: a block per record with its oid and each property's
// identifier (with its name where the suite knows it for this database), type name and
// value.
std::string FormatDatabaseText(const DatabaseDoc& database);

// One property value as the text form shows it.
std::string FormatPropValueText(const platform::PropVal& prop);

}  // namespace qv::devtools
