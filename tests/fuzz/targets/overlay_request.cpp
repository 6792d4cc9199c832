// One request's bytes through the overlay server's parser, guard and router to the bytes of the
// answer, with no socket, over a store holding one overlay. In the input "{id}" and "{key}" stand
// for that overlay's id and read key, so a mutated request can still reach the page and feed
// routes behind the key check.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_support.hpp"
#include "json/reader.hpp"
#include "models/overlay.hpp"
#include "overlay/overlay_server.hpp"
#include "store/store.hpp"

using namespace vornalith;

namespace {

constexpr const char* kOverlayId = "8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d";
constexpr const char* kOverlay =
    R"({"id":"8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d","name":"Escena","width":1920,"height":1080,"elements":[]})";

struct Server {
    std::filesystem::path dir;
    std::unique_ptr<OverlayRouter> router;
    std::string key;
};

Server& server() {
    static Server* s = [] {
        auto* made = new Server;
        char pattern[] = "/tmp/vornalith-fuzz-overlay-XXXXXX";
        made->dir = mkdtemp(pattern);
        auto store = open_store((made->dir / "vornalith.db").string());
        fuzz::require(store.ok(), "the fuzz store opens");
        auto document = json::parse_json(kOverlay);
        fuzz::require(document && (*store)->save_document("overlays", *document).ok(), "the fuzz overlay is stored");
        auto key = (*store)->overlay_read_key(kOverlayId);
        fuzz::require(key.ok(), "the fuzz overlay has a key");
        made->key = *key;
        OverlayServerState state;
        state.store = *store;
        state.port = 17890;
        made->router = std::make_unique<OverlayRouter>(build_overlay_router(std::move(state)));
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(server().dir, ignored);
        });
        return made;
    }();
    return *s;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Server& s = server();
    std::string bytes(fuzz::text_of(data, size));
    replace_all(bytes, "{id}", kOverlayId);
    replace_all(bytes, "{key}", s.key);
    auto reply = overlay_reply_for_bytes(*s.router, bytes);
    if (!reply) return 0;
    fuzz::require(reply->rfind("HTTP/1.", 0) == 0, "every answer starts with its status line");
    // The feed's slots all come back: an admitted upgrade gives its slot back with its answer.
    fuzz::require(s.router->state().overlay_clients.available() == kOverlayClientSlotCount,
                  "no request keeps a feed slot");
    return 0;
}
