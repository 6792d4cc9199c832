#pragma once
// What the page may call and how a call's arguments are read. Everything the page sends through
// the bridge passes here before any native code runs.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vornalith {

// The five commands of the application itself.
enum class ShellCommand { app_command, export_file, update_check, update_install, open_external };

// Exact, case-sensitive match on one of the five names; anything else is not ours.
std::optional<ShellCommand> match_shell_command(std::string_view name);

// The only window label and the only origin that may call anything.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kAppOrigin = "app://localhost";

// The commands the main window may call: the five own ones, event listening and the
// notification commands of the page's notification module.
bool is_allowed_command(std::string_view command);

// The whole permission check for one call: the calling window's label, the origin of the page
// that made the call and the command's key. A refused call gets this text and runs nothing.
Status check_command_permission(std::string_view window_label, std::string_view page_origin,
                                std::string_view command);

std::string unknown_command_error(std::string_view command);
std::string argument_error(std::string_view command, std::string_view key);

// The top-level members of a JSON object, each as its exact source text, so that a value can be
// handed on to the core's own decoder unchanged. Fails when the text is not one JSON object or
// repeats a key.
Result<std::map<std::string, std::string>> split_object_members(std::string_view json_text);

// The arguments of a command, read the way every command reads them.
class CommandArgs {
public:
    static Result<CommandArgs> parse(std::string_view command, std::string_view args_json);
    // A member that must be a JSON string: its decoded text.
    Result<std::string> text(std::string_view key) const;
    // A member that may be any JSON value: its source text.
    Result<std::string> raw(std::string_view key) const;

private:
    std::string command_;
    std::map<std::string, std::string> members_;
};

}  // namespace vornalith
