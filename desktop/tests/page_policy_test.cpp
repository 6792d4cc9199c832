#include <gtest/gtest.h>

#include "assets/asset_compression.hpp"
#include "assets/asset_prefetch.hpp"
#include "assets/asset_table.hpp"
#include "files/templates_file.hpp"
#include "policy/page_policy.hpp"

namespace vornalith {
namespace {

TEST(PagePolicy, PolicyHasTheDirectivesInOrderWithTheScriptHashes) {
    std::vector<std::string> hashes = {"'sha256-AAA='", "'sha256-BBB='"};
    EXPECT_EQ(content_security_policy(hashes),
              "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' blob: data:; media-src 'self' blob:; connect-src 'none'; object-src 'none'; "
              "base-uri 'self'; frame-src 'none'; form-action 'none'");
}

TEST(PagePolicy, MetaTagComesBeforeAnythingInHead) {
    const std::string meta = R"(<meta http-equiv="Content-Security-Policy" content="script-src 'self' &quot;x&quot;">)";
    EXPECT_EQ(with_policy_meta("<!DOCTYPE html><html><head><script src=\"/a.js\"></script></head></html>",
                               "script-src 'self' \"x\""),
              "<!DOCTYPE html><html><head>" + meta + "<script src=\"/a.js\"></script></head></html>");
    EXPECT_EQ(with_policy_meta("<HTML><HEAD lang=es><title>t</title>", "script-src 'self' \"x\""),
              "<HTML><HEAD lang=es>" + meta + "<title>t</title>");
    // <header> is no <head>; without a head the tag goes first.
    EXPECT_EQ(with_policy_meta("<header>x</header>", "script-src 'self' \"x\""), meta + "<header>x</header>");
}

TEST(PagePolicy, EachPageNamesItsStylesheetsWithAQueryOfItsOwn) {
    struct Case { const char* html; const char* served; };
    for (auto c : {
             // The front end's build output.
             Case{R"(<script type="module" crossorigin src="/assets/i.js"></script><link rel="stylesheet" crossorigin href="/assets/i.css">)",
                  R"(<script type="module" crossorigin src="/assets/i.js"></script><link rel="stylesheet" crossorigin href="/assets/i.css?document=7">)"},
             Case{"<LINK HREF='/a.css?v=1' REL='preload Stylesheet'><link rel=stylesheet href=/b.css>",
                  "<LINK HREF='/a.css?v=1&amp;document=7' REL='preload Stylesheet'><link rel=stylesheet href=/b.css?document=7>"},
             // Other links, a name inside another attribute's value and a fragment stay as they are.
             Case{R"(<link rel="icon" href="/i.png"><link title="rel=stylesheet" href="/c.css"><link rel="stylesheet" href="/d.css#x">)",
                  R"(<link rel="icon" href="/i.png"><link title="rel=stylesheet" href="/c.css"><link rel="stylesheet" href="/d.css#x">)"},
             Case{R"(<link rel="stylesheet" href="/e.css)", R"(<link rel="stylesheet" href="/e.css)"},
         }) {
        EXPECT_EQ(with_document_stylesheets(c.html, 7), c.served) << c.html;
    }
}

TEST(PagePolicy, ContentTypesFollowTheExtension) {
    EXPECT_EQ(content_type_for("/index.html"), "text/html");
    EXPECT_EQ(content_type_for("/assets/index-Cw1c89W6.js"), "text/javascript");
    EXPECT_EQ(content_type_for("/assets/index-Bkj6QBxP.CSS"), "text/css");
    EXPECT_EQ(content_type_for("/assets/logo.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_for("/noext"), "application/octet-stream");
}

TEST(ClosePolicy, OnlyTheBooleanFalseLetsTheWindowClose) {
    EXPECT_EQ(decide_close(true, R"({"close_to_tray":false})"), CloseAction::close);
    EXPECT_EQ(decide_close(true, R"({"accent":"#A393E8","close_to_tray":false})"), CloseAction::close);
    for (const char* prefs : {R"({"close_to_tray":true})", R"({"close_to_tray":"false"})", R"({"close_to_tray":0})",
                              R"({"close_to_tray":null})", R"({})", R"([false])", "false", "", "{broken"})
        EXPECT_EQ(decide_close(true, prefs), CloseAction::hide) << prefs;
    EXPECT_EQ(decide_close(false, R"({"close_to_tray":false})"), CloseAction::hide);
}

// A page, a script and a file whose compressed bytes are cut short, packed as the build embeds them.
struct PackedAssets {
    PackedAssets(std::string page_text, char script_byte)
        : page(std::move(page_text)), script(20000, script_byte), packed_page(brotli_compress(page)),
          packed_script(brotli_compress(script)) {}
    AssetTable table() const { return AssetTable{assets, {}}; }

    const std::string page;
    const std::string script;
    const std::string packed_page;
    const std::string packed_script;
    const EmbeddedAsset assets[3] = {
        {"/index.html", reinterpret_cast<const unsigned char*>(packed_page.data()), packed_page.size()},
        {"/assets/app.js", reinterpret_cast<const unsigned char*>(packed_script.data()), packed_script.size()},
        {"/broken.js", reinterpret_cast<const unsigned char*>(packed_page.data()), packed_page.size() - 3},
    };
};

TEST(AssetTable, ServesTheDecompressedBytesByExactPath) {
    const PackedAssets packed("<!DOCTYPE html><html lang=\"es\"><head></head><body><div id=\"root\"></div></body></html>", 'x');
    const std::string& page = packed.page;
    const std::string& script = packed.script;
    const std::string& packed_script = packed.packed_script;
    AssetTable table = packed.table();
    EXPECT_EQ(load_asset(table, "/index.html"), page);
    EXPECT_EQ(load_asset(table, "/assets/app.js"), script);
    EXPECT_LT(packed_script.size(), 100u);
    EXPECT_FALSE(load_asset(table, "/assets/App.js"));
    EXPECT_FALSE(load_asset(table, "index.html"));
    EXPECT_FALSE(load_asset(table, "/broken.js"));
}

TEST(AssetTable, APrefetchHandsOutEachFileOnceThenLeavesItToTheTable) {
    const PackedAssets packed("<!DOCTYPE html><html><head></head></html>", 'y');
    const std::string& page = packed.page;
    const std::string& script = packed.script;
    AssetTable table = packed.table();
    AssetPrefetch prefetch(table);
    EXPECT_EQ(prefetch.take("/assets/app.js"), script);
    EXPECT_EQ(prefetch.take("/index.html"), page);
    EXPECT_FALSE(prefetch.take("/index.html"));
    EXPECT_FALSE(prefetch.take("/broken.js"));
    EXPECT_FALSE(prefetch.take("/missing.js"));
    EXPECT_EQ(load_asset(table, "/index.html"), page);
}

TEST(AssetTable, ScriptHashIsTheQuotedSha256SourceExpression) {
    // SHA-256("abc") = ba7816bf…, Base64 ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=
    EXPECT_EQ(script_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    EXPECT_EQ(script_hash_source("abc").size(), 53u);
}

TEST(TemplatesFile, IndentedSortedAndWithoutTrailingNewline) {
    auto bytes = format_templates_file(
        R"({"version":1,"rules":[],"overlays":[{"z":1,"a":{}}],"format":"vornalith","alerts":[]})");
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes,
              "{\n  \"alerts\": [],\n  \"format\": \"vornalith\",\n  \"overlays\": [\n    {\n      \"a\": {},\n"
              "      \"z\": 1\n    }\n  ],\n  \"rules\": [],\n  \"version\": 1\n}");
    EXPECT_FALSE(format_templates_file("{").ok());
}

}  // namespace
}  // namespace vornalith
