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
        published();
    }
    std::string expected_url() {
        return "http://127.0.0.1:" + std::to_string(core_->overlay_port) + "/o/" + kUuid1 + "/" +
               *store().overlay_read_key(kUuid1);
    }
    std::string id_input(std::string_view extra = "") {
        return std::string(R"({"id":")") + kUuid1 + "\"" + std::string(extra) + "}";
    }
};

TEST_F(OverlayOpsTest, UrlOpenAndRotateGoThroughTheTable) {
    EXPECT_EQ(outcome(call("overlay.url", id_input())), "ok: \"" + expected_url() + "\"");

    std::vector<std::string> opened;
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

TEST_F(OverlayOpsTest, AFailedLaunchIsTheOperationsError) {
    core_->open_url = [](const std::string&) -> Status { return fail("No se pudo abrir el navegador del sistema"); };
    EXPECT_EQ(outcome(call("overlay.open", id_input())), "No se pudo abrir el navegador del sistema");
    EXPECT_TRUE(published().empty());
    core_->open_url = nullptr;
    EXPECT_EQ(outcome(call("overlay.open", id_input())), "Operación no permitida");
}

}  // namespace
}  // namespace vornalith::testing
