#include "shell/app.hpp"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "assets/asset_table.hpp"
#include "policy/command_gate.hpp"
#include "policy/page_policy.hpp"
#include "policy/resident_code.hpp"
#include "policy/web_engine_flags.hpp"
#include "shell/app_page.hpp"
#include "shell/app_scheme.hpp"
#include "shell/bridge.hpp"
#include "shell/desktop_notifications.hpp"
#include "shell/log_facility.hpp"
#include "shell/main_window.hpp"
#include "shell/shell_commands.hpp"
#include "shell/single_instance.hpp"
#include "shell/task_pools.hpp"
#include "shell/tray.hpp"
#include "updater/https_fetcher.hpp"

namespace vornalith {

namespace {

// How long after the page has loaded the start-up work is taken as done.
constexpr std::chrono::seconds kStartUpSettles{3};

constexpr char kFatalStart[] = "No se pudo iniciar vornalith; revisa los registros locales";

// The shell's managed state and its parts. The page comes first (show_page); the core starts on a
// thread of its own meanwhile (start_core_aside), the shell's services follow on the GUI thread
// once it runs (start_services), and calls the page makes before then wait for them.
struct Shell {
    std::unique_ptr<AppBackend> core;
    std::unique_ptr<TaskPools> pools;
    std::shared_ptr<Updater> updater;
    std::unique_ptr<ShellCommands> commands;
    DeferredHandler calls;  // the page's calls, handed to the commands once the core runs
    Bridge* bridge = nullptr;
    MainWindow* window = nullptr;
    QSystemTrayIcon* tray = nullptr;
};

Result<std::filesystem::path> resolve_data_dir() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return fail("No se encontró la carpeta de datos del usuario");
    QString dir = base + "/" + kAppIdentifier;
    if (!QDir().mkpath(dir)) return fail("No se pudo crear la carpeta de datos: " + dir.toStdString());
    return std::filesystem::path(dir.toStdString());
}

// Where the program's files beside it live: <prefix>/share/vornalith for an installed program
// (<prefix>/bin/vornalith), the program's own folder in a build tree.
std::filesystem::path resource_dir() {
    QDir bin(QCoreApplication::applicationDirPath());
    QString installed = bin.absoluteFilePath(QStringLiteral("../share/vornalith"));
    if (bin.dirName() == QStringLiteral("bin") && QDir(installed).exists())
        return QDir::cleanPath(installed).toStdString();
    return bin.absolutePath().toStdString();
}

MainWindow* main_window(Shell& shell) { return shell.window; }

// A second start of the program: its arguments and folder are ignored; it does what "show" does.
void on_second_instance(Shell& shell) { on_tray_menu_event(QStringLiteral("show"), main_window(shell)); }

bool may_close(Shell& shell) {
    // Before the core runs, nothing is read: the window goes to the tray as by default.
    if (!shell.commands) return false;
    auto prefs = shell.core->load_preferences();
    bool read_ok = prefs.ok() && prefs->has_value();
    return decide_close(read_ok, read_ok ? **prefs : std::string_view{}) == CloseAction::close;
}

UpdaterSettings updater_settings() {
    UpdaterSettings settings;
    settings.feed_url = std::string("https://") + VORNALITH_UPDATE_HOST + "/downloads/latest.json";
    return settings;
}

// The window and its page, loading: the web engine starts its processes while the core starts.
void show_page(Shell& shell) {
    shell.bridge = new Bridge(QString::fromLatin1(kMainWindowLabel.data(), kMainWindowLabel.size()),
                              [&shell](const std::string& command, const std::string& args, Bridge::Done done) {
                                  shell.calls.handle(command, args, std::move(done));
                              },
                              qApp);

    // Off the record: the page keeps nothing in web storage, and its files come from the
    // program, so nothing of the engine's is written to disk.
    auto* profile = new QWebEngineProfile(qApp);
    profile->installUrlSchemeHandler(kAppScheme, new AppSchemeHandler(embedded_frontend(), profile));
    auto* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    // Files dropped on the page still reach its drop handlers; they never navigate the view.
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);

    shell.window = new MainWindow([&shell] { return may_close(shell); });
    shell.window->setWindowIcon(QApplication::windowIcon());
    auto* page = new AppPage(profile, shell.window->view());
    page->setBackgroundColor(QColor(0x13, 0x15, 0x1c));
    // The chat reader speaks while the window sits in the tray, before anyone touched it: the app's
    // own page may start playback without a user gesture.
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("bridge"), shell.bridge);
    page->setWebChannel(channel);
    shell.bridge->attach(page);
    shell.window->view()->setPage(page);
    // What the start freed (the page's decompressed files, the store's and the services' first
    // work on their threads) goes back to the system a few seconds after the page has loaded and
    // fetched its later chunk, instead of staying in the free lists of the allocator's per-thread
    // arenas for the program's life; so do the mappings of the code that only the start ran.
    QObject::connect(
        page, &QWebEnginePage::loadFinished, qApp,
        [] {
            QTimer::singleShot(kStartUpSettles, qApp, [] {
                malloc_trim(0);
                release_start_up_code();
            });
        },
        Qt::SingleShotConnection);
    page->load(QUrl(QStringLiteral("app://localhost/index.html")));
    shell.window->show();
}

// The shell's commands, the tray and the notifications over the running core; then the calls
// that waited.
Status start_services(Shell& shell) {
    // Subscribed before any call of the page runs; each message goes to the page in order.
    Bridge* bridge = shell.bridge;
    shell.core->subscribe_events([bridge](std::string json) {
        bridge->post_event(QStringLiteral("vornalith:event"), std::move(json));
    });
    shell.core->subscribe_obs_status([bridge](std::string json) {
        bridge->post_event(QStringLiteral("vornalith:obs"), std::move(json));
    });

    VORNALITH_TRY(shell.tray, build_tray(QApplication::windowIcon(),
                                         [&shell](const QString& id) { on_tray_menu_event(id, main_window(shell)); },
                                         qApp));

    // The shell's jobs share the core's threads where it offers them.
    if (auto threads = shell.core->job_threads())
        shell.pools = std::make_unique<TaskPools>(std::move(threads->tasks), std::move(threads->blocking));
    else
        shell.pools = std::make_unique<TaskPools>();
    shell.updater = std::make_shared<Updater>(updater_settings(), std::make_shared<HttpsFetcher>(net_config_with_development_settings()));
    auto commands = std::make_unique<ShellCommands>(*shell.core, *shell.pools, shell.updater);
    // Notifications go to the desktop's notification service (reached at the first one), or else
    // to the tray's message.
    QSystemTrayIcon* tray = shell.tray;
    commands->set_notifications(new DesktopNotifications(
        [] { return QDBusConnection::sessionBus(); },
        [tray](const QString& summary, const QString& body) { tray->showMessage(summary, body); }, qApp));
    shell.commands = std::move(commands);
    shell.calls.set([&shell](const std::string& command, const std::string& args, Bridge::Done done) {
        shell.commands->handle(command, args, std::move(done));
    });
    return {};
}

[[noreturn]] void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Worker threads and web-engine processes may still run; no clean-up of ours runs at exit.
    std::_Exit(code);
}

[[noreturn]] void end_start_up(const std::string& error) {
    qCritical("%s: %s", kFatalStart, error.c_str());
    end_process(1);
}

// Starts the core (the store, the runtime, the overlay server, the services) on a thread of its
// own while the GUI thread brings up the web engine and the page, then the shell's services on
// the GUI thread. The shell touches the core only after its start has returned.
void start_core_aside(Shell& shell, const std::filesystem::path& data_dir) {
    BackendStartup startup;
    startup.data_dir = data_dir;
    startup.connector_dir = resource_dir() / "connector";
    std::thread([&shell, startup = std::move(startup)] {
        Status started = shell.core->start(startup);
        QMetaObject::invokeMethod(
            qApp,
            [&shell, started = std::move(started)] {
                if (!started) end_start_up(started.error());
                if (auto services = start_services(shell); !services) end_start_up(services.error());
            },
            Qt::QueuedConnection);
    }).detach();
}

// Builds the argument list Qt sees. A release build drops every way of opening the
// remote-debugging port, which only tests use.
std::vector<char*> qt_arguments(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
#ifdef VORNALITH_RELEASE
        if (i > 0 && std::strncmp(argv[i], "--remote-debugging", 18) == 0) continue;
#endif
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    return args;
}

// Chromium refuses to run its sandbox as root; the engine's flags are set before it starts.
void prepare_web_engine_environment() {
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    const char* disabled = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    const bool sandbox_disabled = disabled && *disabled != '\0' && std::strcmp(disabled, "0") != 0;
    const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", web_engine_flags(given ? given : "", sandbox_disabled).c_str(), 1);
}

}  // namespace

int run_app(int argc, char** argv, std::unique_ptr<AppBackend> backend) {
    // A fixed trim threshold: the allocator gives the free end of each thread's arena back to the
    // system once it passes 128 KiB, and blocks of 128 KiB or more come from and go back to the
    // system on their own. By default both limits grow with the largest block freed (the page's
    // decompressed files), and an arena's free end is never given back, not even by malloc_trim.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#ifdef VORNALITH_RELEASE
    unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
#endif
    prepare_web_engine_environment();
    register_app_scheme();

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto args = qt_arguments(argc, argv);
    int qt_argc = static_cast<int>(args.size()) - 1;
    QApplication app(qt_argc, args.data());
    QApplication::setApplicationName(QStringLiteral("vornalith"));
    QApplication::setApplicationVersion(QString::fromLatin1(kAppVersion.data(), kAppVersion.size()));
    QApplication::setDesktopFileName(QString::fromLatin1(kAppIdentifier));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/icon.png")));
    QApplication::setQuitOnLastWindowClosed(true);

    auto data_dir = resolve_data_dir();
    if (!data_dir) {
        std::fprintf(stderr, "%s: %s\n", kFatalStart, data_dir.error().c_str());
        end_process(1);
    }
    install_log_facility(*data_dir / "logs" / "vornalith.log");

    auto* instance = new SingleInstance(QString::fromLatin1(kAppIdentifier), &app);
    auto role = instance->claim();
    if (!role) {
        qCritical("%s: %s", kFatalStart, role.error().c_str());
        end_process(1);
    }
    if (*role == SingleInstance::Role::handed_over) end_process(0);

    auto* shell = new Shell;  // lives until the process ends
    shell->core = std::move(backend);
    QObject::connect(instance, &SingleInstance::activated, &app, [shell] { on_second_instance(*shell); });
    start_core_aside(*shell, *data_dir);
    show_page(*shell);
    int code = app.exec();
    end_process(code);
}

}  // namespace vornalith
