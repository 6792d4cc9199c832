/*
 * Covers overlays and their layers: the limits of validate_overlay, the messages and positions of
 * the text reader, the decoding of layer lists, and both written forms. The validation table
 * changes a valid overlay and names the first fault expected. The reading table builds whole texts
 * around kElementJson with overlay_text, so that the column numbers in its messages stay
 * predictable. The same text is then the expected output of the writer, which ties reading and
 * writing together.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "json/writer.hpp"
#include "models/fixtures.hpp"
#include "models/overlay.hpp"

namespace vornalith {
namespace {

using testing::kUuid2;
using testing::kUuid3;
using testing::outcome;
using testing::parse;
using testing::repeat;
using testing::valid_element;

// Distinct valid UUIDs for layer lists.
std::string layer_id(std::size_t n) {
    // Room for the 36 characters of a UUID and the terminating zero.
    char text[37];
    // The number fills the last group as 12 hexadecimal digits with leading zeros, so n = 100 ends
    // in 000000000064. Different numbers therefore give different ids, which layer lists need.
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012zx", n);
    return text;
}

TEST(ValidateOverlay, ChecksInOrder) {
    using O = Overlay;
    const double inf = std::numeric_limits<double>::infinity();
    const char* kId = "Identificador no válido";
    const char* kName = "El nombre debe tener entre 1 y 160 caracteres";
    const char* kBounds = "Dimensiones o capas fuera de límites";
    const char* kOutside = "Capa fuera del lienzo";
    const char* kContent = "Contenido de capa fuera de límites";
    // Gives the layers distinct ids and the smallest accepted size, 20 by 20, so that a list of
    // 100 or 101 is judged by its length and not by a fault in one layer.
    auto layers = [](std::size_t n) {
        std::vector<Element> out;
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(valid_element(layer_id(i)));
            out.back().width = 20;
            out.back().height = 20;
        }
        return out;
    };
    // The return type must be spelled as a reference. Left to deduction, the lambda would return a
    // copy, and a change made through it would never reach the overlay.
    auto first = [](O& o) -> Element& { return o.elements.front(); };
    struct Case { const char* what; std::function<void(O&)> change; const char* message; };
    // A layer may reach one pixel past the canvas: 1900 + 21 = 1921 passes on a width of 1920,
    // while 1900 + 21.5 does not, nor does 1061 + 21 = 1082 on a height of 1080. Names are refused
    // when they hold nothing but white space, yet their blanks count: one blank and 159 letters
    // make the full 160. Layers are checked one after another, so a fault in the first hides a
    // duplicate in the second. Ids are compared as written, which lets the same UUID in capitals
    // pass.
    const Case cases[] = {
        {"valid", [](O&) {}, "ok"},
        {"bad id before bad name", [](O& o) { o.id = ""; o.name = ""; }, kId},
        {"name of spaces", [](O& o) { o.name = "  "; }, kName},
        {"ideographic space", [](O& o) { o.name = "\u3000"; }, kName},
        {"name with blanks", [](O& o) { o.name = " a "; }, "ok"},
        {"160 characters", [](O& o) { o.name = " " + repeat("ó", 159); }, "ok"},
        {"161 characters", [](O& o) { o.name = " " + repeat("ó", 160); }, kName},
        {"width 319", [](O& o) { o.width = 319; }, kBounds},
        {"width 3841", [](O& o) { o.width = 3841; }, kBounds},
        {"height 179", [](O& o) { o.height = 179; }, kBounds},
        {"height 2161", [](O& o) { o.height = 2161; }, kBounds},
        {"101 layers", [layers](O& o) { o.elements = layers(101); }, kBounds},
        {"smallest canvas, 100 layers", [layers](O& o) { o.width = 320; o.height = 180; o.elements = layers(100); }, "ok"},
        {"largest canvas, no layer", [](O& o) { o.width = 3840; o.height = 2160; o.elements.clear(); }, "ok"},
        {"bad layer id", [first](O& o) { first(o).id = "8d3c6a521-f0e-4c2b-9a7d-3e5f6a7b8c9d"; }, kId},
        {"duplicate layer", [](O& o) { o.elements.push_back(valid_element()); }, "Capa duplicada"},
        {"same UUID in other case",
         [](O& o) { o.elements.push_back(valid_element("0F1E2D3C-4B5A-4968-8776-655443322110")); }, "ok"},
        {"bad first layer hides a duplicate",
         [](O& o) { o.elements.front().kind = "video"; o.elements.push_back(valid_element()); }, "Tipo de capa no permitido"},
        {"kind Text", [first](O& o) { first(o).kind = "Text"; }, "Tipo de capa no permitido"},
        {"kind before color", [first](O& o) { first(o).kind = "video"; first(o).color = "x"; }, "Tipo de capa no permitido"},
        {"every kind",
         [](O& o) {
             // Drops the fixture's layer, so the list holds just the seven built here, one for
             // each kind.
             o.elements.clear();
             const char* kinds[] = {"text", "chat", "image", "timer", "alert", "counter", "progress"};
             for (std::size_t i = 0; i < 7; ++i) {
                 // Needs a new id each time; with the default id the second layer would fail as a
                 // duplicate before its kind could prove anything.
                 o.elements.push_back(valid_element(layer_id(i)));
                 o.elements.back().kind = kinds[i];
             }
         },
         "ok"},
        {"infinite x", [first, inf](O& o) { first(o).x = inf; }, "Coordenadas inválidas"},
        {"NaN goal", [first](O& o) { first(o).goal = std::nan(""); }, "Coordenadas inválidas"},
        {"negative x", [first](O& o) { first(o).x = -1; }, kOutside},
        {"negative y", [first](O& o) { first(o).y = -0.5; }, kOutside},
        {"one pixel beyond the edge", [first](O& o) { first(o).x = 1900; first(o).width = 21; }, "ok"},
        {"1.5 pixels beyond", [first](O& o) { first(o).x = 1900; first(o).width = 21.5; }, kOutside},
        {"full width plus one", [first](O& o) { first(o).width = 1921; }, "ok"},
        {"bottom edge", [first](O& o) { first(o).y = 1061; first(o).height = 21; }, kOutside},
        {"width 19.99", [first](O& o) { first(o).width = 19.99; }, kOutside},
        {"height 19", [first](O& o) { first(o).height = 19; }, kOutside},
        {"font 7", [first](O& o) { first(o).font_size = 7; }, kContent},
        {"font 8 and 200", [](O& o) { o.elements.front().font_size = 8; o.elements.push_back(valid_element(kUuid3)); o.elements.back().font_size = 200; }, "ok"},
        {"font 201", [first](O& o) { first(o).font_size = 201; }, kContent},
        {"duration 86401", [first](O& o) { first(o).duration_secs = 86401; }, kContent},
        {"duration 86400", [first](O& o) { first(o).duration_secs = 86400; }, "ok"},
        {"text of 2000", [first](O& o) { first(o).text = repeat("ñ", 2000); }, "ok"},
        {"text of 2001", [first](O& o) { first(o).text = repeat("a", 2001); }, kContent},
        {"three-digit color", [first](O& o) { first(o).color = "#abc"; }, "Color no válido"},
        {"letter beyond F", [first](O& o) { first(o).color = "#ABCDEG"; }, "Color no válido"},
        {"color without #", [first](O& o) { first(o).background = "A1B2C3"; }, "Color no válido"},
        {"mixed-case color", [first](O& o) { first(o).color = "#A1b2C3"; }, "ok"},
        {"empty animation", [first](O& o) { first(o).animation = ""; }, "Animación no válida"},
        {"animation Fade", [first](O& o) { first(o).animation = "Fade"; }, "Animación no válida"},
        {"animation pulse", [first](O& o) { first(o).animation = "pulse"; }, "ok"},
        {"empty asset id", [first](O& o) { first(o).asset_id = ""; }, kId},
        {"asset id with a trailing blank", [first](O& o) { first(o).asset_id = std::string(kUuid2) + " "; }, kId},
        {"braced asset id", [first](O& o) { first(o).asset_id = "{8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d}"; }, "ok"},
        {"URN asset id", [first](O& o) { first(o).asset_id = "Urn:Uuid:8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d"; }, "ok"},
    };
    for (const auto& c : cases) {
        // Rebuilt for each case, since the changes clear, extend or overwrite the layers.
        Overlay overlay = testing::valid_overlay();
        c.change(overlay);
        EXPECT_EQ(outcome(validate_overlay(overlay)), c.message) << c.what;
    }
}

// The valid layer exactly as the writer prints it: keys in declared order, floating-point fields
// with a decimal part even when whole, and null for the absent asset. OverlayWriting compares
// against it, so a change to the fixture layer has to be repeated here.
constexpr const char* kElementJson =
    R"({"id":"0f1e2d3c-4b5a-4968-8776-655443322110","kind":"text","x":0.0,"y":0.0,"width":200.0,"height":50.0,)"
    R"("text":"{user}","color":"#FFFFFF","background":"#000000","font_size":32,"value":0.0,"goal":0.0,)"
    R"("asset_id":null,"animation":"none","duration_secs":0})";

std::string overlay_text(const std::string& width, const std::string& element = kElementJson) {
    return R"({"id":"8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d","name":"Escena","width":)" + width +
           R"(,"height":1080,"elements":[)" + element + "]}";
}

TEST(OverlayReading, MessagesFromText) {
    std::string element = kElementJson;
    // Edits a copy, so that each use starts again from the valid layer. The text to replace must
    // occur in it: if find came back empty-handed, replace would throw std::out_of_range.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string out = element;
        out.replace(out.find(from), from.size(), to);
        return out;
    };
    struct Case { std::string text; std::string message; };
    // A floating-point field accepts an integer such as -1, but a u32 field refuses 1920.0 even
    // though it is whole. The asset may be left out, the animation may not. The number of values
    // in an array matters here in another way than for a parsed value: a sixth value is reported
    // as trailing characters at its own column. Minus zero is accepted as a u32.
    const Case cases[] = {
        {overlay_text("1920"), "ok"},
        {overlay_text("1920") + " \r\n\t", "ok"},
        {overlay_text("1920.0"), "invalid type: floating point `1920.0`, expected u32 at line 1 column 75"},
        {overlay_text("1e3"), "invalid type: floating point `1000.0`, expected u32 at line 1 column 72"},
        {overlay_text("-1"), "invalid value: integer `-1`, expected u32 at line 1 column 71"},
        {overlay_text("1920", replace(R"("width":200.0)", R"("width":-1)")), "ok"},
        {overlay_text("1920", replace(R"("width":200.0)", R"("width":"1")")),
         "invalid type: string \"1\", expected f64 at line 1 column 186"},
        {overlay_text("1920", replace(R"("font_size":32)", R"("font_size":1.5)")),
         "invalid type: floating point `1.5`, expected u32 at line 1 column 275"},
        {overlay_text("1920", replace(R"("asset_id":null,)", "")), "ok"},
        {overlay_text("1920", replace(R"("animation":"none",)", "")), "missing field `animation` at line 1 column 332"},
        {overlay_text("1920", replace(R"("kind")", R"("kind":"text","kind")")), "duplicate field `kind` at line 1 column 165"},
        {R"({"Name":"x"})", "unknown field `Name`, expected one of `id`, `name`, `width`, `height`, `elements` at line 1 column 7"},
        {overlay_text("1920", "7"), "invalid type: integer `7`, expected struct Element at line 1 column 101"},
        {overlay_text("1920") + " {}", "trailing characters at line 1 column 355"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"(["i","n",1,2,[],5])", "trailing characters at line 1 column 17"},
        {R"(["i","n",1,2])", "invalid length 4, expected struct Overlay with 5 elements at line 1 column 13"},
        {R"(["i","n",1,2,[["e","text",0,0,20,20,"","#000000","#000000",8,0,0,null,"none"]]])",
         "invalid length 14, expected struct Element with 15 elements at line 1 column 77"},
        {R"({"id":"i","name":"n","width":1,"height":2,"elements":{}})", "invalid type: map, expected a sequence at line 1 column 54"},
        // Faults in the order of the text: a bad width before the text breaks off is reported...
        {R"({"id":"i","name":"n","width":1.5,"height":)", "invalid type: floating point `1.5`, expected u32 at line 1 column 32"},
        {R"({"id":"i","name":"n","width":1920.0} x)", "invalid type: floating point `1920.0`, expected u32 at line 1 column 35"},
        // ... and the break before any fault of the document.
        {R"({"id":"i","name":"n","width":19)", "EOF while parsing an object at line 1 column 31"},
        {R"({"id":"i","name":"n","width":1920,"height":1080,"elements":[],"name":)", "duplicate field `name` at line 1 column 68"},
        {R"({"id":"i","name":"n","width":-0,"height":1080,"elements":[]})", "ok"},
    };
    // Reading does not validate: the last case has the id i and a width of 1920 and still gives
    // "ok", though validate_overlay would refuse that id.
    for (const auto& c : cases) EXPECT_EQ(outcome(overlay_from_json(c.text)), c.message) << c.text;
}

TEST(OverlayReading, ElementsFromValue) {
    // Despite its name, the function decodes a whole list of layers, so the single layer has to be
    // wrapped in brackets.
    EXPECT_EQ(*element_from_value(parse(std::string("[") + kElementJson + "]")), testing::valid_overlay().elements);
    EXPECT_EQ(outcome(element_from_value(parse("{}"))), "invalid type: map, expected a sequence");
    EXPECT_EQ(outcome(element_from_value(parse("[null]"))), "invalid type: null, expected struct Element");
    // Written with zz first, yet aa is reported, because the parsed value hands over its keys in
    // byte order.
    EXPECT_EQ(outcome(element_from_value(parse(R"([{"id":"a","zz":1,"aa":2}])"))),
              "unknown field `aa`, expected one of `id`, `kind`, `x`, `y`, `width`, `height`, `text`, `color`, "
              "`background`, `font_size`, `value`, `goal`, `asset_id`, `animation`, `duration_secs`");
    // Numbers start at 0, so the last of the fifteen layer keys is 14, and the last of the five
    // overlay keys below is 4.
    EXPECT_EQ(*element_field_id("duration_secs"), 14u);
    EXPECT_EQ(*overlay_field_id("elements"), 4u);
    EXPECT_EQ(outcome(overlay_field_id("layers")),
              "unknown field `layers`, expected one of `id`, `name`, `width`, `height`, `elements`");
}

TEST(OverlayWriting, DeclaredTextSortedValue) {
    Overlay overlay = testing::valid_overlay();
    // Byte for byte the text that the reading test starts from, so the two tests cannot drift
    // apart.
    EXPECT_EQ(overlay_to_json(overlay), overlay_text("1920"));
    EXPECT_EQ(*overlay_from_json(overlay_to_json(overlay)), overlay);

    Overlay empty = overlay;
    empty.elements.clear();
    const std::string empty_text = overlay_to_json(empty);
    // An empty list is still written out instead of being dropped; the closing key, brackets and
    // brace are exactly 14 characters.
    EXPECT_EQ(empty_text.substr(empty_text.size() - 14), R"("elements":[]})");

    // A fraction shows that the number is not rounded, and the id below replaces the null that the
    // fixture writes. Neither writing nor reading back checks the canvas, so a layer this far
    // right is fine here.
    overlay.elements.front().x = 1920.5;
    overlay.elements.front().asset_id = kUuid3;
    // Sorting applies inside the layer as well as to the overlay's own keys, so animation leads
    // the one and elements the other.
    EXPECT_EQ(json::write(overlay_to_value(overlay)),
              std::string(R"({"elements":[{"animation":"none","asset_id":")") + kUuid3 +
                  R"(","background":"#000000","color":"#FFFFFF","duration_secs":0,"font_size":32,"goal":0.0,)"
                  R"("height":50.0,"id":")" + kUuid2 +
                  R"(","kind":"text","text":"{user}","value":0.0,"width":200.0,"x":1920.5,"y":0.0}],"height":1080,)"
                  R"("id":")" + testing::kUuid1 + R"(","name":"Escena","width":1920})");
    // Compares the overlay after its change, so the fraction and the asset id must survive the way
    // through the value.
    EXPECT_EQ(*overlay_from_value(overlay_to_value(overlay)), overlay);
    EXPECT_EQ(overlays_to_value({overlay, empty}).size(), 2u);
}

}  // namespace
}  // namespace vornalith
