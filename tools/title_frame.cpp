// quillmere-title-frame DIR: the title screen as the web page paints it, written to standard
// output as a binary PPM (640x400), for the web app's icons.
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "headless/headless_host.h"
#include "web/screen_painter.h"

int main(int argc, char** argv) {
    using namespace qm;
    if (argc != 2 || std::string_view(argv[1]).empty()) {
        std::fputs("usage: quillmere-title-frame DIR  (DIR holds the issue files)\n", stderr);
        return 2;
    }
    if (std::freopen(nullptr, "wb", stdout) == nullptr) return 1;
    headless::HeadlessPc pc;
    app::Program program(pc.machine);
    std::vector<uint8_t> frame;
    // The first idle screen is the complete title; the run ends there.
    pc.host.Then([&](platform::Machine& m) {
        static web::ScreenPainter painter;  // a frame's pixels are too large for the stack
        painter.Paint(m.VisiblePage(), m.cursor(), web::BlinkPhase{});
        const auto pixels = painter.Pixels();
        frame.assign(pixels.begin(), pixels.end());
    });
    try {
        app::Run(program);
    } catch (const platform::ProgramExit&) {
    } catch (const headless::ScriptEnd&) {
    }
    if (frame.empty()) {
        std::fputs("quillmere-title-frame: the title screen never showed\n", stderr);
        return 1;
    }
    std::printf("P6\n%d %d\n255\n", web::FrameWidth, web::FrameHeight);
    for (std::size_t i = 0; i < frame.size(); i += 4) std::fwrite(&frame[i], 1, 3, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
