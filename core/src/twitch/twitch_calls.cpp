#include "twitch/twitch_calls.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "json/checks.hpp"
#include "secrets/secret_buffer.hpp"

namespace vornalith {

Task<Result<HttpResponse>> send_twitch_request(TwitchService& service, HttpRequest request) {
    request.deadline = service.timing().seconds(service.timing().request_timeout);
    Result<HttpResponse> reply = co_await service.client().send(std::move(request));
    co_return reply;
}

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

std::string redact_quoted_texts(std::string_view message) {
    // The reader describes a found string as: string "<its text, escaped>".
    static constexpr std::string_view kMark = "string \"";
    std::string out;
    std::size_t i = 0;
    while (i < message.size()) {
        std::size_t at = message.find(kMark, i);
        if (at == std::string_view::npos) {
            out.append(message.substr(i));
            break;
        }
        out.append(message.substr(i, at + kMark.size() - 1 - i));  // keep "string "
        out.pop_back();                                          // and drop the blank
        std::size_t j = at + kMark.size();
        while (j < message.size() && message[j] != '"') j += message[j] == '\\' ? 2 : 1;
        i = std::min(j + 1, message.size());
    }
    return out;
}

std::string twitch_reply_error(std::string_view reader_message) {
    return "La respuesta de Twitch no es válida (" + redact_quoted_texts(reader_message) + ")";
}

void wipe_form(FormFields& form) noexcept {
    for (auto& [name, value] : form) secure_clear(value);
}

Task<Result<HttpResponse>> send_identity_form(TwitchService& service, std::string_view path, FormFields& form) {
    HttpRequest request = HttpRequest::post_form(service.endpoints().identity_origin + std::string(path), form);
    wipe_form(form);
    Result<HttpResponse> reply = co_await send_twitch_request(service, std::move(request));
    co_return reply;
}

}  // namespace vornalith
