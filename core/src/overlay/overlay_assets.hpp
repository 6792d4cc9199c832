#pragma once
// The files the overlay page needs, built into the program: the renderer script, served unchanged
// from read-only data, and the page template with its one placeholder.
#include <string>
#include <string_view>

namespace vornalith {

std::string_view renderer_script();

// The page template with the Base64 of the overlay's JSON in place of its placeholder.
std::string overlay_page(std::string_view model_base64);

}  // namespace vornalith
