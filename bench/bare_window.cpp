// The floor that bench/startup.mjs measures the application against: the least a Qt WebEngine
// program does to show a page that talks to native code. One QWebEngineView, one page served by a
// custom scheme as the application's own is, one web channel object with one slot. The page
// calls the slot once when it loads and offers window.vornalith.invoke, so the benchmark's
// readiness probe calls both programs the same way.
//
// The web engine is set up as the application sets it up (the sandbox turned off only as root,
// and then no zygote processes), so the two differ only in what the application does on top.
//
//   bench_bare_window [--profile DIR] [--root DIR]
//
// Two options take it apart from the application step by step: --profile DIR uses a disk-backed
// profile in DIR, as the application's is, instead of the default in-memory one; --root DIR
// serves the files of DIR (a built front end, frontend/dist) in place of the one page, so the
// page's own cost shows without the core behind it (every call is answered "{}").
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QObject>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr char kPage[] = R"html(<!DOCTYPE html>
<html lang="es">
<head>
<meta charset="UTF-8">
<title>bare</title>
<script src="/qwebchannel.js"></script>
<script>
  // The readiness probe calls window.vornalith.invoke(command, args) and waits for its reply.
  const pending = new Map();
  let nextId = 0;
  const ready = new Promise((resolve) => {
    new QWebChannel(qt.webChannelTransport, (channel) => {
      const bridge = channel.objects.bridge;
      bridge.reply.connect((id, ok, json) => {
        pending.get(id)?.(json);
        pending.delete(id);
      });
      resolve(bridge);
    });
  });
  window.vornalith = {
    async invoke(command, args) {
      const bridge = await ready;
      const id = `c${++nextId}`;
      return new Promise((resolve) => {
        pending.set(id, resolve);
        bridge.invoke(id, command, JSON.stringify(args ?? {}));
      });
    },
  };
  window.vornalith.invoke('hello', {}).then((json) => (document.body.textContent = json));
</script>
</head>
<body>bare</body>
</html>
)html";

class Bridge : public QObject {
    Q_OBJECT
public slots:
    // Out of line, so bench/startup_phases.mjs can probe it.
    __attribute__((noipa)) void invoke(const QString& callId, const QString& command, const QString& argsJson) {
        (void)command, (void)argsJson;
        // Answered from the event loop, as the application answers.
        QMetaObject::invokeMethod(this, [this, callId] { emit reply(callId, true, QStringLiteral("{}")); },
                                  Qt::QueuedConnection);
    }
signals:
    void reply(const QString& callId, bool ok, const QString& json);
    // Never sent; the application's front end connects to it (--root).
    void event(const QString& name, const QString& json);
};

QByteArray content_type(const QString& path) {
    if (path.endsWith(QLatin1String(".html"))) return "text/html";
    if (path.endsWith(QLatin1String(".js"))) return "text/javascript";
    if (path.endsWith(QLatin1String(".css"))) return "text/css";
    if (path.endsWith(QLatin1String(".svg"))) return "image/svg+xml";
    return "application/octet-stream";
}

class SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    SchemeHandler(QString root, QObject* parent) : QWebEngineUrlSchemeHandler(parent), root_(std::move(root)) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString path = job->requestUrl().path();
        QByteArray body;
        if (path == QLatin1String("/qwebchannel.js")) {
            QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
            if (!file.open(QIODevice::ReadOnly)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            body = file.readAll();
        } else if (!root_.isEmpty() && !path.contains(QLatin1String(".."))) {
            QFile file(root_ + path);
            if (!file.open(QIODevice::ReadOnly)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            body = file.readAll();
        } else if (path == QLatin1String("/index.html")) {
            body = QByteArray(kPage);
        } else {
            return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        }
        const QByteArray type = content_type(path);
        auto* buffer = new QBuffer(job);
        buffer->setData(body);
        job->reply(type, buffer);
    }

private:
    QString root_;
};

// The application's sandbox rule (desktop/src/shell/app.cpp), copied: the floor links nothing of
// the application. Chromium's sandbox cannot run as root; without it, no zygotes. The engine flags
// the application adds for its memory (desktop/src/policy/web_engine_flags.cpp) are left out: they
// are part of what the application does on top.
void prepare_web_engine_environment() {
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    const char* disabled = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    if (!disabled || *disabled == '\0' || std::strcmp(disabled, "0") == 0) return;
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string joined = flags && *flags ? std::string(flags) + " --no-zygote" : std::string("--no-zygote");
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", joined.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    QString profile_dir;
    QString root;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--profile") == 0) profile_dir = QString::fromLocal8Bit(argv[i + 1]);
        if (std::strcmp(argv[i], "--root") == 0) root = QString::fromLocal8Bit(argv[i + 1]);
    }

    prepare_web_engine_environment();
    QWebEngineUrlScheme scheme("app");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    if (!profile_dir.isEmpty()) {
        profile = new QWebEngineProfile(QStringLiteral("bare"), &app);
        profile->setPersistentStoragePath(profile_dir + QStringLiteral("/webview"));
        profile->setCachePath(profile_dir + QStringLiteral("/webview-cache"));
    }
    profile->installUrlSchemeHandler("app", new SchemeHandler(root, profile));

    QWebEngineView view;
    view.resize(1380, 900);
    auto* page = new QWebEnginePage(profile, &view);
    Bridge bridge;
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("bridge"), &bridge);
    page->setWebChannel(channel);
    view.setPage(page);
    page->load(QUrl(QStringLiteral("app://localhost/index.html")));
    view.show();
    return app.exec();
}

#include "bare_window.moc"
