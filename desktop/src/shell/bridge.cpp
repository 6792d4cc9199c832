#include "shell/bridge.hpp"

#include <QWebEnginePage>
#include <nlohmann/json.hpp>
#include <utility>

#include "policy/command_gate.hpp"

namespace vornalith {

std::string json_string(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Bridge::Bridge(QString window_label, Handler handler, QObject* parent)
    : QObject(parent), window_label_(std::move(window_label)), handler_(std::move(handler)) {}

void Bridge::invoke(const QString& callId, const QString& command, const QString& argsJson) {
    // The origin is that of the page as it is now; a page that navigated away (which the page
    // lock refuses anyway) is no longer the application.
    QString origin;
    if (page_) {
        QUrl url = page_->url();
        origin = url.scheme() + "://" + url.host();
        if (url.port() != -1) origin += ":" + QString::number(url.port());
    }
    std::string name = command.toStdString();
    auto allowed = check_command_permission(window_label_.toStdString(), origin.toStdString(), name);
    if (!allowed) {
        post_reply(callId, false, json_string(allowed.error()));
        return;
    }
    // Nothing is parsed here: the arguments can be large, and the GUI thread only hands over.
    QPointer<Bridge> self(this);
    handler_(name, argsJson.toStdString(), [self, callId](bool ok, std::string json) {
        if (self) self->post_reply(callId, ok, std::move(json));
    });
}

void Bridge::post_reply(const QString& call_id, bool ok, std::string json) {
    QMetaObject::invokeMethod(
        this, [this, call_id, ok, json = std::move(json)] { emit reply(call_id, ok, QString::fromStdString(json)); },
        Qt::QueuedConnection);
}

void Bridge::post_event(const QString& name, std::string json) {
    QMetaObject::invokeMethod(
        this, [this, name, json = std::move(json)] { emit event(name, QString::fromStdString(json)); },
        Qt::QueuedConnection);
}

void DeferredHandler::handle(const std::string& command, const std::string& args_json, Bridge::Done done) {
    if (handler_) return handler_(command, args_json, std::move(done));
    waiting_.push_back({command, args_json, std::move(done)});
}

void DeferredHandler::set(Bridge::Handler handler) {
    handler_ = std::move(handler);
    for (auto& call : std::exchange(waiting_, {})) handler_(call.command, call.args_json, std::move(call.done));
}

}  // namespace vornalith
