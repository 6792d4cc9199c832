#include <memory>

#include "shell/app.hpp"
#include "shell/stub_backend.hpp"

int main(int argc, char** argv) {
    return vornalith::run_app(argc, argv, std::make_unique<vornalith::StubBackend>());
}
