/*
 * Reads the demo data set from the source tree as one text, parses it into database documents and
 * imports those into the device.
 */
#include "testing/demo_data.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "devtools/qvdevice/db_json.h"

namespace qv::testing {

std::string DemoDataPath() {
  return std::string(QV_SOURCE_DIR) + "/testing/data/demo-device.json";
}

// `error` must not be null, since a file that cannot be opened writes to it directly.
bool ImportDemoData(std::string* error) {
  std::ifstream in(DemoDataPath());
  if (!in) {
    *error = "cannot read " + DemoDataPath();
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<devtools::DatabaseDoc> docs;
  std::vector<devtools::ImportResult> results;
  // && skips the import when parsing fails, so a bad document changes nothing and *error keeps the
  // parser's reason.
  return devtools::ParseDatabasesJson(text.str(), &docs, error) &&
         devtools::ImportDatabases(docs, &results, error);
}

}  // namespace qv::testing
