// The core, started on a data folder and an overlay port given on the command line, for the
// browser suite of tests/e2e/overlay-server. It prints "READY {port}" once the overlay server
// listens, then takes one JSON request a line on stdin and answers one JSON line on stdout:
//   {"op":"save","overlay":{...}}            stores the overlay, publishes its "overlay.updated";
//                                            answers {"url":...}
//   {"op":"url","id":...}                    {"url":...} or {"error":...}
//   {"op":"publish","message":{...}}         publishes the message on the bus
//   {"op":"asset","name":...,"base64":...}   stores an asset; answers {"id":...}
//   {"op":"rotate","id":...}                 a new read key for the overlay
//   {"op":"clients"}                         {"connected": pages holding a slot}
// It ends when stdin closes.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "json/base64.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "app/core_runtime.hpp"
#include "ops/overlay_ops.hpp"
#include "secrets/secret_store.hpp"
#include "store/store.hpp"

namespace {

using namespace vornalith;

Json answer(Result<Json> result) {
    if (!result) return Json{{"error", result.error()}};
    return *result;
}

Json handle(CoreRuntime& core, const Json& request) {
    const std::string op = request.value("op", "");
    if (op == "save") {
        const Json& overlay = request.at("overlay");
        if (auto saved = core.store().save_document("overlays", overlay); !saved) return Json{{"error", saved.error()}};
        core.events().publish(bus::overlay_updated(overlay.at("id").get<std::string>()));
        auto url = overlay_url_operation(core.overlay.port, core.store(), Json{{"id", overlay.at("id")}});
        return url ? Json{{"url", *url}} : Json{{"error", url.error()}};
    }
    if (op == "url") {
        auto url = overlay_url_operation(core.overlay.port, core.store(), request);
        return url ? Json{{"url", *url}} : Json{{"error", url.error()}};
    }
    if (op == "publish") {
        core.events().publish(request.at("message"));
        return Json{{"ok", true}};
    }
    if (op == "asset") {
        auto bytes = base64_decode(request.at("base64").get<std::string>());
        if (!bytes) return Json{{"error", bytes.error()}};
        auto id = core.store().store_asset(request.at("name").get<std::string>(), *bytes);
        return id ? Json{{"id", *id}} : Json{{"error", id.error()}};
    }
    if (op == "rotate") return answer(overlay_rotate_operation(core.store(), core.events(), request));
    if (op == "clients") return Json{{"connected", core.overlay.clients.capacity() - core.overlay.clients.available()}};
    return Json{{"error", "unknown op"}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: overlay_e2e_server DATA_DIR PORT\n");
        return 2;
    }
    const std::filesystem::path data_dir = argv[1];
    std::filesystem::create_directories(data_dir);
    {
        auto store = open_store((data_dir / "vornalith.db").string());
        if (!store || !(*store)->set_setting_text("overlay.port", argv[2])) {
            std::fprintf(stderr, "cannot prepare the store\n");
            return 1;
        }
    }
    static Runtime runtime(Runtime::Options{4, 2, "overlay-e2e"});
    auto core = start_core(runtime, std::make_shared<MemorySecretStore>(), data_dir);
    if (!core) {
        std::fprintf(stderr, "start_core: %s\n", core.error().c_str());
        return 1;
    }
    std::cout << "READY " << (*core)->overlay.port << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        auto request = json::parse_json(line);
        Json reply;
        try {
            reply = request ? handle(**core, *request) : Json{{"error", request.error()}};
        } catch (const std::exception& e) {
            reply = Json{{"error", e.what()}};
        }
        std::cout << json::write(reply) << std::endl;
    }
    // The core's tasks live as long as the process; leave without tearing the runtime down under them.
    std::fflush(stdout);
    ::_exit(0);
}
