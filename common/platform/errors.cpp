/*
 * Keeps one error number and an optional text per thread and turns the pair into a message on
 * request. The setters store the number and either clear the text or copy the caller's;
 * LastErrorText prefers that text and falls back to the wording that ErrorCodeText has for the
 * number. Because the state is thread-local it needs no lock, but a failure must be read on the
 * thread that recorded it, before a later call there overwrites it.
 */
#include "common/platform/errors.h"

namespace qv::platform {
namespace {

struct LastError {
  // An empty text means that no detail was given, so the standard wording of the number applies.
  ErrorCode code = ERROR_SUCCESS;
  std::string text;
};

thread_local LastError tLastError;

}  // namespace

ErrorCode GetLastError() {
  return tLastError.code;
}

void SetLastError(ErrorCode code) {
  // The text is made only when asked for: reads set the code on every record.
  tLastError.code = code;
  // Without this, the text of an earlier failure would be reported together with the new number.
  tLastError.text.clear();
}

void SetLastError(ErrorCode code, std::string_view text) {
  tLastError.code = code;
  tLastError.text.assign(text);
}

std::string LastErrorText() {
  return tLastError.text.empty() ? ErrorCodeText(tLastError.code) : tLastError.text;
}

std::string ErrorCodeText(ErrorCode code) {
  switch (code) {
    case ERROR_SUCCESS:
      return "success";
    case ERROR_FILE_NOT_FOUND:
      return "not found";
    case ERROR_PATH_NOT_FOUND:
      return "path not found";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_INVALID_HANDLE:
      return "invalid handle";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "not enough memory";
    case ERROR_WRITE_FAULT:
      return "write failed";
    case ERROR_READ_FAULT:
      return "read failed";
    case ERROR_SHARING_VIOLATION:
      return "the file is in use";
    case ERROR_LOCK_VIOLATION:
      return "the file is locked";
    case ERROR_HANDLE_EOF:
      return "end of file";
    case ERROR_DUP_NAME:
      return "the name already exists";
    case ERROR_FILE_EXISTS:
      return "the file exists";
    case ERROR_INVALID_PARAMETER:
      return "invalid parameter";
    case ERROR_DISK_FULL:
      return "disk full";
    case ERROR_INSUFFICIENT_BUFFER:
      return "buffer too small";
    case ERROR_INVALID_NAME:
      return "invalid name";
    case ERROR_DIR_NOT_EMPTY:
      return "the folder is not empty";
    case ERROR_BUSY:
      return "busy";
    case ERROR_ALREADY_EXISTS:
      return "already exists";
    case ERROR_FILENAME_EXCED_RANGE:
      return "name too long";
    case ERROR_MORE_DATA:
      return "more data is available";
    case ERROR_NO_MORE_ITEMS:
      return "no more items";
    case ERROR_NOT_OWNER:
      return "not the owner";
    case ERROR_KEY_DELETED:
      return "the key was deleted";
    case ERROR_BADDB:
      return "the store is corrupt or not a store";
    case ERROR_NOT_FOUND:
      return "not found";
    case ERROR_INVALID_WINDOW_HANDLE:
      return "invalid window handle";
    default:
      // A number without a wording of its own still gives a usable line: 1234 becomes "error
      // 1234".
      return "error " + std::to_string(code);
  }
}

}  // namespace qv::platform
