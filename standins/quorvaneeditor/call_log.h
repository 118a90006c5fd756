// The call log of the stand-in editor and dialer libraries: one line per call into them,
// appended to the file named by $QV_EDITOR_LOG (docs/editor.md gives the format).
//
// Rules kept on purpose:
//  1. A line is the function's name followed by its fields, each "key=value", separated
//     by single blanks; values hold no blank. Numbers are decimal, byte records are
//     "size=N bytes=HEX" with two lowercase hex digits per byte.
//  2. The file is opened, appended to and closed for every line, so the lines written
//     before a crash stay, and a test may read the log between calls.
//  3. Without $QV_EDITOR_LOG, or when the file cannot be written, nothing is logged and
//     the call goes on.
//
// Threading: the libraries are called on one thread; a line is one write, so lines of
// two processes sharing a log do not mix within a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::standins {

inline constexpr char kCallLogVariable[] = "QV_EDITOR_LOG";

// Builds one line (rule 1).
class CallLine {
 public:
  explicit CallLine(std::string_view function) : text_(function) {}

  CallLine& Field(std::string_view key, std::string_view value);
  CallLine& Number(std::string_view key, std::int64_t value);
  CallLine& Unsigned(std::string_view key, std::uint64_t value);
  CallLine& Bytes(std::span<const std::uint8_t> bytes);

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Appends the line and a newline to the log (rules 2 and 3).
void AppendToCallLog(const CallLine& line);

// Two lowercase hex digits per byte.
std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace qv::standins
