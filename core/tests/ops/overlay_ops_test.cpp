/*
 * Calls the overlay operations through the operation table, with the function that opens a browser
 * replaced by one that records the URL. Setup saves one overlay and empties the bus, so each test
 * starts with a known id and no waiting messages. The expected URL is built from the core's port
 * and the key in the store, then compared with the reply or the recorded URL.
 */
#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "store/store.hpp"

namespace vornalith::testing {
namespace {

class OverlayOpsTest : public CommandTest {
protected:
    void SetUp() override {
        ASSERT_EQ(outcome(call("document.save", R"({"bucket":"overlays","document":)" + overlay_json(kUuid1) + "}")),
                  R"(ok: {"ok":true})");
        // Discards what the save announced, so that later checks see only the messages of the
        // operation under test.
        published();
    }
    // Reads the key from the store on each call, so the result follows a rotation. A test that
    // needs the old URL must keep a copy before rotating.
    std::string expected_url() {
        return "http://127.0.0.1:" + std::to_string(core_->overlay.port) + "/o/" + kUuid1 + "/" +
               *store().overlay_read_key(kUuid1);
    }
    // The extra text goes right after the id, so it must begin with a comma to keep the JSON
    // valid.
    std::string id_input(std::string_view extra = "") {
        return std::string(R"({"id":")") + kUuid1 + "\"" + std::string(extra) + "}";
    }
};

TEST_F(OverlayOpsTest, UrlOpenAndRotateGoThroughTheTable) {
    EXPECT_EQ(outcome(call("overlay.url", id_input())), "ok: \"" + expected_url() + "\"");

    std::vector<std::string> opened;
    // The recorder captures a local list by reference, so it may be called only while that list
    // exists.
    core_->open_url = [&](const std::string& url) -> Status {
        opened.push_back(url);
        return {};
    };
    EXPECT_EQ(outcome(call("overlay.open", id_input(R"(,"fit_content":true)"))), R"(ok: {"ok":true})");
    EXPECT_EQ(opened, (std::vector<std::string>{expected_url() + "?view=content"}));
    EXPECT_EQ(published_texts(), kDataChangedOnly);

    const std::string before = expected_url();
    EXPECT_EQ(outcome(call("overlay.rotate", id_input())), R"(ok: {"ok":true})");
    EXPECT_NE(expected_url(), before);
    EXPECT_EQ(outcome(call("overlay.url", "{}")), "Falta el campo id");
}

// Covers an opener that fails and one that is not set. The first passes its own error text on and
// publishes nothing; the second makes the operation answer like an unknown name.
TEST_F(OverlayOpsTest, AFailedLaunchIsTheOperationsError) {
    core_->open_url = [](const std::string&) -> Status { return fail("No se pudo abrir el navegador del sistema"); };
    EXPECT_EQ(outcome(call("overlay.open", id_input())), "No se pudo abrir el navegador del sistema");
    EXPECT_TRUE(published().empty());
    core_->open_url = nullptr;
    EXPECT_EQ(outcome(call("overlay.open", id_input())), "Operación no permitida");
}

TEST_F(OverlayOpsTest, OnlyTheJsonTrueAsksForTheContentView) {
    std::vector<std::string> opened;
    core_->open_url = [&](const std::string& url) -> Status {
        opened.push_back(url);
        return {};
    };
    // Only the second row gets the suffix. The text "true" and the number 1 still open the
    // overlay, but in the plain view.
    const std::pair<std::string_view, bool> cases[] = {
        {"", false},
        {R"(,"fit_content":true)", true},
        {R"(,"fit_content":false)", false},
        {R"(,"fit_content":"true")", false},
        {R"(,"fit_content":1)", false},
        {R"(,"fit_content":null)", false},
    };
    for (auto [extra, content_view] : cases) {
        // Cleared for each row, so the comparison below also proves that the browser was asked
        // exactly once.
        opened.clear();
        EXPECT_EQ(outcome(call("overlay.open", id_input(extra))), R"(ok: {"ok":true})") << extra;
        EXPECT_EQ(opened, (std::vector<std::string>{expected_url() + (content_view ? "?view=content" : "")})) << extra;
        EXPECT_EQ(published_texts(), kDataChangedOnly) << extra;
    }
}

// Both operations must give the same error for the same input, and overlay.open must fail before
// it reaches the opener.
TEST_F(OverlayOpsTest, AnUnknownOrMalformedOverlayOpensNothingAndAnnouncesNothing) {
    std::vector<std::string> opened;
    core_->open_url = [&](const std::string& url) -> Status {
        opened.push_back(url);
        return {};
    };
    // An id that is not a UUID is reported as a document not found, just like a well-formed id
    // with no overlay.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(R"({"id":")") + kUuid2 + R"("})", "Documento no encontrado"},
        {R"({"id":"x"})", "Documento no encontrado"},
        {R"({"id":5,"fit_content":true})", "Falta el campo id"},
        {"null", "Falta el campo id"},
    };
    for (const auto& [input, error] : cases) {
        EXPECT_EQ(outcome(call("overlay.url", input)), error) << input;
        EXPECT_EQ(outcome(call("overlay.open", input)), error) << input;
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(published().empty());
}

}  // namespace
}  // namespace vornalith::testing
