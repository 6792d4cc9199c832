#pragma once
// The program's entry and the shell around its single window.
#include <memory>
#include <optional>

#include "common/result.hpp"
#include "shell/app_backend.hpp"

class QApplication;

namespace vornalith {

inline constexpr char kAppIdentifier[] = "app.vornalith.desktop";

// Runs the application with `backend` as its core and returns the process's exit code.
int run_app(int argc, char** argv, std::unique_ptr<AppBackend> backend);

}  // namespace vornalith
