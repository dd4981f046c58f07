// The line host: keys as on the full screen, each frame told as plain lines of text.
#include "terminal/line_host.h"

#include <unistd.h>

#include <string_view>

#include "narration/place_words.h"
#include "platform/machine.h"
#include "platform/write_all.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminal_error.h"
#include "terminal/terminal_restore.h"

namespace qm::terminal {

using platform::Machine;
using platform::PcKey;
namespace {

constexpr char Bell = '\a';

}  // namespace

LineOptions LineOptions::FromEnvironment() {
    LineOptions options;
    // In the C and POSIX locales the set is ASCII: the full screen asks the terminal what
    // it reads there, which takes escape sequences; lines stay ASCII, each other glyph its
    // nearest.
    options.charset = LocaleCharset();
    options.escDelayMs = EscDelayMs(ReadEnvironment());
    options.typedInLocale = TypedInLocaleSet();
    return options;
}

LineHost::LineHost(const LineOptions& options)
    : KeyboardHost(options.escDelayMs, options.typedInLocale), options_(options) {
    // Nothing to undo on the screen: the way out gives back the modes alone.
    SetPlainLines(true);
    if (!SaveTerminalModes(STDIN_FILENO, STDOUT_FILENO)) {
        throw TerminalError("cannot read the terminal's settings");
    }
    TakeSuspendKey();
    EnterRaw();
    lastInputMs_ = NowMs();
}

LineHost::~LineHost() {
    GiveBack();
}

std::size_t LineHost::Put(const narration::Telling& telling, std::size_t length) {
    for (std::size_t i = 0; i < telling.Count(); ++i) {
        for (const char code : telling.Codes(i)) {
            if (length + 4 > out_.size()) break;
            length += PlainGlyph(options_.charset, static_cast<uint8_t>(code), &out_[length]);
        }
        if (length < out_.size()) out_[length++] = '\n';
    }
    return length;
}

void LineHost::ShowFrame(Machine& m) {
    std::size_t length = 0;
    if (m.textGeneration() != toldGeneration_) {
        toldGeneration_ = m.textGeneration();
        length = Put(narrator_.Tell(m.VisiblePage(), m.place()), length);
    }
    // The answer follows what the key changed, once the program has read it.
    if (whereAsked_ && m.keyboard().Empty()) {
        whereAsked_ = false;
        spoken_.Clear();
        narration::TellWhere(m.place(), spoken_);
        length = Put(spoken_, length);
    }
    // One write a telling, so that a screen reader takes the lines in together.
    if (length > 0) WriteOut({out_.data(), length});
}

bool LineHost::Deliver(Machine& m, const PcKey& key) {
    const std::size_t queued = m.keyboard().Size();
    const bool done = KeyboardHost::Deliver(m, key);
    // Only a key the buffer took is answered: one dropped never reaches the program, and
    // one held is answered once it is taken.
    if (key.character == narration::WhereKey && !key.breakRequest && m.keyboard().Size() > queued)
        whereAsked_ = true;
    return done;
}

void LineHost::HandleModeSignals(Machine& /*m*/) {
    const bool suspend = SignalHandlers::Take(SignalEvent::Suspend);
    if (suspend) {
        GiveBack();
        signals_.StopProcess();
    }
    if (suspend || SignalHandlers::Take(SignalEvent::Continue)) {
        // Back from a stop: the shell may have changed the modes meanwhile, and the listener
        // has heard other things. The screen is told whole again.
        GiveBack();
        EnterRaw();
        narrator_.Forget();
        toldGeneration_ = ~0ull;
    }
    SignalHandlers::Take(SignalEvent::Resize);  // lines need no size
}

void LineHost::Speaker(Machine& m, uint32_t hz) {
    // One bell for each tone that starts after silence: the two notes of the error beep
    // ring it once, and say once what the beep means where it means something.
    if (hz > 0 && !sounding_) {
        out_[0] = Bell;
        spoken_.Clear();
        spoken_.Add(narration::EdgeWord(m.place(), m.lastKeyRead()));
        const std::size_t length = spoken_.Codes(0).empty() ? 1 : Put(spoken_, 1);
        WriteOut({out_.data(), length});
    }
    sounding_ = hz > 0;
}

}  // namespace qm::terminal
