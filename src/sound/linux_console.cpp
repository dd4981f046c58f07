// The Linux console: knowing it by KDGETMODE, and the bytes of its tone. The one place that
// uses the kernel's console interface, and so the one place built only on Linux.
#include "sound/linux_console.h"

#include <algorithm>
#include <cstdio>

#ifdef __linux__
#include <linux/kd.h>
#include <sys/ioctl.h>

bool qm::sound::IsLinuxConsole(int fd) {
    int mode = 0;
    return ioctl(fd, KDGETMODE, &mode) == 0;
}
#else
bool qm::sound::IsLinuxConsole(int) {
    return false;  // no other system has the Linux console
}
#endif

namespace qm::sound {

ConsoleTone ConsoleToneBytes(uint32_t hz, uint32_t ms) {
    ConsoleTone tone;
    const int n = std::snprintf(tone.text.data(), tone.text.size(), "\x1b[10;%u]\x1b[11;%u]\a",
                                static_cast<unsigned>(hz),
                                static_cast<unsigned>(std::min(ms, ConsoleLongestBellMs)));
    tone.size = n > 0 ? std::min(static_cast<std::size_t>(n), tone.text.size() - 1) : 0;
    return tone;
}

}  // namespace qm::sound
