/*
 * Covers asset uploads, permissions and the points leaderboard of the store. An upload passes
 * checks on size, name and format, then on the library total, and needs a new id before it becomes
 * a row. A second raw connection to the same database file plants rows that the store's own
 * methods would not write, or reads back what they wrote. Permission queries answer with a plain
 * yes or no, so a failure inside them has to come out as no.
 */
#include "store/asset_types.hpp"
#include "store/permissions.hpp"
#include "store_fixture.hpp"

namespace vornalith::testing {

namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The PNG signature takes 8 bytes and zeros fill the rest, so png(8) is the smallest body still
// recognised as PNG. A smaller size would cut the signature itself.
std::vector<std::uint8_t> png(std::size_t size) {
    auto out = bytes("\x89PNG\r\n\x1A\n");
    out.resize(size, 0);
    return out;
}

}  // namespace

TEST(AssetTypes, RecognisedByTheirFirstBytes) {
    using namespace std::string_view_literals;
    struct Case { std::string_view body; const char* mime; };
    // The sv suffix keeps embedded NUL bytes: "RIFF\0\0\0\0WAVE"sv has 12 bytes, while a plain
    // literal would end after "RIFF". A RIFF body is told apart by the four bytes at offset 8, so
    // 11 bytes are too few.
    const Case cases[] = {
        {"\x89PNG\r\n\x1A\n"sv, "image/png"},
        {"\x89PNG\r\n\x1A"sv, ""},  // 7 bytes: too short for the signature
        {"GIF87a", "image/gif"},
        {"GIF89a", "image/gif"},
        {"GIF88a", ""},
        {"\xFF\xD8\xFF"sv, "image/jpeg"},
        {"RIFF\x01\x02\x03\x04WEBPVP8 "sv, "image/webp"},
        {"RIFF\0\0\0\0WAVE"sv, "audio/wav"},
        {"RIFF\0\0\0\0AVI "sv, ""},
        {"RIFF\0\0\0\0WAV"sv, ""},  // 11 bytes
        {"OggS", "audio/ogg"},
        {"ID3", "audio/mpeg"},
        {"\xFF\xFB"sv, "audio/mpeg"},
        {"\xFF\xFA"sv, ""},  // another MPEG frame header
        {"\xFF"sv, ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto mime = sniff_asset_type(bytes(c.body));
        // An unrecognised type is turned into an empty string so that it can be compared with the
        // empty mime in the table.
        EXPECT_EQ(mime ? std::string(*mime) : std::string(), c.mime) << c.body.size() << " bytes";
    }
}

using AssetsTest = StoreTest;

TEST_F(AssetsTest, SizeNameAndFormatAreCheckedInThatOrder) {
    const std::string blank = "   ";
    struct Case { std::vector<std::uint8_t> body; std::string name; const char* message; };
    // The early cases break several rules at once, and the message shows which check came first:
    // an empty body with a blank name reports the size. The oversized body is 20 * 1024 * 1024 + 1
    // bytes.
    const Case cases[] = {
        {{}, "a", "Archivo vacío o mayor que 20 MB"},
        {{}, blank, "Archivo vacío o mayor que 20 MB"},
        {png(20'971'521), blank, "Archivo vacío o mayor que 20 MB"},
        {png(8), blank, "El nombre debe tener entre 1 y 160 caracteres"},
        {png(8), std::string(161, 'n'), "El nombre debe tener entre 1 y 160 caracteres"},
        {bytes("\xFF"), "a", "Formato no permitido: PNG, JPEG, WebP, GIF, WAV, OGG o MP3"},
        {bytes("RIFF\0\0\0\0AVI LIST"), "a", "Formato no permitido: PNG, JPEG, WebP, GIF, WAV, OGG o MP3"},
    };
    for (const auto& c : cases) EXPECT_EQ(store->store_asset(c.name, c.body).error(), c.message) << c.name;
    // Counted through a separate connection, so the result does not depend on the store's own
    // listing.
    RawDb raw(path());
    EXPECT_EQ(raw.number("SELECT count(*) FROM assets"), 0);
}

TEST_F(AssetsTest, The20MiBLimitIsInclusive) {
    auto id = store->store_asset("grande.png", png(20'971'520));
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(store->list_assets()->front()["size"], 20'971'520);
}

TEST_F(AssetsTest, NamesCountCharactersAndAreStoredWithTheirSpaces) {
    std::string two_byte;
    // Each ñ is two bytes in UTF-8, so the accepted name is 320 bytes long but 160 characters. A
    // limit on bytes would refuse it.
    for (int i = 0; i < 160; ++i) two_byte += "ñ";
    EXPECT_TRUE(store->store_asset(two_byte, png(8)));
    EXPECT_FALSE(store->store_asset(two_byte + "ñ", png(8)));
    auto id = store->store_asset(" sonido ", bytes("\xFF\xFB"));
    ASSERT_TRUE(id);
    RawDb raw(path());
    EXPECT_EQ(raw.text("SELECT name FROM assets WHERE id=" + sql_text(*id)), " sonido ");
}

TEST_F(AssetsTest, StoredAssetsComeBackByIdWithTheirType) {
    auto id = store->store_asset("anim.gif", bytes("GIF89a"));
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(id->size(), 36u);
    EXPECT_TRUE(is_uuid_text(*id));
    auto asset = store->get_asset(*id);
    ASSERT_TRUE(asset) << asset.error();
    EXPECT_EQ(asset->mime, "image/gif");
    EXPECT_EQ(asset->body, bytes("GIF89a"));

    // Both spellings pass the id check but do not match the stored text, so the lookup finds no
    // row. The last id fails the check itself and gets another message.
    std::string upper = *id;
    for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string plain = *id;
    std::erase(plain, '-');
    EXPECT_EQ(store->get_asset(upper).error(), "Query returned no rows");
    EXPECT_EQ(store->get_asset(plain).error(), "Query returned no rows");
    EXPECT_EQ(store->get_asset("not-a-uuid").error(), "Identificador no válido");
}

TEST_F(AssetsTest, ABodyOfAnotherTypeIsATypeError) {
    const std::string id = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
    RawDb raw(path());
    // SQLite lets a text value sit in a column meant for blobs, so the row goes in and the
    // mismatch appears when the body is read.
    ASSERT_EQ(raw.exec("INSERT INTO assets VALUES('" + id + "','image/png','text body','x')"), "");
    EXPECT_EQ(store->get_asset(id).error(), "Invalid column type Text at index: 1, name: body");
}

TEST_F(AssetsTest, TheLibraryTotalIsCheckedAgainst500MiB) {
    StoreOptions o = options();
    // The sizes add up to 60 + 40 = 100, which is still accepted, and 8 more bytes would make 108.
    // The message names 500 MB whatever limit is configured.
    o.library_max_bytes = 100;  // the same rule on a small library
    reopen_with(std::move(o));
    ASSERT_TRUE(store->store_asset("a", png(60)));
    EXPECT_TRUE(store->store_asset("b", png(40)));  // exactly at the limit
    EXPECT_EQ(store->store_asset("c", png(8)).error(), "Biblioteca limitada a 500 MB");
    EXPECT_EQ(store->list_assets()->size(), 2u);
}

TEST_F(AssetsTest, ListingIsByNameInByteOrderWithSizes) {
    // Uppercase letters have lower byte values than lowercase ones, so "Zeta" comes before "alfa",
    // which an alphabetical order would not give.
    ASSERT_TRUE(store->store_asset("beta", bytes("OggS....")));
    ASSERT_TRUE(store->store_asset("Zeta", bytes("ID3")));
    ASSERT_TRUE(store->store_asset("alfa", bytes("\xFF\xD8\xFF\xE0")));
    auto listed = store->list_assets();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0]["name"], "Zeta");
    EXPECT_EQ((*listed)[0]["mime"], "audio/mpeg");
    EXPECT_EQ((*listed)[1]["name"], "alfa");
    EXPECT_EQ((*listed)[1]["size"], 4);
    EXPECT_EQ((*listed)[2]["mime"], "audio/ogg");
    EXPECT_EQ((*listed)[0].size(), 4u);
}

TEST_F(AssetsTest, AnAssetWithoutAnIdIsNotStored) {
    StoreOptions o = options();
    // The id source is replaced by one that fails, and its error reaches the caller unchanged.
    o.new_uuid = [] { return Result<std::string>(fail("no random source")); };
    reopen_with(std::move(o));
    EXPECT_EQ(store->store_asset("a", png(8)).error(), "no random source");
    EXPECT_TRUE(store->list_assets()->empty());
}

// ---- permissions ----

using PermissionsTest = StoreTest;

TEST_F(PermissionsTest, ANewDatabaseGrantsNothing) {
    // All seven names appear even with no row stored, so a caller can list the permissions without
    // knowing them beforehand.
    EXPECT_EQ(store->permissions_map(),
              (Json{{"obs.write", false}, {"obs.record", false}, {"automation.obs", false}, {"automation.audio", false},
                    {"chat.send", false}, {"velmora.read", false}, {"velmora.effects", false}}));
}

TEST_F(PermissionsTest, GrantsAreReadBackAndUnknownNamesRefused) {
    ASSERT_TRUE(store->set_permission("chat.send", true));
    ASSERT_TRUE(store->set_permission("obs.write", true));
    ASSERT_TRUE(store->set_permission("obs.write", false));
    EXPECT_TRUE(store->permission_granted("chat.send"));
    EXPECT_FALSE(store->permission_granted("obs.write"));
    EXPECT_EQ(store->permissions_map()["chat.send"], true);
    EXPECT_EQ(store->set_permission("CHAT.SEND", true).error(), "Permiso desconocido");
    EXPECT_EQ(store->set_permission("other", true).error(), "Permiso desconocido");
    EXPECT_FALSE(store->permission_granted("other"));
}

TEST_F(PermissionsTest, AValueThatCannotBeReadIsNotGranted) {
    RawDb raw(path());
    ASSERT_EQ(raw.exec("PRAGMA ignore_check_constraints=1; INSERT INTO permissions VALUES('obs.record','yes');"), "");
    EXPECT_FALSE(store->permission_granted("obs.record"));
}

TEST_F(PermissionsTest, ABusyStoreGrantsNothing) {
    ASSERT_TRUE(store->set_permission("chat.send", true));
    // From here the store cannot be used, and the earlier grant must not be answered from memory
    // or assumed: both the single query and the map say false.
    poison();
    EXPECT_FALSE(store->permission_granted("chat.send"));
    EXPECT_EQ(store->permissions_map()["chat.send"], false);
}

// ---- points ----

using PointsTest = StoreTest;

TEST_F(PointsTest, TheLeaderboardIsTheTop100ByBalance) {
    EXPECT_TRUE(store->points_leaderboard()->empty());
    RawDb raw(path());
    std::string sql = "BEGIN;";
    // Balances run from 0 for u0 to 1000 for u100. That is one row more than the board holds, so
    // u0 drops out and u1, with 10, comes last.
    for (int i = 0; i < 101; ++i)
        sql += "INSERT INTO points VALUES('u" + std::to_string(i) + "','n" + std::to_string(i) + "'," +
               std::to_string(i * 10) + ");";
    ASSERT_EQ(raw.exec(sql + "COMMIT;"), "");
    auto board = store->points_leaderboard();
    ASSERT_TRUE(board) << board.error();
    ASSERT_EQ(board->size(), 100u);
    EXPECT_EQ(board->front(), (Json{{"id", "u100"}, {"name", "n100"}, {"balance", 1000}}));
    EXPECT_EQ(board->back()["id"], "u1");
}

}  // namespace vornalith::testing
