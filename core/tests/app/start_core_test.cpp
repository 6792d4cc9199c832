/*
 * Starts the core on real database files in temporary directories and checks what it reports, what
 * it refuses and what it changes at start. The usual path is to write settings with a store of the
 * test's own, close that store, call start_core on the directory and compare the result of
 * build_snapshot as JSON. Other tests change the running core's store and build the snapshot
 * again, or subscribe to its events before an action and read them afterwards. The runtime is
 * shared by the tests, while the fixture's directory and secret store are new for each one.
 */
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <filesystem>
#include <random>

#include "temp_dir.hpp"
#include "store/store_testing.hpp"
#include "context/chat_reset.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "app/core_runtime.hpp"
#include "app/snapshot.hpp"
#include "models/event.hpp"
#include "secrets/secret_store.hpp"
#include "store/store.hpp"
#include "store/voice_config.hpp"

namespace vornalith {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// A port that was free a moment ago on 127.0.0.1.
std::uint16_t free_port() {
    // Port 0 asks the system to choose. The acceptor closes on return, so that start_core can bind
    // the same number; nothing reserves it in between, and another process could still take it.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// Takes the raw setting text, so a test can also store ports of the wrong type or range. The local
// store is released on return, before the core opens the same file. A failed ASSERT ends only this
// helper, and the calling test goes on.
void store_port(const fs::path& dir, std::string_view body) {
    auto store = open_store((dir / "vornalith.db").string());
    ASSERT_TRUE(store) << store.error();
    ASSERT_TRUE((*store)->set_setting_text("overlay.port", body));
}

// The core's tasks live as long as the process, as in the application; its runtime is never torn
// down under them.
Runtime& shared_runtime() {
    static Runtime* runtime = new Runtime(Runtime::Options{4, 2, "test"});
    return *runtime;
}

// GoogleTest builds a new fixture object for each test, so dir and secrets start empty, while
// runtime refers to the one shared object.
class StartCore : public ::testing::Test {
protected:
    Runtime& runtime = shared_runtime();
    TempDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();

    // The port has to be in the database before start_core reads it, hence this order. Tests that
    // need another setting in place first call start_core themselves.
    Result<std::shared_ptr<CoreRuntime>> start(std::uint16_t port) {
        store_port(dir.path(), std::to_string(port));
        return start_core(runtime, secrets, dir.path());
    }
};

TEST_F(StartCore, NewDatabaseSnapshotHoldsEveryDefault) {
    std::uint16_t port = free_port();
    auto core = start(port);
    ASSERT_TRUE(core) << core.error();
    auto snapshot = build_snapshot(**core);
    ASSERT_TRUE(snapshot) << snapshot.error();
    std::string text = json::write(*snapshot);
    // The comparison is made on the written text, so it also fixes the order of the keys and the
    // form of the numbers. The voice part is copied from the snapshot under test and can't fail
    // here; the last check of this test compares it with the defaults.
    std::string expected =
        R"({"active_jobs":0,"alerts":[],"assets":[],)"
        R"("bot":{"commands":[],"enabled":false},"chat_messages":[],"events":[],"executions":[],)"
        R"("integrations":{"account":"local_only","ai":"not_configured","velmora":"pending_api"},)"
        R"("interactions":[],"leaderboard":[],)"
        R"("obs":{"error":null,"live":false,"recording":false,"scene":"","state":"disconnected","stats":{}},)"
        R"("obs_config":{"host":"127.0.0.1","port":4455},"overlay_clients":0,)"
        R"("overlay_port":)" + std::to_string(port) + R"(,"overlays":[],)"
        R"("permissions":{"automation.audio":false,"automation.obs":false,"chat.send":false,)"
        R"("obs.record":false,"obs.write":false,"velmora.effects":false,"velmora.read":false},)"
        R"("plugins":[{"builtin":true,"capabilities":["obs.write","obs.record","automation.obs"],"id":"obs","version":1},)"
        R"({"builtin":true,"capabilities":["automation.audio"],"id":"alerts","version":1},)"
        R"({"builtin":true,"capabilities":[],"id":"community","version":1}],)"
        R"("preferences":{"accent":"#A393E8","close_to_tray":true,"notifications":false},)"
        R"("rules":[],)"
        R"("tiktok":{"diagnostic":null,"error":null,"experimental":true,"room_id":null,"state":"disconnected","transport":"local","username":""},)"
        R"("twitch":{"error":null,"login":"","scopes":[],"state":"disconnected","subscriptions":[],"user_id":""},)"
        R"("twitch_config":{"client_id":""},)"
        R"("voice":)" + json::write((*snapshot)["voice"]) + R"(,)"
        R"("youtube":{"error":null,"state":"disconnected"},)"
        R"("youtube_config":{"client_id":""}})";
    EXPECT_EQ(text, expected);
    EXPECT_EQ((*snapshot)["voice"], voice_config_to_value(voice_config_default()));
}

TEST_F(StartCore, SnapshotShowsStoredSettingsAsTheyAreOrInTheirRecordForm) {
    auto core = start(free_port());
    ASSERT_TRUE(core) << core.error();
    Store& store = (*core)->store();
    struct Case { const char* key; const char* stored; const char* shown; };
    // For preferences, the shown text is the stored text even when it is an array or null. The bot
    // row is stored as arrays by position: true becomes enabled, and "!hola", "Hola {user}" and 30
    // become trigger, response and cooldown_secs. The obs_config row comes back with its keys in
    // alphabetical order.
    const Case cases[] = {
        // Preferences are never merged with the defaults, whatever their shape.
        {"preferences", R"({"accent":"#123456"})", R"({"accent":"#123456"})"},
        {"preferences", R"([1,"x"])", R"([1,"x"])"},
        {"preferences", "null", "null"},
        // The typed settings are decoded and written back as generic values.
        {"bot", R"([true,[["!hola","Hola {user}",30]]])",
         R"({"commands":[{"cooldown_secs":30,"response":"Hola {user}","trigger":"!hola"}],"enabled":true})"},
        {"obs_config", R"({"port":4456,"host":"10.0.0.2"})", R"({"host":"10.0.0.2","port":4456})"},
    };
    for (const auto& c : cases) {
        // Two snapshot keys differ from the keys of their settings: bot is stored as bot.config
        // and obs_config as obs.config. Without this step those rows would write a setting the
        // snapshot doesn't read, and the defaults would show.
        const std::string key = std::string(c.key) == "bot"          ? "bot.config"
                                : std::string(c.key) == "obs_config" ? "obs.config"
                                                                     : c.key;
        ASSERT_TRUE(store.set_setting_text(key, c.stored)) << c.stored;
        // Built again for each row, because a snapshot holds the values found when it was made and
        // doesn't follow later writes.
        auto snapshot = build_snapshot(**core);
        ASSERT_TRUE(snapshot) << snapshot.error();
        EXPECT_EQ(json::write((*snapshot)[c.key]), c.shown) << c.stored;
    }

    ASSERT_TRUE(store.set_setting_text("voice.config", R"({"lang":"en-US","enabled":true})"));
    auto snapshot = build_snapshot(**core);
    ASSERT_TRUE(snapshot) << snapshot.error();
    // Only lang and enabled were stored. The expected value starts from the defaults, so the test
    // requires the fields left out of a stored voice setting to be filled from them, unlike
    // preferences.
    VoiceConfig voice = voice_config_default();
    voice.lang = "en-US";
    voice.enabled = true;
    EXPECT_EQ((*snapshot)["voice"], voice_config_to_value(voice));
}

TEST_F(StartCore, SnapshotListsWhatTheStoreHolds) {
    auto core = start(free_port());
    ASSERT_TRUE(core) << core.error();
    Store& store = (*core)->store();
    const std::string alert_id = "3f2b8c1e-6a4d-4e2f-9b7c-1d2e3f4a5b6c";
    ASSERT_TRUE(store.save_document(
        "alerts", Json{{"id", alert_id}, {"name", "Seguidor"}, {"enabled", true}, {"kind", "follow"},
                       {"text", "{user}"}, {"color", "#A393E8"}, {"duration_ms", 3000}, {"cooldown_secs", 0},
                       {"priority", 1}, {"volume", 0.5}, {"sound_id", nullptr}, {"image_id", nullptr},
                       {"min_value", 0}}));
    Event chat{"twitch:1", "twitch", "chat", "ana", "hola", 0, 10, false, false, "", ""};
    Event follow{"twitch:2", "twitch", "follow", "bea", "", 0, 20, false, false, "", ""};
    ASSERT_TRUE(store.record_event(chat));
    ASSERT_TRUE(store.record_event(follow));
    ASSERT_TRUE(store.record_execution("rule", "twitch:1", "ok", "hecho"));
    // Only a name and three bytes are passed, so the audio/mpeg type expected below has to come
    // from the content.
    auto asset = store.store_asset("sonido", {0xFF, 0xFB, 0x00});
    ASSERT_TRUE(asset) << asset.error();
    ASSERT_TRUE(store.set_permission("chat.send", true));
    {
        // These rows go in as plain SQL on the store's own connection, which is reached through
        // its lock. The braces give the lock back before build_snapshot reads the same store.
        auto lock = StoreTesting::lock(store);
        ASSERT_TRUE(lock);
        ASSERT_TRUE(lock->connection().execute(
            "INSERT INTO points VALUES('u1','ana',5),('u2','bea',9); INSERT INTO interactions VALUES('i','{\"n\":1}');"));
    }

    auto snapshot = build_snapshot(**core);
    ASSERT_TRUE(snapshot) << snapshot.error();
    struct Case { const char* pointer; Json expected; };
    // The event recorded last is listed first, and only the one of kind chat appears in
    // chat_messages. The leaderboard puts the balance 9 before 5. The stored interaction {"n":1}
    // gains an empty votes list. In a JSON pointer only the slash separates steps, so chat.send is
    // a single key.
    const Case cases[] = {
        {"/alerts/0/id", alert_id},
        {"/alerts/0/name", "Seguidor"},
        {"/events/0/id", "twitch:2"},
        {"/events/1/id", "twitch:1"},
        {"/chat_messages", Json::array({event_to_value(chat)})},
        {"/permissions/chat.send", true},
        {"/permissions/obs.write", false},
        {"/executions/0/detail", "hecho"},
        {"/assets", Json::array({Json{{"id", *asset}, {"mime", "audio/mpeg"}, {"name", "sonido"}, {"size", 3}}})},
        {"/leaderboard/0", Json{{"id", "u2"}, {"name", "bea"}, {"balance", 9}}},
        {"/interactions", Json::array({Json{{"n", 1}, {"votes", Json::array()}}})},
    };
    for (const auto& c : cases) EXPECT_EQ((*snapshot)[Json::json_pointer(c.pointer)], c.expected) << c.pointer;
    // The pointers above look at single entries; the two sizes make sure that no further entries
    // are listed.
    EXPECT_EQ((*snapshot)["events"].size(), 2u);
    EXPECT_EQ((*snapshot)["executions"].size(), 1u);
}

TEST_F(StartCore, SnapshotIsAllOrNothing) {
    // Each stored value that no longer decodes fails the whole snapshot with its decoder's message.
    struct Case { const char* sql; const char* error; };
    // The column is where decoding stopped. For a missing field that is the closing brace:
    // {"host":"x"} has 12 characters, so column 12. For the wrong type it is the value itself, the
    // 1 in {"enabled":1}, also column 12.
    const Case cases[] = {
        {R"(INSERT INTO settings VALUES('obs.config','{"host":"x"}'))", "missing field `port` at line 1 column 12"},
        {R"(INSERT INTO documents VALUES('alerts','a','{"id":"a"}',1))", "missing field `name` at line 1 column 10"},
        {R"(INSERT INTO settings VALUES('bot.config','{"enabled":true}'))",
         "missing field `commands` at line 1 column 16"},
        {R"(INSERT INTO settings VALUES('voice.config','{"enabled":1}'))",
         "invalid type: integer `1`, expected a boolean at line 1 column 12"},
    };
    for (const auto& c : cases) {
        // Each row needs its own database: the broken value stays stored and would make the
        // snapshot of the next row fail with the wrong message.
        TempDir own;
        {
            auto store = open_store((own.path() / "vornalith.db").string());
            ASSERT_TRUE(store) << store.error();
            ASSERT_TRUE((*store)->set_setting_text("overlay.port", std::to_string(free_port())));
        }
        auto core = start_core(runtime, secrets, own.path());
        ASSERT_TRUE(core) << core.error();
        {
            // The broken value is written once the core runs, so start_core succeeds and the
            // failure belongs to build_snapshot alone. The SQL writes the table directly, without
            // the store's own functions for settings and documents.
            auto lock = StoreTesting::lock((*core)->store());
            ASSERT_TRUE(lock);
            ASSERT_TRUE(lock->connection().execute(c.sql)) << c.sql;
        }
        auto snapshot = build_snapshot(**core);
        ASSERT_FALSE(snapshot) << c.sql;
        EXPECT_EQ(snapshot.error(), c.error) << c.sql;
    }
}

TEST_F(StartCore, OverlayPortRules) {
    struct Case { std::string body; std::string error; };
    // 1023 is a valid u16 and fails only the core's own lower bound, so it has its own message.
    // The other rows already fail in decoding: a string, a number with a fraction, and values
    // outside 0 to 65535. The quoted "19765" has 7 characters, which gives column 7.
    const Case cases[] = {
        {"1023", "Puerto de overlays inválido"},
        {"\"19765\"", "invalid type: string \"19765\", expected u16 at line 1 column 7"},
        {"19765.0", "invalid type: floating point `19765.0`, expected u16 at line 1 column 7"},
        {"-1", "invalid value: integer `-1`, expected u16 at line 1 column 2"},
        {"65536", "invalid value: integer `65536`, expected u16 at line 1 column 5"},
    };
    for (const auto& c : cases) {
        TempDir own;
        store_port(own.path(), c.body);
        auto core = start_core(runtime, secrets, own.path());
        ASSERT_FALSE(core) << c.body;
        EXPECT_EQ(core.error(), c.error) << c.body;
    }
}

TEST_F(StartCore, AcceptedOverlayPortsAreBound) {
    // White space around the stored number is allowed.
    const std::uint16_t port = free_port();
    // The setting is stored as text with a space, a tab and a line end around the digits; JSON
    // allows such white space around a value, and the port has to come out unchanged.
    store_port(dir.path(), " \t" + std::to_string(port) + "\r\n");
    auto core = start_core(runtime, secrets, dir.path());
    ASSERT_TRUE(core) << core.error();
    EXPECT_EQ((*core)->overlay.port, port);
    boost::asio::io_context io;
    // Opened and bound by hand, so that the refusal arrives in ec. The constructor that takes an
    // endpoint would throw instead, and by default it also asks for address reuse, which on some
    // systems lets two sockets share a port.
    boost::asio::ip::tcp::acceptor again(io);
    boost::system::error_code ec;
    again.open(boost::asio::ip::tcp::v4(), ec);
    again.bind({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    EXPECT_TRUE(ec) << "the overlay listener should hold the port";

    // 1024 is the lowest port the check lets through; only a busy port may still refuse it.
    TempDir own;
    // A second directory is needed because the first core is still running on the fixture's.
    store_port(own.path(), "1024");
    auto lowest = start_core(runtime, secrets, own.path());
    if (!lowest) {
        EXPECT_EQ(lowest.error(), port_in_use_error(1024));
    } else {
        EXPECT_EQ((*lowest)->overlay.port, 1024);
    }
}

TEST_F(StartCore, TakenPortIsReportedAsBusy) {
    boost::asio::io_context io;
    // This acceptor listens until the end of the test, so the port is surely taken while
    // start_core tries to bind it.
    boost::asio::ip::tcp::acceptor other(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    std::uint16_t port = other.local_endpoint().port();
    auto core = start(port);
    ASSERT_FALSE(core);
    EXPECT_EQ(core.error(), "El puerto local " + std::to_string(port) +
                                " está ocupado; cierra la otra instancia de vornalith");
}

TEST_F(StartCore, NewerDatabaseIsRefusedBeforeAnyTask) {
    {
        // The lock is declared after the store and so is released before it. Both are gone at the
        // closing brace, and start_core opens the file anew and reads the changed version.
        auto store = open_store((dir.path() / "vornalith.db").string());
        ASSERT_TRUE(store);
        auto lock = StoreTesting::lock(**store);
        ASSERT_TRUE(lock);
        // user_version is a number that SQLite keeps in the database file for the application's
        // use. Setting it to 2 makes the file look newer than this core accepts.
        ASSERT_TRUE(lock->connection().execute("PRAGMA user_version=2"));
    }
    auto core = start_core(runtime, secrets, dir.path());
    ASSERT_FALSE(core);
    EXPECT_EQ(core.error(), "Base de datos de una versión posterior");
}

TEST_F(StartCore, LegacyAccentIsMigratedOnce) {
    struct Case { std::string stored; std::string after; };
    // Only an object whose accent is the old colour changes, and its other keys stay. A different
    // colour, an accent that is a number, and an array that merely contains the colour keep their
    // stored text.
    const Case cases[] = {
        {R"({"accent":"#9B7BFF","notifications":true})", R"({"accent":"#A393E8","notifications":true})"},
        {R"({"accent":"#123456"})", R"({"accent":"#123456"})"},
        {R"({"accent":5})", R"({"accent":5})"},
        {R"(["#9b7bff"])", R"(["#9b7bff"])"},
    };
    for (const auto& c : cases) {
        TempDir own;
        {
            auto store = open_store((own.path() / "vornalith.db").string());
            ASSERT_TRUE(store);
            ASSERT_TRUE((*store)->set_setting_text("preferences", c.stored));
            ASSERT_TRUE((*store)->set_setting_text("overlay.port", std::to_string(free_port())));
        }
        auto core = start_core(runtime, secrets, own.path());
        ASSERT_TRUE(core) << core.error();
        auto stored = (*core)->store().get_setting_text("preferences");
        // Two checks in one: the read has to succeed, and the setting has to exist. The double
        // dereference below relies on both.
        ASSERT_TRUE(stored && *stored);
        EXPECT_EQ(**stored, c.after) << c.stored;
    }
    // The comparison ignores the case of the letters but doesn't trim, so a leading space makes it
    // a different value. No value at all is not the old accent either.
    EXPECT_TRUE(is_legacy_accent(std::string("#9b7BfF")));
    EXPECT_FALSE(is_legacy_accent(std::string(" #9b7bff")));
    EXPECT_FALSE(is_legacy_accent(std::nullopt));
}

TEST_F(StartCore, LiveSourcesAndChatResetFollowTheContext) {
    auto core = start(free_port());
    ASSERT_TRUE(core) << core.error();
    const CoreContext& ctx = (*core)->ctx;
    EXPECT_FALSE(is_live(ctx));
    set_live_source(ctx, "twitch", true);
    // Set twice and cleared once, twitch must end up not live. Sources are therefore marked by
    // name and not counted, and a repeated start needs no matching number of stops.
    set_live_source(ctx, "twitch", true);
    // The copy sees the source set through the original, so the two contexts share their live
    // state.
    EXPECT_TRUE(is_live(clone_core_context(ctx)));
    set_live_source(ctx, "twitch", false);
    EXPECT_FALSE(is_live(ctx));

    // Subscribes before the first reset, as the reader is expected to hold the message that the
    // reset sends.
    auto reader = (*core)->events().subscribe();
    auto first = reset_chat_and_notify(ctx, "tiktok", "ana", false);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(*first);
    // The same source and user again change nothing: the call succeeds but answers false. An
    // unknown source is an error instead.
    auto again = reset_chat_and_notify(ctx, "tiktok", "ana", false);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    auto bad = reset_chat_and_notify(ctx, "kick", "ana", false);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Origen de chat inválido");
    auto read = reader.try_recv();
    ASSERT_TRUE(read.is_message());
    EXPECT_EQ(json::write(read.message()), R"({"source":"tiktok","type":"chat.reset"})");
    // Three calls were made and one message was read, so neither the repeated reset nor the
    // refused one may send anything.
    EXPECT_TRUE(reader.try_recv().is_empty());
}

TEST_F(StartCore, DisconnectAllReportsEveryServiceDisconnected) {
    auto core = start(free_port());
    ASSERT_TRUE(core) << core.error();
    auto reader = (*core)->events().subscribe();
    disconnect_all(**core);
    std::vector<std::string> types;
    // try_recv doesn't wait, so the loop ends at the first read without a message. The three
    // statuses must therefore have been sent by the time disconnect_all returns.
    for (auto read = reader.try_recv(); read.is_message(); read = reader.try_recv())
        types.push_back(std::string(bus::type_of(read.message())));
    // Comparing the whole list fixes the order as well, and a service that reports twice would
    // fail here. The statuses are due even though no service was ever connected.
    EXPECT_EQ(types, (std::vector<std::string>{"tiktok.status", "twitch.status", "youtube.status"}));
    EXPECT_EQ(active_job_count((*core)->ctx), 0u);
}

}  // namespace
}  // namespace vornalith
