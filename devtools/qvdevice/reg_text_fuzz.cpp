// Fuzzes the registry text form (docs/registry-text.md). Whatever the bytes:
//  1. read as a file, they either fail with the number of the bad line and nothing kept,
//     or give blocks that FormatRegistryText writes and that text reads back as the
//     same blocks (and writes again as the same text);
//  2. taken as one value (any name the registry takes, any type, any bytes) and one key
//     path, what FormatRegValue and FormatRegistryText write reads back exactly, or the
//     key is refused for a stated reason.
// No device is used: reading and writing the text touch no registry.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "devtools/qvdevice/reg_text.h"

namespace {

using qv::devtools::RegKeyBlock;
using qv::platform::RegValue;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameValue(const RegValue& a, const RegValue& b) {
  return a.name == b.name && a.type == b.type && a.data == b.data;
}

// The same keys and values in the same order; where a key stood in its file is no part
// of it.
bool SameBlocks(const std::vector<RegKeyBlock>& a, const std::vector<RegKeyBlock>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].root != b[i].root || a[i].path != b[i].path ||
        a[i].values.size() != b[i].values.size()) {
      return false;
    }
    for (std::size_t v = 0; v < a[i].values.size(); ++v) {
      if (!SameValue(a[i].values[v], b[i].values[v])) return false;
    }
  }
  return true;
}

void CheckReader(std::string_view text) {
  std::vector<RegKeyBlock> blocks(1);
  std::string error;
  if (!qv::devtools::ParseRegistryText(text, &blocks, &error)) {
    Check(error.rfind("line ", 0) == 0 && error.find(": ") != std::string::npos);
    Check(blocks.size() == 1 && blocks[0].path.empty() && blocks[0].values.empty());
    return;
  }
  std::string written;
  Check(qv::devtools::FormatRegistryText(blocks, &written, &error));
  std::vector<RegKeyBlock> again;
  Check(qv::devtools::ParseRegistryText(written, &again, &error));
  Check(SameBlocks(blocks, again));
  std::string rewritten;
  Check(qv::devtools::FormatRegistryText(again, &rewritten, &error));
  Check(rewritten == written);
}

std::u16string Units(FuzzedDataProvider& in, std::size_t most) {
  std::u16string out;
  for (auto n = in.ConsumeIntegralInRange<std::size_t>(0, most); n > 0; --n)
    out.push_back(in.ConsumeIntegral<char16_t>());
  return out;
}

void CheckWriter(std::string_view bytes) {
  FuzzedDataProvider in(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  RegKeyBlock block;
  block.root =
      in.ConsumeBool() ? qv::platform::HKEY_LOCAL_MACHINE : qv::platform::HKEY_CURRENT_USER;
  // Key paths built from a few likely pieces reach the separators and the bounds.
  for (auto n = in.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        block.path += u'\\';
        break;
      case 1:
        block.path.append(in.ConsumeIntegralInRange<std::size_t>(1, 300), u'k');
        break;
      case 2:
        block.path += u"][";
        break;
      default:
        block.path += Units(in, 4);
        break;
    }
  }
  RegValue value;
  value.name = Units(in, qv::platform::kMaxRegNameLength);
  if (value.name.find(u'\0') != std::u16string::npos) value.name.clear();
  value.type = in.ConsumeIntegral<std::uint32_t>();
  const auto data = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 600));
  value.data.assign(data.begin(), data.end());
  block.values.push_back(value);

  std::string written;
  std::string error;
  const std::vector<RegKeyBlock> blocks{block};
  if (!qv::devtools::FormatRegistryText(blocks, &written, &error)) {
    Check(!error.empty());
    return;
  }
  std::vector<RegKeyBlock> back;
  Check(qv::devtools::ParseRegistryText(written, &back, &error));
  Check(SameBlocks(blocks, back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libFuzzer hands over a copy of exactly `size` bytes, so a read past it is caught.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckReader(bytes);
  CheckWriter(bytes);
  return 0;
}
