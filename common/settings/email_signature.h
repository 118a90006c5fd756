// The main application's e-mail signatures in the suite key: the setting "EmailSig"
// (REG_DWORD, carried as it is) and the texts "EmailSig.1", "EmailSig.2", ... (REG_SZ).
// We take the number for the main application's choice of signature (0 for none); it is
// its business, and these programs read and write it without looking inside.
//
// Threading: no state; any thread may call any operation.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qv::settings {

inline constexpr char16_t kEmailSigValue[] = u"EmailSig";

// The "EmailSig" number; 0 when it is missing or not a REG_DWORD of four bytes.
std::uint32_t ReadEmailSigValue();
// True when it was written.
bool WriteEmailSigValue(std::uint32_t value);

// True with the text of signature `number` in `buffer`, terminated, cut to
// buffer.size() - 1 characters; false with an empty buffer when the signature is missing
// or not a string. An empty buffer gives false and is not touched.
bool ReadEmailSignature(int number, std::span<char16_t> buffer);
// Writes signature `number`; an empty text deletes it. True on success.
bool WriteEmailSignature(int number, std::u16string_view text);

}  // namespace qv::settings
