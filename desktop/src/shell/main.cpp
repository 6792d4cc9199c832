#include <memory>

#include "backend/core_backend.hpp"
#include "shell/app.hpp"
#include "shell/browser.hpp"

int main(int argc, char** argv) {
    auto backend = std::make_unique<vornalith::CoreBackend>(nullptr, vornalith::CoreOptions{},
                                                            vornalith::open_in_default_browser);
    return vornalith::run_app(argc, argv, std::move(backend));
}
