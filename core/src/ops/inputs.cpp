/*
 * Reads single members out of an operation's JSON input and builds the replies that end a call.
 * The readers share one lookup that treats an input that is not an object like one lacking the
 * key, and each turns that absence into its own answer: an error, null, false or true. Texts and
 * fields are borrowed, so the input must outlive them.
 */
#include "ops/inputs.hpp"

#include <string>

namespace vornalith {

namespace {

// The member under `key`, or nothing; looked up in place, without allocating.
const Json* find_member(const Json& input, std::string_view key) {
    if (!input.is_object()) return nullptr;
    auto it = input.find(key);
    return it == input.end() ? nullptr : &*it;
}

// One lasting null, so that `input_field` can return a reference even when the key is missing.
const Json& null_value() {
    static const Json null;
    return null;
}

}  // namespace

Result<std::string_view> input_text(const Json& input, std::string_view key) {
    const Json* value = find_member(input, key);
    if (!value || !value->is_string()) return fail("Falta el campo " + std::string(key));
    return std::string_view(value->get_ref<const std::string&>());
}

const Json& input_field(const Json& input, std::string_view key) {
    const Json* value = find_member(input, key);
    return value ? *value : null_value();
}

bool input_flag(const Json& input, std::string_view key) {
    const Json* value = find_member(input, key);
    return value && value->is_boolean() && value->get<bool>();
}

bool input_flag_unless_false(const Json& input, std::string_view key) {
    const Json* value = find_member(input, key);
    return !(value && value->is_boolean() && !value->get<bool>());
}

Json ok_reply() { return Json{{"ok", true}}; }

Result<Json> common_ending(const EventBus& events) {
    events.publish(bus::data_changed());
    return ok_reply();
}

}  // namespace vornalith
