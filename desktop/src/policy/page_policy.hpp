#pragma once
// The security policy of the page and how the files of the front end are served.
#include <cstdint>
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

// The page with a query of its own, "?document=N", on the address of each stylesheet it links
// (<link rel="stylesheet" href="...">); the scheme serves a file by its path alone. Qt WebEngine 6.4
// (Chromium 102) keeps a parsed stylesheet for later documents of the same renderer, and a kept
// one that holds a layer statement ("@layer a;") and a conditional rule inside a layer hangs the
// renderer of the document that reuses it: the page's reload, or the page opened again. A
// stylesheet address that no earlier document used is parsed afresh.
std::string with_document_stylesheets(std::string_view html, std::uint64_t document);

// The content type of a served file, from its extension.
std::string content_type_for(std::string_view path);

// What a close request of the window does, from the stored preferences as JSON text (or none
// stored, or the read error): only "close_to_tray" being the boolean false lets it close.
enum class CloseAction { hide, close };
CloseAction decide_close(bool read_ok, std::string_view preferences_json);

}  // namespace vornalith
