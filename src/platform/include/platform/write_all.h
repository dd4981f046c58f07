// Writing a whole buffer to a descriptor: the one loop every writer of the project uses.
#pragma once

#include <string_view>

namespace qm::platform {

// Writes all of `bytes` to `fd`, retrying after EINTR and, on a descriptor left
// non-blocking, waiting for it to take more (EAGAIN). `timeoutMs` bounds each such wait
// (-1: no bound). Returns false on any other error or when a wait runs out; errno then
// says why (ETIMEDOUT for the wait).
bool WriteAll(int fd, std::string_view bytes, int timeoutMs = -1);

}  // namespace qm::platform
