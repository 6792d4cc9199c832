#include "policy/web_engine_flags.hpp"

namespace vornalith {

namespace {

// - V8 optimises a function only after four times its default interrupt budget (132 KiB of
//   bytecode run), so the code that runs a few times while the page starts stays in the
//   interpreter and the baseline tier, and the optimising compiler's code is mapped in only once
//   some code stays hot (about 3 MB of the renderer's at rest).
// - Tiles half the default height: the software rasteriser keeps fewer pixels of the tiles that
//   overhang the page's visible part (about 1 MB). Each pixel is drawn as before.
constexpr std::string_view kMemoryFlags =
    "--js-flags=--interrupt-budget=540672 --default-tile-width=256 --default-tile-height=128";

}  // namespace

std::string web_engine_flags(std::string_view given, bool sandbox_disabled) {
    std::string flags(kMemoryFlags);
    if (!given.empty()) flags.append(" ").append(given);
    if (sandbox_disabled) flags.append(" --no-zygote");
    return flags;
}

}  // namespace vornalith
