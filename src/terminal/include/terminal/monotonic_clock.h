// Milliseconds of the monotonic clock, for the hosts' waits and the way out's drain alike.
#pragma once

#include <time.h>

#include <cstdint>

namespace qm::terminal {

// Async-signal-safe (clock_gettime only): the restore of a signal handler reads it too.
inline int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace qm::terminal
