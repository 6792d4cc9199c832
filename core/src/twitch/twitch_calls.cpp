#include "twitch/twitch_calls.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "json/checks.hpp"
#include "secrets/secret_buffer.hpp"

namespace vornalith {

Result<NetUrl> parse_twitch_url(std::string_view text, std::string_view scheme, std::string_view refused) {
    auto parsed = boost::urls::parse_uri(boost::core::string_view(text.data(), text.size()));
    if (!parsed) return fail(parsed.error().message());
    auto written = parsed->scheme();
    if (!equals_ignoring_ascii_case(std::string_view(written.data(), written.size()), scheme))
        return fail(std::string(refused));
    auto url = parse_net_url(text, scheme);
    if (!url) return fail(std::string(refused));
    return url;
}

std::string twitch_reply_error(std::string_view reader_message) {
    return "La respuesta de Twitch no es válida (" + redact_quoted_texts(reader_message) + ")";
}

Task<Result<HttpResponse>> send_identity_form(TwitchService& service, std::string_view path, FormFields& form) {
    HttpRequest request = HttpRequest::post_form(service.endpoints().identity_origin + std::string(path), form);
    wipe_form(form);
    Result<HttpResponse> reply = co_await service.client().send(std::move(request));
    co_return reply;
}

}  // namespace vornalith
