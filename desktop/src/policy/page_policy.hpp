#pragma once
// The security policy of the page and how the files of the front end are served.
#include <span>
#include <string>
#include <string_view>

namespace vornalith {

// The policy of every HTML file the shell serves, with one hash per embedded script added to
// script-src. The command channel is no network origin, so connect-src is 'none'.
std::string content_security_policy(std::span<const std::string> script_hashes);

// The page with the policy as a <meta http-equiv> tag as the first child of <head> (before any
// script can run). A page without <head> gets the tag in front of everything else.
std::string with_policy_meta(std::string_view html, std::string_view policy);

// The content type of a served file, from its extension.
std::string content_type_for(std::string_view path);

// What a close request of the window does, from the stored preferences as JSON text (or none
// stored, or the read error): only "close_to_tray" being the boolean false lets it close.
enum class CloseAction { hide, close };
CloseAction decide_close(bool read_ok, std::string_view preferences_json);

}  // namespace vornalith
