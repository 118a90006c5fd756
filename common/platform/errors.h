// Error numbers of the platform layer and the calling thread's last error.
//
// Every service reports failure through its result (false, 0, an invalid handle or
// one of the numbers below) and also records it as the thread's last error, with a
// short English text for tools that print it. Nothing is thrown across the layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

using ErrorCode = std::int32_t;

inline constexpr ErrorCode ERROR_SUCCESS = 0;
inline constexpr ErrorCode ERROR_FILE_NOT_FOUND = 2;
inline constexpr ErrorCode ERROR_PATH_NOT_FOUND = 3;
inline constexpr ErrorCode ERROR_ACCESS_DENIED = 5;
inline constexpr ErrorCode ERROR_INVALID_HANDLE = 6;
inline constexpr ErrorCode ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr ErrorCode ERROR_WRITE_FAULT = 29;
inline constexpr ErrorCode ERROR_READ_FAULT = 30;
inline constexpr ErrorCode ERROR_SHARING_VIOLATION = 32;
inline constexpr ErrorCode ERROR_LOCK_VIOLATION = 33;
inline constexpr ErrorCode ERROR_HANDLE_EOF = 38;
inline constexpr ErrorCode ERROR_DUP_NAME = 52;
inline constexpr ErrorCode ERROR_FILE_EXISTS = 80;
inline constexpr ErrorCode ERROR_INVALID_PARAMETER = 87;
inline constexpr ErrorCode ERROR_DISK_FULL = 112;
inline constexpr ErrorCode ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr ErrorCode ERROR_INVALID_NAME = 123;
inline constexpr ErrorCode ERROR_DIR_NOT_EMPTY = 145;
inline constexpr ErrorCode ERROR_BUSY = 170;
inline constexpr ErrorCode ERROR_ALREADY_EXISTS = 183;
inline constexpr ErrorCode ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr ErrorCode ERROR_MORE_DATA = 234;
inline constexpr ErrorCode ERROR_NO_MORE_ITEMS = 259;
inline constexpr ErrorCode ERROR_NOT_OWNER = 288;
inline constexpr ErrorCode ERROR_KEY_DELETED = 1018;
inline constexpr ErrorCode ERROR_BADDB = 1009;
inline constexpr ErrorCode ERROR_NOT_FOUND = 1168;
inline constexpr ErrorCode ERROR_INVALID_WINDOW_HANDLE = 1400;

// The calling thread's last error number.
ErrorCode GetLastError();
// Sets the last error number; the text becomes the number's standard text.
void SetLastError(ErrorCode code);
// Sets the last error number with a text that says more (a path, a database name,
// what the storage engine reported).
void SetLastError(ErrorCode code, std::string_view text);
// A one-line English text of the last error, for tools that report it.
std::string LastErrorText();
// The standard text of an error number.
std::string ErrorCodeText(ErrorCode code);

}  // namespace qv::platform
