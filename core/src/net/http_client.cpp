// Headers and request builders; the connection itself is in transport.cpp.
#include "net/http_client.hpp"

#include <algorithm>
#include <cctype>

namespace vornalith {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

void HttpHeaders::set(std::string name, std::string value) {
    remove(name);
    fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void HttpHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& f) { return same_name(f.first, name); });
}

std::optional<std::string_view> HttpHeaders::get(std::string_view name) const {
    for (const auto& f : fields_)
        if (same_name(f.first, name)) return std::string_view(f.second);
    return std::nullopt;
}

std::vector<std::string_view> HttpHeaders::get_all(std::string_view name) const {
    std::vector<std::string_view> out;
    for (const auto& f : fields_)
        if (same_name(f.first, name)) out.emplace_back(f.second);
    return out;
}

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

HttpRequest HttpRequest::post_form(std::string url, const FormFields& fields) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.form_body(fields);
    return r;
}

HttpRequest HttpRequest::post_json(std::string url, std::string json_text) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.json_body(std::move(json_text));
    return r;
}

HttpRequest& HttpRequest::json_body(std::string json_text) {
    body = std::move(json_text);
    content_type = "application/json";
    return *this;
}

HttpRequest& HttpRequest::form_body(const FormFields& fields) {
    body = form_encode(fields);
    content_type = "application/x-www-form-urlencoded";
    return *this;
}

}  // namespace vornalith
