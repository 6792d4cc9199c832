#pragma once
// The address of an overlay page that the streamer gives to OBS.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vornalith {

class Store;

// "http://127.0.0.1:{port}/o/{id}/{read key}", nothing escaped. The overlay must exist; the
// store's errors pass on unchanged ("Documento no encontrado" for an unknown id).
Result<std::string> overlay_url(std::uint16_t port, Store& store, std::string_view overlay_id);

// The URL of the view cropped to the overlay's layers: "?view=content" appended.
std::string add_content_view(std::string url);

}  // namespace vornalith
