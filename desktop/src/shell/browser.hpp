#pragma once
// The system's default browser. QDesktopServices hands the URL to the desktop's handler as one
// argument, never to a shell.
#include <string>

#include "common/result.hpp"

namespace vornalith {

inline constexpr const char* kBrowserFailed = "No se pudo abrir el navegador del sistema";

// On the GUI thread only.
bool open_url_on_gui(const std::string& url);

// From any thread but the GUI thread: runs the launch there and waits for its outcome.
Status open_in_default_browser(const std::string& url);

}  // namespace vornalith
