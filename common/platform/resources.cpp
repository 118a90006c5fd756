/*
 * Opens shared libraries from the programs' folder, reads numbered texts out of them and formats
 * messages with typed arguments. LoadResourceLibrary builds on LoadProgramLibrary and pairs the
 * open handle with the text function found in it; ResourceText calls that function, and LoadString
 * and LoadResourceString copy from the view it gives. A handle has one owner at a time, and views
 * end with the module that gave them. A failed load sets the last error and returns an empty
 * object, on which lookups give null or an empty text.
 */
#include "common/platform/resources.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/text.h"

namespace qv::platform {

ProgramLibrary::~ProgramLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

ProgramLibrary::ProgramLibrary(ProgramLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

// Whatever this object held is closed first, so pointers and texts taken from the old library must
// no longer be used. The self check keeps the handle from being closed and then kept.
ProgramLibrary& ProgramLibrary::operator=(ProgramLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void* ProgramLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return dlsym(handle_, name);
}

namespace {

std::filesystem::path ProgramLibraryPath(std::u16string_view name) {
  return ProgramHostFolder() / ("lib" + ToUtf8(name) + ".so");
}

}  // namespace

ProgramLibrary LoadProgramLibrary(std::u16string_view name) {
  // The length 2 is given because a plain literal would end at its NUL. A "/" would lead out of
  // the folder, and a NUL would cut the path short at c_str().
  if (name.empty() ||
      name.find_first_of(std::u16string_view(u"/\0", 2)) != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_NAME, "resource library name: " + ToUtf8(name));
    return {};
  }
  const std::filesystem::path path = ProgramLibraryPath(name);
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load and
  // not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    SetLastError(ERROR_FILE_NOT_FOUND, why != nullptr ? why : path.string());
    return {};
  }
  return ProgramLibrary(handle);
}

ResourceModule::ResourceModule(ResourceModule&& other) noexcept
    : library_(std::move(other.library_)), entry_(std::exchange(other.entry_, nullptr)) {}

// entry_ points into the library, so both move together: a moved-from module has neither, and Find
// on it returns null instead of calling into code it no longer owns.
ResourceModule& ResourceModule::operator=(ResourceModule&& other) noexcept {
  if (this != &other) {
    library_ = std::move(other.library_);
    entry_ = std::exchange(other.entry_, nullptr);
  }
  return *this;
}

void* ResourceModule::Entry(const char* name) const {
  return library_.Symbol(name);
}

const char16_t* ResourceModule::Find(std::uint32_t id) const {
  return entry_ != nullptr ? entry_(id) : nullptr;
}

void ReportBrokenResource(std::string_view kind, std::uint32_t id, std::string_view error) {
  static std::mutex reportedLock;
  static std::set<std::pair<std::string, std::uint32_t>> reported;
  // The lock covers the output as well as the set, so two threads reporting the same pair print
  // one line.
  std::lock_guard lock(reportedLock);
  if (reported.emplace(std::string(kind), id).second) {
    std::fprintf(stderr, "%.*s %u of the resource library: %.*s\n", static_cast<int>(kind.size()),
                 kind.data(), id, static_cast<int>(error.size()), error.data());
  }
}

ResourceModule LoadResourceLibrary(std::u16string_view name) {
  ProgramLibrary library = LoadProgramLibrary(name);
  if (!library.loaded()) return {};
  const auto entry = library.Function<ResourceStringEntry>(kResourceStringEntry);
  if (entry == nullptr) {
    // Returning from here destroys the local library, which unloads the file again.
    SetLastError(ERROR_NOT_FOUND,
                 ProgramLibraryPath(name).string() + " has no " + kResourceStringEntry);
    return {};
  }
  return ResourceModule(std::move(library), entry);
}

std::u16string_view ResourceText(const ResourceModule& module, std::uint32_t id) {
  const char16_t* text = module.Find(id);
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

int LoadString(const ResourceModule& module, std::uint32_t id, char16_t* buffer, int cchBuffer) {
  if (buffer == nullptr || cchBuffer < 1) return 0;
  const std::u16string_view text = ResourceText(module, id);
  // One place is kept for the terminator: with cchBuffer 5, a text of 11 characters gives min(11,
  // 4) = 4, and the terminator goes to buffer[4].
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(cchBuffer - 1));
  std::copy_n(text.data(), count, buffer);
  buffer[count] = u'\0';
  return static_cast<int>(count);
}

std::u16string LoadResourceString(const ResourceModule& module, std::uint32_t id) {
  return std::u16string(ResourceText(module, id));
}

// The static's initialisation runs once even when threads race for it. A failed load is kept too:
// the invalid module stays for the rest of the process and is not tried again.
const ResourceModule& SuiteResources() {
  // Never destroyed: texts handed out as views stay valid until the process ends, also
  // for code that runs during exit.
  static const ResourceModule* const module =
      new ResourceModule(LoadResourceLibrary(kSuiteResourceLibrary));
  return *module;
}

std::u16string SuiteString(std::uint32_t id) {
  return LoadResourceString(SuiteResources(), id);
}

namespace {

void AppendDecimal(std::u16string& out, std::uint64_t value, bool negative) {
  char16_t digits[24];
  int n = 0;
  // Digits come out lowest first and are written back in reverse. The body runs before the test so
  // that 0 gives "0"; the largest 64-bit value needs 20 of the 24 places.
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (negative) out.push_back(u'-');
  while (n > 0)
    out.push_back(digits[--n]);
}

}  // namespace

std::u16string FormatMessageTextList(std::u16string_view format, std::span<const FormatArg> args) {
  std::u16string out;
  out.reserve(format.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    // A "%" at the very end has no directive after it and is copied like other characters, which
    // also keeps format[i + 1] in range.
    if (c != u'%' || i + 1 == format.size()) {
      out.push_back(c);
      continue;
    }
    const char16_t directive = format[i + 1];
    if (directive == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    if (directive != u'd' && directive != u'u' && directive != u's') {
      out.push_back(c);  // not ours: written as it stands, the next character follows
      continue;
    }
    ++i;
    if (next == args.size()) {
      out.append({u'%', directive});
      continue;
    }
    // The argument is taken before its kind is checked, so a mismatch still moves on to the next
    // one.
    const FormatArg& arg = args[next++];
    const bool isText = arg.kind() == FormatArg::Kind::Text;
    if ((directive == u's') != isText) {
      out.append({u'%', directive});
      continue;
    }
    if (directive == u's') {
      // The text goes straight to the output and is not scanned again, so a "%d" inside it stays
      // as it is.
      out.append(arg.text());
      continue;
    }
    const std::uint64_t bits = arg.number();
    const auto value = static_cast<std::int64_t>(bits);
    const bool negative = arg.kind() == FormatArg::Kind::Signed && value < 0;
    if (!negative) {
      AppendDecimal(out, bits, false);
    } else if (directive == u'd') {
      // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose positive
      // counterpart does not fit in int64_t.
      AppendDecimal(out, 0 - bits, true);
    } else if (value >= std::numeric_limits<std::int32_t>::min()) {
      // -1 is cut to its low 32 bits and gives 4294967295; -5000000000 is below the 32-bit range
      // and keeps all 64 bits, giving 18446744068709551616.
      AppendDecimal(out, static_cast<std::uint32_t>(bits), false);
    } else {
      AppendDecimal(out, bits, false);
    }
  }
  return out;
}

}  // namespace qv::platform
