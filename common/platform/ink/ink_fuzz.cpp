// Fuzzes the ink-note reader and writer (docs/fuzzing.md). Whatever the bytes:
//  1. InkToString and ParseInkNote agree, and a blob that reads is exactly what
//     MakeInkNote writes for the note read from it;
//  2. the same bytes taken as a note to write either are refused for a stated reason or
//     read back as the same note.
// Reads outside the blob are the sanitizers' to find.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "common/platform/ink/ink.h"

namespace {

using qv::platform::InkNote;
using qv::platform::InkStroke;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckReaders(std::span<const std::uint8_t> blob) {
  InkNote note;
  const bool parsed = qv::platform::ParseInkNote(blob, &note);
  const auto text = qv::platform::InkToString(blob);
  if (!parsed) {
    Check(!text.has_value());
    return;
  }
  Check(note.text.empty() ? !text.has_value() : text == note.text);
  const auto again = qv::platform::MakeInkNote(note.text, note.strokes);
  Check(std::equal(again.begin(), again.end(), blob.begin(), blob.end()));
}

void CheckWriter(std::span<const std::uint8_t> bytes) {
  FuzzedDataProvider in(bytes.data(), bytes.size());
  InkNote note;
  bool writable = true;
  for (auto n = in.ConsumeIntegralInRange<int>(0, 64); n > 0; --n) {
    const auto unit = in.ConsumeIntegral<char16_t>();
    writable = writable && unit != 0;
    note.text += unit;
  }
  for (auto s = in.ConsumeIntegralInRange<int>(0, 8); s > 0; --s) {
    InkStroke& stroke = note.strokes.emplace_back();
    stroke.colour = in.ConsumeIntegral<std::uint32_t>();
    stroke.width = in.ConsumeIntegral<std::uint16_t>();
    for (auto p = in.ConsumeIntegralInRange<int>(0, 16); p > 0; --p)
      stroke.points.push_back(
          {in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>()});
    writable = writable && !stroke.points.empty() && (stroke.colour >> 24) == 0;
  }
  const auto blob = qv::platform::MakeInkNote(note.text, note.strokes);
  Check(blob.empty() == !writable);
  if (!writable) return;
  InkNote back;
  Check(qv::platform::ParseInkNote(blob, &back) && back == note);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libFuzzer hands over a copy of exactly `size` bytes, so a read past it is caught.
  const std::span<const std::uint8_t> bytes(data, size);
  CheckReaders(bytes);
  CheckWriter(bytes);
  return 0;
}
