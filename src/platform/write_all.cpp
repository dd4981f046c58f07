// Writing a whole buffer to a descriptor.
#include "platform/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qm::platform {

// Each pass writes what the descriptor accepts and drops that prefix from the view, so a partial
// write resumes at the first unsent byte; empty input succeeds without a system call.
bool WriteAll(int fd, std::string_view bytes, int timeoutMs) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            const int r = ::poll(&p, 1, timeoutMs);
            if (r < 0 && errno == EINTR) continue;
            // A poll that times out sets no errno of its own.
            if (r == 0) errno = ETIMEDOUT;
            if (r <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace qm::platform
