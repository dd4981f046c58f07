// quillmere in a web browser: the program on the emulated PC with the web host, run again
// each time the page is asked to start again.
#include <emscripten/em_macros.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "app/program.h"
#include "catalogue/place_check.h"
#include "platform/machine.h"
#include "web/page_directory.h"
#include "web/web_host.h"
#include "web/web_page.h"

namespace {

// The frame alone is a megabyte: the host lives outside the stack, for the whole page.
qm::web::WebHost pageHost;

// One run from start-up to its end, then the wait for "Start again".
void RunOnce(qm::web::WebHost& host) {
    using namespace qm;
    web::PageDirectory files;  // the sample issues and the reader's files, as the page holds them
    // Set up on the heap once per run: the line store is larger than a page's stack likes.
    auto machine = std::make_unique<platform::Machine>(platform::AdapterKind::Vga, host, files);
    auto program = std::make_unique<app::Program>(*machine);
    platform::ProgramExit exit;
    host.Attach(machine.get());
    try {
        app::Run(*program);
    } catch (const platform::ProgramExit& ended) {
        exit = ended;
    }
    host.Attach(nullptr);  // keys pressed after the end belong to no run
    host.Finish(*machine, exit);
    host.AwaitRestart(*machine);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int qm_page_key(const char* code, const char* key, int modifiers) {
    const qm::web::BrowserKey event{code, key, (modifiers & 1) != 0, (modifiers & 2) != 0,
                                    (modifiers & 4) != 0};
    return pageHost.Type(event) ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* qm_page_open(const char* text) {
    if (*text == '\0') {
        pageHost.StopOpening();
        return "";
    }
    const qm::platform::ParsedPlace parsed = qm::catalogue::ReadPlace(text);
    if (!parsed.ok) {
        // Kept until the next answer: the page reads it at once.
        static std::array<char, 100> answer{};  // a PlaceError holds 96
        const std::string_view why = parsed.error.view();
        answer.fill('\0');
        std::copy_n(why.begin(), std::min(why.size(), answer.size() - 1), answer.begin());
        return answer.data();
    }
    pageHost.Open(parsed.form);
    return "";
}

int main() {
    for (;;) RunOnce(pageHost);
}
