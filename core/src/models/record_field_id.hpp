#pragma once
// The key lookup that every record's `*_field_id` exposes: the index of a JSON key among the
// record's declared fields, or the decoder's unknown-field message listing them all.
#include <cstddef>
#include <string_view>

#include "common/result.hpp"
#include "json/decode.hpp"

namespace vornalith {

template <class T>
Result<std::size_t> record_field_id(std::string_view key) {
    if (auto index = json::record_field_index<T>(key)) return *index;
    return fail(json::unknown_field_message(key, json::record_keys<T>()));
}

}  // namespace vornalith
