#include "overlay/overlay_assets.hpp"

#include "overlay_assets_data.hpp"

namespace vornalith {

namespace {

constexpr std::string_view kPageTemplate(overlay_assets::overlay_page_html, overlay_assets::overlay_page_html_size);
constexpr std::string_view kPlaceholder = "{}";

}  // namespace

std::string_view renderer_script() {
    return {overlay_assets::renderer_js, overlay_assets::renderer_js_size};
}

std::string overlay_page(std::string_view model_base64) {
    // The template is fixed and holds its placeholder (the page tests compare the whole page).
    static const std::size_t placeholder_at = kPageTemplate.find(kPlaceholder);
    std::string page;
    page.reserve(kPageTemplate.size() - kPlaceholder.size() + model_base64.size());
    page.append(kPageTemplate.substr(0, placeholder_at));
    page.append(model_base64);
    page.append(kPageTemplate.substr(placeholder_at + kPlaceholder.size()));
    return page;
}

}  // namespace vornalith
