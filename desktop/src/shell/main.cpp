#include <memory>

#include "backend/core_backend.hpp"
#include "shell/app.hpp"

int main(int argc, char** argv) {
    return vornalith::run_app(argc, argv, std::make_unique<vornalith::CoreBackend>());
}
