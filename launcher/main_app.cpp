/*
 * Writes a record number as bracketed decimal text, prepending digits from the last one; zero
 * still gives "[0]".
 */
#include "launcher/main_app.h"

namespace qv::launcher {

std::u16string BracketedRecordId(std::uint32_t recordId) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + recordId % 10));
    recordId /= 10;
  } while (recordId != 0);
  return u"[" + digits + u"]";
}

}  // namespace qv::launcher
