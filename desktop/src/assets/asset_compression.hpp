#pragma once
// Brotli compression of the front end's files: the build-time generator of the asset table and
// the tests use it; the program itself only decompresses (asset_table.hpp).
#include <string>
#include <string_view>

namespace vornalith {

std::string brotli_compress(std::string_view bytes);

}  // namespace vornalith
