// The shell's Qt layer under offscreen Qt, with a fake core in place of the real one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "shell/bridge.hpp"
#include "shell/main_window.hpp"
#include "shell/shell_commands.hpp"
#include "shell/single_instance.hpp"
#include "shell/tray.hpp"
#include "link_recorder.hpp"
#include "spin_until.hpp"

namespace vornalith {
namespace {

namespace fs = std::filesystem;

// Records every operation and then answers in one of three ways: the export document, an
// exception, or a refusal that tests recognise as the core's own answer.
class FakeCore : public AppBackend {
public:
    Status start(const BackendStartup&) override { return {}; }
    void app_command(std::string op, std::string input, Reply reply) override {
        {
            // The lock covers the recording only. Replying under it would deadlock a callback that
            // calls taken(), as the mutex isn't recursive.
            std::lock_guard lock(mutex);
            calls.emplace_back(op, input);
        }
        if (op == "templates.export") return reply(export_document);
        // Leaves without calling reply, so any answer has to come from the code that called the
        // core.
        if (op == "throws") throw std::runtime_error("bug in the core");
        reply(fail("Operación no permitida"));
    }
    void subscribe_events(Listener) override {}
    void subscribe_obs_status(Listener) override {}
    Result<std::optional<std::string>> load_preferences() override { return std::optional<std::string>{}; }

    // Returns a copy, so a test can go through it while pool threads add more calls.
    std::vector<std::pair<std::string, std::string>> taken() {
        std::lock_guard lock(mutex);
        return calls;
    }

    // The keys are out of alphabetical order here, which lets the export test tell a sorted file
    // from a copied one. Not guarded by the mutex: set it before running a command.
    Result<std::string> export_document =
        std::string(R"({"version":1,"rules":[],"overlays":[],"format":"vornalith","alerts":[{"id":"a","name":"ñ"}]})");
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> calls;
};

// Holds a command's reply, which may come from another thread. The callback from done() keeps a
// bare pointer to this object, so the object must stay alive until the reply is in.
struct Outcome {
    std::mutex mutex;
    std::optional<std::pair<bool, std::string>> value;
    Bridge::Done done() {
        return [this](bool ok, std::string json) {
            std::lock_guard lock(mutex);
            value.emplace(ok, std::move(json));
        };
    }
    bool ready() {
        std::lock_guard lock(mutex);
        return value.has_value();
    }
};

using Reply = std::pair<bool, std::string>;

// Runs one command as the bridge would and waits for its reply.
Reply run(ShellCommands& commands, const std::string& command, const std::string& args,
          const std::function<void()>& while_waiting = [] {}) {
    Outcome outcome;
    commands.handle(command, args, outcome.done());
    bool replied = spin_until([&] {
        // Runs on every round of the wait, which is how a test operates a dialog that the pending
        // command has opened.
        while_waiting();
        return outcome.ready();
    });
    EXPECT_TRUE(replied) << command;
    // The value is read without the lock, since ready() has already seen it under the lock. With
    // no reply the result is {false, ""}, which matches none of the expected replies.
    return replied ? *outcome.value : Reply{};
}

// Finds a dialog the command opened by itself, as tests get no pointer to it. Returns null until
// one is visible, so callers have to poll.
QFileDialog* open_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// core and pools come before commands, which is built from them and so must be destroyed first.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vornalith-qt-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir_); }

    FakeCore core;
    TaskPools pools;
    ShellCommands commands{core, pools, std::make_shared<Updater>(UpdaterSettings{}, nullptr)};
    fs::path dir_;
};

// The numbers show whether the text was parsed and written again: 1.50 would lose its zero, and
// 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer can hold.
TEST_F(Commands, AppCommandHandsTheInputTextOnUnchanged) {
    auto reply = run(commands, "app_command", R"({"op":"alert.test","input":{"id":"x","n":1.50,"big":18446744073709551616}})");
    EXPECT_EQ(reply, (Reply{false, "\"Operación no permitida\""}));
    auto calls = core.taken();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "alert.test");
    EXPECT_EQ(calls[0].second, R"({"id":"x","n":1.50,"big":18446744073709551616})");
}

// The expected reply is a general message; the exception's own text, "bug in the core", must not
// reach the page.
TEST_F(Commands, ACommandThatFailsUnexpectedlyStillAnswers) {
    EXPECT_EQ(run(commands, "app_command", R"({"op":"throws","input":{}})"),
              (Reply{false, json_string("La tarea interna falló; inténtalo de nuevo")}));
    // The pools go on serving.
    EXPECT_EQ(run(commands, "app_command", R"({"op":"x","input":{}})"), (Reply{false, "\"Operación no permitida\""}));
}

TEST_F(Commands, RefusedCallsRunNothing) {
    struct Case { const char* command; const char* args; const char* error; };
    // In order: op missing, input missing, op of the wrong type, JSON that lacks its last brace
    // (so the error names args as a whole), a command in the wrong case, and an unknown command.
    for (auto c : {Case{"app_command", R"({"input":{}})", "Argumentos inválidos para app_command: falta o es incorrecto «op»"},
                   Case{"app_command", R"({"op":"x"})", "Argumentos inválidos para app_command: falta o es incorrecto «input»"},
                   Case{"app_command", R"({"op":["x"],"input":{}})", "Argumentos inválidos para app_command: falta o es incorrecto «op»"},
                   Case{"app_command", R"({"op":"x","input":{})", "Argumentos inválidos para app_command: falta o es incorrecto «args»"},
                   Case{"App_command", R"({"op":"x","input":{}})", "Comando no reconocido: App_command"},
                   Case{"window|close", "{}", "Comando no reconocido: window|close"}}) {
        auto reply = run(commands, c.command, c.args);
        EXPECT_FALSE(reply.first) << c.command;
        EXPECT_EQ(reply.second, json_string(c.error));
    }
    EXPECT_TRUE(core.taken().empty());
}

TEST_F(Commands, ExportWritesTheExactFileUnderTheSuggestedName) {
    // The test never types this name, so a file found here proves that the dialog suggested it.
    const auto path = dir_ / "vornalith-plantillas.json";
    bool picked = false;
    auto reply = run(commands, "export_file", "{}", [&] {
        // The callback runs again on later rounds, when the dialog may still be visible; it must
        // be accepted only once.
        if (picked) return;
        if (auto* dialog = open_dialog()) {
            picked = true;
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog->nameFilters(), QStringList{"Plantillas vornalith (*.json)"});
            // The user only picks the folder and keeps the suggested name.
            dialog->setDirectory(QString::fromStdString(dir_.string()));
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        }
    });
    EXPECT_EQ(reply, (Reply{true, "true"}));
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Byte for byte: keys sorted, two spaces of indentation, ñ as plain UTF-8 and no newline at
    // the end.
    EXPECT_EQ(bytes,
              "{\n  \"alerts\": [\n    {\n      \"id\": \"a\",\n      \"name\": \"ñ\"\n    }\n  ],\n  \"format\": \"vornalith\",\n"
              "  \"overlays\": [],\n  \"rules\": [],\n  \"version\": 1\n}");
    ASSERT_EQ(core.taken().size(), 1u);
    EXPECT_EQ(core.taken()[0], (std::pair<std::string, std::string>{"templates.export", "{}"}));
}

TEST_F(Commands, CancellingTheExportWritesNothing) {
    auto reply = run(commands, "export_file", "{}", [&] {
        if (auto* dialog = open_dialog()) dialog->reject();
    });
    // Cancelling counts as success with the value false, so the page can tell it from a failed
    // export.
    EXPECT_EQ(reply, (Reply{true, "false"}));
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(Commands, AFailedExportOperationOpensNoDialog) {
    core.export_document = fail("Base de datos ocupada");
    bool dialog_seen = false;
    // Accumulates over all rounds, so a dialog that showed up and closed again before the reply
    // would still be noticed.
    auto reply = run(commands, "export_file", "{}", [&] { dialog_seen |= open_dialog() != nullptr; });
    EXPECT_EQ(reply, (Reply{false, "\"Base de datos ocupada\""}));
    EXPECT_FALSE(dialog_seen);
}

TEST_F(Commands, OpenExternalHandsTheBrowserTheSerialisedUrlOnly) {
    LinkRecorder recorder;
    // Sends https links to the recorder's open slot instead of the real browser. The handler is
    // process-wide, so it is removed again before the recorder goes out of scope.
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    EXPECT_EQ(run(commands, "open_external", R"({"url":"HTTPS://WWW.Twitch.TV:443/activate?device-code=AB"})"),
              (Reply{true, "null"}));
    // Differs from the accepted address by its final slash, and that is enough to be refused.
    EXPECT_EQ(run(commands, "open_external", R"({"url":"https://www.twitch.tv/activate/"})"),
              (Reply{false, "\"Destino no autorizado\""}));
    EXPECT_EQ(run(commands, "open_external", R"({"url":5})"),
              (Reply{false, json_string("Argumentos inválidos para open_external: falta o es incorrecto «url»")}));
    QDesktopServices::unsetUrlHandler("https");
    // Only the first call gets through, in normal form: scheme and host in lower case and the
    // default port 443 dropped, with path and query kept as they were.
    EXPECT_EQ(recorder.opened, std::vector<QString>{"https://www.twitch.tv/activate?device-code=AB"});
}

TEST_F(Commands, UpdateInstallWithoutACheckAsksForOne) {
    EXPECT_EQ(run(commands, "update_install", ""), (Reply{false, "\"Primero comprueba las actualizaciones\""}));
}

// The page loads while the core starts: its first calls wait for the core, in the order they came,
// and none fails for it.
TEST_F(Commands, CallsBeforeTheCoreRunsWaitAndThenRunInOrder) {
    DeferredHandler calls;
    Outcome first, second, later;
    calls.handle("app_command", R"({"op":"snapshot","input":{}})", first.done());
    calls.handle("app_command", R"({"op":"voice.catalog","input":{}})", second.done());
    // Gives a reply that was wrongly sent early the chance to arrive before the checks that there
    // is none.
    QCoreApplication::processEvents();
    EXPECT_FALSE(first.ready() || second.ready());
    EXPECT_TRUE(core.taken().empty());

    std::vector<std::string> handed;
    calls.set([&](const std::string& command, const std::string& args, Bridge::Done done) {
        handed.push_back(args);
        commands.handle(command, args, std::move(done));
    });
    // Checked with no event loop in between, so set() itself must hand over the waiting calls, in
    // order, before it returns.
    EXPECT_EQ(handed, (std::vector<std::string>{R"({"op":"snapshot","input":{}})", R"({"op":"voice.catalog","input":{}})"}));
    ASSERT_TRUE(spin_until([&] { return first.ready() && second.ready(); }));
    calls.handle("app_command", R"({"op":"later","input":{}})", later.done());
    ASSERT_TRUE(spin_until([&] { return later.ready(); }));
    // Each is the core's own answer; the later call went straight through.
    EXPECT_EQ(*first.value, (Reply{false, "\"Operación no permitida\""}));
    EXPECT_EQ(*second.value, (Reply{false, "\"Operación no permitida\""}));
    // Two waiting calls and one later call make three, so nothing was handed over twice.
    EXPECT_EQ(handed.size(), 3u);
    EXPECT_EQ(core.taken().size(), 3u);
}

// The bridge must refuse by itself: the handler would answer true, so a false reply and a count of
// 0 show that it was never reached.
TEST(BridgeTest, OnlyTheMainWindowsAppPageMayCall) {
    std::atomic<int> handled = 0;
    auto handler = [&](const std::string&, const std::string&, Bridge::Done done) {
        ++handled;
        done(true, "null");
    };
    for (const char* label : {"other", "main"}) {
        // Neither has a page on the app origin: "other" is the wrong window, "main" has no page.
        Bridge bridge(label, handler);
        std::optional<std::pair<bool, QString>> reply;
        QObject::connect(&bridge, &Bridge::reply, [&](const QString& id, bool ok, const QString& json) {
            EXPECT_EQ(id, "c1");
            reply.emplace(ok, json);
        });
        bridge.invoke("c1", "app_command", R"({"op":"snapshot","input":{}})");
        ASSERT_TRUE(spin_until([&] { return reply.has_value(); }));
        EXPECT_FALSE(reply->first);
        EXPECT_EQ(reply->second, QString::fromUtf8("\"Comando no permitido en esta ventana: app_command\""));
    }
    EXPECT_EQ(handled, 0);
}

// Numbers 0, 3, 6 and so on go out as "vornalith:obs" and the rest as "vornalith:event", so the
// check covers order across both names. 9223372036854775807 is the largest signed 64-bit integer,
// which a double can't hold exactly.
TEST(BridgeTest, EventsFromWorkerThreadsArriveInOrderAndUnchanged) {
    Bridge bridge("main", [](const std::string&, const std::string&, Bridge::Done) {});
    std::vector<std::pair<QString, QString>> seen;
    QObject::connect(&bridge, &Bridge::event, [&](const QString& name, const QString& json) { seen.emplace_back(name, json); });
    std::thread publisher([&] {
        for (int i = 0; i < 300; ++i)
            bridge.post_event(i % 3 ? "vornalith:event" : "vornalith:obs",
                              R"({"type":"event","n":)" + std::to_string(i) + R"(,"big":9223372036854775807,"t":"ñ"})");
    });
    // Joined before the event loop turns again, so post_event must not wait for this thread; if it
    // did, the test would hang here.
    publisher.join();
    ASSERT_TRUE(spin_until([&] { return seen.size() == 300; }));
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(seen[i].first, i % 3 ? "vornalith:event" : "vornalith:obs");
        EXPECT_EQ(seen[i].second.toStdString(),
                  R"({"type":"event","n":)" + std::to_string(i) + R"(,"big":9223372036854775807,"t":"ñ"})");
    }
}

TEST(WindowTest, TheMainWindowHasItsSizeTitleAndLabel) {
    MainWindow window([] { return true; });
    EXPECT_EQ(window.objectName(), "main");
    EXPECT_EQ(window.windowTitle(), "vornalith");
    EXPECT_EQ(window.size(), QSize(1380, 900));
    EXPECT_EQ(window.minimumSize(), QSize(940, 640));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0x13, 0x15, 0x1c));
}

TEST(WindowTest, TheSizeFitsTheRoomTheScreenLeavesButNotBelowTheMinimum) {
    const QSize wanted(1380, 900), minimum(940, 640);
    struct Case {
        QSize room, size;
    } cases[] = {
        {{1916, 1046}, {1380, 900}},  // 1920 x 1080 with a panel: the size stays
        {{1380, 900}, {1380, 900}},
        {{1362, 736}, {1362, 736}},   // 1366 x 768 with a panel and a frame: the whole room
        {{1600, 740}, {1380, 740}},   // only the height is short
        {{796, 596}, {940, 640}},     // smaller than the minimum: the minimum
    };
    // The expected sizes treat width and height separately: the smaller of wanted and room, then
    // at least the minimum. For 1600 x 740 that is 1380 and 740; for 796 x 596 both sides rise to
    // 940 and 640.
    for (const auto& c : cases) EXPECT_EQ(fitted_window_size(wanted, minimum, c.room), c.size) << c.room.width() << "x" << c.room.height();
}

TEST(WindowTest, ACloseRequestHidesUnlessThePreferenceLetsItClose) {
    bool may_close = false;
    MainWindow window([&] { return may_close; });
    window.show();
    // close() returns false when the window refuses the close event.
    EXPECT_FALSE(window.close());
    // No tray on this platform: the window stays reachable, minimised instead of hidden.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());

    // The same handler the tray menu uses has to bring back a minimised window too.
    on_tray_menu_event("show", &window);
    EXPECT_FALSE(window.isMinimized());

    // The window asks the callback at each close request, so a changed preference applies without
    // building a new window.
    may_close = true;
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

TEST(TrayTest, MenuLabelsTooltipAndSalirEndsWithExitCodeZero) {
    // The icon needs real content, because build_tray fails on a null one.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::magenta);
    MainWindow window([] { return false; });
    auto tray = build_tray(QIcon(pixmap), [&](const QString& id) { on_tray_menu_event(id, &window); }, nullptr);
    ASSERT_TRUE(tray.ok());
    EXPECT_EQ((*tray)->toolTip(), QString::fromUtf8("vornalith · Tu estudio conectado"));
    auto actions = (*tray)->contextMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Abrir vornalith");
    EXPECT_EQ(actions[1]->text(), "Salir");

    EXPECT_FALSE(window.isVisible());
    actions[0]->trigger();
    EXPECT_TRUE(window.isVisible());

    window.hide();
    // Salir has to fire while the event loop runs, as quitting before exec() has no effect. The
    // zero timer triggers it on the first turn of the loop.
    QTimer::singleShot(0, actions[1], &QAction::trigger);
    EXPECT_EQ(QApplication::exec(), 0);
    // The tray was built with a null parent, so no Qt object owns it and the test deletes it.
    delete *tray;
}

TEST(TrayTest, NoIconNoTray) {
    auto tray = build_tray(QIcon(), [](const QString&) {}, nullptr);
    ASSERT_FALSE(tray.ok());
    EXPECT_EQ(tray.error(), "Falta el icono de aplicación");
}

TEST(SingleInstanceTest, ALaterStartHandsOverAndTheFirstShowsItself) {
    // The process id keeps test runs at the same time from meeting each other or an installed
    // application.
    const QString id = "vornalith-test-" + QString::number(getpid());
    SingleInstance first(id);
    auto role = first.claim();
    ASSERT_TRUE(role.ok()) << role.error();
    EXPECT_EQ(*role, SingleInstance::Role::first);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activated, [&] { ++activations; });

    std::optional<Result<SingleInstance::Role>> second_role;
    std::atomic<bool> finished = false;
    // The later start claims on its own thread while this one keeps turning the event loop, so the
    // first instance can react to it in the meantime.
    std::thread second([&] {
        SingleInstance later(id);
        second_role.emplace(later.claim());
        finished = true;
    });
    // Waits by spinning, not with join(), which would stop the first instance's event loop. The
    // join afterwards returns almost at once and makes second_role ready to read here.
    ASSERT_TRUE(spin_until([&] { return finished.load(); }));
    second.join();
    ASSERT_TRUE(second_role->ok());
    // The first star opens the optional, the second the Result inside it.
    EXPECT_EQ(**second_role, SingleInstance::Role::handed_over);
    // The activation reaches the first instance through its event loop, so it may come after the
    // later start has finished.
    EXPECT_TRUE(spin_until([&] { return activations == 1; }));
}

}  // namespace
}  // namespace vornalith

// Everything set before the QApplication is built has to stay there, because Qt reads the platform
// and the attribute during construction.
int main(int argc, char** argv) {
    // A platform already chosen in the environment wins, so the tests can be run on another one
    // without rebuilding.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", VORNALITH_TEST_QPA_PLATFORM);
    // Chromium, on which Qt WebEngine is built, refuses to start as root with its sandbox on, as
    // happens in many containers.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The tests run while app is alive, since widgets and the event loop depend on it.
    return RUN_ALL_TESTS();
}

