/*
 * Builds log lines as text and appends each to the file named by the environment. CallLine's
 * methods return the object, so calls chain, and the numeric and byte forms all end in Field,
 * which alone sets the separators.
 */
#include "standins/quorvaneeditor/call_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace qv::standins {

CallLine& CallLine::Field(std::string_view key, std::string_view value) {
  text_ += ' ';
  text_ += key;
  text_ += '=';
  text_ += value;
  return *this;
}

CallLine& CallLine::Number(std::string_view key, std::int64_t value) {
  return Field(key, std::to_string(value));
}

CallLine& CallLine::Unsigned(std::string_view key, std::uint64_t value) {
  return Field(key, std::to_string(value));
}

CallLine& CallLine::Bytes(std::span<const std::uint8_t> bytes) {
  Unsigned("size", bytes.size());
  return Field("bytes", HexBytes(bytes));
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const std::uint8_t byte : bytes) {
    // High half first: 0xbc gives 'b' (11), then 'c' (12).
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

void AppendToCallLog(const CallLine& line) {
  // Read on each call, so a changed variable takes effect at the next line.
  const char* path = std::getenv(kCallLogVariable);
  if (path == nullptr || path[0] == '\0') return;
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write per line (O_APPEND), so concurrent writers never split a line.
  const std::string text = line.text() + '\n';
  std::size_t done = 0;
  // A short write resumes at the first unwritten byte; an error or zero drops the rest, and the
  // caller is not told.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace qv::standins
