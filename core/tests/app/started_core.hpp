#pragma once
// A core started the way the shell starts it, on a loopback overlay port that was free a moment
// ago. Another test program may take that port in between: the start is then tried again with a
// new one, so suites running side by side never fail on each other's ports.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "app/core_runtime.hpp"
#include "json/value.hpp"
#include "store/store.hpp"

namespace vornalith::testing {

inline std::uint16_t free_loopback_port() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

inline Result<std::shared_ptr<CoreRuntime>> start_core_on_free_port(Runtime& runtime,
                                                                    std::shared_ptr<SecretStore> secrets,
                                                                    const std::filesystem::path& data_dir,
                                                                    CoreOptions options = {}) {
    for (int attempt = 1;; ++attempt) {
        const std::uint16_t port = free_loopback_port();
        {
            auto store = open_store((data_dir / "vornalith.db").string());
            if (!store) return store.failure();
            VORNALITH_TRY_STATUS((*store)->set_setting("overlay.port", Json(port)));
        }
        auto core = start_core(runtime, secrets, data_dir, options);
        if (core || attempt == 5 || core.error() != port_in_use_error(port)) return core;
    }
}

}  // namespace vornalith::testing
