// quillmere: the reader of the Quillmere disk magazine, in a terminal.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include <string_view>

#include "app/program.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "terminal/terminal_host.h"

namespace {

constexpr std::string_view Usage =
    "Usage: quillmere [--help | --version]\n"
    "Reads the Quillmere issue files QLM-01.ASC and QLM-02.TXT to QLM-12.TXT\n"
    "from the current directory in a full-screen terminal reader.\n";

void Write(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string_view arg = argv[1];
        if (argc == 2 && arg == "--help") {
            Write(STDOUT_FILENO, Usage);
            return 0;
        }
        if (argc == 2 && arg == "--version") {
            Write(STDOUT_FILENO, "quillmere " QM_VERSION "\n");
            return 0;
        }
        Write(STDERR_FILENO, "quillmere: unexpected argument '");
        Write(STDERR_FILENO, arg);
        Write(STDERR_FILENO, "'\n");
        Write(STDERR_FILENO, Usage);
        return 2;
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        Write(STDERR_FILENO, "quillmere: standard input and output must be a terminal\n");
        return 1;
    }

    using namespace qm;
    int code = 0;
    platform::ExitReport report;
    try {
        const terminal::TerminalOptions options = terminal::TerminalOptions::FromEnvironment();
        terminal::TerminalHost host(options);
        platform::PosixFileSystem files;
        platform::Machine machine(
            options.monochrome ? platform::AdapterKind::Monochrome : platform::AdapterKind::Vga,
            host, files);
        app::Program program(machine);
        try {
            app::Run(program);
        } catch (const platform::ProgramExit& exit) {
            code = exit.code;
            report = exit.report;
        }
        // The host's destructor gives the terminal back before the report is printed.
    } catch (const terminal::TerminalError& error) {
        Write(STDERR_FILENO, "quillmere: ");
        Write(STDERR_FILENO, error.what());
        Write(STDERR_FILENO, "\n");
        return 1;
    }
    Write(STDOUT_FILENO, report.view());
    return code;
}
