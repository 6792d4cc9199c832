// The document gate on any parsed value for each bucket: it hands back an id only for a document
// whose id is a text of the document, and never changes the document.
#include "fuzz_support.hpp"
#include "json/reader.hpp"
#include "models/document_gate.hpp"

using namespace vornalith;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first line names the bucket (any text: the gate refuses unknown ones), the rest is the document.
    std::string_view text = fuzz::text_of(data, size);
    std::string_view bucket;
    if (!fuzz::take_until(text, "\n", bucket)) return 0;
    auto document = json::parse_json(text);
    if (!document) return 0;
    const Json before = *document;
    auto id = validate_document(bucket, *document);
    fuzz::require(*document == before, "the gate only reads the document");
    if (id) {
        // The id comes first in the positional form.
        const Json* written = nullptr;
        if (document->is_object() && document->contains("id")) written = &document->at("id");
        if (document->is_array() && !document->empty()) written = &document->at(0);
        fuzz::require(written && written->is_string() && written->get<std::string>() == *id,
                      "an accepted document's id is its own id text");
    } else {
        fuzz::require(!id.error().empty(), "a refusal has a message");
    }
    return 0;
}
