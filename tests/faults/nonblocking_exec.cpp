// Starts a program with its terminal left non-blocking, as another program can leave the
// open terminal behind: O_NONBLOCK on standard input and output, then exec.
#include <fcntl.h>
#include <unistd.h>

#include <initializer_list>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return 3;
    }
    execv(argv[1], argv + 1);
    return 127;
}
