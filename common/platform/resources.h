// Resource libraries: the suite's texts by number, from a shared library that lies
// beside the programs and is loaded at run time.
//
// A resource library "NAME" is the host file libNAME.so in the programs' folder
// (ProgramHostFolder). It exports one C function, kResourceStringEntry, that returns the
// text of a string number as a null-terminated UTF-16 string with static storage, or
// null for a number it does not have.
//
// Rules kept on purpose:
//  1. LoadString copies at most cchBuffer - 1 characters and a terminator and returns
//     the number of characters copied; a missing number (or an invalid module) gives 0
//     and, when there is room, an empty string. A null buffer or cchBuffer < 1 writes
//     nothing and gives 0.
//  2. Texts from a resource library are never used as a printf format:
//     FormatMessageText knows %d, %u, %s and %% only and writes anything else as it
//     stands.
//  3. SuiteResources() loads the suite's library once; when it is missing, every text
//     comes back empty and callers carry on with empty texts.
//
// Threading: a ResourceModule may be read from any thread; it is loaded and destroyed
// by its owner. SuiteResources() may be called from any thread and is never unloaded.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qv::platform {

// The entry point every resource library exports.
extern "C" {
using ResourceStringEntry = const char16_t* (*)(std::uint32_t id);
}
inline constexpr char kResourceStringEntry[] = "QvResourceString";

// The suite's resource library.
inline constexpr char16_t kSuiteResourceLibrary[] = u"quorvaneres";

// A shared library lib<name>.so from the programs' folder, whose functions a program looks
// up by name; unloads it when destroyed. Move-only.
class ProgramLibrary {
 public:
  ProgramLibrary() = default;
  ~ProgramLibrary();
  ProgramLibrary(ProgramLibrary&& other) noexcept;
  ProgramLibrary& operator=(ProgramLibrary&& other) noexcept;
  ProgramLibrary(const ProgramLibrary&) = delete;
  ProgramLibrary& operator=(const ProgramLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The exported symbol `name`, or null (also when nothing is loaded).
  void* Symbol(const char* name) const;
  // The exported function `name` as type F, or null.
  template <class F>
  F Function(const char* name) const {
    // POSIX guarantees that dlsym's object pointer converts to a function pointer.
    return reinterpret_cast<F>(Symbol(name));
  }

 private:
  friend ProgramLibrary LoadProgramLibrary(std::u16string_view name);
  explicit ProgramLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// Loads lib<name>.so from the programs' folder. Nothing loaded, with the last error set,
// when the name is empty or holds "/" or NUL (ERROR_INVALID_NAME) or the file cannot be
// loaded (ERROR_FILE_NOT_FOUND).
ProgramLibrary LoadProgramLibrary(std::u16string_view name);

// A loaded resource library; unloads it when destroyed. Move-only.
class ResourceModule {
 public:
  ResourceModule() = default;
  ResourceModule(ResourceModule&& other) noexcept;
  ResourceModule& operator=(ResourceModule&& other) noexcept;
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;

  bool valid() const { return library_.loaded(); }
  explicit operator bool() const { return valid(); }

  // The text of a string number, or null; it lives as long as the module is loaded.
  const char16_t* Find(std::uint32_t id) const;
  // Another exported entry of the library (bitmaps, dialog templates, menus), or null
  // when the library does not export it. Valid while the module is loaded.
  void* Entry(const char* name) const;

 private:
  friend ResourceModule LoadResourceLibrary(std::u16string_view name);
  ResourceModule(ProgramLibrary library, ResourceStringEntry entry)
      : library_(std::move(library)), entry_(entry) {}

  ProgramLibrary library_;
  ResourceStringEntry entry_ = nullptr;
};

// Loads lib<name>.so from the programs' folder. Invalid module, with the last error set,
// when the name is empty or holds "/" (ERROR_INVALID_NAME), the file cannot be loaded
// (ERROR_FILE_NOT_FOUND) or it lacks the entry point (ERROR_NOT_FOUND).
ResourceModule LoadResourceLibrary(std::u16string_view name);

// Rule 1.
int LoadString(const ResourceModule& module, std::uint32_t id, char16_t* buffer, int cchBuffer);
// The whole text of a string number; empty when it is missing.
std::u16string LoadResourceString(const ResourceModule& module, std::uint32_t id);
// The text inside the library, without a copy; valid while the module is loaded. Empty
// when it is missing.
std::u16string_view ResourceText(const ResourceModule& module, std::uint32_t id);

// Writes "KIND ID of the resource library: ERROR" to stderr the first time a KIND and
// ID come: a resource that does not parse is a fault of the library, said once.
void ReportBrokenResource(std::string_view kind, std::uint32_t id, std::string_view error);

// The suite's resource library, loaded on first use (rule 3).
const ResourceModule& SuiteResources();
// A text of the suite's resource library; empty when it or the number is missing.
std::u16string SuiteString(std::uint32_t id);

template <class T>
concept FormatNumber =
    std::integral<T> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
    !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

// One argument of FormatMessageText: a number or a text. It refers to the text it was
// made from, so it lives no longer than the call it is passed to. Implicit on purpose:
// arguments are written bare, as with printf.
class FormatArg {
 public:
  enum class Kind { Signed, Unsigned, Text };

  template <FormatNumber T>
  FormatArg(T value)
      : kind_(std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned),
        number_(static_cast<std::uint64_t>(value)) {}
  FormatArg(std::u16string_view text) : kind_(Kind::Text), text_(text) {}
  FormatArg(const std::u16string& text) : kind_(Kind::Text), text_(text) {}
  // A null pointer formats as an empty text.
  FormatArg(const char16_t* text)
      : kind_(Kind::Text),
        text_(text != nullptr ? std::u16string_view(text) : std::u16string_view()) {}

  Kind kind() const { return kind_; }
  // The number as it was given (two's complement for a negative one).
  std::uint64_t number() const { return number_; }
  std::u16string_view text() const { return text_; }

 private:
  Kind kind_;
  std::uint64_t number_ = 0;
  std::u16string_view text_;
};

// Formats a message (rule 2). Each %d, %u or %s takes the next argument: %d writes a
// number in decimal (a negative one with its sign), %u writes it unsigned (a negative number that
// fits in 32 bits as its 32-bit two's complement, as the classic formatter did for an int), %s
// writes a text. A directive whose argument is missing, or of the other kind (a text for
// %d, a number for %s), is written as it stands; the mismatched argument is used up.
// "%%" writes "%"; any other "%" is written as it stands and takes no argument.
// Arguments left over are ignored.
std::u16string FormatMessageTextList(std::u16string_view format, std::span<const FormatArg> args);

template <class... Args>
std::u16string FormatMessageText(std::u16string_view format, const Args&... args) {
  // One spare element, so that the array is never empty.
  const FormatArg list[sizeof...(Args) + 1] = {FormatArg(args)..., FormatArg(0)};
  return FormatMessageTextList(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace qv::platform
