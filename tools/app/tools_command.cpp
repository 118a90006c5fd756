/*
 * Runs one backup, restore or reset from command-line arguments and answers with an exit status.
 * CLI11 parses the arguments and refuses bad combinations; the checks it cannot make, such as item
 * lists and device paths, follow in the branch of the chosen action. Only when these have passed
 * does each branch call start, which asks for the device and then closes the main application,
 * before handing over to RunBackup, RunRestore or RunReset. Results go to `out`, while argument
 * errors and failure reasons go to `err`.
 */
#include "tools/app/tools_command.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>

#include "common/platform/files.h"
#include "common/platform/text.h"
#include "tools/archive/archive.h"

namespace qv::tools {
namespace {

using platform::ToUtf16;
using platform::ToUtf8;

// The device path an argument names (rule 4), or nothing.
std::optional<std::u16string> DevicePathOf(const std::string& argument) {
  // A leading backslash marks a device path, which is passed on as written, without a check that
  // it exists.
  if (!argument.empty() && argument.front() == '\\') return ToUtf16(argument);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(argument, error);
  if (error) return std::nullopt;
  // A relative path counts from the current directory. Normalising folds "." and ".." as text
  // first, so "a/../b" is matched against the device folders as "b" under that directory.
  return platform::HostToDevicePath(absolute.lexically_normal());
}

std::string OutsideDeviceText(const std::string& argument) {
  std::string text = argument +
                     " is not on the device: give a device path such as "
                     "\"\\My Documents\\Backups\", or a host folder inside the device";
  // The storage card is mentioned only when there is a host folder for it.
  if (const auto card = platform::StorageCardHostFolder()) {
    text += " or inside " + card->string() + " (\\Storage Card)";
  }
  return text;
}

// "colors,settings,links" in any order; nothing for an unknown or missing word.
std::optional<ItemChoice> ParseItems(const std::string& list) {
  // Order and repeats do not matter, as each word just sets its flag: "links,colors,links" chooses
  // two items. An empty word between commas, as in "colors,,links", is unknown and refuses the
  // whole list; an empty list sets nothing and is refused by Any below.
  ItemChoice items;
  std::stringstream words(list);
  std::string word;
  while (std::getline(words, word, ',')) {
    if (word == "colors") {
      items.colors = true;
    } else if (word == "settings") {
      items.settings = true;
    } else if (word == "links") {
      items.links = true;
    } else {
      return std::nullopt;
    }
  }
  if (!items.Any()) return std::nullopt;
  return items;
}

// Why a restore failed, for standard error.
std::string RestoreFailureText(int result, const std::string& item) {
  switch (result) {
    case kArchiveFileError:
      return "the file cannot be opened or is too short for an archive";
    case kArchiveWrongKind:
      return "the file is not a Quorvane " + item + " archive";
    case kArchiveNoSuiteKey:
      return "the device has no Quorvane settings key";
    case kArchiveNoItemStore:
      return "the contacts, calendar and tasks cannot be opened";
    default:
      // Codes without a text of their own are shown as the bare number.
      return "result " + std::to_string(result);
  }
}

}  // namespace

bool WantsCommand(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // Empty arguments alone still open the dialog; one with any text is enough for the command.
    if (!arg.empty()) return true;
  }
  return false;
}

int RunToolsCommand(const std::vector<std::string>& args, const CommandContext& context,
                    std::ostream& out, std::ostream& err) {
  CLI::App app{"Backs up, restores or resets the Quorvane suite's settings, colours and links.",
               "qvtools"};
  // These initial values stand when an option is missing. `item` starts empty so that a restore
  // without --item can be noticed after the parse.
  std::string backupFolder, restoreFile, resetItems, items = "colors,settings,links", item,
                                                     categoryColors = "no";
  bool yes = false;
  // The option pointers belong to `app`. They are kept for count(), which tells that an option was
  // given even when its value is empty.
  CLI::Option* backup =
      app.add_option("--backup", backupFolder, "back up into FOLDER")->type_name("FOLDER");
  CLI::Option* restore =
      app.add_option("--restore", restoreFile, "restore one item from FILE")->type_name("FILE");
  CLI::Option* reset =
      app.add_option("--reset", resetItems, "reset ITEMS (colors,settings,links) to defaults")
          ->type_name("ITEMS");
  app.add_option("--items", items, "what to back up (default: colors,settings,links)")
      ->type_name("ITEMS")
      ->needs(backup);
  app.add_option("--item", item, "what FILE holds")
      ->type_name("ITEM")
      ->check(CLI::IsMember({"links", "settings", "colors"}))
      ->needs(restore);
  app.add_option("--category-colors", categoryColors, "include the category colours (default: no)")
      ->type_name("ANSWER")
      ->check(CLI::IsMember({"yes", "no"}));
  app.add_flag("--yes", yes, "confirm a reset");
  // An exclusion in CLI11 works both ways, so these three cover each pair of actions.
  backup->excludes(restore)->excludes(reset);
  restore->excludes(reset);
  // Words it does not know are told in the order given, the first one named.
  app.allow_extras();
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 reads from the back
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kCommandOk;
  } catch (const CLI::ParseError& e) {
    err << "qvtools: " << e.what() << " (see qvtools --help)\n";
    return kCommandUsage;
  }

  // Returns the status as well, so a check can report and leave in one statement.
  auto usage = [&err](const std::string& text) {
    err << "qvtools: " << text << "\n";
    return kCommandUsage;
  };
  // With extras allowed, the parse accepts unknown words, and they are refused here: "--bakup" as
  // an unknown option, "backup" as an unexpected argument.
  if (const std::vector<std::string> extras = app.remaining(); !extras.empty()) {
    const std::string& first = extras.front();
    return usage((first.starts_with("-") ? "unknown option " : "unexpected argument ") + first +
                 " (see qvtools --help)");
  }
  // The arguments are good: the device must be there, and the main application goes.
  auto start = [&context, &err] {
    // Either callback may be empty; without `ready` the device counts as present.
    if (context.ready && !context.ready(err)) return false;
    if (context.closeMainApplication) context.closeMainApplication();
    return true;
  };
  ToolsOperations& operations = context.operations;
  const bool includeCategoryColors = categoryColors == "yes";
  // The question's text is ignored, since the answer was fixed on the command line.
  const CategoryColorsQuestion ask = [includeCategoryColors](std::u16string_view) {
    return includeCategoryColors;
  };

  if (backup->count() > 0) {
    if (backupFolder.empty()) {
      return usage("Invalid folder chosen.  Please select a folder for backup or restore.");
    }
    const std::optional<ItemChoice> chosen = ParseItems(items);
    if (!chosen) return usage("--items takes colors, settings and links, separated by commas");
    const std::optional<std::u16string> folder = DevicePathOf(backupFolder);
    if (!folder) return usage(OutsideDeviceText(backupFolder));
    if (!start()) return kCommandFailed;
    const BackupOutcome outcome = RunBackup(*folder, *chosen, operations, ask);
    // The report ends without a line break after links but with one after colours or settings, so
    // a backup without links prints a blank line at the end.
    out << ToUtf8(outcome.report) << "\n";
    return outcome.allSucceeded ? kCommandOk : kCommandFailed;
  }
  if (restore->count() > 0) {
    if (item.empty()) return usage("--restore needs --item links, settings or colors");
    const std::optional<std::u16string> archive = DevicePathOf(restoreFile);
    if (!archive) return usage(OutsideDeviceText(restoreFile));
    // IsMember has let through only three words and the empty case has returned, so the last
    // branch can only be "colors".
    const RestoreItem what = item == "links"      ? RestoreItem::kLinks
                             : item == "settings" ? RestoreItem::kSettings
                                                  : RestoreItem::kColors;
    if (!start()) return kCommandFailed;
    const int result = RunRestore(what, *archive, operations, ask);
    // The outcome text goes to `out` on failure too; only the reason goes to `err`.
    out << ToUtf8(RestoreOutcomeText(what, result)) << "\n";
    if (result == 0) return kCommandOk;
    err << "qvtools: " << restoreFile << ": " << RestoreFailureText(result, item) << "\n";
    return kCommandFailed;
  }
  if (reset->count() > 0) {
    const std::optional<ItemChoice> chosen = ParseItems(resetItems);
    if (!chosen) return usage("--reset takes colors, settings and links, separated by commas");
    // Checked after the list, so a wrong item is reported before a missing --yes, and before
    // start, so a refused reset leaves the main application open.
    if (!yes) return usage("a reset cannot be undone: add --yes to reset " + resetItems);
    if (!start()) return kCommandFailed;
    RunReset(*chosen, operations);
    out << ToUtf8(kResetFinishedText) << "\n";
    return kCommandOk;
  }
  // Reached when no action was named, for example with no arguments or with --yes alone.
  return usage("say what to do: --backup FOLDER, --restore FILE or --reset ITEMS");
}

}  // namespace qv::tools
