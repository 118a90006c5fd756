#include "devtools/qvdevice/qvdevice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <CLI/CLI.hpp>

#include "common/colours/colours.h"
#include "common/pim/pim_schema.h"
#include "common/platform/clock.h"
#include "common/platform/device.h"
#include "common/platform/errors.h"
#include "common/platform/object_store.h"
#include "common/platform/registry.h"
#include "common/platform/text.h"
#include "common/platform/time.h"
#include "common/settings/settings.h"
#include "devtools/qvdevice/db_json.h"
#include "devtools/qvdevice/device_setup.h"
#include "devtools/qvdevice/generate.h"
#include "devtools/qvdevice/reg_text.h"
#include "devtools/qvdevice/settings_view.h"
#include "devtools/qvdevice/value_text.h"
#include "devtools/qvdevice/vcard.h"

namespace qv::devtools {

using namespace qv::platform;

namespace {

// Everything the command line can carry; CLI11 fills it, the commands read it.
struct Options {
  std::string device;
  std::string key;
  std::string name;
  std::string type;
  std::vector<std::string> values;
  std::string output;
  std::string file;
  std::vector<std::string> sorts;
  bool json = false;
  std::uint64_t contacts = 0;
  std::uint64_t appointments = 0;
  std::uint64_t tasks = 0;
  std::uint64_t notes = 0;
  std::uint64_t seed = 1;
  std::string around;
  std::string vcard;
};

// Runs the parsed command; every failure is one line on `err` and an exit status.
class Runner {
 public:
  Runner(const Options& options, std::ostream& out, std::ostream& err)
      : o_(options), out_(out), err_(err) {}

  int Fail(const std::string& what, const std::string& reason) {
    err_ << "qvdevice: " << what << ": " << reason << "\n";
    return kExitFailure;
  }
  int Usage(const std::string& what, const std::string& reason) {
    err_ << "qvdevice: " << what << ": " << reason << "\n";
    return kExitUsage;
  }

  // The device folder: --device, else $QV_DEVICE, else the default device.
  std::filesystem::path DeviceFolder() const {
    std::filesystem::path root =
        o_.device.empty() ? DefaultDeviceRoot() : std::filesystem::path(o_.device);
    std::error_code ec;
    auto absolute = std::filesystem::absolute(root, ec);
    return ec ? root : absolute;
  }

  // Makes the chosen device current; false (with the error written) when there is none.
  bool OpenDevice(const std::string& what) {
    auto root = DeviceFolder();
    if (!DeviceExists(root)) {
      Fail(what, "no device at " + root.string() + " (create one with: qvdevice init --device " +
                     root.string() + ")");
      return false;
    }
    if (DeviceRoot() != root) SetDeviceRoot(root);
    return true;
  }

  int Init() {
    auto root = DeviceFolder();
    if (!InitDevice(root)) return Fail("init " + root.string(), LastErrorText());
    out_ << root.string() << "\n";
    return kExitOk;
  }

  // ---- registry ----

  // Splits KEY into its root and path; false with the usage error written.
  bool ParseKey(const std::string& what, HKey* root, std::u16string* path, int* status) {
    if (!IsValidUtf8(o_.key) || !ParseRootedKeyPath(ToUtf16(o_.key), root, path)) {
      *status = Usage(what, "bad key \"" + o_.key +
                                "\": it starts with HKLM, HKEY_LOCAL_MACHINE, HKCU or "
                                "HKEY_CURRENT_USER");
      return false;
    }
    return true;
  }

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
      return Fail(what + " " + RegKeyDisplayName(root, path), LastErrorText());
    }
    auto value = RegGetValue(key, ToUtf16(o_.name));
    if (!value) {
      return Fail(what + " " + RegKeyDisplayName(root, path) + " \"" + o_.name + "\"",
                  LastErrorText());
    }
    // Show the name as stored, not as typed (names compare without regard to case).
    for (const auto& stored : RegListValues(key)) {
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
    const std::string where = what + " " + RegKeyDisplayName(root, path);
    HKey key;
    std::uint32_t subKeyCount = 0;
    std::uint32_t valueCount = 0;
    if (RegOpenKeyEx(root, path, &key) != ERROR_SUCCESS ||
        RegQueryInfoKey(key, &subKeyCount, nullptr, &valueCount, nullptr, nullptr) !=
            ERROR_SUCCESS) {
      return Fail(where, LastErrorText());
    }
    auto subKeys = RegListSubKeys(key);
    auto values = RegListValues(key);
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
    RegValue value;
    std::string type = o_.type;
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (type.rfind("reg_", 0) == 0) type.erase(0, 4);
    auto oneValue = [&]() -> bool {
      if (o_.values.size() == 1) return true;
      *status = Usage(what, "--type " + o_.type + " takes one VALUE");
      return false;
    };
    auto text = [&](const std::string& utf8) -> std::optional<std::u16string> {
      if (IsValidUtf8(utf8)) return ToUtf16(utf8);
      *status = Usage(what, "the text is not valid UTF-8");
      return std::nullopt;
    };
    auto appendUnits = [&](std::u16string_view units) {
      for (char16_t c : units) {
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
      appendUnits(std::u16string(1, u'\0'));
    } else if (type == "multi_sz") {
      value.type = REG_MULTI_SZ;
      for (const auto& item : o_.values) {
        auto units = text(item);
        if (!units) return std::nullopt;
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
        *status = Usage(what, "bad dword \"" + o_.values[0] +
                                  "\": expected a decimal number or 0x hex within 32 bits");
        return std::nullopt;
      }
      value.type = REG_DWORD;
      value.data = {static_cast<std::uint8_t>(*number), static_cast<std::uint8_t>(*number >> 8),
                    static_cast<std::uint8_t>(*number >> 16),
                    static_cast<std::uint8_t>(*number >> 24)};
    } else {
      auto number =
          type == "binary" ? std::optional<std::uint32_t>(REG_BINARY) : ParseUint32(o_.type);
      if (!number) {
        *status = Usage(what, "bad --type \"" + o_.type +
                                  "\": expected sz, expand_sz, binary, dword, multi_sz or a "
                                  "type number");
        return std::nullopt;
      }
      if (!oneValue()) return std::nullopt;
      auto bytes = ParseHexBytes(o_.values[0], true);
      if (!bytes) {
        *status = Usage(what, "bad hex bytes \"" + o_.values[0] +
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
    auto value = BuildValue(what, &status);
    if (!value) return status;
    if (!OpenDevice(what)) return kExitFailure;
    HKey key;
    value->name = ToUtf16(o_.name);
    const std::string where = what + " " + RegKeyDisplayName(root, path) + " \"" + o_.name + "\"";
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
    if (!nameGiven && path.empty()) return Usage(what, "a root key cannot be deleted");
    if (!OpenDevice(what)) return kExitFailure;
    if (nameGiven) {
      HKey key;
      if (RegOpenKeyEx(root, path, &key) != ERROR_SUCCESS ||
          RegDeleteValue(key, ToUtf16(o_.name)) != ERROR_SUCCESS) {
        return Fail(what + " " + RegKeyDisplayName(root, path) + " \"" + o_.name + "\"",
                    LastErrorText());
      }
      return kExitOk;
    }
    if (RegDeleteKey(root, path) != ERROR_SUCCESS) {
      return Fail(what + " " + RegKeyDisplayName(root, path), LastErrorText());
    }
    return kExitOk;
  }

  int RegExport(bool keyGiven) {
    const std::string what = "reg export";
    std::vector<RegKeyBlock> blocks;
    std::string error;
    if (keyGiven) {
      HKey root;
      std::u16string path;
      int status = kExitOk;
      if (!ParseKey(what, &root, &path, &status)) return status;
      if (!OpenDevice(what)) return kExitFailure;
      std::u16string stored;
      if (!CanonicalKeyPath(root, path, &stored, &error) ||
          !ReadRegistryTree(root, stored, &blocks, &error)) {
        return Fail(what, error);
      }
    } else {
      if (!OpenDevice(what)) return kExitFailure;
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
    if (!ParseRegistryText(text, &blocks, &error)) return Fail(what + " " + o_.file, error);
    if (!OpenDevice(what)) return kExitFailure;
    if (!WriteRegistryBlocks(blocks, &error)) return Fail(what, error);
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
    std::string text;
    for (Oid oid : ListDatabases()) {
      ObjectInfo info;
      if (!OidGetInfo(oid, &info) || info.type != ObjType::Database) {
        return Fail("db list", "database " + std::to_string(ToUint(oid)) + ": " + LastErrorText());
      }
      const DatabaseInfo& db = info.database;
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
    if (name.empty() || name.size() > kMaxDatabaseNameLength) {
      return Usage(what, "a database name has 1 to " + std::to_string(kMaxDatabaseNameLength) +
                             " characters");
    }
    auto type = ParseUint32(o_.type.empty() ? "0" : o_.type);
    if (!type) return Usage(what, "bad --type \"" + o_.type + "\": expected a number");
    if (o_.sorts.size() > kMaxSortOrders) {
      return Usage(what, "at most " + std::to_string(kMaxSortOrders) + " sort orders");
    }
    std::vector<SortOrderSpec> sorts;
    for (const auto& spec : o_.sorts) {
      auto colon = spec.find(':');
      auto prop = ParsePropId(spec.substr(0, colon));
      auto flags = colon == std::string::npos ? std::optional<std::uint32_t>(0)
                                              : ParseUint32(spec.substr(colon + 1));
      if (!prop || !flags || !IsKnownPropType(TypeOfProp(*prop)) ||
          (*flags & ~kSortFlagsMask) != 0) {
        return Usage(what, "bad --sort \"" + spec +
                               "\": expected PROPID[:FLAGS] with a known property type and "
                               "flags within 0x7");
      }
      for (const auto& earlier : sorts) {
        if (earlier.propid == *prop) return Usage(what, "--sort " + spec + " is given twice");
      }
      sorts.push_back({*prop, *flags});
    }
    if (!OpenDevice(what)) return kExitFailure;
    if (CreateDatabase(name, *type, sorts) == kNoOid) {
      return Fail(what + " \"" + o_.name + "\"", LastErrorText());
    }
    return kExitOk;
  }

  int DbDelete() {
    const std::string what = "db delete \"" + o_.name + "\"";
    if (!OpenDevice("db delete")) return kExitFailure;
    Oid oid = kNoOid;
    {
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
    if (!ReadDatabase(ToUtf16(o_.name), &doc, &error)) return Fail(what, error);
    out_ << (o_.json ? FormatDatabasesJson({doc}) : FormatDatabaseText(doc));
    return kExitOk;
  }

  int DbImport() {
    const std::string what = "db import";
    std::string text;
    std::string error;
    if (!ReadFile(o_.file, &text, &error)) return Fail(what, error);
    std::vector<DatabaseDoc> docs;
    if (!ParseDatabasesJson(text, &docs, &error)) return Fail(what, error);
    if (!OpenDevice(what)) return kExitFailure;
    std::vector<ImportResult> results;
    if (!ImportDatabases(docs, &results, &error)) return Fail(what, error);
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
    struct Count {
      const char* option;
      std::uint64_t value;
      std::uint64_t limit;
    };
    const Count counts[] = {{"--contacts", o_.contacts, kMaxGeneratedItems},
                            {"--appointments", o_.appointments, kMaxGeneratedItems},
                            {"--tasks", o_.tasks, kMaxGeneratedItems},
                            {"--notes", o_.notes, 65535}};
    for (const Count& count : counts) {
      if (count.value > count.limit) {
        return Usage(what,
                     std::string(count.option) + " is at most " + std::to_string(count.limit));
      }
    }
    options.contacts = o_.contacts;
    options.appointments = o_.appointments;
    options.tasks = o_.tasks;
    options.alarmNotes = o_.notes;
    options.seed = o_.seed;
    const bool today = o_.around == "today";
    if (!o_.around.empty() && !today) {
      const std::optional<SystemTime> date = ParseLocalMinute(o_.around + " 00:00");
      if (!date || date->wYear < 1900 || date->wYear > 2999) {
        return Usage(what, "bad --around \"" + o_.around +
                               "\": write a date \"YYYY-MM-DD\" of the years 1900 to 2999, "
                               "or today");
      }
      options.around = *date;
    }
    if (!OpenDevice(what)) return kExitFailure;
    if (today) GetLocalTime(&options.around);

    const auto begin = std::chrono::steady_clock::now();
    GenerateSummary summary;
    std::string error;
    if (!GenerateData(options, &summary, &error)) return Fail(what, error);
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - begin;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", taken.count());
    out_ << "generated " << summary.contacts << " contacts, " << summary.appointments
         << " appointments (" << summary.allDay << " all-day, " << summary.recurring
         << " recurring), " << summary.tasks << " tasks, " << summary.alarmNotes
         << " alarm notes (seed " << options.seed << ") in " << seconds << "\n";
    return kExitOk;
  }

  int ExportVCard() {
    const std::string what = "export";
    if (!OpenDevice(what)) return kExitFailure;
    std::uint64_t count = 0;
    std::string error;
    if (o_.vcard == "-") {
      if (!ExportVCards(out_, &count, &error)) return Fail(what, error);
      return kExitOk;
    }
    {
      // No file is made when there is nothing to export.
      Oid oid = kNoOid;
      if (!OpenDatabase(&oid, pim::kContactsDbName, 0, 0)) {
        return Fail(what, QuoteText(pim::kContactsDbName) + ": " + LastErrorText());
      }
    }
    std::ofstream file(o_.vcard, std::ios::binary | std::ios::trunc);
    if (!file) return Fail(what, "cannot write " + o_.vcard + ": " + std::strerror(errno));
    if (!ExportVCards(file, &count, &error)) return Fail(what, o_.vcard + ": " + error);
    file.close();
    if (!file) return Fail(what, "cannot write " + o_.vcard);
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

  // ---- the device clock ----

  int ClockSet() {
    const std::string what = "clock set";
    std::string text;
    for (const auto& word : o_.values)
      text += (text.empty() ? "" : " ") + word;
    const std::optional<SystemTime> local = ParseLocalMinute(text);
    if (!local) {
      return Usage(what, "bad time \"" + text +
                             "\": write the device's local time as "
                             "\"YYYY-MM-DD hh:mm\"");
    }
    if (!OpenDevice(what)) return kExitFailure;
    if (SetDeviceLocalTime(*local) != ERROR_SUCCESS) return Fail(what, LastErrorText());
    return ClockShow();
  }

  int ClockShow() {
    const std::string what = "clock show";
    if (!OpenDevice(what)) return kExitFailure;
    const FileTime utc = GetSystemTimeAsFileTime();
    FileTime local;
    if (!FileTimeToLocalFileTime(utc, &local)) return Fail(what, LastErrorText());
    TimeZoneInformation zone;
    const std::uint32_t zoneState = GetTimeZoneInformation(&zone);
    const bool daylight = zoneState == TIME_ZONE_ID_DAYLIGHT;
    const auto offsetMinutes =
        (static_cast<std::int64_t>(local.value) - static_cast<std::int64_t>(utc.value)) /
        static_cast<std::int64_t>(kFileTimePerMinute);
    out_ << "local:  " << ShowTime(local) << "\n";
    out_ << "utc:    " << ShowTime(utc) << "\n";
    out_ << "zone:   " << ToUtf8(DeviceTimeZoneId()) << ", "
         << ToUtf8(daylight ? zone.DaylightName : zone.StandardName) << ", UTC"
         << ShowOffset(offsetMinutes) << "\n";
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
  // "YYYY-MM-DD hh:mm", every field checked.
  static std::optional<SystemTime> ParseLocalMinute(const std::string& text) {
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':') {
      return std::nullopt;
    }
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15}) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    const auto number = [&text](std::size_t at, std::size_t length) {
      return static_cast<std::uint16_t>(std::stoi(text.substr(at, length)));
    };
    SystemTime t;
    t.wYear = number(0, 4);
    t.wMonth = number(5, 2);
    t.wDay = number(8, 2);
    t.wHour = number(11, 2);
    t.wMinute = number(14, 2);
    FileTime check;
    if (!SystemTimeToFileTime(t, &check)) return std::nullopt;
    return t;
  }

  static std::string ShowTime(FileTime time) {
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
    const std::int64_t magnitude = minutes < 0 ? -minutes : minutes;
    std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+',
                  static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
    return text;
  }

  static bool ReadFile(const std::string& path, std::string* text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      *error = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      *error = "cannot read " + path;
      return false;
    }
    return true;
  }

  static bool WriteFile(const std::string& path, const std::string& text, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
      *error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    out << text;
    out.close();
    if (!out) {
      *error = "cannot write " + path;
      return false;
    }
    return true;
  }

  const Options& o_;
  std::ostream& out_;
  std::ostream& err_;
};

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

int Run(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  Options o;
  CLI::App app{
      "Quorvane device tool: sets up a device, reads and writes its registry and "
      "its databases, fills them with synthetic data, exports the contacts, loads the "
      "settings, sets its clock.",
      "qvdevice"};
  app.require_subcommand(1);
  // Subcommands hand --device up to the top, so it may stand anywhere on the line.
  app.fallthrough();
  app.add_option("--device", o.device,
                 "device folder (default: $QV_DEVICE, else the default device)");

  auto* init = app.add_subcommand("init", "create the device, or complete it; prints its root");

  auto* reg = app.add_subcommand("reg", "read and write the registry");
  reg->require_subcommand(1);
  auto* regGet = reg->add_subcommand("get", "print a value, or the whole key without NAME");
  regGet->add_option("KEY", o.key, "key, e.g. HKLM\\SOFTWARE\\Vendor")->required();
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

  auto* generate =
      app.add_subcommand("generate", "add synthetic contacts, appointments, tasks and alarm notes");
  generate->add_option("--contacts", o.contacts, "how many contacts (default 0)");
  generate->add_option("--appointments", o.appointments, "how many appointments (default 0)");
  generate->add_option("--tasks", o.tasks, "how many tasks (default 0)");
  generate->add_option("--notes", o.notes, "how many alarm notes (default 0)");
  generate->add_option("--seed", o.seed, "seed of the random choices (default 1)");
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

  try {
    std::reverse(args.begin(), args.end());  // CLI11 reads the words from the back
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    err << "qvdevice: " << OneLine(e.what()) << " (see qvdevice --help)\n";
    return kExitUsage;
  }

  Runner runner(o, out, err);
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
  err << "qvdevice: no command (see qvdevice --help)\n";
  return kExitUsage;
}

}  // namespace

int RunQvdevice(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  // Nothing may escape: the tool reports every failure as one line and a status.
  try {
    return Run(std::move(args), out, err);
  } catch (const std::exception& e) {
    err << "qvdevice: " << OneLine(e.what()) << "\n";
  } catch (...) {
    err << "qvdevice: unexpected failure\n";
  }
  return kExitFailure;
}

}  // namespace qv::devtools
