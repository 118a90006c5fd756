// The private messages of Find's search: the form's requests to the coordinator, the
// coordinator's requests to the workers, and the replies.
#pragma once

#include <cstdint>

namespace qv::find {

// To the coordinator.
inline constexpr std::uint32_t QFM_START = 2324;
inline constexpr std::uint32_t QFM_PREFETCH = 2424;   // payload: the text and the options
inline constexpr std::uint32_t QFM_SET_KINDS = 2425;  // wParam: the kind mask
inline constexpr std::uint32_t QFM_SEARCH = 2426;     // payload: the text and the options
inline constexpr std::uint32_t QFM_CANCEL = 2427;
inline constexpr std::uint32_t QFM_WORKER_PREFETCHED = 2524;  // wParam: worker index
inline constexpr std::uint32_t QFM_WORKER_SEARCHED = 2525;    // wParam: worker index

// To a worker. 2427 means cancel to the coordinator and run a prefetch to a worker.
inline constexpr std::uint32_t QFM_RUN_PREFETCH = 2427;  // payload: the text and the options
inline constexpr std::uint32_t QFM_RUN_SEARCH = 2428;    // payload: the text and the options
inline constexpr std::uint32_t QFM_DROP_CACHE = 2429;

// To the form.
inline constexpr std::uint32_t QFM_ENGINE_FAILED = 2224;
inline constexpr std::uint32_t QFM_SEARCH_FINISHED = 2226;
inline constexpr std::uint32_t QFM_HIT = 2227;  // payload: a FindHit, the form's from then on

// Kind mask bits.
inline constexpr std::uint32_t kKindAlarmNotes = 1;
inline constexpr std::uint32_t kKindAppointments = 2;
inline constexpr std::uint32_t kKindContacts = 4;
inline constexpr std::uint32_t kKindTasks = 8;
inline constexpr std::uint32_t kKindAll = 15;

// Request texts hold at most this many characters.
inline constexpr std::size_t kMaxRequestText = 255;

}  // namespace qv::find
