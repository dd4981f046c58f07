// A terminal's answer to the question of how many colours it shows.
#include "terminal/capability_reply.h"

namespace qm::terminal {

bool ColoursFromStatusReply(std::string_view reply, ColourDepth& depth) {
    // DECRPSS: 1 $ r, the rendition's parameters, m. 0 $ r would be a refusal.
    if (!reply.starts_with("1$r") || !reply.ends_with("m")) return false;
    const std::string_view rendition = reply.substr(3, reply.size() - 4);
    for (const char c : rendition) {
        if ((c < '0' || c > '9') && c != ';' && c != ':') return false;
    }
    // The background as it was kept, in either form of the parameters.
    const auto has = [&](std::string_view a, std::string_view b) {
        return rendition.find(a) != std::string_view::npos ||
               rendition.find(b) != std::string_view::npos;
    };
    if (has("48:2:", "48;2;")) {
        depth = ColourDepth::TrueColour;
    } else if (has("48:5:", "48;5;")) {
        depth = ColourDepth::Indexed256;
    } else {
        depth = ColourDepth::Ansi16;
    }
    return true;
}

}  // namespace qm::terminal
