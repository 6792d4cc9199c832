// The overlay feed over real loopback WebSockets: admission and its refusals, the client slots, the
// first model, what the bus forwards, reloads, the key check on every bus item and the page's
// frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "store/store_testing.hpp"
#include "overlay/overlay_guard.hpp"
#include "overlay_test_server.hpp"

namespace vornalith::testing {
namespace {

// Runs a real overlay server and checks, page by page, what its feed sends when messages are
// published on the bus. The fixture saves one overlay before each test, and connect() returns a
// page that has already read its first model, so the next read is the first forwarded message.
// Silence is proved by order: a marker is published last and must be the next thing read. Tests
// that count sessions subscribe a receiver of their own first and wait for the kOverlayClient
// messages, one at a session's start and one at its end, before they look at server.slots.
class OverlayFeed : public ::testing::Test {
protected:
    // The order of these three members matters: members are initialised as declared, and stored is
    // made by calling save on the server with the overlay.
    OverlayTestServer server;
    Overlay overlay = overlay_with(kUuid1, {valid_element()});
    StoredOverlay stored = server.save(overlay);

    // A page whose session has subscribed to the bus (its first model is in).
    std::unique_ptr<FeedClient> connect() {
        auto client = std::make_unique<FeedClient>();
        EXPECT_TRUE(client->open(server, feed_target(stored)));
        // Taking the model off the stream here lets callers treat their next read as the first bus
        // message. EXPECT is used because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(client->read(), model_message(overlay));
        return client;
    }

    // Publishes a message every page shows, and checks it is the next thing the page gets; what
    // was published before it and did not arrive was not forwarded.
    void expect_next_is_marker(FeedClient& client, const std::string& text = "marca") {
        // A caller that sends several markers gives each its own text, so that a late one cannot
        // pass for the one awaited.
        BusMessage marker = bus::sound(text, 0.5);
        server.events.publish(marker);
        EXPECT_EQ(client.read(), json::write(marker));
    }

    void expect_ended(FeedClient& client) {
        EXPECT_EQ(client.read(), std::nullopt);
        // An empty read alone proves nothing, since it also happens when the wait runs out on an
        // open connection. That case shows as would_block and has to fail.
        EXPECT_NE(client.last_error(), boost::asio::error::would_block) << "the session did not end";
    }
};

TEST_F(OverlayFeed, UpgradeRequestsFailingAConditionGetTheirTextEvenWithAWrongKey) {
    // With a complete upgrade this path answers 404 for its key, as the third row shows. A 400,
    // 405 or 426 on the same path therefore means the upgrade conditions were judged before the
    // key.
    const std::string wrong = "/o/" + stored.id + "/nope/ws";
    const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    struct Case {
        std::string method, lines, version;
        unsigned status;
        std::string body;
    } cases[] = {
        {"GET", "", "HTTP/1.1", 400, "Connection header did not include 'upgrade'"},
        {"HEAD", kUpgradeLines, "HTTP/1.1", 405, ""},
        {"GET", "Connection: keep-alive, Upgrade\r\nUpgrade: websocket\r\n" + key + "Sec-WebSocket-Version: 13\r\n",
         "HTTP/1.1", 404, ""},
        {"GET", "Connection: upgrade\r\nUpgrade: h2c\r\n" + key + "Sec-WebSocket-Version: 13\r\n", "HTTP/1.1", 400,
         "`Upgrade` header did not include 'websocket'"},
        {"GET", "Connection: upgrade\r\nUpgrade: WebSocket\r\nSec-WebSocket-Version: 13\r\n", "HTTP/1.1", 400,
         "`Sec-WebSocket-Key` header missing"},
        {"GET", "Connection: upgrade\r\nUpgrade: websocket\r\n" + key + "Sec-WebSocket-Version: 12\r\n", "HTTP/1.1",
         400, "`Sec-WebSocket-Version` header did not include '13'"},
        {"GET", kUpgradeLines, "HTTP/1.0", 426,
         "WebSocket request couldn't be upgraded since no upgrade state was present"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.lines + c.version);
        // The extra Connection header of the helper comes after the one of the case.
        auto reply = send_request(server, c.method, wrong, c.lines, std::string("default"), c.version);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        // The HEAD row and the 404 row have no body, so the text type is asked only of the
        // refusals that carry a message.
        if (!c.body.empty()) {
            EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
        }
        EXPECT_EQ(reply.header("cache-control"), "no-store");
    }
    auto head = send_request(server, "HEAD", feed_target(stored), kUpgradeLines);
    EXPECT_EQ(head.status, 405u);
    // A HEAD reply leaves the text out but still announces its length, here 28 bytes. The key is
    // right in this request, so the 405 comes from the method alone.
    EXPECT_EQ(head.header("content-length"), std::to_string(std::string("Request method must be `GET`").size()));
    EXPECT_EQ(server.slots.available(), kOverlayClientSlotCount);
}

TEST_F(OverlayFeed, AnyConnectionValueHoldingUpgradeIsSwitched) {
    // Subscribed before the first request, because a receiver does not get what was published
    // earlier and the waits below would miss a session's start.
    BusReceiver rx = server.events.subscribe();
    const std::string rest = "Upgrade: websocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                             "Sec-WebSocket-Version: 13\r\n";
    // The match ignores case and looks for the word anywhere in the value, not for a whole list
    // item: "upgrade2" and "xUPGRADEx" both pass.
    for (const std::string connection : {"Upgrade", "keep-alive, Upgrade", "keep-alive,upgrade2", "xUPGRADEx"}) {
        SCOPED_TRACE(connection);
        auto reply = send_request(server, "GET", feed_target(stored), "Connection: " + connection + "\r\n" + rest);
        EXPECT_EQ(reply.status, 101u);
        // The accept value is computed from the Sec-WebSocket-Key by the WebSocket handshake, so
        // it changes if the key sent above does.
        EXPECT_EQ(reply.header("sec-websocket-accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
        EXPECT_EQ(reply.header("cache-control"), "no-store");
        // The page went away at once: its session starts and ends.
        ASSERT_TRUE(wait_for_type(rx, bus::kOverlayClient));
        // The second announcement is the session's end. Taking both in each round keeps them out
        // of the next round, and the slot count after the loop is read when the last slot is back.
        ASSERT_TRUE(wait_for_type(rx, bus::kOverlayClient));
    }
    EXPECT_EQ(server.slots.available(), kOverlayClientSlotCount);
}

TEST_F(OverlayFeed, TheSwitchCarriesTheSecurityHeadersAndNoSubprotocol) {
    FeedClient client;
    websocket::response_type response;
    client.open(server, feed_target(stored), &response, [](websocket::request_type& request) {
        request.set(http::field::sec_websocket_protocol, "chat, superchat");
    });
    EXPECT_EQ(response.result_int(), 101u);
    // The client offered two subprotocols and the server picks none, which the handshake expresses
    // by leaving the header out.
    EXPECT_EQ(response.count(http::field::sec_websocket_protocol), 0u);
    EXPECT_EQ(response.count(http::field::sec_websocket_extensions), 0u);
    for (const auto& [name, value] : kOverlaySecurityHeaders) {
        EXPECT_EQ(response.count(name), 1u) << name;
        EXPECT_EQ(response[name], value) << name;
    }
}

TEST_F(OverlayFeed, AWrongKeyIsRefusedWithoutTakingASlot) {
    FeedClient client;
    websocket::response_type response;
    // The made-up key has the 64 characters of a real one, so it is its content that gets refused
    // and not its length.
    EXPECT_FALSE(client.open(server, "/o/" + stored.id + "/" + std::string(64, 'a') + "/ws", &response));
    EXPECT_EQ(response.result_int(), 404u);
    EXPECT_EQ(server.slots.available(), kOverlayClientSlotCount);
}

TEST_F(OverlayFeed, ANinthPageIsRefusedWhileEightAreConnectedAndAdmittedOnceOneLeaves) {
    BusReceiver rx = server.events.subscribe();
    std::vector<std::unique_ptr<FeedClient>> pages;
    for (std::size_t i = 0; i < kOverlayClientSlotCount; ++i) pages.push_back(connect());
    // Reading the count needs no wait: each connect() has read its model, so all the sessions
    // already hold their slots.
    EXPECT_EQ(server.slots.available(), 0u);

    FeedClient ninth;
    websocket::response_type response;
    EXPECT_FALSE(ninth.open(server, feed_target(stored), &response));
    EXPECT_EQ(response.result_int(), 429u);
    EXPECT_EQ(response.body(), "");
    // The refused page must not have pushed out or disturbed a connected one, so all of them still
    // receive the bus.
    for (auto& page : pages) expect_next_is_marker(*page);

    // The slot is free before the disconnect is announced.
    for (std::size_t i = 0; i < kOverlayClientSlotCount; ++i) ASSERT_TRUE(wait_for_type(rx, bus::kOverlayClient));
    // The connect announcements were consumed just above. Left unread, one of them would satisfy
    // the next wait and the slots would be counted before this page's session had ended.
    pages.front()->close();
    ASSERT_TRUE(wait_for_type(rx, bus::kOverlayClient));
    EXPECT_EQ(server.slots.available(), 1u);
    pages.front() = connect();
    EXPECT_EQ(server.slots.available(), 0u);
}

TEST_F(OverlayFeed, ForwardsWhatAPageShowsUnchangedAndNothingElse) {
    auto page = connect();
    const BusMessage forwarded[] = {
        bus::alert(Json{{"color", "#FFFFFF"}, {"duration_ms", 5000}, {"id", kUuid2}, {"image_id", nullptr},
                        {"priority", 5}, {"sound_id", nullptr}, {"text", "¡Gracias Ana!"}, {"volume", 0.8}}),
        bus::sound(kUuid3, 1.0),
        bus::event(event_to_value(valid_event())),
        bus::chat_reset("twitch"),
    };
    // Each message is read before the next is published, so a mismatch points at one message. The
    // comparison is on the serialised text, which covers the null fields and the non-ASCII
    // characters as well.
    for (const auto& message : forwarded) {
        server.events.publish(message);
        EXPECT_EQ(page->read(), json::write(message));
    }
    // Besides the types a page does not show, the list holds malformed items: a type in the wrong
    // case, a numeric type, an array and a bare string. The session must skip them and stay open.
    const BusMessage ignored[] = {
        bus::execution("job", "success"), bus::data_changed(), bus::overlay_client(), bus::bot_execution("ok"),
        bus::platform_status("twitch", Json{{"state", "idle"}}), Json{{"type", "Alert"}, {"alert", Json::object()}},
        Json{{"type", 5}}, Json::array({"alert"}), Json("alert"),
    };
    for (const auto& message : ignored) server.events.publish(message);
    expect_next_is_marker(*page);
}

TEST_F(OverlayFeed, AnUpdateOfItsOwnOverlayResendsTheModel) {
    auto page = connect();
    // None of these names this overlay: one has another id, one a numeric id and one no id at all.
    // A model sent for any of them would arrive ahead of the marker.
    for (const BusMessage& other : {bus::overlay_updated(kUuid2), Json{{"type", "overlay.updated"}, {"id", 5}},
                                    Json{{"type", "overlay.updated"}}})
        server.events.publish(other);
    expect_next_is_marker(*page);

    Overlay changed = overlay;
    changed.elements[0].value = 12;
    // Saved before publishing, because the bus message carries only the id and the session has to
    // find the new model in the store. The page gets that model, not the update message.
    server.save(changed);
    server.events.publish(bus::overlay_updated(overlay.id));
    EXPECT_EQ(page->read(), model_message(changed));
}

TEST_F(OverlayFeed, ARotatedKeyEndsTheSessionAtTheNextBusMessageOfAnyKind) {
    BusReceiver rx = server.events.subscribe();
    auto page = connect();
    auto other_page = connect();
    ASSERT_TRUE(server.store->rotate_overlay_key(overlay.id));
    // This message is not forwarded to pages, yet its arrival makes the session check its key
    // again, so the rotation takes effect here.
    server.events.publish(bus::data_changed());
    expect_ended(*page);
    expect_ended(*other_page);
    // Two pages give four announcements, two starts and two ends. After the fourth both slots are
    // free.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(wait_for_type(rx, bus::kOverlayClient));
    EXPECT_EQ(server.slots.available(), kOverlayClientSlotCount);
}

TEST_F(OverlayFeed, ADeletedOverlayEndsItsSessions) {
    auto first = connect();
    // Deleting through the store ends the session, unlike the next test, where only the document
    // row is removed and the page stays connected.
    ASSERT_TRUE(server.store->delete_document("overlays", overlay.id));
    server.events.publish(bus::overlay_updated(overlay.id));
    expect_ended(*first);
}

TEST_F(OverlayFeed, WithoutItsDocumentTheSessionWaitsSilentlyForTheOverlay) {
    {
        // The inner scope releases the store's lock before the page opens, since the server needs
        // the store to admit it.
        auto lock = StoreTesting::lock(*server.store);
        ASSERT_TRUE(lock);
        ASSERT_TRUE(lock->connection().execute("DELETE FROM documents WHERE bucket='overlays'"));
    }
    BusReceiver rx = server.events.subscribe();
    // connect() cannot be used here, as it expects a first model and there is none. The connect
    // announcement is awaited instead.
    FeedClient page;
    ASSERT_TRUE(page.open(server, feed_target(stored)));
    ASSERT_TRUE(wait_for_type(rx, bus::kOverlayClient));
    expect_next_is_marker(page);
    server.save(overlay);
    server.events.publish(bus::overlay_updated(overlay.id));
    EXPECT_EQ(page.read(), model_message(overlay));
}

TEST_F(OverlayFeed, APingIsAnsweredAndTheSessionGoesOn) {
    auto page = connect();
    std::string pong;
    // Control frames are handled while the client reads, so the callback runs inside the reads
    // below and not at the ping. The payload is copied because the view is valid only during the
    // call.
    page->ws().control_callback([&](websocket::frame_type kind, beast::string_view payload) {
        if (kind == websocket::frame_type::pong) pong = std::string(payload);
    });
    page->ws().ping("hola");
    // The pong arrives with whichever message follows the server's read of the ping.
    for (int i = 0; i < 50 && pong.empty(); ++i) expect_next_is_marker(*page, "marca" + std::to_string(i));
    EXPECT_EQ(pong, "hola");
}

TEST_F(OverlayFeed, AnyMessageFromThePageEndsItsSession) {
    BusReceiver rx = server.events.subscribe();
    auto small = connect();
    ASSERT_TRUE(small->send_text("hola"));
    expect_ended(*small);

    auto binary = connect();
    binary->ws().binary(true);
    // The explicit length makes the string exactly two bytes. The write is synchronous, so the
    // temporary outlives it.
    binary->ws().write(boost::asio::buffer(std::string("\x01\x02", 2)));
    expect_ended(*binary);

    // Above the limit the WebSocket layer refuses the message itself: "message too big".
    auto large = connect();
    ASSERT_TRUE(large->send_text(std::string(1025, 'x')));
    // expect_ended is not enough for this case: the close code must be checked too, to show that
    // the size ended the session and not the mere arrival of a message.
    EXPECT_EQ(large->read(), std::nullopt);
    EXPECT_EQ(large->last_error(), websocket::error::closed);
    EXPECT_EQ(large->ws().reason().code, websocket::close_code::too_big);

    // Three sessions, each with a start and an end, make six announcements.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(wait_for_type(rx, bus::kOverlayClient));
    EXPECT_EQ(server.slots.available(), kOverlayClientSlotCount);
}

TEST_F(OverlayFeed, APageThatFallsBehindLosesTheOldestMessagesAndCarriesOnWithoutAReload) {
    auto page = connect();
    // The page reads nothing while far more than the socket buffers hold is published, so its
    // session stalls in a send and its bus receiver falls more than 256 messages behind.
    constexpr int kPublished = 3000;
    const std::string padding(8192, 'x');
    for (int n = 0; n < kPublished; ++n)
        server.events.publish(Json{{"type", "event"}, {"event", Json{{"seq", n}, {"padding", padding}}}});
    // The newest message closes the run. What is dropped is the oldest, so this one survives the
    // lag and ends the loop below.
    server.events.publish(bus::sound("fin", 1.0));

    std::vector<int> received;
    for (;;) {
        auto text = page->read();
        ASSERT_TRUE(text);
        auto message = json::parse_json(*text);
        ASSERT_TRUE(message);
        const std::string type = message->at("type");
        ASSERT_TRUE(type == "event" || type == "sound") << "no model is resent after a lag";
        if (type == "sound") break;
        received.push_back(message->at("event").at("seq").get<int>());
    }
    ASSERT_FALSE(received.empty());
    // Fewer than 3000 proves that messages were really lost; if all had arrived, the test would
    // show nothing about falling behind.
    EXPECT_LT(received.size(), std::size_t(kPublished));
    // Sorted and without equal neighbours together mean strictly increasing: gaps are allowed, as
    // in 0, 1, 2, 2900, but no repeats and no reordering.
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    EXPECT_EQ(std::adjacent_find(received.begin(), received.end()), received.end());
    EXPECT_EQ(received.back(), kPublished - 1) << "it carries on with the messages still held";
    expect_next_is_marker(*page);
}

TEST_F(OverlayFeed, MessagesPublishedBeforeThePageConnectedNeverReachIt) {
    server.events.publish(bus::sound("antes", 1.0));
    auto page = connect();
    // Had the earlier sound been kept for new pages, it would be read here in place of the marker.
    expect_next_is_marker(*page);
}

}  // namespace
}  // namespace vornalith::testing
