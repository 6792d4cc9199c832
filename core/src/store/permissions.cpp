/*
 * Stores the answer for each capability as a 0 or 1 row and reads it back, one statement per call.
 * Writing is limited to the names in kCapabilities, while reading looks up whatever name it is
 * given and finds no row for an unknown one. The map is built from separate lookups that each take
 * the store lock, so a write between two of them can show up in part of the result.
 */
#include "store/permissions.hpp"

#include "store/store.hpp"

namespace vornalith {

namespace {

constexpr std::string_view kSetPermissionSql =
    "INSERT INTO permissions VALUES(?,?) ON CONFLICT(capability) DO UPDATE SET granted=excluded.granted";
constexpr std::string_view kGetPermissionSql = "SELECT granted FROM permissions WHERE capability=?";

}  // namespace

bool is_capability(std::string_view name) {
    for (auto capability : kCapabilities)
        if (capability == name) return true;
    return false;
}

Status Store::set_permission(std::string_view capability, bool granted) {
    if (!is_capability(capability)) return fail("Permiso desconocido");
    return with_connection([&](store::Connection& c) -> Status {
        VORNALITH_TRY(auto statement, c.prepare(kSetPermissionSql));
        statement.bind(1, capability).bind(2, std::int64_t(granted ? 1 : 0));
        return statement.run();
    });
}

bool Store::permission_granted(std::string_view capability) {
    // Every failure reads as not granted, so a guarded step is refused rather than allowed.
    auto granted = with_connection([&](store::Connection& c) -> Result<bool> {
        VORNALITH_TRY(auto query, c.prepare(kGetPermissionSql));
        query.bind(1, capability);
        VORNALITH_TRY(bool row, query.step());
        // A capability that was never set has no row and ends here as a successful false.
        if (!row || !query.is_integer(0)) return false;
        VORNALITH_TRY(std::int64_t value, query.integer(0));
        return value != 0;
    });
    return granted && *granted;
}

Json Store::permissions_map() {
    Json out = Json::object();
    for (auto capability : kCapabilities) out[std::string(capability)] = permission_granted(capability);
    return out;
}

}  // namespace vornalith
