/*
 * Starts a private Xvfb server and operates it through command-line X tools, whose text output is
 * parsed into window ids, titles and geometry. The constructor spawns the server and learns its
 * display number through a pipe; the name and pid are stored only once that has worked, otherwise
 * an error text is. Queries and input then go through RunTool, which starts one short-lived
 * process per call with DISPLAY pointing at this server, while StartClient leaves its process
 * running. The waiting methods repeat a query until it holds or a deadline passes. Stop ends the
 * clients and then the server, and the destructor also removes the scratch folder.
 */
#include "testing/real_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace qv::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each poll starts at least one tool process, so the pause also limits how many are spawned.
constexpr std::chrono::milliseconds kPollPause{50};

// This process's environment with DISPLAY replaced (or left out when `display` is empty).
std::vector<std::string> EnvironmentFor(const std::string& display) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The 8 characters include the equals sign, so a variable whose name merely begins with
    // DISPLAY is kept.
    if (std::strncmp(*entry, "DISPLAY=", 8) != 0) env.emplace_back(*entry);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

// The pointers refer into `texts`, which must stay alive and unchanged until the spawn call has
// returned. The closing null is the end mark that argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Waits for `pid` up to `timeout`; kills it when it is still running then. Its exit code,
// or -1 when it was killed or ended by a signal.
int Reap(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    // The child is looked at before the clock, so even a zero timeout collects one that has
    // already ended instead of killing it.
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (got < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // SIGKILL does not remove the process entry; this blocking wait does, and is repeated when a
      // signal interrupts it.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Reads `fd` to its end or `deadline`; false on time-out.
bool ReadAll(int fd, std::string* out, Clock::time_point deadline) {
  // The end comes only when every copy of the write end is closed, so callers must close their own
  // copy before calling.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // A time-out of poll goes back to the top, where the check of the remaining time returns
    // false.
    if (ready <= 0) continue;
    char chunk[65536];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    out->append(chunk, static_cast<std::size_t>(got));
  }
}

// A file that cannot be opened gives an empty string.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Reads decimal ids separated by white space and stops at the first thing that is not a number:
// "2097153\n2097160\n" gives two windows, empty output gives none.
std::vector<XWindow> WindowIds(const std::string& output) {
  std::vector<XWindow> windows;
  std::istringstream in(output);
  for (unsigned long id; in >> id;)
    windows.push_back(static_cast<XWindow>(id));
  return windows;
}

}  // namespace

RealDisplay::RealDisplay(int width, int height) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char scratch[] = "/tmp/qv-display-XXXXXX";
  if (mkdtemp(scratch) == nullptr) {
    error_ = std::string("no scratch folder: ") + std::strerror(errno);
    return;
  }
  // Stored at once, so that the destructor removes the folder even when a later step here fails.
  scratch_ = scratch;
  const fs::path log = scratch_ / "xvfb.log";

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  // The server writes its display number to descriptor 3 (rule 1); dup2 in the child
  // clears close-on-exec there. A descriptor above 3 keeps the dup2 from being a no-op.
  const int writeEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
  close(ends[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The server's error output goes to a file because it is quoted in `error_` when no display
  // comes up.
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, writeEnd, 3);
  // With -displayfd the server picks a free display number itself, so several instances can run
  // side by side. A width of 1280 and height of 800 give the screen "1280x800x24". Without
  // -noreset the server would reset whenever its last client leaves, which here could be after
  // every tool call.
  std::vector<std::string> args = {
      "Xvfb",      "-displayfd", "3",
      "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
      "-nolisten", "tcp",        "-noreset"};
  std::vector<std::string> env = EnvironmentFor("");
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process still held the write end, ReadAll would never see the end of the pipe and
  // would use up its whole 30 seconds.
  close(writeEnd);
  // posix_spawnp returns the error number itself, so that value and not errno goes to strerror.
  if (spawned != 0) {
    close(ends[0]);
    error_ = "Xvfb cannot be started (" + std::string(std::strerror(spawned)) +
             "): install the package xvfb (scripts/install-deps)";
    return;
  }
  std::string number;
  const bool answered = ReadAll(ends[0], &number, Clock::now() + std::chrono::seconds(30));
  close(ends[0]);
  // The answer ends in a newline: "99\n" becomes "99" and the display name ":99".
  while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
    number.pop_back();
  if (!answered || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    // Ended (or hung) without taking connections.
    kill(pid, SIGKILL);
    // The pid was not stored yet, so Stop would not know this process; it has to be collected
    // here.
    Reap(pid, std::chrono::seconds(5));
    error_ = "Xvfb did not start a display: " + FileText(log);
    return;
  }
  name_ = ":" + number;
  serverPid_ = pid;
}

RealDisplay::~RealDisplay() {
  Stop();
  if (!scratch_.empty()) {
    // The overload with an error code does not throw on a failed removal, as suits a destructor.
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }
}

// Clients go first, while their display still exists, so they can shut down in an orderly way.
// Each one has up to 10 seconds before Reap kills it, so the worst case grows with their number.
void RealDisplay::Stop() {
  for (const pid_t client : clients_) {
    kill(client, SIGTERM);
    Reap(client, std::chrono::seconds(10));
  }
  clients_.clear();
  // Makes a second call harmless, as from the destructor after an explicit Stop. It also keeps the
  // -1 set below away from kill, where it would mean every process this user may signal.
  if (serverPid_ <= 0) return;
  kill(serverPid_, SIGTERM);
  Reap(serverPid_, std::chrono::seconds(10));
  serverPid_ = -1;
}

// Only standard output is captured; the tool's error output goes wherever this process's does, so
// it never mixes with the text being parsed. When the tool cannot be started, the result is
// returned as it was initialised.
RealDisplay::ToolResult RealDisplay::RunTool(const std::vector<std::string>& argv,
                                             std::chrono::milliseconds timeout) const {
  ToolResult result;
  if (!ok() || argv.empty()) return result;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  std::vector<std::string> args = argv;
  std::vector<std::string> env = EnvironmentFor(name_);
  std::vector<char*> argPointers = Pointers(args);
  std::vector<char*> envPointers = Pointers(env);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(),
                                   envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    return result;
  }
  const auto deadline = Clock::now() + timeout;
  // Output is drained before waiting for the exit, since a tool that fills the pipe would block
  // and never end. Both steps share one deadline: with 10 seconds allowed and output ending after
  // 3, about 7 remain for the exit. After a read time-out, Reap gets zero and kills a tool that is
  // still running.
  const bool ended = ReadAll(ends[0], &result.output, deadline);
  close(ends[0]);
  result.exitCode = Reap(
      pid, ended ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                 : std::chrono::milliseconds(0));
  return result;
}

// xdotool treats the pattern as a regular expression, and only mapped windows are listed. No match
// gives an empty list.
std::vector<XWindow> RealDisplay::FindWindowsByClass(std::string_view pattern) const {
  return WindowIds(
      RunTool({"xdotool", "search", "--onlyvisible", "--class", std::string(pattern)}).output);
}

std::vector<XWindow> RealDisplay::FindWindowsByTitle(std::string_view pattern) const {
  return WindowIds(
      RunTool({"xdotool", "search", "--onlyvisible", "--name", std::string(pattern)}).output);
}

std::optional<XWindow> RealDisplay::WaitForWindowByClass(std::string_view pattern,
                                                         std::chrono::milliseconds timeout) const {
  // The deadline is tested after the search, so there is at least one search even with a zero
  // timeout. A search in progress is not cut short by it, so the call can last longer than
  // `timeout`.
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::vector<XWindow> found = FindWindowsByClass(pattern);
    if (!found.empty()) return found.front();
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollPause);
  }
}

bool RealDisplay::WaitForNoWindowByClass(std::string_view pattern,
                                         std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (FindWindowsByClass(pattern).empty()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollPause);
  }
}

std::string RealDisplay::WindowTitle(XWindow window) const {
  std::string title = RunTool({"xdotool", "getwindowname", std::to_string(window)}).output;
  // Removes just the newline that xdotool adds, so other trailing characters of the title survive.
  if (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

std::optional<std::pair<std::string, std::string>> RealDisplay::WindowClass(XWindow window) const {
  // WM_CLASS(STRING) = "instance", "Class"
  const std::string output = RunTool({"xprop", "-id", std::to_string(window), "WM_CLASS"}).output;
  std::vector<std::string> quoted;
  // Each pass takes the text between one pair of quotes and jumps to the next opening quote, so `=
  // "viewer", "Viewer"` gives viewer and Viewer. A window without the property prints no quotes
  // and ends as nullopt.
  for (std::size_t at = output.find('"'); at != std::string::npos;) {
    const std::size_t end = output.find('"', at + 1);
    if (end == std::string::npos) break;
    quoted.push_back(output.substr(at + 1, end - at - 1));
    at = output.find('"', end + 1);
  }
  if (quoted.size() != 2) return std::nullopt;
  return std::make_pair(quoted[0], quoted[1]);
}

std::optional<RealDisplay::Geometry> RealDisplay::WindowGeometry(XWindow window) const {
  const ToolResult result =
      RunTool({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
  if (result.exitCode != 0) return std::nullopt;
  Geometry geometry;
  std::istringstream in(result.output);
  int found = 0;
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    // The tool prints lines such as WIDTH=640; keys other than these four are skipped and not
    // counted.
    int* field = key == "X"        ? &geometry.x
                 : key == "Y"      ? &geometry.y
                 : key == "WIDTH"  ? &geometry.width
                 : key == "HEIGHT" ? &geometry.height
                                   : nullptr;
    if (field == nullptr) continue;
    *field = value;
    ++found;
  }
  // All four values must have been seen, so a partly filled geometry is never returned.
  if (found != 4) return std::nullopt;
  return geometry;
}

std::vector<XWindow> RealDisplay::StackingOrder() const {
  // "     0x200001 "name": ("instance" "Class")  100x100+0+0  +0+0", top first.
  std::vector<XWindow> windows;
  std::istringstream in(RunTool({"xwininfo", "-root", "-children"}).output);
  for (std::string line; std::getline(in, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    // Keeps only the lines of child windows; headings such as the count of children do not begin
    // with 0x.
    if (start == std::string::npos || line.compare(start, 2, "0x") != 0) continue;
    windows.push_back(static_cast<XWindow>(std::strtoul(line.c_str() + start, nullptr, 16)));
  }
  // Reversed to bottom first, so a later position means a higher window, which WaitUntilAbove
  // relies on.
  std::reverse(windows.begin(), windows.end());
  return windows;
}

bool RealDisplay::WaitUntilAbove(XWindow upper, XWindow lower,
                                 std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::vector<XWindow> stack = StackingOrder();
    const auto up = std::find(stack.begin(), stack.end(), upper);
    const auto low = std::find(stack.begin(), stack.end(), lower);
    // Both windows must be direct children of the root, the only ones listed. One that is missing
    // counts as not there yet and is polled for again.
    if (up != stack.end() && low != stack.end() && up > low) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollPause);
  }
}

// True says only that the process was started, not that it has a window yet; WaitForWindowByClass
// can be used for that. The pid is kept so that Stop can end and collect the client.
bool RealDisplay::StartClient(const std::vector<std::string>& argv) {
  if (!ok() || argv.empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = argv;
  std::vector<std::string> env = EnvironmentFor(name_);
  std::vector<char*> argPointers = Pointers(args);
  std::vector<char*> envPointers = Pointers(env);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(),
                                   envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  clients_.push_back(pid);
  return true;
}

std::optional<XWindow> RealDisplay::FocusedWindow() const {
  const ToolResult result = RunTool({"xdotool", "getwindowfocus"});
  const std::vector<XWindow> windows = WindowIds(result.output);
  if (result.exitCode != 0 || windows.size() != 1) return std::nullopt;
  return windows.front();
}

bool RealDisplay::WaitForFocus(XWindow window, std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // An empty optional never equals a window, so a failed query counts as not focused yet.
    if (FocusedWindow() == window) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollPause);
  }
}

bool RealDisplay::Focus(XWindow window) const {
  // With --sync the tool waits for the focus to change; if it is killed at RunTool's time limit,
  // the exit code is -1 and the result false.
  return RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)}).exitCode == 0;
}

bool RealDisplay::Click(XWindow window, int x, int y, int button) const {
  // One xdotool run does both steps in order, so the click follows the move. The coordinates are
  // relative to the window's upper left corner.
  return RunTool({"xdotool", "mousemove", "--sync", "--window", std::to_string(window),
                  std::to_string(x), std::to_string(y), "click", std::to_string(button)})
             .exitCode == 0;
}

// No window is named, so the keys go to whichever has the focus; set it first. The whole text is
// one argument, a single key or a chord such as "ctrl+c".
bool RealDisplay::Key(std::string_view keys) const {
  return RunTool({"xdotool", "key", std::string(keys)}).exitCode == 0;
}

bool RealDisplay::Type(std::string_view text) const {
  // The double dash ends the options, so a text such as "-5" is typed instead of being read as
  // one.
  return RunTool({"xdotool", "type", "--", std::string(text)}).exitCode == 0;
}

// Goes from the xwd dump through a portable anymap to PNG, the last two tools delivering their
// bytes on standard output. The target is written only after all three succeeded, so a failing
// tool leaves an earlier file there untouched. Intermediate files left by an early return go with
// the scratch folder.
bool RealDisplay::Screenshot(const fs::path& png) const {
  const fs::path xwd = scratch_ / "screen.xwd";
  const fs::path pnm = scratch_ / "screen.pnm";
  if (RunTool({"xwd", "-root", "-silent", "-out", xwd.string()}).exitCode != 0) return false;
  const ToolResult anymap = RunTool({"xwdtopnm", xwd.string()});
  if (anymap.exitCode != 0 || !WriteFile(pnm, anymap.output)) return false;
  const ToolResult encoded = RunTool({"pnmtopng", pnm.string()});
  if (encoded.exitCode != 0) return false;
  std::error_code ignored;
  fs::remove(xwd, ignored);
  fs::remove(pnm, ignored);
  return WriteFile(png, encoded.output);
}

}  // namespace qv::testing
