// QuorvaneDialer, the stand-in dialer library (docs/editor.md): Find only initialises it,
// so it logs that call (standins/quorvaneeditor/call_log.h) and keeps nothing else.
#include <cstdint>

#include "find/editor/editor_abi.h"
#include "standins/quorvaneeditor/call_log.h"

extern "C" __attribute__((visibility("default"))) std::int32_t QuorvaneDialer_Initialize(
    const void* resourceInstance) {
  qv::standins::AppendToCallLog(
      qv::standins::CallLine(qv::find::abi::kDialerInitialize)
          .Field("resources", resourceInstance != nullptr ? "set" : "null"));
  return 1;
}
