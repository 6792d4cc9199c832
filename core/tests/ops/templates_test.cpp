// The templates file: export of everything stored, and the all-or-nothing import.
#include <map>
#include <set>

#include "command_harness.hpp"
#include "ops/templates_document.hpp"

namespace vornalith::testing {
namespace {

// Tests compare this as text, so its members must stand in the alphabetical order in which the
// writer puts them.
const char* const kEmptyDocument = R"({"alerts":[],"format":"vornalith","overlays":[],"rules":[],"version":1})";

// Builds a templates file from raw JSON pieces. Each list argument is the inside of an array, with
// its items already separated by commas, and an empty string gives an empty list. The head can be
// replaced to add members in front of the lists.
std::string templates(const std::string& overlays, const std::string& alerts, const std::string& rules,
                      std::string_view head = R"("format":"vornalith","version":1)") {
    return "{" + std::string(head) + R"(,"overlays":[)" + overlays + R"(],"alerts":[)" + alerts + R"(],"rules":[)" +
           rules + "]}";
}

// Joins copies with commas and puts none before the first, so an item "x" taken 3 times gives
// "x,x,x", ready for the inside of a JSON array.
std::string repeated(const std::string& item, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += (i ? "," : "") + item;
    return out;
}

class TemplatesTest : public CommandTest {
protected:
    // A failed ASSERT leaves only this helper, not the test that called it. The failure is still
    // recorded, but the lines after the call go on running. It also has to return void for ASSERT
    // to compile.
    void save(std::string_view bucket, const std::string& document) {
        auto saved = call("document.save", R"({"bucket":")" + std::string(bucket) + R"(","document":)" + document + "}");
        ASSERT_TRUE(saved) << saved.error();
    }

    // The stored documents of every bucket, as the export writes them.
    std::string stored() {
        auto document = build_templates_document(store());
        // A failed export gives its error text, so a comparison with the expected documents fails
        // and shows the reason.
        return document ? json::write(*document) : document.error();
    }
};

TEST_F(TemplatesTest, ExportOfAnEmptyStoreIgnoresItsInput) {
    // The inputs include a wrong format name and values that are not objects, and each gets the
    // same full export, so the input is not even validated.
    for (std::string_view input : {"{}", "null", "5", R"({"format":"x"})", "[1,2]"})
        EXPECT_EQ(outcome(call("templates.export", input)), std::string("ok: ") + kEmptyDocument) << input;
    EXPECT_TRUE(published().empty());
}

TEST_F(TemplatesTest, ExportListsEveryBucketNewestFirstAndReimportsUnchanged) {
    save("overlays", overlay_json(kUuid1));
    save("alerts", alert_json(kUuid1));
    save("alerts", alert_json(kUuid2, "Segunda"));
    save("rules", rule_json(kUuid3));
    published();
    // The key is read before the import, since the last check needs the value from before the
    // overlay is written again.
    std::string key = *store().overlay_read_key(kUuid1);

    auto exported = call("templates.export");
    ASSERT_TRUE(exported) << exported.error();
    ASSERT_EQ((*exported)["alerts"].size(), 2u);
    EXPECT_EQ((*exported)["alerts"][0]["name"], "Segunda") << "the latest save comes first";
    EXPECT_EQ((*exported)["overlays"][0]["id"], kUuid1);
    EXPECT_EQ((*exported)["rules"][0]["id"], kUuid3);
    EXPECT_EQ(outcome(call_value("templates.import", *exported)), R"(ok: {"ok":true})");
    EXPECT_EQ(published_texts(), (std::vector<std::string>{overlay_updated(kUuid1), R"({"type":"data.changed"})"}));
    auto after = build_templates_document(store());
    ASSERT_TRUE(after);
    // Every document keeps its content; only the order of equal update times may differ.
    for (const char* bucket : {"overlays", "alerts", "rules"}) {
        // A multiset ignores the order but still counts copies, so a document that came back twice
        // would be noticed; a plain set would hide it.
        std::multiset<std::string> want, got;
        for (const auto& d : (*exported)[bucket]) want.insert(json::write(d));
        for (const auto& d : (*after)[bucket]) got.insert(json::write(d));
        EXPECT_EQ(got, want) << bucket;
    }
    EXPECT_EQ(*store().overlay_read_key(kUuid1), key) << "an import keeps an existing read key";
}

TEST_F(TemplatesTest, ImportAddsAndReplacesButNeverDeletes) {
    save("alerts", alert_json(kUuid1, "Vieja"));
    save("alerts", alert_json(kUuid2, "Otra"));
    published();
    // The file reuses the id of the first alert and leaves the second out, so "Vieja" becomes
    // "Nueva" while "Otra" stays. The rule carries the same id as that alert without disturbing
    // it, as each bucket has its own ids.
    std::string file = templates(overlay_json(kUuid3), alert_json(kUuid1, "Nueva"), rule_json(kUuid1));
    EXPECT_EQ(outcome(call("templates.import", file)), R"(ok: {"ok":true})");
    // Only the imported overlay is announced by id; the alert and the rule are covered by the
    // single change message at the end.
    EXPECT_EQ(published_texts(), (std::vector<std::string>{overlay_updated(kUuid3), R"({"type":"data.changed"})"}));

    auto alerts = store().list_alerts();
    ASSERT_TRUE(alerts);
    std::map<std::string, std::string> names;
    for (const auto& alert : *alerts) names[alert.id] = alert.name;
    EXPECT_EQ(names, (std::map<std::string, std::string>{{kUuid1, "Nueva"}, {kUuid2, "Otra"}}));
    EXPECT_EQ(store().list_rules()->size(), 1u);
    auto key = store().overlay_read_key(kUuid3);
    ASSERT_TRUE(key) << "an imported overlay gets a read key";
    EXPECT_EQ(key->size(), 72u);
}

TEST_F(TemplatesTest, OneBadDocumentAnywhereStoresNothing) {
    save("alerts", alert_json(kUuid1, "Guardada"));
    published();
    std::string before = stored();
    struct Case {
        std::string file;
        std::string error;
    };
    // In four of the cases a valid overlay comes before the flaw, so an import that wrote as it
    // read would leave that overlay behind. The case with the undeclared key cuts the opening
    // brace off the alert with substr(1) and puts {"extra":1, in its place. An empty error means
    // that only the refusal is checked, not its wording.
    const Case cases[] = {
        // a rule without actions, after valid overlays and alerts
        {templates(overlay_json(kUuid1), alert_json(kUuid2),
                   rule_json(kUuid2) + "," + R"({"id":")" + std::string(kUuid3) +
                       R"(","name":"R","enabled":true,"kind":"chat","priority":1,"cooldown_secs":0,"conditions":[],"actions":[]})"),
         "Regla fuera de límites"},
        // an alert with a key the record does not declare
        {templates(overlay_json(kUuid1), R"({"extra":1,)" + alert_json(kUuid2).substr(1), ""), ""},
        // an overlay in the alerts list
        {templates("", overlay_json(kUuid2), ""), ""},
        // 101 alerts after a valid overlay
        {templates(overlay_json(kUuid1), repeated(alert_json(kUuid2), 101), ""), "Máximo 100 documentos por colección"},
        {templates(overlay_json(kUuid1), alert_json(kUuid2), repeated(rule_json(kUuid3), 101)),
         "Máximo 100 documentos por colección"},
    };
    for (const auto& c : cases) {
        auto result = call("templates.import", c.file);
        ASSERT_FALSE(result) << c.file;
        if (!c.error.empty()) {
            EXPECT_EQ(result.error(), c.error);
        }
        EXPECT_TRUE(published().empty()) << result.error();
        // The whole store is compared as text with its state before the loop, so the alert
        // "Guardada" must survive with its content unchanged.
        EXPECT_EQ(stored(), before) << result.error();
        // The read key is stored apart from the document lists, so it is checked separately: a
        // refused file must not leave a key for its overlay either.
        EXPECT_FALSE(store().overlay_read_key(kUuid1)) << result.error();
    }
}

TEST_F(TemplatesTest, AHundredDocumentsPerListPass) {
    // The limit is inclusive: 100 entries pass here, while 101 are refused in the test above. It
    // counts entries of the list, not different ids.
    EXPECT_EQ(outcome(call("templates.import", templates("", repeated(alert_json(kUuid2), 100), ""))),
              R"(ok: {"ok":true})");
    EXPECT_EQ(store().list_alerts()->size(), 1u) << "the same id, replaced a hundred times";
}

TEST_F(TemplatesTest, FormatVersionAndListsAreCheckedInOrder) {
    const std::string invalid = "Archivo de plantillas no válido o mayor que 2 MB";
    // The checks run in a fixed order: an object, then format and version, then overlays, alerts
    // and rules. "{}" therefore gets the general message and not "Falta overlays". The version
    // must be the integer 1, so "1", 1.0 and true are refused. The array form, which a single
    // overlay document may take, is not accepted for the file as a whole.
    const std::pair<std::string, std::string> cases[] = {
        {"null", invalid},
        {"[]", invalid},
        {R"(["vornalith",1,[],[],[]])", invalid},
        {"{}", invalid},
        {R"({"version":1,"overlays":[],"alerts":[],"rules":[]})", invalid},
        {R"({"format":"Vornalith","version":1,"overlays":[],"alerts":[],"rules":[]})", invalid},
        {R"({"format":["vornalith"],"version":1,"overlays":[],"alerts":[],"rules":[]})", invalid},
        {R"({"format":"vornalith","overlays":[],"alerts":[],"rules":[]})", invalid},
        {R"({"format":"vornalith","version":2,"overlays":[],"alerts":[],"rules":[]})", invalid},
        {R"({"format":"vornalith","version":"1","overlays":[],"alerts":[],"rules":[]})", invalid},
        {R"({"format":"vornalith","version":1.0,"overlays":[],"alerts":[],"rules":[]})", invalid},
        {R"({"format":"vornalith","version":true,"overlays":[],"alerts":[],"rules":[]})", invalid},
        {R"({"format":"vornalith","version":1})", "Falta overlays"},
        {R"({"format":"vornalith","version":1,"overlays":{},"alerts":[],"rules":[]})", "Falta overlays"},
        {R"({"format":"vornalith","version":1,"overlays":[]})", "Falta alerts"},
        {R"({"format":"vornalith","version":1,"overlays":[],"alerts":null,"rules":[]})", "Falta alerts"},
        {R"({"format":"vornalith","version":1,"overlays":[],"alerts":[],"rules":"[]"})", "Falta rules"},
    };
    for (const auto& [file, error] : cases) EXPECT_EQ(outcome(call("templates.import", file)), error) << file;
    EXPECT_TRUE(published().empty());
}

TEST_F(TemplatesTest, EmptyListsAndUnknownKeysImportNothingButStillAnnounce) {
    EXPECT_EQ(outcome(call("templates.import",
                           R"({"rules":[],"alerts":[],"overlays":[],"version":1,"format":"vornalith","extra":{"x":1}})")),
              R"(ok: {"ok":true})");
    // The change message goes out even though nothing was stored. The unknown "extra" is ignored
    // at the top level, whereas an unknown key inside an alert refuses the whole file.
    EXPECT_EQ(published_texts(), kDataChangedOnly);
    EXPECT_EQ(stored(), kEmptyDocument);
}

TEST_F(TemplatesTest, TwoOverlaysWithOneIdAreBothAnnouncedAndTheLaterWins) {
    EXPECT_EQ(outcome(call("templates.import",
                           templates(overlay_json(kUuid1, "Primera") + "," + overlay_json(kUuid1, "Segunda"), "", ""))),
              R"(ok: {"ok":true})");
    // One message is published per overlay entry in the file, in file order, without merging equal
    // ids; the general change still comes once, at the end.
    EXPECT_EQ(published_texts(), (std::vector<std::string>{overlay_updated(kUuid1), overlay_updated(kUuid1),
                                                           R"({"type":"data.changed"})"}));
    auto overlays = store().list_overlays();
    ASSERT_TRUE(overlays);
    ASSERT_EQ(overlays->size(), 1u);
    EXPECT_EQ((*overlays)[0].name, "Segunda");
}

TEST_F(TemplatesTest, TheSizeLimitCountsTheCompactTextOnly) {
    // An ignored key pads the compact text to exactly the limit.
    std::string head = R"("format":"vornalith","version":1,"pad":")";
    // The head stops inside an open string, and the added quote closes it. With an empty pad the
    // text has 80 bytes, so the padding is the limit less 80, and each "x" adds exactly one byte.
    std::string base = templates("", "", "", head + R"(")");
    std::string padding(kTemplatesMaxBytes - base.size(), 'x');
    std::string exact = templates("", "", "", head + padding + R"(")");
    ASSERT_EQ(exact.size(), kTemplatesMaxBytes);
    EXPECT_EQ(outcome(call("templates.import", exact)), R"(ok: {"ok":true})");

    // One more "x" makes the text a single byte longer than the limit, which is enough to be
    // refused.
    std::string over = templates("", "", "", head + padding + R"(x")");
    EXPECT_EQ(outcome(call("templates.import", over)), "Archivo de plantillas no válido o mayor que 2 MB");

    // White space of the file as written does not count.
    std::string spaced = exact;
    // The first insert puts 1000 spaces after the opening brace and the second puts 4 characters
    // before the closing one. The raw text is then 1004 bytes over the limit and must still pass,
    // because its compact form is unchanged.
    spaced.insert(1, 1000, ' ');
    spaced.insert(spaced.size() - 1, "\n\n\t ");
    EXPECT_EQ(outcome(call("templates.import", spaced)), R"(ok: {"ok":true})");
}

}  // namespace
}  // namespace vornalith::testing
