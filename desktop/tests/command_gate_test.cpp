#include <gtest/gtest.h>

#include "policy/command_gate.hpp"

namespace vornalith {
namespace {

TEST(CommandNames, OnlyTheExactFiveNamesMatch) {
    EXPECT_EQ(match_shell_command("app_command"), ShellCommand::app_command);
    EXPECT_EQ(match_shell_command("export_file"), ShellCommand::export_file);
    EXPECT_EQ(match_shell_command("update_check"), ShellCommand::update_check);
    EXPECT_EQ(match_shell_command("open_external"), ShellCommand::open_external);
    EXPECT_EQ(match_shell_command("update_install"), ShellCommand::update_install);
    for (const char* other : {"App_command", "app_command ", " app_command", "APP_COMMAND", "", "app_comman",
                              "export_filE", "update_checks", "open-external"})
        EXPECT_FALSE(match_shell_command(other).has_value()) << other;
    EXPECT_FALSE(match_shell_command(std::string_view("app_command\0", 12)).has_value());
}

TEST(CommandPermission, OnlyTheMainWindowOnTheAppOriginCallsTheAllowedCommands) {
    EXPECT_TRUE(check_command_permission("main", "app://localhost", "app_command").ok());
    EXPECT_TRUE(check_command_permission("main", "app://localhost", "event|listen").ok());
    EXPECT_TRUE(check_command_permission("main", "app://localhost", "notification|notify").ok());

    struct Refused { const char* label; const char* origin; const char* command; const char* text; };
    for (auto c : {Refused{"main", "app://localhost", "event|emit", "Comando no reconocido: event|emit"},
                   Refused{"main", "app://localhost", "dialog|open", "Comando no reconocido: dialog|open"},
                   Refused{"main", "app://localhost", "updater|check", "Comando no reconocido: updater|check"},
                   Refused{"main", "app://localhost", "log|log", "Comando no reconocido: log|log"},
                   Refused{"main", "app://localhost", "window|close", "Comando no reconocido: window|close"},
                   Refused{"other", "app://localhost", "app_command", "Comando no permitido en esta ventana: app_command"},
                   Refused{"main", "https://evil.example", "app_command", "Comando no permitido en esta ventana: app_command"},
                   Refused{"main", "app://localhost:8080", "open_external", "Comando no permitido en esta ventana: open_external"},
                   Refused{"main", "file://", "export_file", "Comando no permitido en esta ventana: export_file"},
                   Refused{"main", "", "update_install", "Comando no permitido en esta ventana: update_install"}}) {
        auto r = check_command_permission(c.label, c.origin, c.command);
        ASSERT_FALSE(r.ok()) << c.command;
        EXPECT_EQ(r.error(), c.text);
    }
}

TEST(CommandPermission, TheAllowListHasTheTwentyFourCommands) {
    int allowed = 0;
    for (const char* name :
         {"app_command", "export_file", "open_external", "update_check", "update_install", "event|listen",
          "event|unlisten", "notification|batch", "notification|cancel", "notification|check_permissions",
          "notification|create_channel", "notification|delete_channel", "notification|get_active",
          "notification|get_pending", "notification|is_permission_granted", "notification|list_channels",
          "notification|notify", "notification|permission_state", "notification|register_action_types",
          "notification|register_listener", "notification|remove_active", "notification|remove_listener",
          "notification|request_permission", "notification|show"})
        allowed += is_allowed_command(name);
    EXPECT_EQ(allowed, 24);
}

TEST(CommandArgs, MembersKeepTheirSourceText) {
    auto members = split_object_members(R"( {"op" : "alert.test", "input": {"b": 1.0, "a": [1, 18446744073709551616]} } )");
    ASSERT_TRUE(members.ok());
    EXPECT_EQ(members->at("op"), R"("alert.test")");
    EXPECT_EQ(members->at("input"), R"({"b": 1.0, "a": [1, 18446744073709551616]})");

    auto escaped = split_object_members(R"({"o\u0070":"x\"y"})");
    ASSERT_TRUE(escaped.ok());
    EXPECT_EQ(escaped->at("op"), R"("x\"y")");
}

TEST(CommandArgs, MalformedArgumentsAreRefused) {
    for (const char* text : {"", "[]", "5", "{", "{\"a\":}", "{\"a\":1,}", "{\"a\":1} x", "{'a':1}", "{\"a\":01}",
                             "{\"a\":\"\x01\"}", "{\"a\":1,\"a\":2}", "{\"a\":tru}", "{\"a\":\"\\x\"}"})
        EXPECT_FALSE(split_object_members(text).ok()) << text;
}

TEST(CommandArgs, TypedReadsGiveTheShellsArgumentError) {
    auto args = CommandArgs::parse("app_command", R"({"op": 5, "input": null})");
    ASSERT_TRUE(args.ok());
    EXPECT_EQ(args->text("op").error(), "Argumentos inválidos para app_command: falta o es incorrecto «op»");
    EXPECT_EQ(*args->raw("input"), "null");
    EXPECT_EQ(args->raw("missing").error(), "Argumentos inválidos para app_command: falta o es incorrecto «missing»");

    auto url = CommandArgs::parse("open_external", R"({"url":"https://x\/y"})");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(*url->text("url"), "https://x/y");

    EXPECT_EQ(CommandArgs::parse("open_external", "[1]").error(),
              "Argumentos inválidos para open_external: falta o es incorrecto «args»");
    EXPECT_TRUE(CommandArgs::parse("update_check", "").ok());
}

}  // namespace
}  // namespace vornalith
