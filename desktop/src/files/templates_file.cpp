#include "files/templates_file.hpp"

#include <nlohmann/json.hpp>

namespace vornalith {

Result<std::string> format_templates_file(std::string_view document_json) {
    try {
        // nlohmann's objects are ordered maps, so dump() writes every level in key order.
        auto doc = nlohmann::json::parse(document_json);
        return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        return fail("Documento de plantillas no válido");
    }
}

}  // namespace vornalith
