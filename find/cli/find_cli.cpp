#include "find/cli/find_cli.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>

#include "common/platform/device/device.h"
#include "common/platform/errors.h"
#include "common/platform/text.h"
#include "common/platform/time.h"
#include "find/engine/engine.h"
#include "find/engine/messages.h"
#include "find/options/search_options.h"

namespace qv::find {

using namespace qv::platform;

namespace {

// The console's search form: the engine's threads post to it, the main thread takes
// the messages in arrival order, in batches of hits: a search posts thousands of them,
// and a wake-up for each would cost more than printing it. A batch is taken when it is
// full, when a message other than a hit comes, or kBatchWait after its first hit.
class ConsoleForm : public FormWindow {
 public:
  void PostMessage(Message message) override {
    std::lock_guard lock(mutex_);
    if (message.message != QFM_HIT) urgent_ = true;
    queue_.push_back(std::move(message));
    // The first message wakes a reader waiting for any; a full batch or an urgent message
    // ends its wait for more.
    if (urgent_ || queue_.size() == 1 || queue_.size() == kWakeBatch) arrived_.notify_one();
  }

  // Every message that has arrived, in order, once a batch is full, a message other
  // than a hit came, or the first waited kBatchWait.
  std::deque<Message> Take() {
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return urgent_ || queue_.size() >= kWakeBatch; };
    arrived_.wait(lock, [&] { return !queue_.empty(); });
    arrived_.wait_for(lock, kBatchWait, ready);
    std::deque<Message> batch;
    batch.swap(queue_);
    urgent_ = false;
    return batch;
  }

 private:
  static constexpr std::size_t kWakeBatch = 256;
  static constexpr std::chrono::milliseconds kBatchWait{10};

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Message> queue_;
  bool urgent_ = false;
};

bool ParseKinds(const std::string& text, std::uint32_t* mask) {
  *mask = 0;
  std::stringstream in(text);
  std::string word;
  while (std::getline(in, word, ',')) {
    if (word == "all") {
      *mask |= kKindAll;
    } else if (word == "alarmnotes") {
      *mask |= kKindAlarmNotes;
    } else if (word == "appointments") {
      *mask |= kKindAppointments;
    } else if (word == "contacts") {
      *mask |= kKindContacts;
    } else if (word == "tasks") {
      *mask |= kKindTasks;
    } else {
      return false;
    }
  }
  return *mask != 0;
}

// A library's message as one line.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The kind of a hit in words, for scripts that would rather not keep the numbers.
const char* KindName(std::int32_t kind) {
  switch (kind) {
    case kHitAlarmNote:
      return "alarm note";
    case kHitAppointment:
      return "appointment";
    case kHitContact:
      return "contact";
    case kHitTask:
      return "task";
    case kHitAllDayAppointment:
      return "all-day appointment";
    default:
      return "message";
  }
}

// A hit's date as local ISO 8601 text ("2004-03-14T09:00:00"); nothing for a hit without
// one: alarm notes carry 0, contacts and tasks without a date the no-date value.
std::optional<std::string> WhenText(double date) {
  SystemTime local;
  if (date == 0.0 || date == kNoDateVariant || !VariantTimeToSystemTime(date, &local)) {
    return std::nullopt;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{local.wYear},
                unsigned{local.wMonth}, unsigned{local.wDay}, unsigned{local.wHour},
                unsigned{local.wMinute}, unsigned{local.wSecond});
  return text;
}

// Appends the line of one hit to `out`.
void FormatHit(const FindHit& hit, bool json, std::string& out) {
  if (json) {
    // In the documented order; "when" only for a hit that has a date.
    nlohmann::ordered_json line;
    line["oid"] = ToUint(hit.oid);
    line["kind"] = hit.kind;
    line["kindName"] = KindName(hit.kind);
    line["ref"] = hit.ref;
    line["date"] = hit.date;
    if (auto when = WhenText(hit.date)) line["when"] = *when;
    line["title"] = ToUtf8(hit.title);
    line["left"] = ToUtf8(hit.left);
    line["right"] = ToUtf8(hit.right);
    out += line.dump();
  } else {
    out += std::to_string(hit.kind);
    out += '\t';
    out += std::to_string(ToUint(hit.oid));
    for (const std::u16string* text : {&hit.title, &hit.left, &hit.right}) {
      out += '\t';
      AppendUtf8(*text, out);
    }
  }
  out += '\n';
}

// The last line for a person watching: "12 hits in 0.04 s".
std::string SummaryLine(std::size_t hits, std::chrono::steady_clock::duration taken) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", std::chrono::duration<double>(taken).count());
  return std::to_string(hits) + (hits == 1 ? " hit in " : " hits in ") + seconds + "\n";
}

constexpr const char* kHelpFooter =
    "Plain output: one line per hit, five fields separated by tabs:\n"
    "  1. kind: 0 alarm note, 1 appointment, 2 contact, 3 task, 4 all-day appointment\n"
    "  2. record identifier (decimal)\n"
    "  3. title: an alarm note's alarm time, an appointment's or task's subject, a\n"
    "     contact's display name\n"
    "  4. the kind's label (Alarm Note, Appointment, Contact, Task, ...)\n"
    "  5. the second line's right side: date and time of an appointment, date of a task\n"
    "     or all-day appointment, a contact's telephone or e-mail; may be empty\n"
    "\n"
    "--json writes one object per hit instead: oid, kind, kindName, ref, date (variant),\n"
    "title, left, right, and when (local date and time) for hits that have a date.";

// RunFindCli without its last resort for exceptions.
int Search(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool errIsTerminal) {
  CLI::App app{"Searches the device's contacts, appointments, tasks and alarm notes.",
               "qvfind-cli"};
  app.footer(kHelpFooter);
  std::string device;
  std::string kinds = "all";
  std::optional<int> searchType;  // else Find's stored option
  bool caseSensitive = false;
  bool typeAhead = false;
  bool json = false;
  std::string text;
  auto* deviceOption =
      app.add_option("--device", device, "the device folder (else $QV_DEVICE, else the default)");
  app.add_option("--kinds", kinds,
                 "all, alarmnotes, appointments, contacts, tasks (comma-separated)");
  app.add_option("--search-type", searchType,
                 "0 text, categories and notes; 1 text and categories; 2 notes")
      ->check(CLI::Range(0, 2));
  app.add_flag("--case-sensitive", caseSensitive, "match case");
  app.add_flag("--type-ahead", typeAhead, "prefetch every prefix of TEXT first, as typing would");
  app.add_flag("--json", json, "one JSON object per hit");
  app.add_option("TEXT", text, "the text to search for")->required();
  // An empty --device would silently mean the default device; CLI11 would even take the
  // word after "--device=" for the folder.
  const char* const emptyDevice =
      "qvfind-cli: --device is empty: give the device folder, or leave --device out for "
      "$QV_DEVICE, else the default device\n";
  for (const auto& arg : args) {
    if (arg == "--") break;
    if (arg == "--device=") {
      err << emptyDevice;
      return 2;
    }
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "qvfind-cli: " << OneLine(e.what()) << '\n';
    return 2;
  }
  if (deviceOption->count() > 0 && device.empty()) {
    err << emptyDevice;
    return 2;
  }
  std::uint32_t mask = 0;
  if (!ParseKinds(kinds, &mask)) {
    err << "qvfind-cli: --kinds: expected all, alarmnotes, appointments, contacts or tasks\n";
    return 2;
  }
  const std::u16string search = ToUtf16(text);
  if (search.empty()) {
    err << "qvfind-cli: the search text is empty\n";
    return 2;
  }
  if (ToUtf8(search) != text) {
    err << "qvfind-cli: the search text is not valid UTF-8\n";
    return 2;
  }
  // The search form holds no more; a longer text would only be cut, after a prefetch of
  // each of its prefixes with --type-ahead.
  if (search.size() > kMaxRequestText) {
    err << "qvfind-cli: the search text is longer than " << kMaxRequestText
        << " characters (UTF-16 units)\n";
    return 2;
  }
  const std::filesystem::path root =
      device.empty() ? DefaultDeviceRoot() : std::filesystem::path(device);
  if (!DeviceExists(root)) {
    err << "qvfind-cli: no device at " << root.string()
        << " (choose a device with --device DIR or $QV_DEVICE; make one with: qvdevice init "
           "--device DIR)\n";
    return 1;
  }
  SetDeviceRoot(root);
  // The engine answers a missing database with no hits; a store that cannot be read at
  // all is an error.
  if (!CheckDevice()) {
    err << "qvfind-cli: " << LastErrorText() << '\n';
    return 1;
  }

  const auto began = std::chrono::steady_clock::now();
  // The workers read the options at each request, so they are set before the first.
  MatchOptions options;
  ConsoleForm form;
  SearchEngine engine(&options);
  if (!engine.Start(&form)) {
    err << "qvfind-cli: the search engine could not start\n";
    return 1;
  }
  // Find's stored options, as the program loads them at start-up (read while the
  // workers start); the flags change them for this run only.
  SearchOptions stored;
  stored.Load();
  options = stored.ToMatchOptions();
  if (searchType) options.searchType = *searchType;
  if (caseSensitive) options.searchCase = kCaseSensitive;
  engine.SetKinds(mask);
  if (typeAhead) {
    for (std::size_t n = 1; n <= search.size(); ++n)
      engine.Prefetch(search.substr(0, n));
  }
  engine.Search(search);
  // The lines of each batch of messages are written at once.
  std::string lines;
  std::size_t hits = 0;
  while (true) {
    lines.clear();
    for (const Message& message : form.Take()) {
      if (message.message == QFM_HIT) {
        if (const auto* hit = message.Get<FindHit>()) {
          FormatHit(*hit, json, lines);
          ++hits;
        }
      } else if (message.message == QFM_SEARCH_FINISHED) {
        out << lines;
        out.flush();
        if (errIsTerminal) err << SummaryLine(hits, std::chrono::steady_clock::now() - began);
        return 0;
      } else if (message.message == QFM_ENGINE_FAILED) {
        out << lines;
        err << "qvfind-cli: the search workers could not start\n";
        return 1;
      }
    }
    out << lines;
  }
}

}  // namespace

int RunFindCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool errIsTerminal) {
  // Nothing may escape: every failure is one line and a status.
  try {
    return Search(args, out, err, errIsTerminal);
  } catch (const std::bad_alloc&) {
    err << "qvfind-cli: out of memory\n";
  } catch (const std::exception& e) {
    err << "qvfind-cli: " << OneLine(e.what()) << '\n';
  }
  return 1;
}

}  // namespace qv::find
