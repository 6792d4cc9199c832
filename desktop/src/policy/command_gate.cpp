/*
 * Decides whether a call from the page may run and cuts its arguments into members.
 * check_command_permission compares the command, window and origin with fixed values.
 * CommandArgs::parse has split_object_members walk the JSON text with Scanner, which finds where
 * values end without building them; text and raw then look members up by key. Bad input comes back
 * as a failed Result carrying the message.
 */
#include "policy/command_gate.hpp"

#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

namespace vornalith {

// The length picks the candidates, so at most two comparisons follow: "update_check" has 12
// characters and is compared with one name. A new command must go under the case of its own
// length, or it never matches.
std::optional<ShellCommand> match_shell_command(std::string_view name) {
    switch (name.size()) {
        case 11:
            if (name == "app_command") return ShellCommand::app_command;
            if (name == "export_file") return ShellCommand::export_file;
            return std::nullopt;
        case 12:
            if (name == "update_check") return ShellCommand::update_check;
            return std::nullopt;
        case 13:
            if (name == "open_external") return ShellCommand::open_external;
            return std::nullopt;
        case 14:
            if (name == "update_install") return ShellCommand::update_install;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

namespace {

// The stated size must equal the number of entries. With fewer, the array would end in empty
// strings and is_allowed_command would accept an empty name; with more, it does not compile.
constexpr std::array<std::string_view, 24> kAllowedCommands = {
    "app_command",
    "export_file",
    "open_external",
    "update_check",
    "update_install",
    "event|listen",
    "event|unlisten",
    "notification|batch",
    "notification|cancel",
    "notification|check_permissions",
    "notification|create_channel",
    "notification|delete_channel",
    "notification|get_active",
    "notification|get_pending",
    "notification|is_permission_granted",
    "notification|list_channels",
    "notification|notify",
    "notification|permission_state",
    "notification|register_action_types",
    "notification|register_listener",
    "notification|remove_active",
    "notification|remove_listener",
    "notification|request_permission",
    "notification|show",
};

}  // namespace

bool is_allowed_command(std::string_view command) {
    for (auto allowed : kAllowedCommands)
        if (allowed == command) return true;
    return false;
}

Status check_command_permission(std::string_view window_label, std::string_view page_origin,
                                std::string_view command) {
    // The name is tested first, so an unknown command gets the same message from every window, and
    // the second message is kept for known commands called from the wrong window or origin.
    if (!is_allowed_command(command)) return fail(unknown_command_error(command));
    if (window_label != kMainWindowLabel || page_origin != kAppOrigin)
        return fail("Comando no permitido en esta ventana: " + std::string(command));
    return {};
}

std::string unknown_command_error(std::string_view command) {
    return "Comando no reconocido: " + std::string(command);
}

std::string argument_error(std::string_view command, std::string_view key) {
    return "Argumentos inválidos para " + std::string(command) + ": falta o es incorrecto «" +
           std::string(key) + "»";
}

namespace {

// A strict scanner that only finds where each JSON value ends; the values themselves are
// decoded by whoever receives them.
class Scanner {
public:
    // Only a view is kept, so the text must outlive the scanner.
    explicit Scanner(std::string_view text) : text_(text) {}

    void skip_blank() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    bool at_end() const { return pos_ >= text_.size(); }
    // The '\0' at the end matches no JSON token, which lets eat and the parsing methods below test
    // a character without checking bounds first.
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    size_t pos() const { return pos_; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }

    // Reads one value and leaves pos_ just behind it. What follows the value is the caller's to
    // check. After a false result the position means nothing, and the whole text has to be given
    // up.
    bool value(int depth = 0) {
        // object and array call back into value, so this limit bounds the recursion and with it
        // the stack that nested input can use.
        if (depth > 512) return false;
        skip_blank();
        switch (peek()) {
            case '{': return object(depth);
            case '[': return array(depth);
            case '"': return string();
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            default: return number();
        }
    }

    bool string() {
        if (!eat('"')) return false;
        while (!at_end()) {
            unsigned char c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"') return true;
            // JSON allows control characters in a string only in escaped form.
            if (c < 0x20) return false;
            if (c == '\\') {
                if (at_end()) return false;
                char e = text_[pos_++];
                if (e == 'u') {
                    // Exactly four hexadecimal digits must follow; more of them are ordinary
                    // characters of the string.
                    for (int i = 0; i < 4; ++i)
                        if (at_end() || !std::isxdigit(static_cast<unsigned char>(text_[pos_++])))
                            return false;
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
            }
        }
        return false;
    }

private:
    // Compares only the word's own length. "truex" passes here with "x" left over, and the caller
    // then fails because it expects a comma, a closing bracket or the end.
    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    bool digits() {
        size_t start = pos_;
        while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
        return pos_ > start;
    }
    bool number() {
        eat('-');
        // A leading zero stands alone: for "01" the number ends after "0", and the caller rejects
        // the remaining "1".
        if (eat('0')) {
        } else if (!digits()) {
            return false;
        }
        if (eat('.') && !digits()) return false;
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            // Takes one sign at most, so "1e+-5" fails at the digits.
            if (!eat('+')) eat('-');
            if (!digits()) return false;
        }
        return true;
    }
    bool array(int depth) {
        eat('[');
        skip_blank();
        if (eat(']')) return true;
        for (;;) {
            // After a comma another value is required. In "[1,]" this call meets "]", falls
            // through to number and fails.
            if (!value(depth + 1)) return false;
            skip_blank();
            if (eat(']')) return true;
            if (!eat(',')) return false;
        }
    }
    // Checks form only; keys are neither decoded nor compared here, so repeated keys are looked
    // for at the top level alone, in split_object_members.
    bool object(int depth) {
        eat('{');
        skip_blank();
        if (eat('}')) return true;
        for (;;) {
            skip_blank();
            if (!string()) return false;
            skip_blank();
            if (!eat(':')) return false;
            if (!value(depth + 1)) return false;
            skip_blank();
            if (eat('}')) return true;
            if (!eat(',')) return false;
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// Decodes the escapes of one string. Any other JSON type and any parse error both give nullopt, so
// no exception leaves this function.
std::optional<std::string> decode_json_string(std::string_view raw) {
    try {
        auto v = nlohmann::json::parse(raw);
        if (v.is_string()) return v.get<std::string>();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

// For {"n": [1, 2], "p": "x"} the result maps n to [1, 2] and p to "x" with its quotes. Blanks
// around a value are dropped, while those inside it stay.
Result<std::map<std::string, std::string>> split_object_members(std::string_view text) {
    const auto bad = fail("Se esperaba un objeto JSON");
    Scanner s(text);
    std::map<std::string, std::string> members;
    s.skip_blank();
    if (!s.eat('{')) return bad;
    s.skip_blank();
    if (!s.eat('}')) {
        for (;;) {
            s.skip_blank();
            size_t key_start = s.pos();
            if (!s.string()) return bad;
            auto key = decode_json_string(text.substr(key_start, s.pos() - key_start));
            if (!key) return bad;
            s.skip_blank();
            if (!s.eat(':')) return bad;
            // Blanks are skipped before value_start is taken; otherwise they would become part of
            // the stored text.
            s.skip_blank();
            size_t value_start = s.pos();
            if (!s.value()) return bad;
            if (!members.emplace(*key, std::string(text.substr(value_start, s.pos() - value_start))).second)
                return fail("Clave repetida: " + *key);
            s.skip_blank();
            if (s.eat('}')) break;
            if (!s.eat(',')) return bad;
        }
    }
    s.skip_blank();
    // Only blanks may follow the closing brace, so "{} {}" fails.
    if (!s.at_end()) return bad;
    return members;
}

Result<CommandArgs> CommandArgs::parse(std::string_view command, std::string_view args_json) {
    CommandArgs args;
    args.command_ = std::string(command);
    // A call without arguments sends nothing or an empty object.
    auto blank = args_json.find_first_not_of(" \t\r\n");
    // With no members stored, the call itself succeeds, and a command that needs an argument fails
    // later in text or raw.
    if (blank == std::string_view::npos) return args;
    auto members = split_object_members(args_json);
    // Malformed JSON and a repeated key are reported alike, under the name "args" instead of a
    // member's key.
    if (!members) return fail(argument_error(command, "args"));
    args.members_ = std::move(members).value();
    return args;
}

// A missing member and one that is not a string give the same error, naming the key.
Result<std::string> CommandArgs::text(std::string_view key) const {
    auto it = members_.find(std::string(key));
    if (it == members_.end()) return fail(argument_error(command_, key));
    auto decoded = decode_json_string(it->second);
    if (!decoded) return fail(argument_error(command_, key));
    return *decoded;
}

// A string member keeps its quotes and escapes here, unlike in text.
Result<std::string> CommandArgs::raw(std::string_view key) const {
    auto it = members_.find(std::string(key));
    if (it == members_.end()) return fail(argument_error(command_, key));
    return it->second;
}

}  // namespace vornalith
