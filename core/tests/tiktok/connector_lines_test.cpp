// One line of the connector's output decoded on its own: what each kind of line gives, the cuts
// of its texts, and the lines that are refused (and so counted by the session).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/utf8_cut.hpp"
#include "tiktok/connector_lines.hpp"

namespace vornalith::testing {
namespace {

TEST(ConnectorLines, EachKindOfLineGivesWhatItSays) {
    auto blank = decode_connector_line("\r");
    ASSERT_TRUE(blank);
    EXPECT_TRUE(std::holds_alternative<ConnectorBlankLine>(*blank));

    auto event = decode_connector_line(
        R"({"type":"event","event":{"id":"tiktok:g1","source":"tiktok","kind":"gift","user":"Bea","message":"Rosa","value":5,"at":1700000000000,"simulated":false}})");
    ASSERT_TRUE(event) << event.error();
    EXPECT_EQ(std::get<ConnectorEventLine>(*event).event.value, 5);

    auto numeric_room = decode_connector_line(R"({"type":"status","state":"connected","room_id":7301,"diagnostic":"sala"})" "\r");
    ASSERT_TRUE(numeric_room) << numeric_room.error();
    const auto& status = std::get<ConnectorStatusLine>(*numeric_room);
    EXPECT_EQ(status.state, "connected");
    EXPECT_EQ(status.room_id, "7301");
    EXPECT_EQ(status.diagnostic, "sala");

    auto error = decode_connector_line(R"({"type":"error","message":"Conexión cerrada"})");
    ASSERT_TRUE(error);
    EXPECT_EQ(std::get<ConnectorErrorLine>(*error).error, "TikTok: Conexión cerrada");
    EXPECT_FALSE(std::get<ConnectorErrorLine>(*error).is_final);
    // Only the boolean true makes an error final.
    for (auto [member, is_final] : std::vector<std::pair<std::string, bool>>{
             {R"("final":true)", true}, {R"("final":false)", false}, {R"("final":"true")", false}, {R"("final":1)", false}}) {
        auto line = decode_connector_line(R"({"type":"error","message":"El directo ha terminado.",)" + member + "}");
        ASSERT_TRUE(line) << member;
        EXPECT_EQ(std::get<ConnectorErrorLine>(*line).is_final, is_final) << member;
    }
}

TEST(ConnectorLines, LongTextsAreCutWithoutSplittingACharacter) {
    const std::string long_room(400, 'x');
    std::string accented;
    for (int i = 0; i < 300; ++i) accented += "é";  // two bytes each
    auto error = decode_connector_line(R"({"type":"error","message":")" + accented + R"("})");
    ASSERT_TRUE(error);
    EXPECT_EQ(std::get<ConnectorErrorLine>(*error).error, "TikTok: " + accented.substr(0, 300));
    auto status = decode_connector_line(R"({"type":"status","state":"connecting","room_id":")" + long_room +
                                        R"(","diagnostic":")" + accented + R"("})");
    ASSERT_TRUE(status);
    EXPECT_EQ(std::get<ConnectorStatusLine>(*status).room_id->size(), 64u);
    EXPECT_EQ(std::get<ConnectorStatusLine>(*status).diagnostic, accented.substr(0, 500));
    EXPECT_EQ(cut_utf8("añb", {.bytes = 2}), "a");  // the cut would fall inside "ñ"
}

TEST(ConnectorLines, RefusedLines) {
    for (const char* line : {
             "not json",
             "[1,2]",
             R"({"kind":"x"})",
             R"({"type":"gift"})",
             R"({"type":"status","state":"sleeping"})",
             R"({"type":"error","message":42})",
             R"({"type":"event"})",
             R"({"type":"event","event":{"id":"x:1","source":"twitch","kind":"follow","user":"c","message":"","value":1,"at":1,"simulated":false}})",
         }) {
        auto decoded = decode_connector_line(line);
        EXPECT_FALSE(decoded) << line;
        if (!decoded) {
            EXPECT_FALSE(decoded.error().empty());
        }
    }
}

TEST(ConnectorLines, TheSplitterGivesTheSameLinesHoweverTheBytesArrive) {
    const std::string stream = "uno\r\ndos\n" + std::string(40, 'x') + "\ntres\n\ncuatro sin fin";
    auto split = [&](std::size_t piece) {
        ConnectorLineSplitter splitter(16);
        std::vector<std::string> lines;
        int oversize = 0;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            splitter.feed(
                std::string_view(stream).substr(at, piece), [&](std::string_view line) { lines.emplace_back(line); },
                [&] { ++oversize; });
        lines.push_back("oversize " + std::to_string(oversize));
        return lines;
    };
    const std::vector<std::string> expected = {"uno\r", "dos", "tres", "", "oversize 1"};
    for (std::size_t piece : {1u, 3u, 7u, 1000u}) EXPECT_EQ(split(piece), expected) << piece;
}

}  // namespace
}  // namespace vornalith::testing
