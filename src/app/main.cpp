// quillmere: the reader of the Quillmere disk magazine, in a terminal.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/program.h"
#include "app/text_commands.h"
#include "catalogue/place_check.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/write_all.h"
#include "terminal/charset.h"
#include "terminal/line_host.h"
#include "terminal/plain_lines.h"
#include "terminal/saved_place.h"
#include "terminal/terminal_host.h"

namespace {

// Serves both as the tail of a usage error on standard error and as the head of --help on standard
// output.
constexpr std::string_view Usage =
    "Usage: quillmere [--monochrome] [--screen-reader] [--open PLACE | --resume]\n"
    "       quillmere --find WORDS... | --print PLACE\n"
    "       quillmere -h | --help | --version\n";

// The extended keys listed for the magazine menu are those whose scan codes fall on A-L or a-l: F7
// is 65, 'A', and Alt+F1 is 104, 'h'. The list has to follow any change to the letters that
// IsSelectionKey takes.
constexpr std::string_view Help =
    "Reads the twelve issues of the Quillmere disk magazine, one text file each\n"
    "(QLM-01.ASC, QLM-02.TXT ... QLM-12.TXT), from the current directory, in a\n"
    "full-screen 80x25 reader in the terminal.\n"
    "\n"
    "Keys:\n"
    "  title screen     any key goes on to the magazine menu\n"
    "  magazine menu    A-L (or a-l) opens that issue; some extended keys choose one\n"
    "                   too: F7-F10 A-D, Home G, Up H, PgUp I, Left K (these\n"
    "                   with Shift too), Ctrl+F4-F10 A-G, Alt+F1-F5 H-L\n"
    "  article menu     Up, Down, Home, End move the bar; Enter reads the article\n"
    "  pager            Up, Down by line; PgUp, PgDn by page; Home, End to start\n"
    "                   or end\n"
    "Esc steps back one screen, and quits at the magazine menu. A key that cannot\n"
    "act (Up on the first line) sounds the bell; other keys are ignored. The place\n"
    "last read in the pager is kept for --resume.\n"
    "\n"
    "Options:\n"
    "  --monochrome     show the screen as a monochrome PC display (text mode 7)\n"
    "  --screen-reader  write what the screen says as plain lines instead of\n"
    "                   drawing it, for a screen reader, a braille display or a\n"
    "                   transcript: a new screen whole, then only what changes\n"
    "                   (the entry the bar moved to and its position, the lines a\n"
    "                   move brings in); = says where you are, a beep its edge\n"
    "                   (top, end, first, last); no colour, no cursor movement\n"
    "  --open PLACE     start at PLACE, written LETTER/ARTICLE/LINE: k/4/120 is\n"
    "                   issue K, article 4, line 120 at the top of the page; k/4\n"
    "                   the article from its first line; k the issue's article\n"
    "                   menu (any case; a line past the end opens at the end)\n"
    "  --resume         start at the last place read, kept in\n"
    "                   $XDG_STATE_HOME/quillmere/place (~/.local/state/quillmere/\n"
    "                   place); at the title screen when there is none\n"
    "\n"
    "Without the full screen, for a pipe, a file or cron (no terminal needed):\n"
    "  --find WORDS...  find the words as one phrase, in any case, in every issue\n"
    "                   (also across a line end); one line a hit: its place, the\n"
    "                   article's title and the line where the words start. Exit\n"
    "                   0 when found, 1 when not, 2 on trouble, as grep\n"
    "                     $ quillmere --find Rowena Birch\n"
    "                     k/16/1: The Rowena Birch Awards Nominations: ...\n"
    "  --print PLACE    write an article's lines as plain text: k/4 the whole\n"
    "                   article (Selected Shorts all its parts), k/4/120 from\n"
    "                   line 120 on, k the issue's contents as places and titles\n"
    "                     $ quillmere --print k/4 | less\n"
    "                   A place is LETTER/ARTICLE/LINE: k/4/120 is issue K,\n"
    "                   article 4, line 120; case does not matter\n"
    "\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "No issue files? 'quillmere-samples DIR' writes a sample set into DIR.\n"
    "More in the manual page: man quillmere\n";

// A failed write is dropped here and does not change the exit code. TextCommand sends its results
// through PlainLines instead, where a failure is noticed.
void Write(int fd, std::string_view text) {
    (void)qm::platform::WriteAll(fd, text);
}

// A usage error: names the argument at fault, and exits with 2.
int UsageError(std::string_view what, std::string_view arg, std::string_view after = {}) {
    Write(STDERR_FILENO, "quillmere: ");
    Write(STDERR_FILENO, what);
    Write(STDERR_FILENO, " '");
    Write(STDERR_FILENO, arg);
    Write(STDERR_FILENO, "'");
    // The third part names the argument before the one at fault: "quillmere --help x" answers
    // "unexpected argument 'x' after '--help'".
    if (!after.empty()) {
        Write(STDERR_FILENO, " after '");
        Write(STDERR_FILENO, after);
        Write(STDERR_FILENO, "'");
    }
    Write(STDERR_FILENO, "\n");
    Write(STDERR_FILENO, Usage);
    return 2;
}

// The lines of --find and --print, in the locale's set.
class LocaleLines final : public qm::app::TextLines {
  public:
    explicit LocaleLines(qm::terminal::PlainLines& lines) : lines_(lines) {}
    bool Line(std::string_view cp437) override { return lines_.Line(cp437); }

  private:
    // Borrowed, not owned: the PlainLines must outlive this adapter, as the locals of TextCommand
    // do by being declared first.
    qm::terminal::PlainLines& lines_;
};

// quillmere --find WORDS... and --print PLACE: plain lines on standard output, with no
// host and no terminal mode touched, so that they work in a pipe and under cron.
int TextCommand(int argc, char** argv) {
    using namespace qm;
    // The caller has checked that argv[1] exists and is one of the two commands, so anything that
    // is not --find is --print.
    const std::string_view command = argv[1];
    const bool find = command == "--find";
    if (argc < 3) return UsageError(find ? "no words to find after" : "no place after", command);
    // --find takes all remaining arguments as its words, while --print takes exactly one place.
    if (!find && argc > 3) return UsageError("unexpected argument", argv[3], argv[2]);
    const terminal::Charset set = terminal::LocaleCharset();
    // Results and notes go to separate streams, so that a pipe receives only hits or article text
    // and the notes about issues still reach the user.
    terminal::PlainLines out(STDOUT_FILENO, set);
    terminal::PlainLines notes(STDERR_FILENO, set);
    LocaleLines outLines(out);
    LocaleLines noteLines(notes);
    platform::PosixFileSystem files;
    int code = 0;
    if (find) {
        // The words are joined as UTF-8 in this fixed buffer. When they do not fit or cannot be
        // converted, the command stops with 2 before any issue is searched.
        std::array<char, 4096> words{};
        std::size_t length = 0;
        const std::span<const char* const> args(argv + 2, static_cast<std::size_t>(argc - 2));
        if (!terminal::ArgumentsAsUtf8(set, args, words, length)) {
            Write(STDERR_FILENO,
                  "quillmere: the words to find are too long, or hold a character that "
                  "the issues cannot hold\n");
            return app::TroubleCode;
        }
        code = app::FindCommand(files, {words.data(), length}, outLines, noteLines);
    } else {
        code = app::PrintCommand(files, argv[2], outLines, noteLines);
    }
    // Output may still be buffered, so a full disk or a closed pipe can show up only at this
    // flush. It must come before the exit code is settled; a failure to write the notes does not
    // count.
    const bool written = out.Flush();
    (void)notes.Flush();
    if (!written) {
        Write(STDERR_FILENO, "quillmere: cannot write to standard output: ");
        Write(STDERR_FILENO, std::strerror(out.error()));
        Write(STDERR_FILENO, "\n");
        // Overrides the command's own code: a search that found a hit but could not write it
        // answers 2, not 0. The two commands number their failures differently, hence the choice.
        return find ? app::TroubleCode : app::PrintFailedCode;
    }
    return code;
}

// A place that cannot be opened: says why, and exits with 2.
int PlaceError(std::string_view place, std::string_view why) {
    Write(STDERR_FILENO, "quillmere: --open '");
    Write(STDERR_FILENO, place);
    Write(STDERR_FILENO, "': ");
    Write(STDERR_FILENO, why);
    Write(STDERR_FILENO, "\n");
    return 2;
}

}  // namespace

// Works in stages, each of which may end the program: text commands, arguments, the place to open,
// the terminal check, and then the run itself. Everything the run has to report is gathered in
// locals and printed once the terminal has been given back.
int main(int argc, char** argv) {
    // Recognised only as the first argument; after an option such as --monochrome, --find is an
    // unexpected argument.
    if (argc > 1 &&
        (std::string_view(argv[1]) == "--find" || std::string_view(argv[1]) == "--print")) {
        return TextCommand(argc, argv);
    }
    // --help and --version act alone; the first argument after one of them is at fault.
    bool monochrome = false;
    bool screenReader = false;
    bool resume = false;
    // An optional, so that "--open=" with nothing after it still counts as a place given and goes
    // to ReadPlace, unlike no --open at all.
    std::optional<std::string_view> open;  // the text of --open's place
    std::string_view action;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool isAction = arg == "-h" || arg == "--help" || arg == "--version";
        // Comes before any other test, so whatever follows --help or --version is refused, even a
        // valid option.
        if (!action.empty()) return UsageError("unexpected argument", arg, action);
        const bool isOpen = arg == "--open" || arg.starts_with("--open=");
        const bool isOption =
            arg == "--monochrome" || arg == "--screen-reader" || arg == "--resume" || isOpen;
        if (!isAction && !isOption) return UsageError("unexpected argument", arg);
        // The other half of the rule that an action stands alone: "--monochrome --help" is refused
        // here, naming --help after --monochrome.
        if (isAction && i > 1) return UsageError("unexpected argument", arg, argv[i - 1]);
        if (isAction) action = arg;
        if (arg == "--monochrome") monochrome = true;
        if (arg == "--screen-reader") screenReader = true;
        if (arg == "--resume") resume = true;
        if (isOpen) {
            if (open) return UsageError("a second place", arg);
            if (arg == "--open") {
                if (i + 1 == argc) return UsageError("a place is needed", arg);
                // Takes the next argument whatever it looks like, so "--open --resume" reads
                // "--resume" as the place. Advancing i keeps the loop from seeing it again as an
                // option.
                open = std::string_view(argv[++i]);
            } else {
                open = arg.substr(std::string_view("--open=").size());
            }
        }
        // Tested after every argument, so the clash is found in either order, and the message
        // names whichever of the two came second.
        if (resume && open) return UsageError("--open and --resume cannot go together:", arg);
    }
    if (action == "-h" || action == "--help") {
        Write(STDOUT_FILENO, Usage);
        Write(STDOUT_FILENO, "\n");
        Write(STDOUT_FILENO, Help);
        return 0;
    }
    if (action == "--version") {
        // QM_VERSION must be a string literal, as the compiler joins it to the text on either
        // side.
        Write(STDOUT_FILENO, "quillmere " QM_VERSION "\n");
        return 0;
    }
    // The place to open: --open's, checked now; or --resume's, read from the state file,
    // where a file that names no place is passed over as no file is.
    using namespace qm;
    std::optional<platform::PlaceForm> place;
    if (open) {
        // Checked before the terminal is looked at, so a mistyped place is reported even when the
        // output is a pipe.
        const platform::ParsedPlace parsed = catalogue::ReadPlace(*open);
        if (!parsed.ok) return PlaceError(*open, parsed.error.view());
        place = parsed.form;
    }
    // Needed without --resume too, because the last place read is saved to this path after the
    // run.
    const std::string statePath =
        terminal::SavedPlacePath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    if (resume) {
        if (const std::optional<std::string> saved = terminal::ReadSavedPlace(statePath)) {
            const platform::ParsedPlace parsed = catalogue::ReadPlace(*saved);
            if (parsed.ok) place = parsed.form;
        }
    }

    // The lines of --screen-reader may go anywhere (a speech program, a file); the keys
    // still come from a terminal.
    if (screenReader && !isatty(STDIN_FILENO)) {
        Write(STDERR_FILENO, "quillmere: standard input must be a terminal\n");
        return 1;
    }
    // The full screen draws on standard output and reads keys from standard input, so both must be
    // terminals. This comes before a host is made, while the terminal is still untouched.
    if (!screenReader && (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))) {
        Write(STDERR_FILENO, "quillmere: standard input and output must be a terminal\n");
        return 1;
    }

    int code = 0;
    // These results are declared outside the try block because the host, machine and program are
    // destroyed at its end, and they are printed only after that.
    platform::ExitReport report;
    platform::ExitReport detail;
    bool issueFound = true;
    // Set by IssueFileFound and read after the program is destroyed, so it must point at text that
    // outlives the program.
    std::string_view folderReason;
    std::optional<platform::PlaceForm> lastRead;
    try {
        // The host, the machine and the program's state (the line store alone is 47 KiB)
        // are made once here, off the stack, so that a small stack still holds the run.
        std::unique_ptr<platform::Host> host;
        // A second, non-owning view of the host, kept for the calls that platform::Host is not
        // used for here: OpenPlace before the run and LastPlaceRead after it. It is valid only
        // while the host lives.
        terminal::KeyboardHost* keyboard = nullptr;
        if (screenReader) {
            auto line =
                std::make_unique<terminal::LineHost>(terminal::LineOptions::FromEnvironment());
            // Taken before the move on the next line, which leaves the local pointer empty.
            keyboard = line.get();
            host = std::move(line);
        } else {
            terminal::TerminalOptions options = terminal::TerminalOptions::FromEnvironment();
            // The option can only switch monochrome on; without it the setting from the
            // environment stands.
            if (monochrome) options.monochrome = true;
            auto full = std::make_unique<terminal::TerminalHost>(options);
            keyboard = full.get();
            host = std::move(full);
        }
        // Must precede Run, which does not come back until the user has quit.
        if (place) keyboard->OpenPlace(*place);
        const auto files = std::make_unique<platform::PosixFileSystem>();
        // The machine is given the host and the files by reference, so both are made before it.
        // Destruction runs in reverse: program, machine, files, then host.
        const auto machine = std::make_unique<platform::Machine>(
            monochrome ? platform::AdapterKind::Monochrome : platform::AdapterKind::Vga, *host,
            *files);
        const auto program = std::make_unique<app::Program>(*machine);
        try {
            // Run never returns normally; it ends by throwing ProgramExit. The inner try catches
            // it here, while the program and the host still exist, because the next steps question
            // both.
            app::Run(*program);
        } catch (const platform::ProgramExit& exit) {
            code = exit.code;
            report = exit.report;
            detail = exit.detail;
        }
        issueFound = app::IssueFileFound(*program, folderReason);
        lastRead = keyboard->LastPlaceRead();
        // The host's destructor gives the terminal back before the report is printed.
    } catch (const terminal::TerminalError& error) {
        // Unwinding has already destroyed any host that was made, so the message does not land on
        // a screen in use. The run's report is not printed and no place is saved.
        Write(STDERR_FILENO, "quillmere: ");
        Write(STDERR_FILENO, error.what());
        Write(STDERR_FILENO, "\n");
        return 1;
    }
    Write(STDOUT_FILENO, report.view());
    // When no place was read in the pager nothing is written, so the one kept by an earlier run
    // remains for --resume.
    if (lastRead) {
        std::string why;
        // A failure to save is only reported; the exit code stays that of the run.
        if (!terminal::SavePlace(statePath, platform::FormatPlaceForm(*lastRead).view(), why)) {
            Write(STDERR_FILENO, "quillmere: the place read could not be kept for --resume: ");
            Write(STDERR_FILENO, why);
            Write(STDERR_FILENO, "\n");
        }
    }
    // The report goes to standard output and the detail to standard error, so redirecting one
    // leaves the other visible.
    if (!detail.view().empty()) {
        Write(STDERR_FILENO, "quillmere: ");
        Write(STDERR_FILENO, detail.view());
        Write(STDERR_FILENO, "\n");
    }
    // An empty reason means the folder was searched and held no issue file; otherwise the search
    // itself failed and the reason is shown instead. Neither case changes the exit code.
    if (!issueFound && folderReason.empty()) {
        Write(STDERR_FILENO,
              "quillmere: no issue file (QLM-01.ASC, QLM-02.TXT ... QLM-12.TXT) was found in "
              "the current folder; 'quillmere-samples DIR' writes a sample set into DIR\n");
    } else if (!issueFound) {
        Write(STDERR_FILENO,
              "quillmere: the current folder could not be searched for issue files: ");
        Write(STDERR_FILENO, folderReason);
        Write(STDERR_FILENO, "\n");
    }
    return code;
}
