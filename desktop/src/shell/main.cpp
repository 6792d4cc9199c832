#include <QtGlobal>
#include <memory>
#include <string_view>

#include "backend/core_backend.hpp"
#include "shell/app.hpp"
#include "shell/browser.hpp"
#include "tiktok/tiktok_service.hpp"

int main(int argc, char** argv) {
    // The TikTok connector writes only what went wrong on its standard error: each line goes to
    // the program's log as a warning, which its level filter lets through.
    vornalith::set_connector_log_hook([](std::string_view line) {
        qWarning("tiktok connector: %.*s", static_cast<int>(line.size()), line.data());
    });
    auto backend = std::make_unique<vornalith::CoreBackend>(nullptr, vornalith::CoreOptions{},
                                                            vornalith::open_in_default_browser);
    return vornalith::run_app(argc, argv, std::move(backend));
}
