/*
 * Turns one command line into one action on a device and one exit status. Run builds the CLI11
 * command tree, whose options here write into a single Options record, parses the words, and hands
 * the record to the Runner method of the command that was named; the notify, notes and window
 * commands live in classes of their own and are called from the same place. Most Runner methods
 * keep one order: check the arguments, open the device, do the work. A typing error therefore ends
 * with the usage status before the device is touched. RunQvdevice wraps it all and turns
 * exceptions into a line of text.
 */
#include "devtools/qvdevice/qvdevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <optional>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "common/colours/colours.h"
#include "common/files/journal.h"
#include "common/pim/pim_schema.h"
#include "common/platform/clock.h"
#include "common/platform/device/device.h"
#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/message_box.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/platform/time.h"
#include "common/settings/settings.h"
#include "devtools/qvdevice/db_json.h"
#include "devtools/qvdevice/device_setup.h"
#include "devtools/qvdevice/generate.h"
#include "devtools/qvdevice/generate_links.h"
#include "devtools/qvdevice/notes_command.h"
#include "devtools/qvdevice/notify_command.h"
#include "devtools/qvdevice/reg_text.h"
#include "devtools/qvdevice/settings_view.h"
#include "devtools/qvdevice/value_text.h"
#include "devtools/qvdevice/vcard.h"
#include "devtools/qvdevice/window_command.h"

namespace qv::devtools {

using namespace qv::platform;

namespace {

// Everything the command line can carry; CLI11 fills it, the commands read it.
struct Options {
  // Empty means that --device was not given; Run refuses one that was given empty before a command
  // reads this.
  std::string device;
  std::string key;
  // The value name of the reg commands or the database name of the db commands. Empty may mean
  // "left out" or "given as an empty text", so reg get and reg delete are told separately whether
  // it was given.
  std::string name;
  // A registry type for reg set, a number for db create, where empty counts as 0.
  std::string type;
  // The data of reg set, or the words of the time given to clock set.
  std::vector<std::string> values;
  // Empty means standard output.
  std::string output;
  std::string file;
  std::vector<std::string> sorts;
  bool json = false;
  bool append = false;
  // Numbers of generate, read by the command: CLI11 would take "-1" for the largest.
  std::string contacts = "0";
  std::string appointments = "0";
  std::string tasks = "0";
  std::string notes = "0";
  std::string links = "0";
  std::string seed = "1";
  // Empty leaves the date that GenerateOptions starts with.
  std::string around;
  // "-" means standard output.
  std::string vcard;
  std::string journalText;
  // Record identifier and kind stay text until ParseJournalNumber reads them, which also takes the
  // 0x form.
  std::string oid;
  std::string kind;
};

// Runs the parsed command; every failure is one line on `err` and an exit status.
class Runner {
 public:
  // Keeps references and copies nothing: the options and both streams must outlive the runner, as
  // they do in Run.
  Runner(const Options& options, std::ostream& out, std::ostream& err)
      : o_(options), out_(out), err_(err) {}

  // For what goes wrong on the device or in a file. It returns the status so that a command can
  // end with "return Fail(...)".
  int Fail(const std::string& what, const std::string& reason) {
    err_ << "qvdevice: " << what << ": " << reason << "\n";
    return kExitFailure;
  }
  // Same line as Fail, but with the status for a wrong command line, so a script can tell a bad
  // call from a failed one.
  int Usage(const std::string& what, const std::string& reason) {
    err_ << "qvdevice: " << what << ": " << reason << "\n";
    return kExitUsage;
  }

  // The device folder: --device, else $QV_DEVICE, else the default device.
  std::filesystem::path DeviceFolder() const {
    std::filesystem::path root =
        o_.device.empty() ? DefaultDeviceRoot() : std::filesystem::path(o_.device);
    std::error_code ec;
    // Making the path absolute does not need the folder to exist, which init relies on. If it
    // fails, the path is used as given.
    auto absolute = std::filesystem::absolute(root, ec);
    return ec ? root : absolute;
  }

  // Makes the chosen device current; false (with the error written) when there is none.
  bool OpenDevice(const std::string& what) {
    auto root = DeviceFolder();
    if (!DeviceExists(root)) {
      Fail(what, "no device at " + ClipForMessage(root.string(), kMessagePathChars) +
                     " (choose a device with --device DIR or $QV_DEVICE; make one with: "
                     "qvdevice init --device DIR)");
      return false;
    }
    // The root is set only when it differs, so opening the device a second time in one run, as
    // clock set does through ClockShow, does not set it again.
    if (DeviceRoot() != root) SetDeviceRoot(root);
    // A device that cannot be read is an error, never shown as an empty one.
    if (!CheckDevice()) {
      Fail(what, LastErrorText());
      return false;
    }
    return true;
  }

  // Does not go through OpenDevice, which refuses a folder that holds no device yet.
  int Init() {
    auto root = DeviceFolder();
    if (!InitDevice(root)) return Fail("init " + root.string(), LastErrorText());
    out_ << root.string() << "\n";
    return kExitOk;
  }

  // ---- registry ----

  // Splits KEY into its root and path; false with the usage error written.
  bool ParseKey(const std::string& what, HKey* root, std::u16string* path, int* status) {
    // The text is checked as UTF-8 before it is converted. For "HKLM\SOFTWARE\Vendor" the result
    // is the local machine root and the path "SOFTWARE\Vendor". The status is written on failure
    // alone, so callers set it to kExitOk first.
    if (!IsValidUtf8(o_.key) || !ParseRootedKeyPath(ToUtf16(o_.key), root, path)) {
      *status = Usage(what, "bad key \"" + ClipForMessage(o_.key, kMessagePathChars) +
                                "\": it starts with HKLM, HKEY_LOCAL_MACHINE, HKCU or "
                                "HKEY_CURRENT_USER");
      return false;
    }
    return true;
  }

  // Whether NAME was given comes from the parser and not from the text being empty: with an empty
  // NAME the command reads the value of that name, without NAME it lists the key.
  int RegGet(bool nameGiven) {
    const std::string what = "reg get";
    HKey root;
    std::u16string path;
    int status = kExitOk;
    if (!ParseKey(what, &root, &path, &status)) return status;
    if (!OpenDevice(what)) return kExitFailure;
    if (!nameGiven) return ListKey(what, root, path);
    HKey key;
    if (RegOpenKeyEx(root, path, &key) != ERROR_SUCCESS) {
      return Fail(what + " " + ClipForMessage(RegKeyDisplayName(root, path), kMessagePathChars),
                  LastErrorText());
    }
    auto value = RegGetValue(key, ToUtf16(o_.name));
    if (!value) {
      return Fail(what + " " + ClipForMessage(RegKeyDisplayName(root, path), kMessagePathChars) +
                      " \"" + ClipForMessage(o_.name) + "\"",
                  LastErrorText());
    }
    // Show the name as stored, not as typed (names compare without regard to case).
    for (const auto& stored : RegListValues(key)) {
      // Only the name is replaced; type and data stay those already read. If no stored name
      // matches, the value keeps the name it came with.
      if (EqualsNoCase(stored.name, value->name)) value->name = stored.name;
    }
    out_ << FormatRegValue(*value) << "\n";
    return kExitOk;
  }

  int RegList() {
    const std::string what = "reg list";
    HKey root;
    std::u16string path;
    int status = kExitOk;
    if (!ParseKey(what, &root, &path, &status)) return status;
    if (!OpenDevice(what)) return kExitFailure;
    return ListKey(what, root, path);
  }

  // Subkeys ("Name\"), then values in the registry text form.
  int ListKey(const std::string& what, HKey root, const std::u16string& path) {
    const std::string where =
        what + " " + ClipForMessage(RegKeyDisplayName(root, path), kMessagePathChars);
    HKey key;
    // The counts come from the key itself and are the measure for the two lists read below.
    std::uint32_t subKeyCount = 0;
    std::uint32_t valueCount = 0;
    if (RegOpenKeyEx(root, path, &key) != ERROR_SUCCESS ||
        RegQueryInfoKey(key, &subKeyCount, nullptr, &valueCount, nullptr, nullptr) !=
            ERROR_SUCCESS) {
      return Fail(where, LastErrorText());
    }
    auto subKeys = RegListSubKeys(key);
    auto values = RegListValues(key);
    // The lists carry no error of their own: a read that breaks off would look like a key with
    // fewer entries. A difference from the counts is therefore reported as a failure, and nothing
    // is printed.
    if (subKeys.size() != subKeyCount || values.size() != valueCount) {
      return Fail(where, "the key could not be read whole (" + LastErrorText() + ")");
    }
    std::string text;
    for (const auto& name : subKeys)
      text += ToUtf8(name) + "\\\n";
    for (const auto& value : values)
      text += FormatRegValue(value) + "\n";
    out_ << text;
    return kExitOk;
  }

  // The data of `reg set` in the given type; nothing with the usage error written.
  std::optional<RegValue> BuildValue(const std::string& what, int* status) {
    // Reads the type first and then the data in the form this type needs. Each way out with
    // nothing has written a usage error and set the status, so the caller only passes the status
    // on.
    RegValue value;
    std::string type = o_.type;
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The case is already lowered, so "REG_DWORD", "reg_dword" and "dword" are the same type.
    if (type.rfind("reg_", 0) == 0) type.erase(0, 4);
    auto oneValue = [&]() -> bool {
      if (o_.values.size() == 1) return true;
      *status = Usage(what, "--type " + ClipForMessage(o_.type) + " takes one VALUE");
      return false;
    };
    // Refuses bad UTF-8 before conversion, so that no altered text reaches the registry.
    auto text = [&](const std::string& utf8) -> std::optional<std::u16string> {
      if (IsValidUtf8(utf8)) return ToUtf16(utf8);
      *status = Usage(what, "the text is not valid UTF-8");
      return std::nullopt;
    };
    auto appendUnits = [&](std::u16string_view units) {
      for (char16_t c : units) {
        // Registry texts are stored as UTF-16 with the low byte first: "A" (0x0041) becomes 41 00.
        value.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        value.data.push_back(static_cast<std::uint8_t>(c >> 8));
      }
    };
    if (type == "sz" || type == "expand_sz") {
      if (!oneValue()) return std::nullopt;
      auto units = text(o_.values[0]);
      if (!units) return std::nullopt;
      value.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
      appendUnits(*units);
      // The closing zero is part of the stored data: "A" is kept as the four bytes 41 00 00 00.
      appendUnits(std::u16string(1, u'\0'));
    } else if (type == "multi_sz") {
      // Each text ends with a zero and one more zero ends the list: "a" and "b" give 61 00 00 00
      // 62 00 00 00 00 00.
      value.type = REG_MULTI_SZ;
      for (const auto& item : o_.values) {
        auto units = text(item);
        if (!units) return std::nullopt;
        // An empty text would be nothing but its closing zero, which a reader takes for the end of
        // the list, and the texts after it would be lost.
        if (units->empty()) {
          *status = Usage(what, "the texts of a multi_sz cannot be empty");
          return std::nullopt;
        }
        appendUnits(*units);
        appendUnits(std::u16string(1, u'\0'));
      }
      appendUnits(std::u16string(1, u'\0'));
    } else if (type == "dword") {
      if (!oneValue()) return std::nullopt;
      auto number = ParseUint32(o_.values[0]);
      if (!number) {
        *status = Usage(what, "bad dword \"" + ClipForMessage(o_.values[0]) +
                                  "\": expected a decimal number or 0x hex within 32 bits");
        return std::nullopt;
      }
      value.type = REG_DWORD;
      // Low byte first, whatever the host's own byte order: 0x12345678 becomes 78 56 34 12.
      value.data = {static_cast<std::uint8_t>(*number), static_cast<std::uint8_t>(*number >> 8),
                    static_cast<std::uint8_t>(*number >> 16),
                    static_cast<std::uint8_t>(*number >> 24)};
    } else {
      // A type without a word of its own is given by number, read from the option as typed, and
      // its data is given as hex bytes just like binary. With --type 4 and "01 00 00 00" the
      // result is the same as with --type dword and 1.
      auto number =
          type == "binary" ? std::optional<std::uint32_t>(REG_BINARY) : ParseUint32(o_.type);
      if (!number) {
        *status = Usage(what, "bad --type \"" + ClipForMessage(o_.type) +
                                  "\": expected sz, expand_sz, binary, dword, multi_sz or a "
                                  "type number");
        return std::nullopt;
      }
      if (!oneValue()) return std::nullopt;
      auto bytes = ParseHexBytes(o_.values[0], true);
      if (!bytes) {
        *status = Usage(what, "bad hex bytes \"" + ClipForMessage(o_.values[0]) +
                                  "\": expected pairs of hex digits like \"01 02 ff\"");
        return std::nullopt;
      }
      value.type = *number;
      value.data = std::move(*bytes);
    }
    return value;
  }

  int RegSet() {
    const std::string what = "reg set";
    HKey root;
    std::u16string path;
    int status = kExitOk;
    if (!ParseKey(what, &root, &path, &status)) return status;
    // The data is built before the device is opened, so a bad type or value cannot leave a new key
    // behind.
    auto value = BuildValue(what, &status);
    if (!value) return status;
    if (!OpenDevice(what)) return kExitFailure;
    HKey key;
    value->name = ToUtf16(o_.name);
    const std::string where = what + " " +
                              ClipForMessage(RegKeyDisplayName(root, path), kMessagePathChars) +
                              " \"" + ClipForMessage(o_.name) + "\"";
    // RegCreateKeyEx also serves for a key that exists, so one call covers both cases. The value
    // is set only when the key could be had, and either failure is reported against the same key
    // and name.
    if (RegCreateKeyEx(root, path, &key) != ERROR_SUCCESS ||
        RegSetValueEx(key, value->name, value->type, value->data.data(),
                      static_cast<std::uint32_t>(value->data.size())) != ERROR_SUCCESS) {
      return Fail(where, LastErrorText());
    }
    return kExitOk;
  }

  int RegDelete(bool nameGiven) {
    const std::string what = "reg delete";
    HKey root;
    std::u16string path;
    int status = kExitOk;
    if (!ParseKey(what, &root, &path, &status)) return status;
    // An empty path is the root itself. A single value directly under a root may still be deleted,
    // which is why the test looks at nameGiven too.
    if (!nameGiven && path.empty()) return Usage(what, "a root key cannot be deleted");
    if (!OpenDevice(what)) return kExitFailure;
    if (nameGiven) {
      HKey key;
      if (RegOpenKeyEx(root, path, &key) != ERROR_SUCCESS ||
          RegDeleteValue(key, ToUtf16(o_.name)) != ERROR_SUCCESS) {
        return Fail(what + " " + ClipForMessage(RegKeyDisplayName(root, path), kMessagePathChars) +
                        " \"" + ClipForMessage(o_.name) + "\"",
                    LastErrorText());
      }
      return kExitOk;
    }
    // Without NAME the key goes together with what lies below it, as the command's help says.
    if (RegDeleteKey(root, path) != ERROR_SUCCESS) {
      return Fail(what + " " + ClipForMessage(RegKeyDisplayName(root, path), kMessagePathChars),
                  LastErrorText());
    }
    return kExitOk;
  }

  int RegExport(bool keyGiven) {
    const std::string what = "reg export";
    // The blocks are read and turned into text in full before the output file is opened, so a
    // failed read leaves an existing file as it was.
    std::vector<RegKeyBlock> blocks;
    std::string error;
    if (keyGiven) {
      HKey root;
      std::u16string path;
      int status = kExitOk;
      if (!ParseKey(what, &root, &path, &status)) return status;
      if (!OpenDevice(what)) return kExitFailure;
      std::u16string stored;
      // The tree is read under the path that CanonicalKeyPath yields, not under the one typed.
      // Both steps report through the same error text.
      if (!CanonicalKeyPath(root, path, &stored, &error) ||
          !ReadRegistryTree(root, stored, &blocks, &error)) {
        return Fail(what, error);
      }
    } else {
      if (!OpenDevice(what)) return kExitFailure;
      // Without KEY both roots go into one list, the local machine's first, and so into one text.
      if (!ReadRegistryTree(HKEY_LOCAL_MACHINE, u"", &blocks, &error) ||
          !ReadRegistryTree(HKEY_CURRENT_USER, u"", &blocks, &error)) {
        return Fail(what, error);
      }
    }
    std::string text;
    if (!FormatRegistryText(blocks, &text, &error)) return Fail(what, error);
    if (o_.output.empty()) {
      out_ << text;
      return kExitOk;
    }
    if (!WriteFile(o_.output, text, &error)) return Fail(what, error);
    return kExitOk;
  }

  int RegImport() {
    const std::string what = "reg import";
    std::string text;
    std::string error;
    if (!ReadFile(o_.file, &text, &error)) return Fail(what, error);
    std::vector<RegKeyBlock> blocks;
    // The whole text is parsed before the device is opened: a mistake in the file's last line
    // still means that nothing has been changed.
    if (!ParseRegistryText(text, &blocks, &error)) return Fail(what + " " + o_.file, error);
    if (!OpenDevice(what)) return kExitFailure;
    if (!WriteRegistryBlocks(blocks, &error)) return Fail(what, error);
    // Counts what the file held, not what changed: a value that was already the same on the device
    // is counted too.
    std::size_t values = 0;
    for (const auto& block : blocks)
      values += block.values.size();
    out_ << "imported " << blocks.size() << " keys and " << values << " values from " << o_.file
         << "\n";
    return kExitOk;
  }

  // ---- databases ----

  int DbList() {
    if (!OpenDevice("db list")) return kExitFailure;
    // The lines are gathered and written at the end, so a database that cannot be read ends the
    // command without half a list on the output.
    std::string text;
    for (Oid oid : ListDatabases()) {
      ObjectInfo info;
      // An identifier that turns out to be something other than a database is treated like a
      // failed read, since the database fields would have no meaning for it.
      if (!OidGetInfo(oid, &info) || info.type != ObjType::Database) {
        return Fail("db list", "database " + std::to_string(ToUint(oid)) + ": " + LastErrorText());
      }
      const DatabaseInfo& db = info.database;
      // The sort orders become one column, "PROPID:FLAGS" separated by blanks. With none the
      // column holds "-", so a line has four tab-separated columns in either case.
      std::string sorts;
      for (const auto& sort : db.sortOrders) {
        if (!sorts.empty()) sorts += ' ';
        sorts += FormatHex32(sort.propid) + ":" + std::to_string(sort.flags);
      }
      text += ToUtf8(db.name) + "\t" + FormatHex32(db.type) + "\t" + std::to_string(db.numRecords) +
              "\t" + (sorts.empty() ? "-" : sorts) + "\n";
    }
    out_ << text;
    return kExitOk;
  }

  int DbCreate() {
    const std::string what = "db create";
    if (!IsValidUtf8(o_.name)) return Usage(what, "the name is not valid UTF-8");
    const std::u16string name = ToUtf16(o_.name);
    if (std::string why; !CheckDatabaseName(name, &why)) return Usage(what, why);
    // Left out, the type is 0; a type that is given has to be a number in full.
    auto type = ParseUint32(o_.type.empty() ? "0" : o_.type);
    if (!type) {
      return Usage(what, "bad --type \"" + ClipForMessage(o_.type) + "\": expected a number");
    }
    if (o_.sorts.size() > kMaxSortOrders) {
      return Usage(what, "at most " + std::to_string(kMaxSortOrders) + " sort orders");
    }
    std::vector<SortOrderSpec> sorts;
    for (const auto& spec : o_.sorts) {
      // Without a colon the position is npos, the cut takes the whole text as the property and the
      // flags are 0. "PROPID:2" gives that property with flags 2.
      auto colon = spec.find(':');
      auto prop = ParsePropId(spec.substr(0, colon));
      auto flags = colon == std::string::npos ? std::optional<std::uint32_t>(0)
                                              : ParseUint32(spec.substr(colon + 1));
      // Clearing the allowed bits must leave nothing. Within 0x7, flags 5 pass, while 9 keeps the
      // bit 8 and is refused.
      if (!prop || !flags || !IsKnownPropType(TypeOfProp(*prop)) ||
          (*flags & ~kSortFlagsMask) != 0) {
        return Usage(what, "bad --sort \"" + ClipForMessage(spec) +
                               "\": expected PROPID[:FLAGS] with a known property type and "
                               "flags within 0x7");
      }
      // Only the property is compared: the same property with other flags is a repeat as well. The
      // list is bounded by kMaxSortOrders, so walking it for each new entry costs little.
      for (const auto& earlier : sorts) {
        if (earlier.propid == *prop) {
          return Usage(what, "--sort " + ClipForMessage(spec) + " is given twice");
        }
      }
      sorts.push_back({*prop, *flags});
    }
    if (!OpenDevice(what)) return kExitFailure;
    if (CreateDatabase(name, *type, sorts) == kNoOid) {
      return Fail(what + " \"" + ClipForMessage(o_.name) + "\"", LastErrorText());
    }
    return kExitOk;
  }

  int DbDelete() {
    const std::string what = "db delete \"" + ClipForMessage(o_.name) + "\"";
    if (!OpenDevice("db delete")) return kExitFailure;
    Oid oid = kNoOid;
    {
      // Opening is the way from the name to the identifier: the call starts from kNoOid and fills
      // in the one it found. The block ends the handle's life before the deletion, so the database
      // is not deleted while held open here.
      DbHandle handle = OpenDatabase(&oid, ToUtf16(o_.name), 0, 0);
      if (!handle) return Fail(what, LastErrorText());
    }
    if (!DeleteDatabase(oid)) return Fail(what, LastErrorText());
    return kExitOk;
  }

  int DbDump() {
    const std::string what = "db dump";
    if (!OpenDevice(what)) return kExitFailure;
    DatabaseDoc doc;
    std::string error;
    // The database is read whole before the first character is written, so a failure gives an
    // error and no partial dump.
    if (!ReadDatabase(ToUtf16(o_.name), &doc, &error)) return Fail(what, error);
    // The JSON form is a list of databases, here with one entry; db import reads such a list.
    out_ << (o_.json ? FormatDatabasesJson({doc}) : FormatDatabaseText(doc));
    return kExitOk;
  }

  int DbImport() {
    const std::string what = "db import";
    std::string text;
    std::string error;
    if (!ReadFile(o_.file, &text, &error)) return Fail(what, error);
    std::vector<DatabaseDoc> docs;
    // As in reg import, the file is parsed in full first, and a mistake in it leaves the device
    // alone.
    if (!ParseDatabasesJson(text, &docs, &error)) return Fail(what, error);
    if (!OpenDevice(what)) return kExitFailure;
    std::vector<ImportResult> results;
    // Without --append a database that already holds records makes the import fail, so running the
    // same import twice does not double them.
    if (!ImportDatabases(docs, &results, &error,
                         o_.append ? ExistingRecords::Append : ExistingRecords::Refuse)) {
      return Fail(what, error);
    }
    for (const auto& result : results) {
      out_ << QuoteText(result.name) << ": " << (result.created ? "created, " : "")
           << result.records << (result.records == 1 ? " record" : " records") << " added\n";
    }
    return kExitOk;
  }

  // ---- synthetic data and export ----

  int Generate() {
    const std::string what = "generate";
    GenerateOptions options;
    std::uint64_t links = 0;
    // One row per numeric option: its name for the error, its text, the largest value allowed and
    // where the result goes. The text is a reference into the options and the target a pointer, so
    // the rows must not outlive either.
    struct Number {
      const char* option;
      const std::string& text;
      std::uint64_t limit;
      std::uint64_t* value;
    };
    // Adding a numeric option means adding a row. The rows are checked in this order, and the
    // first bad one is the one reported. The seed may use all 64 bits, so its limit is the type's
    // own maximum.
    const Number numbers[] = {
        {"--contacts", o_.contacts, kMaxGeneratedItems, &options.contacts},
        {"--appointments", o_.appointments, kMaxGeneratedItems, &options.appointments},
        {"--tasks", o_.tasks, kMaxGeneratedItems, &options.tasks},
        {"--notes", o_.notes, 65535, &options.alarmNotes},
        {"--links", o_.links, kMaxGeneratedLinks, &links},
        {"--seed", o_.seed, std::numeric_limits<std::uint64_t>::max(), &options.seed}};
    for (const Number& number : numbers) {
      const std::optional<std::uint64_t> value = ParseUint64(number.text);
      if (!value || *value > number.limit) {
        return Usage(what,
                     "bad " + std::string(number.option) + " \"" + ClipForMessage(number.text) +
                         "\": expected a whole number from 0 to " + std::to_string(number.limit));
      }
      *number.value = *value;
    }
    const bool today = o_.around == "today";
    if (!o_.around.empty() && !today) {
      // Midnight is added so that the check for full local times can judge the date too:
      // "2004-03-15" becomes "2004-03-15 00:00", the 16 characters ParseLocalMinute expects.
      const std::optional<SystemTime> date = ParseLocalMinute(o_.around + " 00:00");
      if (!date || date->wYear < 1900 || date->wYear > 2999) {
        return Usage(what, "bad --around \"" + ClipForMessage(o_.around) +
                               "\": write a date \"YYYY-MM-DD\" of the years 1900 to 2999, "
                               "or today");
      }
      options.around = *date;
    }
    if (!OpenDevice(what)) return kExitFailure;
    // "today" is today on the device, whose clock may be set apart from the host's, so it can be
    // read only once the device is open.
    if (today) GetLocalTime(&options.around);

    // A steady clock measures the time taken, so a change of the host's clock meanwhile does not
    // disturb it. The span covers the items and the links.
    const auto begin = std::chrono::steady_clock::now();
    GenerateSummary summary;
    std::string error;
    if (!GenerateData(options, &summary, &error)) return Fail(what, error);
    // The links join the items just made to those already there.
    if (!GenerateLinks(links, options.seed, &error)) return Fail(what, error);
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - begin;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", taken.count());
    out_ << "generated " << summary.contacts << " contacts, " << summary.appointments
         << " appointments (" << summary.allDay << " all-day, " << summary.recurring
         << " recurring), " << summary.tasks << " tasks, " << summary.alarmNotes << " alarm notes";
    // The links are mentioned only when some were asked for.
    if (links != 0) out_ << ", " << links << " links";
    out_ << " (seed " << options.seed << ") in " << seconds << "\n";
    return kExitOk;
  }

  int ExportVCard() {
    const std::string what = "export";
    if (!OpenDevice(what)) return kExitFailure;
    std::uint64_t count = 0;
    std::string error;
    // The contacts go to the output itself here, so no closing count is printed: it would end up
    // among the vCards.
    if (o_.vcard == "-") {
      if (!ExportVCards(out_, &count, &error)) return Fail(what, error);
      return kExitOk;
    }
    {
      // No file is made when there is nothing to export.
      Oid oid = kNoOid;
      // Opening the output file below empties it. This trial open comes first, so a device without
      // the contacts database does not cost the user an earlier export. The handle is a temporary
      // and closes at once.
      if (!OpenDatabase(&oid, pim::kContactsDbName, 0, 0)) {
        return Fail(what, QuoteText(pim::kContactsDbName) + ": " + LastErrorText());
      }
    }
    std::ofstream file(o_.vcard, std::ios::binary | std::ios::trunc);
    const std::string shown = ClipForMessage(o_.vcard, kMessagePathChars);
    if (!file) return Fail(what, "cannot write " + shown + ": " + std::strerror(errno));
    if (!ExportVCards(file, &count, &error)) return Fail(what, shown + ": " + error);
    // Part of the text may still be in the stream's buffer. Closing writes it out, and the test
    // after it catches an error that shows up only then, such as a full disk.
    file.close();
    if (!file) return Fail(what, "cannot write " + shown);
    out_ << "exported " << count << (count == 1 ? " contact" : " contacts") << " to " << o_.vcard
         << "\n";
    return kExitOk;
  }

  // ---- the settings ----

  // Loads the settings as a starting program does, with the load's own writes (the
  // glyph-cache limit, the cleared reset requests), and prints the record.
  int SettingsLoad() {
    if (!OpenDevice("settings load")) return kExitFailure;
    // A program starts with its colours at their defaults.
    colours::ResetColorsToStartup();
    settings::Settings record;
    settings::LoadSettings(record);
    out_ << (o_.json ? FormatSettingsJson(record) : FormatSettingsText(record));
    return kExitOk;
  }

  // ---- the journal ----

  // The settings as a starting program loads them: the journal's path and flags.
  settings::Settings LoadedSettings() {
    // The same steps in the same order as SettingsLoad, without printing. The load's own writes
    // happen here as well, so even showing the journal may change the device's settings.
    colours::ResetColorsToStartup();
    settings::Settings record;
    settings::LoadSettings(record);
    return record;
  }

  static std::string FlagsText(std::uint32_t flags) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", flags);
    return text;
  }

  // Opens the existing journal named by the settings and reads it; false with the
  // error written. A missing journal is not created here.
  bool ReadJournal(const std::string& what, const settings::Settings& record,
                   files::Journal* journal, bool* missing) {
    // There are three outcomes: true with *missing set and the journal left empty, true with its
    // entries read, or false after the error line was written. Callers must look at *missing
    // before they take an empty journal for one that exists.
    const std::u16string path(settings::JournalFile(record));
    *missing = !FileExists(path);
    if (*missing) return true;
    *journal = files::JournalOpen(path);
    const std::string shown = ClipForMessage(ToUtf8(path), kMessagePathChars);
    if (!journal->file) {
      // The journal keeps the error of its own opening; it is put back as the current error so
      // that LastErrorText describes that one.
      SetLastError(journal->lastError);
      Fail(what, "cannot open " + shown + ": " + LastErrorText());
      return false;
    }
    // The file could be opened, but its content was not accepted. That is a case of its own, since
    // the system has no error to report for it.
    if (!journal->usable) {
      Fail(what, shown + " is not a journal file");
      return false;
    }
    // The entries read before the damage stay in the list, so its size against the expected count
    // tells where reading stopped, as in "after entry 3 of 10".
    if (!files::JournalReadAll(*journal)) {
      Fail(what, shown + " is damaged after entry " + std::to_string(journal->entries.size()) +
                     " of " + std::to_string(journal->count));
      return false;
    }
    return true;
  }

  // Unlike LocalMinuteText this keeps seconds and milliseconds: "2004-12-31 10:00:30.000".
  static std::string EntryTime(const SystemTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
  }

  int JournalShow() {
    const std::string what = "journal show";
    if (!OpenDevice(what)) return kExitFailure;
    const settings::Settings record = LoadedSettings();
    const std::uint32_t flags = settings::JournalFlags(record);
    const bool on = (flags & files::kJournalOn) != 0;
    const std::string path = ToUtf8(settings::JournalFile(record));
    files::Journal journal;
    bool missing = false;
    // A missing journal is an ordinary state here: the command goes on, shows "none yet" and no
    // entries, and succeeds.
    if (!ReadJournal(what, record, &journal, &missing)) return kExitFailure;
    if (o_.json) {
      // The ordered form keeps the keys in the order they are set, so path and flags stay in front
      // of the entries.
      nlohmann::ordered_json doc;
      doc["path"] = path;
      doc["exists"] = !missing;
      doc["flags"] = flags;
      doc["journaling"] = on;
      doc["entries"] = nlohmann::ordered_json::array();
      for (const files::JournalEntry& e : journal.entries) {
        nlohmann::ordered_json entry;
        entry["time"] = EntryTime(e.time);
        entry["kind"] = e.kind;
        entry["record"] = ToUint(e.record);
        // An entry without a text gives null, which stays distinct from an entry whose text is
        // empty; the plain form below shows "(no text)".
        entry["text"] = e.text ? nlohmann::ordered_json(ToUtf8(*e.text)) : nullptr;
        doc["entries"].push_back(std::move(entry));
      }
      out_ << doc.dump(2) << "\n";
      return kExitOk;
    }
    out_ << "journal: " << path << (missing ? " (none yet)" : "") << "\n";
    out_ << "flags:   " << FlagsText(flags) << (on ? " (journaling on)" : " (journaling off)")
         << "\n";
    out_ << "entries: " << journal.entries.size() << "\n";
    for (const files::JournalEntry& e : journal.entries) {
      // The buffer takes only the fixed columns. Even with five digits in each time field and a
      // ten-digit kind they need 79 characters. The text has no such bound and is written
      // separately.
      char head[96];
      std::snprintf(head, sizeof head, "%s  kind %u  record 0x%08X  ", EntryTime(e.time).c_str(),
                    e.kind, ToUint(e.record));
      out_ << head << (e.text ? "\"" + ToUtf8(*e.text) + "\"" : "(no text)") << "\n";
    }
    return kExitOk;
  }

  // Writes what the settings let through; journaling that is off is a failure, so a
  // script sees that nothing was written.
  int JournalWrite(const std::string& what, std::uint32_t kind, Oid record) {
    const settings::Settings settingsRecord = LoadedSettings();
    const std::uint32_t flags = settings::JournalFlags(settingsRecord);
    // The switches are asked before writing, so that a kind that is off gets a message of its own
    // with the flags set and the flags needed.
    if (!files::JournalKindEnabled(settingsRecord, kind)) {
      const std::uint32_t needed = files::kJournalOn | files::JournalKindFlag(kind);
      return Fail(what, "journaling of kind " + std::to_string(kind) +
                            " is off (Core.Journal flags " + FlagsText(flags) + ", needs " +
                            FlagsText(needed) + "); nothing written");
    }
    const std::string path = ToUtf8(settings::JournalFile(settingsRecord));
    // Clears an error left by an earlier call, so that the message below cannot blame that one if
    // the write fails without setting its own.
    SetLastError(ERROR_SUCCESS);
    // A text entry takes its text from the options and has no use for the record; the other kinds
    // log an event for the record and carry no text from here.
    const bool written = kind == files::kJournalTextEntry
                             ? files::JournalText(settingsRecord, ToUtf16(o_.journalText))
                             : files::JournalItemEvent(settingsRecord, record, kind);
    if (!written) {
      return Fail(what, "nothing written to " + ClipForMessage(path, kMessagePathChars) + ": " +
                            LastErrorText());
    }
    out_ << "written to " << path << "\n";
    return kExitOk;
  }

  int JournalAdd() {
    const std::string what = "journal add";
    if (!IsValidUtf8(o_.journalText)) return Usage(what, "TEXT is not UTF-8");
    if (!OpenDevice(what)) return kExitFailure;
    // A free text belongs to no record, hence kNoOid.
    return JournalWrite(what, files::kJournalTextEntry, kNoOid);
  }

  int JournalItem() {
    const std::string what = "journal item";
    const std::optional<std::uint32_t> oid = ParseJournalNumber(o_.oid);
    // Zero is refused together with text that is no number, so a record has to be named.
    if (!oid || *oid == 0) {
      return Usage(what, "bad record identifier \"" + ClipForMessage(o_.oid) +
                             "\": write a number, decimal or 0x hexadecimal");
    }
    const std::optional<std::uint32_t> kind = ParseJournalNumber(o_.kind);
    // The bounds are the first and the last kind of item event. Number and range are checked here,
    // before the device is opened; whether the kind is switched on is found out in JournalWrite.
    if (!kind || *kind < files::kJournalItemEvent || *kind > files::kJournalTaskCreated) {
      return Usage(what, "bad kind \"" + ClipForMessage(o_.kind) + "\": write 1 to 5");
    }
    if (!OpenDevice(what)) return kExitFailure;
    return JournalWrite(what, *kind, Oid{*oid});
  }

  int JournalExport() {
    const std::string what = "journal export";
    if (!OpenDevice(what)) return kExitFailure;
    const settings::Settings record = LoadedSettings();
    files::Journal journal;
    bool missing = false;
    if (!ReadJournal(what, record, &journal, &missing)) return kExitFailure;
    // Here a missing journal is a failure, unlike in journal show: there is nothing to export.
    if (missing) {
      return Fail(what, "no journal at " + ClipForMessage(ToUtf8(settings::JournalFile(record)),
                                                          kMessagePathChars));
    }
    // The notice the user would see goes to standard output.
    MessageBoxHandler previous = SetMessageBoxHandler([this](const MessageBoxRequest& box) {
      // Stands in for the user: it prints the text and answers OK, so the export does not wait for
      // a window.
      out_ << ToUtf8(box.text) << "\n";
      return IDOK;
    });
    const bool exported = files::JournalExportText(journal, kNoWindow);
    // The handler holds this runner, so the earlier one is put back right after the export, before
    // the result is looked at, and thus on the failing way too.
    SetMessageBoxHandler(std::move(previous));
    if (!exported) {
      SetLastError(journal.lastError);
      return Fail(what, "cannot write " +
                            ClipForMessage(ToUtf8(files::JournalExportPath(journal.path)),
                                           kMessagePathChars) +
                            ": " + LastErrorText());
    }
    return kExitOk;
  }

  // ---- the device clock ----

  int ClockSet() {
    const std::string what = "clock set";
    std::string text;
    // The words are joined with blanks, so the quotes may be left out: 2005-01-01 12:00 arrives as
    // two words and becomes one text again.
    for (const auto& word : o_.values)
      text += (text.empty() ? "" : " ") + word;
    const std::optional<SystemTime> local = ParseLocalMinute(text);
    if (!local) {
      return Usage(what, "bad time \"" + ClipForMessage(text) +
                             "\": write the device's local time as "
                             "\"YYYY-MM-DD hh:mm\"");
    }
    if (!OpenDevice(what)) return kExitFailure;
    if (SetDeviceLocalTime(*local) != ERROR_SUCCESS) return Fail(what, LastErrorText());
    // Ends with the clock's display, so the user sees the time, the zone and the offset that
    // resulted.
    return ClockShow();
  }

  int ClockShow() {
    const std::string what = "clock show";
    if (!OpenDevice(what)) return kExitFailure;
    // The clock is read once and the local time is worked out from that reading, so the two lines
    // show the same moment.
    const FileTime utc = GetSystemTimeAsFileTime();
    FileTime local;
    if (!FileTimeToLocalFileTime(utc, &local)) return Fail(what, LastErrorText());
    TimeZoneInformation zone;
    const std::uint32_t zoneState = GetTimeZoneInformation(&zone);
    const bool daylight = zoneState == TIME_ZONE_ID_DAYLIGHT;
    // Both times are made signed before the subtraction, since west of Greenwich the local one is
    // the smaller. They count units of 100 nanoseconds: an hour ahead is 36,000,000,000, and
    // divided by 600,000,000 per minute that is 60.
    const auto offsetMinutes =
        (static_cast<std::int64_t>(local.value) - static_cast<std::int64_t>(utc.value)) /
        static_cast<std::int64_t>(kFileTimePerMinute);
    out_ << "local:  " << ShowTime(local) << "\n";
    out_ << "utc:    " << ShowTime(utc) << "\n";
    out_ << "zone:   " << ToUtf8(DeviceTimeZoneId()) << ", "
         << ToUtf8(daylight ? zone.DaylightName : zone.StandardName) << ", UTC"
         << ShowOffset(offsetMinutes) << "\n";
    // How far the device's clock is moved from the host's; it has nothing to do with the time zone
    // above.
    const std::int64_t offset = DeviceClockOffsetSeconds();
    out_ << "offset: " << offset << " s" << (offset == 0 ? " (the host's clock)" : "") << "\n";
    return kExitOk;
  }

  int ClockReset() {
    const std::string what = "clock reset";
    if (!OpenDevice(what)) return kExitFailure;
    if (ResetDeviceClock() != ERROR_SUCCESS) return Fail(what, LastErrorText());
    return ClockShow();
  }

 private:
  // A 32-bit number, decimal or 0x hexadecimal.
  static std::optional<std::uint32_t> ParseJournalNumber(const std::string& text) {
    // A "0x" with nothing behind it does not count as hexadecimal and then fails at the "x" as a
    // decimal number.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Ten digits are enough for 4294967295, the largest 32-bit number. The limit also keeps the
    // sum below from overflowing: ten hex digits are 40 bits, well within 64. Leading zeros count
    // towards it.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
      // A letter counts from "a": "f" gives 5 + 10 = 15. Letters are allowed only in the
      // hexadecimal form; anything else becomes -1 and is refused.
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : hex && std::isxdigit(static_cast<unsigned char>(c))
                            ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                            : -1;
      if (digit < 0) return std::nullopt;
      value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    }
    // Ten digits can still exceed 32 bits, as 4294967296 does, so the value is tested before it is
    // narrowed.
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(value);
  }

  static std::string ShowTime(FileTime time) {
    // Indexed by wDayOfWeek, where 0 is Sunday.
    static constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    SystemTime t;
    if (!FileTimeToSystemTime(time, &t)) return "(out of range)";
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u %s", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, kDays[t.wDayOfWeek]);
    return text;
  }

  static std::string ShowOffset(std::int64_t minutes) {
    char text[16];
    // The sign is split off first, since division would lose or double it: -30 / 60 is 0 without a
    // sign, and -90 % 60 is -30. This way -90 gives "-01:30" and -30 gives "-00:30".
    const std::int64_t magnitude = minutes < 0 ? -minutes : minutes;
    std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+',
                  static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
    return text;
  }

  // What a file that is not a regular file is, for the error that refuses it.
  static const char* FileKindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a fifo";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
  }

  // Reads a whole regular file. Anything else is refused before a byte is read: a device
  // such as /dev/zero never ends, and a fifo waits for a writer (hence O_NONBLOCK, which
  // a regular file ignores).
  static bool ReadFile(const std::string& path, std::string* text, std::string* error) {
    const std::string shown = ClipForMessage(path, kMessagePathChars);
    struct stat info {};
    // A stat that fails is not reported here; the open below then fails too or succeeds, and
    // speaks for itself.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      *error = shown + " is " + FileKindName(info.st_mode) + ", not a file";
      return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *error = "cannot read " + shown + ": " + std::strerror(errno);
      return false;
    }
    // Asks the opened file itself and not the path, so the kind checked and the size used below
    // belong to the file that is read.
    bool ok = ::fstat(fd, &info) == 0;
    if (ok && !S_ISREG(info.st_mode)) {  // replaced since the stat above
      ::close(fd);
      *error = shown + " is " + FileKindName(info.st_mode) + ", not a file";
      return false;
    }
    text->clear();
    // The size only spares the text from growing in steps. The loop reads until the end is
    // reported, so a file that has grown since is still read to its end.
    if (ok) text->reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    // Leaves at the end of the file or on a real error. A read interrupted by a signal (EINTR) is
    // tried again, with what was read so far kept.
    while (ok) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        text->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        ok = false;
      }
    }
    // The message is made before the file is closed, since closing may change errno.
    if (!ok) *error = "cannot read " + shown + ": " + std::strerror(errno);
    ::close(fd);
    return ok;
  }

  static bool WriteFile(const std::string& path, const std::string& text, std::string* error) {
    const std::string shown = ClipForMessage(path, kMessagePathChars);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
      *error = "cannot write " + shown + ": " + std::strerror(errno);
      return false;
    }
    out << text;
    // As in ExportVCard, closing comes before the last test, so that errors in writing out the
    // buffer are seen as well.
    out.close();
    if (!out) {
      *error = "cannot write " + shown;
      return false;
    }
    return true;
  }

  const Options& o_;
  std::ostream& out_;
  std::ostream& err_;
};

// Keeps an error on one line when the library's message has several: "a\nb\n" becomes "a b".
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// An empty --device is refused: it would silently mean the default device, the user's own.
constexpr const char* kEmptyDeviceText =
    "qvdevice: --device is empty: give the device folder, or leave --device out for "
    "$QV_DEVICE, else the default device\n";

// CLI11's message, with every argument it quotes cut as ClipForMessage cuts it.
std::string ParseErrorText(std::string message, std::vector<std::string> args) {
  // Longer ones first: a short argument may be part of a long one.
  std::sort(args.begin(), args.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& arg : args) {
    const std::string shown = ClipForMessage(arg);
    // An empty argument would match at every position, and one that is short enough to be shown
    // whole needs no change.
    if (arg.empty() || shown == arg) continue;
    // The search goes on behind the text just put in, so a shortened argument is not searched
    // again and the loop ends.
    for (auto at = message.find(arg); at != std::string::npos;
         at = message.find(arg, at + shown.size())) {
      message.replace(at, arg.size(), shown);
    }
  }
  return OneLine(message);
}

// Single-character edits (insert, delete, replace) from `a` to `b`, without regard to case.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Holds one row of the usual table: before step i, row[j] is the cost of turning the first i - 1
  // characters of `a` into the first j of `b`. One row is enough because a step needs just the row
  // above and the value to the left.
  std::vector<std::size_t> row(b.size() + 1);
  // From nothing to j characters takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the value up and to the left, which the loop is about to overwrite.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      // The cheapest of deleting, inserting and replacing, where equal characters cost nothing.
      // "lst" to "list" gives 1, one insertion; "dbb" to "db" gives 1, one deletion.
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The error for a command word that names no command ("dbb", "db lst"), with the nearest
// command when one is near; nothing when the command words are known. CLI11 only says
// that a subcommand is required.
std::optional<std::string> UnknownCommand(const CLI::App& app,
                                          const std::vector<std::string>& args) {
  // Walks the words down the command tree: `group` is the command reached so far, and each word
  // has to name one of its subcommands.
  const CLI::App* group = &app;
  std::string path;  // the command words read, each with a blank after it
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") break;
    if (word == "--device") {
      ++i;  // its folder
      continue;
    }
    if (!word.empty() && word.front() == '-') continue;
    // The filter accepts every subcommand. Without one CLI11 would return only those that were
    // parsed, which is no help after a failed parse.
    const auto commands = group->get_subcommands([](const CLI::App*) { return true; });
    if (commands.empty()) break;  // the words after a command are its arguments
    const CLI::App* nearest = nullptr;
    std::size_t nearestDistance = std::numeric_limits<std::size_t>::max();
    std::string names;
    for (const CLI::App* command : commands) {
      const std::size_t distance = EditDistance(word, command->get_name());
      // Only a smaller distance replaces the best one, so of several equally near commands the one
      // added first is suggested.
      if (distance < nearestDistance) {
        nearest = command;
        nearestDistance = distance;
      }
      names += (names.empty() ? "" : ", ") + command->get_name();
    }
    // The distance ignores case, but CLI11 does not here: "DB" is at distance 0 from "db" and yet
    // no match, so the exact comparison decides, and "db" is then suggested.
    if (nearest->get_name() == word) {
      path += word + " ";
      group = nearest;
      continue;
    }
    std::string line = "unknown command \"" + path + ClipForMessage(word) + "\"";
    // A near miss is a typing slip: one edit in a short word, two in a longer one.
    if (nearestDistance <= (word.size() <= 3 ? 1u : 2u)) {
      // For "db lst" the line reads: unknown command "db lst"; did you mean "db list"?
      return line + "; did you mean \"" + path + nearest->get_name() + "\"?";
    }
    // The path ends with a blank, which is cut off here: "reg " gives " of reg". At the top level
    // there is no group to name.
    const std::string of = path.empty() ? "" : " of " + path.substr(0, path.size() - 1);
    return line + "; the commands" + of + " are " + names;
  }
  return std::nullopt;
}

int Run(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  // The options added below are bound to these fields, so the record must be there before the
  // command tree and outlive the parse.
  Options o;
  CLI::App app{
      "Quorvane device tool: sets up a device, reads and writes its registry and "
      "its databases, fills them with synthetic data, exports the contacts, loads the "
      "settings, sets its clock, reads and writes the journal.",
      "qvdevice"};
  app.require_subcommand(1);
  // Subcommands hand --device up to the top, so it may stand anywhere on the line.
  app.fallthrough();
  // Kept so that a --device given with an empty folder can be told from none at all.
  auto* deviceOption = app.add_option(
      "--device", o.device, "device folder (default: $QV_DEVICE, else the default device)");

  auto* init = app.add_subcommand("init", "create the device, or complete it; prints its root");

  // Several commands write to the same fields, such as KEY and NAME. That works because one
  // command is required per group, so a single one fills them in a run.
  auto* reg = app.add_subcommand("reg", "read and write the registry");
  reg->require_subcommand(1);
  auto* regGet = reg->add_subcommand("get", "print a value, or the whole key without NAME");
  regGet->add_option("KEY", o.key, "key, e.g. HKLM\\SOFTWARE\\Vendor")->required();
  // The NAME options of get and delete are kept to ask later whether the word was given, which its
  // text alone cannot tell.
  auto* regGetName = regGet->add_option("NAME", o.name, "value name");
  auto* regSet = reg->add_subcommand("set", "create or replace a value");
  regSet->add_option("KEY", o.key, "key (created when missing)")->required();
  regSet->add_option("NAME", o.name, "value name")->required();
  regSet->add_option("--type", o.type, "sz, expand_sz, binary, dword, multi_sz or a number")
      ->required();
  regSet->add_option("VALUE", o.values, "the data; several texts for multi_sz")->required();
  auto* regDelete = reg->add_subcommand("delete", "delete a value, or the key with all below it");
  regDelete->add_option("KEY", o.key, "key")->required();
  auto* regDeleteName = regDelete->add_option("NAME", o.name, "value name");
  auto* regList = reg->add_subcommand("list", "print the subkeys and values of a key");
  regList->add_option("KEY", o.key, "key")->required();
  auto* regExport = reg->add_subcommand("export", "write keys in the registry text form");
  auto* regExportKey = regExport->add_option("KEY", o.key, "key (default: both roots whole)");
  regExport->add_option("--output,-o", o.output, "file to write (default: standard output)");
  auto* regImport = reg->add_subcommand("import", "read a file in the registry text form");
  regImport->add_option("FILE", o.file, "file written by reg export")->required();

  auto* db = app.add_subcommand("db", "read and write the databases of the object store");
  db->require_subcommand(1);
  auto* dbList = db->add_subcommand("list", "one line per database");
  auto* dbCreate = db->add_subcommand("create", "create an empty database");
  dbCreate->add_option("NAME", o.name, "database name")->required();
  dbCreate->add_option("--type", o.type, "database type number (default 0)");
  dbCreate->add_option("--sort", o.sorts, "sort order PROPID[:FLAGS], up to 4");
  auto* dbDelete = db->add_subcommand("delete", "delete a database with its records");
  dbDelete->add_option("NAME", o.name, "database name")->required();
  auto* dbDump = db->add_subcommand("dump", "print a database with its records");
  dbDump->add_option("NAME", o.name, "database name")->required();
  dbDump->add_flag("--json", o.json, "write the JSON form");
  auto* dbImport = db->add_subcommand("import", "add databases and records from a JSON file");
  dbImport->add_option("FILE", o.file, "file in the JSON form")->required();
  dbImport->add_flag("--append", o.append,
                     "add the records to databases that already hold some (else refused)");

  auto* generate = app.add_subcommand(
      "generate", "add synthetic contacts, appointments, tasks, alarm notes and links");
  // The count is stored as text, so the help would show it as one; the type name "N" marks it as a
  // number.
  generate->add_option("--contacts", o.contacts, "how many contacts (default 0)")->type_name("N");
  generate->add_option("--appointments", o.appointments, "how many appointments (default 0)")
      ->type_name("N");
  generate->add_option("--tasks", o.tasks, "how many tasks (default 0)")->type_name("N");
  generate->add_option("--notes", o.notes, "how many alarm notes (default 0)")->type_name("N");
  generate->add_option("--links", o.links, "how many two-way links between items (default 0)")
      ->type_name("N");
  generate->add_option("--seed", o.seed, "seed of the random choices, 64 bits (default 1)")
      ->type_name("S");
  generate->add_option("--around", o.around,
                       "date YYYY-MM-DD (or today) the dates spread around (default 2004-03-15)");

  auto* exportCommand = app.add_subcommand("export", "write the contacts for other programs");
  exportCommand->add_option("--vcard", o.vcard, "vCard 3.0 file to write, - for standard output")
      ->required();

  auto* settingsCommand = app.add_subcommand("settings", "the suite's settings record");
  settingsCommand->require_subcommand(1);
  auto* settingsLoad = settingsCommand->add_subcommand(
      "load", "load the settings as a starting program does (it writes) and print them");
  settingsLoad->add_flag("--json", o.json, "write the JSON form");

  auto* clock = app.add_subcommand("clock", "the device's clock (the host's, moved by an offset)");
  clock->require_subcommand(1);
  auto* clockSet =
      clock->add_subcommand("set", "move the device's clock so its local time is TIME now");
  clockSet->add_option("TIME", o.values, "local time \"YYYY-MM-DD hh:mm\"")->required();
  auto* clockShow = clock->add_subcommand("show", "print the device's local time, UTC and zone");
  auto* clockReset = clock->add_subcommand("reset", "follow the host's clock again");

  auto* journal = app.add_subcommand("journal", "the suite's journal of the user's activity");
  journal->require_subcommand(1);
  auto* journalShow = journal->add_subcommand("show", "print the journal's entries");
  journalShow->add_flag("--json", o.json, "write the JSON form");
  auto* journalAdd = journal->add_subcommand("add", "log a free text (when journaling is on)");
  journalAdd->add_option("TEXT", o.journalText, "the entry's text")->required();
  auto* journalItem =
      journal->add_subcommand("item", "log an item event (when its switches are on)");
  journalItem->add_option("OID", o.oid, "record identifier, decimal or 0x hexadecimal")->required();
  journalItem->add_option("KIND", o.kind, "event kind 1 to 5")->required();
  auto* journalExport =
      journal->add_subcommand("export", "write the journal as a text file beside it");

  // These add their commands to the tree in their constructors, so they must be made before the
  // parse. They come after `app` and are therefore destroyed before it.
  NotifyCommands notify(app);
  NotesCommands notes(app);
  WindowCommands window(app);

  // CLI11 would take the word after "--device=" for the folder.
  for (const auto& arg : args) {
    // Words after "--" are arguments, even when they look like an option.
    if (arg == "--") break;
    if (arg == "--device=") {
      err << kEmptyDeviceText;
      return kExitUsage;
    }
  }
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 reads from the back
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // A request for help arrives as an exception derived from ParseError. It is caught ahead of
    // that one; otherwise asking for help would end as a usage error.
    out << app.help();
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    // A misspelt command is looked for first, since the parser's own message would not name the
    // word. Only when the command words are all known is its message shown.
    if (auto unknown = UnknownCommand(app, args)) {
      err << "qvdevice: " << *unknown << "\n";
    } else {
      err << "qvdevice: " << ParseErrorText(e.what(), args) << " (see qvdevice --help)\n";
    }
    return kExitUsage;
  }
  // Catches the empty folder given as a word of its own; the loop above caught the form with the
  // equals sign.
  if (deviceOption->count() > 0 && o.device.empty()) {
    err << kEmptyDeviceText;
    return kExitUsage;
  }

  Runner runner(o, out, err);
  // The groups require a subcommand, so it is enough to ask the commands at the ends of the tree.
  // A new command needs its line here as well as in the tree above.
  if (init->parsed()) return runner.Init();
  if (regGet->parsed()) return runner.RegGet(regGetName->count() > 0);
  if (regSet->parsed()) return runner.RegSet();
  if (regDelete->parsed()) return runner.RegDelete(regDeleteName->count() > 0);
  if (regList->parsed()) return runner.RegList();
  if (regExport->parsed()) return runner.RegExport(regExportKey->count() > 0);
  if (regImport->parsed()) return runner.RegImport();
  if (dbList->parsed()) return runner.DbList();
  if (dbCreate->parsed()) return runner.DbCreate();
  if (dbDelete->parsed()) return runner.DbDelete();
  if (dbDump->parsed()) return runner.DbDump();
  if (dbImport->parsed()) return runner.DbImport();
  if (generate->parsed()) return runner.Generate();
  if (exportCommand->parsed()) return runner.ExportVCard();
  if (settingsLoad->parsed()) return runner.SettingsLoad();
  if (clockSet->parsed()) return runner.ClockSet();
  if (clockShow->parsed()) return runner.ClockShow();
  if (clockReset->parsed()) return runner.ClockReset();
  if (journalShow->parsed()) return runner.JournalShow();
  if (journalAdd->parsed()) return runner.JournalAdd();
  if (journalItem->parsed()) return runner.JournalItem();
  if (journalExport->parsed()) return runner.JournalExport();
  // These classes work on the current device and do not choose one, so it is opened here before
  // they run. OpenDevice has already written the error when it returns false.
  if (notify.Parsed()) return runner.OpenDevice("notify") ? notify.Run(out, err) : kExitFailure;
  if (notes.Parsed()) return runner.OpenDevice("notes") ? notes.Run(out, err) : kExitFailure;
  if (window.Parsed()) return runner.OpenDevice("window") ? window.Run(out, err) : kExitFailure;
  // Reached when a command was parsed that no line above knows.
  err << "qvdevice: no command (see qvdevice --help)\n";
  return kExitUsage;
}

}  // namespace

// "YYYY-MM-DD hh:mm", every field checked.
std::string LocalMinuteText(const SystemTime& t) {
  // Seconds are cut off, not rounded. The fields are widened to unsigned to match the %u in the
  // format.
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", unsigned{t.wYear},
                unsigned{t.wMonth}, unsigned{t.wDay}, unsigned{t.wHour}, unsigned{t.wMinute});
  return text;
}

// Takes exactly 16 characters, such as "2004-12-31 12:30": "2004-12-31 9:05" is one short and
// refused, as is a text with blanks around it.
std::optional<SystemTime> ParseLocalMinute(const std::string& text) {
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') {
    return std::nullopt;
  }
  // The twelve places between the separators. With digits alone there, std::stoi below can meet
  // neither a sign nor a blank and does not throw.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15}) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  const auto number = [&text](std::size_t at, std::size_t length) {
    // At most four digits, so at most 9999, which fits into 16 bits.
    return static_cast<std::uint16_t>(std::stoi(text.substr(at, length)));
  };
  SystemTime t;
  t.wYear = number(0, 4);
  t.wMonth = number(5, 2);
  t.wDay = number(8, 2);
  t.wHour = number(11, 2);
  t.wMinute = number(14, 2);
  FileTime check;
  // The conversion serves as the check of the ranges: "2004-13-01 10:00" has the right shape but
  // is no date, and fails here. Its result is not used. The weekday is not filled in by this
  // function.
  if (!SystemTimeToFileTime(t, &check)) return std::nullopt;
  return t;
}

// The way in for callers: whatever happens, they get an exit status and no exception from a
// command.
int RunQvdevice(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  // Nothing may escape: the tool reports every failure as one line and a status.
  try {
    return Run(std::move(args), out, err);
  } catch (const std::bad_alloc&) {
    // Memory is short here, so the line is a fixed text and builds no string. This case stands
    // before std::exception, from which bad_alloc derives.
    err << "qvdevice: out of memory\n";
  } catch (const std::exception& e) {
    // The message comes from a library and may span several lines, so it goes through OneLine.
    err << "qvdevice: " << OneLine(e.what()) << "\n";
  } catch (...) {
    err << "qvdevice: unexpected failure\n";
  }
  // The three handlers above all end here, with the status for a failure and not for wrong usage.
  return kExitFailure;
}

}  // namespace qv::devtools
