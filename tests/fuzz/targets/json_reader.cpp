// The strict JSON reader on any bytes: it either reads one value or fails with a positioned
// message, and what it reads survives the writer and a second reading unchanged.
#include "fuzz_support.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

using namespace vornalith;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    json::TextTree tree = json::read_tree(text);
    auto value = json::parse_json(text);
    fuzz::require(value.ok() == !tree.error, "read_tree and parse_json agree on whether the text is one value");
    if (!value) {
        fuzz::require(value.error().find(" at line ") != std::string::npos, "a reader error carries its position");
        return 0;
    }
    const std::string written = json::write(*value);
    auto again = json::parse_json(written);
    fuzz::require(again.ok(), "the writer's text reads again");
    fuzz::require(json::write(*again) == written, "writing a value read from the writer's text gives that text");
    fuzz::require(json::node_to_value(tree.root) == *value, "the tree and the value hold the same");
    return 0;
}
