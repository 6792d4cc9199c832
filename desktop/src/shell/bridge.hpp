#pragma once
// The page's one way into the native side: the object registered on the main window's web
// channel as "bridge". The page calls invoke(callId, command, argsJson); the answer comes back
// as reply(callId, ok, json) and native events as event(name, json). Payloads are JSON text.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include <QWebEnginePage>

namespace vornalith {

class Bridge : public QObject {
    Q_OBJECT
public:
    // Runs one permitted command; `done` delivers its outcome from any thread.
    using Done = std::function<void(bool ok, std::string json)>;
    using Handler = std::function<void(const std::string& command, const std::string& args_json, Done done)>;

    Bridge(QString window_label, Handler handler, QObject* parent = nullptr);

    // The page whose calls are accepted; calls are refused while it shows another origin.
    void attach(QWebEnginePage* page) { page_ = page; }

    // Safe from any thread; delivered to the page in call order.
    void post_event(const QString& name, std::string json);

public slots:
    void invoke(const QString& callId, const QString& command, const QString& argsJson);

signals:
    void reply(const QString& callId, bool ok, const QString& json);
    void event(const QString& name, const QString& json);

private:
    void post_reply(const QString& call_id, bool ok, std::string json);

    QString window_label_;
    Handler handler_;
    QPointer<QWebEnginePage> page_;
};

// The bridge's handler before the one that runs the calls exists (the core starts after the page):
// calls wait, in order, and run when it is set; later calls run at once. GUI thread only.
class DeferredHandler {
public:
    void handle(const std::string& command, const std::string& args_json, Bridge::Done done);
    void set(Bridge::Handler handler);

private:
    struct Call {
        std::string command;
        std::string args_json;
        Bridge::Done done;
    };
    Bridge::Handler handler_;
    std::vector<Call> waiting_;
};

// A JSON string literal for an error text.
std::string json_string(const std::string& text);

}  // namespace vornalith
