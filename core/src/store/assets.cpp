// Uploaded images and sounds: checked before the lock, then the library total and the insert
// under one hold of it.
#include "json/checks.hpp"
#include "store/asset_types.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

// The limits compared are those in options_, while this text and the next carry their own numbers;
// changing a limit means changing its message too.
constexpr std::string_view kAssetSizeMessage = "Archivo vacío o mayor que 20 MB";
constexpr std::string_view kLibraryFullMessage = "Biblioteca limitada a 500 MB";
// The sum over an empty table is null, which integer() would refuse as a type error; coalesce
// turns it into 0.
constexpr std::string_view kLibraryTotalSql = "SELECT coalesce(sum(length(body)),0) FROM assets";
// There is no column list, so the values follow the table's column order, which the binds below
// take as id, mime, body, name.
constexpr std::string_view kInsertAssetSql = "INSERT INTO assets VALUES(?,?,?,?)";
constexpr std::string_view kGetAssetSql = "SELECT mime,body FROM assets WHERE id=?";
constexpr std::string_view kListAssetsSql = "SELECT id,mime,name,length(body) FROM assets ORDER BY name";

}  // namespace

// Returns the id generated for the new row. The total and the insert must stay in the same
// with_connection call, or two uploads could each find room and together exceed the library limit.
Result<std::string> Store::store_asset(std::string_view name, const std::vector<std::uint8_t>& body) {
    if (body.empty() || body.size() > options_.asset_max_bytes) return fail(std::string(kAssetSizeMessage));
    VORNALITH_TRY_STATUS(check_name(name));
    auto mime = sniff_asset_type(body);
    if (!mime) return fail(std::string(kAssetFormatMessage));

    return with_connection([&](store::Connection& c) -> Result<std::string> {
        std::int64_t total = 0;
        {
            // The enclosing block ends this query before the insert is prepared, which resets it
            // and returns it to the cache.
            VORNALITH_TRY(auto query, c.prepare(kLibraryTotalSql));
            VORNALITH_TRY(bool row, query.step());
            if (!row) return fail(std::string(store::kNoRowsMessage));
            VORNALITH_TRY(total, query.integer(0));
        }
        // The sign is tested before the cast, which would turn a negative total into a huge one.
        // Reaching the limit exactly is allowed: with a limit of 100 and a total of 90, 10 bytes
        // fit and 11 do not.
        if (total < 0 || std::uint64_t(total) + body.size() > options_.library_max_bytes)
            return fail(std::string(kLibraryFullMessage));
        VORNALITH_TRY(std::string id, options_.new_uuid());
        VORNALITH_TRY(auto insert, c.prepare(kInsertAssetSql));
        insert.bind(1, id).bind(2, *mime).bind_blob(3, body).bind(4, name);
        VORNALITH_TRY_STATUS(insert.run());
        return id;
    });
}

Result<StoredAsset> Store::get_asset(std::string_view id) {
    VORNALITH_TRY_STATUS(check_uuid(id));
    return with_connection([&](store::Connection& c) -> Result<StoredAsset> {
        VORNALITH_TRY(auto query, c.prepare(kGetAssetSql));
        query.bind(1, id);
        VORNALITH_TRY(bool row, query.step());
        // A well-formed id that matches no asset ends here as an error, not as an empty asset.
        if (!row) return fail(std::string(store::kNoRowsMessage));
        VORNALITH_TRY(std::string mime, query.text(0));
        VORNALITH_TRY(auto body, query.blob(1));
        return StoredAsset{std::move(mime), std::move(body)};
    });
}

// A failed step or column read drops the rows gathered so far and returns the error, so the caller
// never gets a partial list. An empty library gives an empty vector.
Result<std::vector<Json>> Store::list_assets() {
    return with_connection([&](store::Connection& c) -> Result<std::vector<Json>> {
        VORNALITH_TRY(auto rows, c.prepare(kListAssetsSql));
        std::vector<Json> out;
        while (true) {
            VORNALITH_TRY(bool row, rows.step());
            if (!row) return out;
            VORNALITH_TRY(std::string id, rows.text(0));
            VORNALITH_TRY(std::string mime, rows.text(1));
            VORNALITH_TRY(std::string name, rows.text(2));
            VORNALITH_TRY(std::int64_t size, rows.integer(3));
            out.push_back(Json{{"id", id}, {"mime", mime}, {"name", name}, {"size", size}});
        }
    });
}

}  // namespace vornalith
