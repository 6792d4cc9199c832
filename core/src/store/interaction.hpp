#pragma once
// The stored record of one poll, wheel, raffle or challenge (table "interactions") and the
// newest-first listing with its vote counts. The codecs check JSON shape and types only; the
// limits of the record belong to the interactions service.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"

namespace vornalith {

class Store;

struct Interaction {
    std::string id;
    std::string name;
    std::string kind;  // "poll", "wheel", "raffle" or "challenge" once validated
    std::vector<std::string> options;
    bool open = true;
    std::optional<std::string> result;  // none while open
    std::int64_t created_at = 0;        // milliseconds since 1970

    bool operator==(const Interaction&) const = default;
};

// The stored text: object (any key order, "result" may be absent) or the seven-element
// positional form; messages carry the position.
Result<Interaction> interaction_from_json(std::string_view text);
// Compact text in declared order: the stored body.
std::string interaction_to_json(const Interaction& interaction);
// Generic value (keys sorted when written).
Json interaction_to_value(const Interaction& interaction);
Result<std::size_t> interaction_field_id(std::string_view key);

// At most 100 stored interactions, newest first, each body with the key "votes" added: a list
// of {"choice", "count"}. A body that is not a JSON object fails the whole listing.
Result<std::vector<Json>> list_interactions(Store& store);

}  // namespace vornalith

template <>
struct vornalith::json::Record<vornalith::Interaction> {
    static constexpr std::string_view name = "Interaction";
    static constexpr std::string_view null_found = "unit value";  // how its reader reports a null
    static auto fields() {
        using I = vornalith::Interaction;
        return std::make_tuple(required("id", &I::id), required("name", &I::name), required("kind", &I::kind),
                               required("options", &I::options), required("open", &I::open),
                               optional("result", &I::result), required("created_at", &I::created_at));
    }
};
