#include "shell/shell_commands.hpp"

#include "shell/browser.hpp"

#include <QFileDialog>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "files/atomic_file.hpp"
#include "files/templates_file.hpp"
#include "policy/command_gate.hpp"
#include "shell/desktop_notifications.hpp"

namespace vornalith {

namespace {

void reply_result(const Bridge::Done& done, const Result<std::string>& result) {
    if (result) done(true, *result);
    else done(false, json_string(result.error()));
}

void reply_error(const Bridge::Done& done, const std::string& text) { done(false, json_string(text)); }

// A command task that fails unexpectedly still answers the page, and ends nothing else.
std::function<void()> answering(Bridge::Done done, std::function<void()> task) {
    return [done = std::move(done), task = std::move(task)] {
        try {
            task();
        } catch (const std::exception&) {
            reply_error(done, "La tarea interna falló; inténtalo de nuevo");
        }
    };
}

}  // namespace

ShellCommands::ShellCommands(AppBackend& backend, TaskPools& pools, std::shared_ptr<Updater> updater,
                             LinkHosts link_hosts)
    : backend_(backend), pools_(pools), updater_(std::move(updater)), link_hosts_(std::move(link_hosts)) {}

void ShellCommands::handle(const std::string& command, const std::string& args_json, Bridge::Done done) {
    auto own = match_shell_command(command);
    if (!own) {
        if (command.starts_with("notification|")) {
            pools_.spawn(answering(done, [this, command, args_json, done] { notification(command, args_json, done); }));
        } else if (command == "event|listen" || command == "event|unlisten") {
            // Every native event already reaches the page through the bridge's event signal.
            done(true, "null");
        } else {
            reply_error(done, unknown_command_error(command));
        }
        return;
    }
    switch (*own) {
        case ShellCommand::app_command:
            pools_.spawn(answering(done, [this, args_json, done] { app_command(args_json, done); }));
            break;
        case ShellCommand::export_file:
            pools_.spawn(answering(done, [this, done] { export_file(done); }));
            break;
        case ShellCommand::open_external:
            pools_.spawn(answering(done, [this, args_json, done] { open_external(args_json, done); }));
            break;
        case ShellCommand::update_check:
            pools_.spawn_blocking(answering(done, [this, done] { update_check(done); }));
            break;
        case ShellCommand::update_install:
            pools_.spawn_blocking(answering(done, [this, done] { update_install(done); }));
            break;
    }
}

void ShellCommands::app_command(const std::string& args_json, Bridge::Done done) {
    auto args = CommandArgs::parse("app_command", args_json);
    if (!args) return reply_error(done, args.error());
    auto op = args->text("op");
    if (!op) return reply_error(done, op.error());
    auto input = args->raw("input");
    if (!input) return reply_error(done, input.error());
    backend_.app_command(std::move(op).value(), std::move(input).value(),
                         [done](Result<std::string> result) { reply_result(done, result); });
}

void ShellCommands::export_file(Bridge::Done done) {
    backend_.app_command("templates.export", "{}", [this, done](Result<std::string> document) {
        if (!document) return reply_error(done, document.error());
        auto bytes = format_templates_file(*document);
        if (!bytes) return reply_error(done, bytes.error());
        // The dialog belongs to the GUI thread; it is shown without blocking it, and the write
        // goes back to the blocking pool.
        TaskPools::on_gui([this, done, bytes = std::move(bytes).value()] {
            auto* dialog = new QFileDialog(nullptr);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setFileMode(QFileDialog::AnyFile);
            dialog->setNameFilter(QStringLiteral("Plantillas vornalith (*.json)"));
            dialog->selectFile(QString::fromUtf8(kTemplatesFileName.data(), kTemplatesFileName.size()));
            QObject::connect(dialog, &QFileDialog::accepted, dialog, [this, dialog, done, bytes] {
                const auto urls = dialog->selectedUrls();
                if (urls.isEmpty() || !urls.first().isLocalFile())
                    return reply_error(done, "Selecciona un archivo local");
                std::filesystem::path path = urls.first().toLocalFile().toStdString();
                pools_.spawn_blocking(answering(done, [done, path, bytes] {
                    auto written = write_file_atomically(path, bytes);
                    if (written) done(true, "true");
                    else reply_error(done, written.error());
                }));
            });
            QObject::connect(dialog, &QFileDialog::rejected, dialog, [done] { done(true, "false"); });
            dialog->open();
        });
    });
}

void ShellCommands::open_external(const std::string& args_json, Bridge::Done done) {
    auto args = CommandArgs::parse("open_external", args_json);
    if (!args) return reply_error(done, args.error());
    auto url = args->text("url");
    if (!url) return reply_error(done, url.error());
    auto target = check_external_link(*url, link_hosts_);
    if (!target) return reply_error(done, target.error());
    TaskPools::on_gui([done, target = std::move(target).value()] {
        if (open_url_on_gui(target))
            done(true, "null");
        else
            reply_error(done, kBrowserFailed);
    });
}

void ShellCommands::update_check(Bridge::Done done) { reply_result(done, updater_->check()); }

void ShellCommands::update_install(Bridge::Done done) {
    auto installed = updater_->install();
    if (installed) done(true, "null");
    else reply_error(done, installed.error());
}

void ShellCommands::notification(const std::string& command, const std::string& args_json, Bridge::Done done) {
    if (command == "notification|is_permission_granted") return done(true, "true");
    if (command == "notification|request_permission" || command == "notification|permission_state")
        return done(true, "\"granted\"");
    if (command == "notification|notify" || command == "notification|show") {
        std::string title = "vornalith", body, kind;
        try {
            auto args = nlohmann::json::parse(args_json.empty() ? "{}" : args_json);
            const auto& options = args.contains("options") && args["options"].is_object() ? args["options"] : args;
            if (options.contains("title") && options["title"].is_string()) title = options["title"];
            if (options.contains("body") && options["body"].is_string()) body = options["body"];
            if (options.contains("tag") && options["tag"].is_string()) kind = options["tag"];
        } catch (const std::exception&) {
            return reply_error(done, argument_error(command, "options"));
        }
        // A notification replaces the previous one of its kind: its tag, or else its title.
        if (kind.empty()) kind = title;
        TaskPools::on_gui([this, kind, title, body] {
            if (notifications_)
                notifications_->notify(QString::fromStdString(kind), QString::fromStdString(title),
                                       QString::fromStdString(body));
        });
        return done(true, "null");
    }
    done(true, "null");
}

}  // namespace vornalith
