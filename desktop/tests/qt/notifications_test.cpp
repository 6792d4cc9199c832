// Desktop notifications against a stand-in notification service on a private session bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

#include "shell/desktop_notifications.hpp"
#include "shell/shell_commands.hpp"
#include "spin_until.hpp"

namespace vornalith {
namespace {

namespace fs = std::filesystem;

// A session bus of the test's own, with no services but those the test registers.
class PrivateBus {
public:
    // Leaves address_ empty when the daemon fails to start or prints nothing, since a constructor
    // can't use ASSERT; the fixture's SetUp checks for that before it connects.
    PrivateBus() {
        // mkdtemp fills in the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/vornalith-bus-XXXXXX";
        dir_ = mkdtemp(pattern);
        // The stream is a temporary that closes at the end of this statement, so the configuration
        // is fully on disk before the daemon reads it.
        std::ofstream(dir_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" << dir_.string() << "</listen>"
               "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
        // --nofork keeps the daemon as QProcess's direct child, so that kill() reaches it.
        // --print-address=1 sends the address clients need to standard output, where it is read
        // back below.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QString::fromStdString("--config-file=" + (dir_ / "bus.conf").string())});
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // The daemon has to be gone before its directory is removed, because its listening socket
    // lives there.
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished(5000);
        fs::remove_all(dir_);
    }
    const QString& address() const { return address_; }
    // The name is Qt's process-wide key for the connection, not a name on the bus. Different names
    // give separate connections, so service and client talk as two peers.
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address_, name); }

private:
    fs::path dir_;
    QProcess daemon_;
    QString address_;
};

struct NotifyCall {
    QString app_name;
    uint replaces_id;
    QString app_icon, summary, body;
    QStringList actions;
    QVariantMap hints;
    int expire_timeout;
};

// The desktop's notification service as far as Notify goes: it records each call and answers
// with a new id.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Filled from the event loop of the test's own thread, so tests read it without a lock but see
    // new calls only after spinning.
    std::vector<NotifyCall> calls;
    // Starts away from 0, which stands for "nothing to replace" in Notify and "nothing shown" in
    // shown_id, so a real id can't be mistaken for either.
    uint next_id = 41;

public slots:
    // QtDBus derives the D-Bus signature from these parameter types (susssasa{sv}i, returning u).
    // Changing a type, say uint to int, would stop standard Notify calls from matching the slot.
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout) {
        calls.push_back({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
        return next_id++;
    }
};

class DesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().isEmpty()) << "dbus-daemon did not start";
        service_ = bus_.connect(QStringLiteral("vornalith-test-service"));
        ASSERT_TRUE(service_.isConnected());
        // The object is exported before the service name is claimed, so whoever sees the name can
        // already call the object.
        ASSERT_TRUE(service_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &stand_in_,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service_.registerService(QStringLiteral("org.freedesktop.Notifications")));
        client_ = bus_.connect(QStringLiteral("vornalith-test-client"));
        ASSERT_TRUE(client_.isConnected());
    }
    // Connections stay registered in Qt under their names. Without this the next test's
    // connectToBus would get the old connection, to a bus that no longer runs, instead of one to
    // its own.
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("vornalith-test-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("vornalith-test-service"));
    }
    DesktopNotifications::Fallback recording_fallback() {
        return [this](const QString& summary, const QString& body) { fallback_shown_.push_back({summary, body}); };
    }

    PrivateBus bus_;
    StandInNotifications stand_in_;
    // QDBusConnection has no default constructor; an empty name gives a disconnected placeholder
    // until SetUp assigns the real one.
    QDBusConnection service_{QString()};
    QDBusConnection client_{QString()};
    std::vector<std::pair<QString, QString>> fallback_shown_;
};

// The ids run as follows: the first call gets 41, "bea" replaces 41 and gets 42, "otro" replaces
// nothing and gets 43, and the last call replaces 42.
TEST_F(DesktopNotificationsTest, ANotificationGoesToTheServiceAndReplacesTheLastOfItsKind) {
    // The bus is reached at the first notification, not at start-up, and only once.
    int connects = 0;
    DesktopNotifications notifications([&] { ++connects; return client_; }, recording_fallback());
    EXPECT_EQ(connects, 0);
    notifications.notify("vornalith", "vornalith", QString::fromUtf8("ana · follow"));
    // The id is known only once the service's reply is back, and the next notification of this
    // kind needs it as its replaces_id.
    ASSERT_TRUE(spin_until([&] { return notifications.shown_id("vornalith") == 41; }));
    ASSERT_EQ(stand_in_.calls.size(), 1u);
    const auto& first = stand_in_.calls[0];
    EXPECT_EQ(first.app_name, "vornalith");
    EXPECT_EQ(first.replaces_id, 0u);
    EXPECT_EQ(first.app_icon, "app.vornalith.desktop");
    EXPECT_EQ(first.summary, "vornalith");
    EXPECT_EQ(first.body, QString::fromUtf8("ana · follow"));
    EXPECT_TRUE(first.actions.isEmpty());
    EXPECT_EQ(first.hints.value("desktop-entry").toString(), "app.vornalith");
    // In the notification protocol -1 leaves the display time to the desktop.
    EXPECT_EQ(first.expire_timeout, -1);

    notifications.notify("vornalith", "vornalith", QString::fromUtf8("bea · sub"));
    notifications.notify("otro", "Otro", "x");
    // A recorded call doesn't mean its reply has arrived, so the ids are awaited as well as the
    // count.
    ASSERT_TRUE(spin_until([&] { return notifications.shown_id("otro") != 0 && stand_in_.calls.size() == 3; }));
    EXPECT_EQ(stand_in_.calls[1].replaces_id, 41u);
    EXPECT_EQ(stand_in_.calls[2].replaces_id, 0u);
    EXPECT_TRUE(spin_until([&] { return notifications.shown_id("vornalith") == 42; }));
    // The next one of the first kind replaces the latest, not the first.
    notifications.notify("vornalith", "vornalith", "c");
    ASSERT_TRUE(spin_until([&] { return stand_in_.calls.size() == 4; }));
    EXPECT_EQ(stand_in_.calls[3].replaces_id, 42u);
    EXPECT_TRUE(fallback_shown_.empty());
    EXPECT_EQ(connects, 1);
}

TEST_F(DesktopNotificationsTest, WithoutAServiceTheFallbackShowsItAndWithoutEitherNothingDoes) {
    // Only the name goes away; the bus and the client's connection still work, so the failure here
    // is a call that nobody answers for.
    ASSERT_TRUE(service_.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    DesktopNotifications on_bus(client_, recording_fallback());
    on_bus.notify("vornalith", "vornalith", "sin servicio");
    ASSERT_TRUE(spin_until([&] { return fallback_shown_.size() == 1; }));
    EXPECT_EQ(fallback_shown_[0], std::make_pair(QString("vornalith"), QString("sin servicio")));
    EXPECT_EQ(on_bus.shown_id("vornalith"), 0u);

    // A connection name that was never registered gives a disconnected object. The fallback is
    // checked straight after notify(), with no event loop in between, so in this case it must run
    // inside the call.
    DesktopNotifications no_bus(QDBusConnection(QStringLiteral("vornalith-no-such-connection")), recording_fallback());
    no_bus.notify("vornalith", "vornalith", "sin bus");
    ASSERT_EQ(fallback_shown_.size(), 2u);
    EXPECT_EQ(fallback_shown_[1].second, "sin bus");

    DesktopNotifications neither(client_, nullptr);
    neither.notify("vornalith", "vornalith", "nada");
    QCoreApplication::processEvents();
    EXPECT_TRUE(stand_in_.calls.empty());
}

// Refuses every operation, so a notify command passed on to the core would come back as an error
// and not as the expected true and "null".
class NoCore : public AppBackend {
public:
    Status start(const BackendStartup&) override { return {}; }
    void app_command(std::string, std::string, Reply reply) override { reply(fail("Operación no permitida")); }
    void subscribe_events(Listener) override {}
    void subscribe_obs_status(Listener) override {}
    Result<std::optional<std::string>> load_preferences() override { return std::optional<std::string>{}; }
};

TEST_F(DesktopNotificationsTest, ThePagesNotifyCommandShowsItsTitleAndBodyKindedByTagOrTitle) {
    NoCore core;
    TaskPools pools;
    ShellCommands commands(core, pools, nullptr);
    DesktopNotifications notifications(client_, recording_fallback());
    commands.set_notifications(&notifications);
    auto notify = [&](const std::string& args) {
        // The reply may arrive on a pool thread while this thread polls for it.
        std::mutex mutex;
        std::optional<std::pair<bool, std::string>> reply;
        commands.handle("notification|notify", args, [&](bool ok, std::string json) {
            std::lock_guard lock(mutex);
            reply.emplace(ok, std::move(json));
        });
        EXPECT_TRUE(spin_until([&] {
            std::lock_guard lock(mutex);
            return reply.has_value();
        }));
        EXPECT_EQ(*reply, std::make_pair(true, std::string("null")));
    };
    // Without a tag the title is the kind, so this one is "vornalith" and gets id 41. The next has
    // the tag "subs", replaces nothing and gets 42. The third is "vornalith" again and replaces
    // 41, not the more recent 42.
    notify(R"({"options":{"title":"vornalith","body":"ana · follow"}})");
    ASSERT_TRUE(spin_until([&] { return notifications.shown_id("vornalith") != 0; }));
    notify(R"({"options":{"title":"vornalith","body":"ana · sub","tag":"subs"}})");
    ASSERT_TRUE(spin_until([&] { return notifications.shown_id("subs") != 0; }));
    notify(R"({"options":{"title":"vornalith","body":"bea · follow"}})");
    ASSERT_TRUE(spin_until([&] { return stand_in_.calls.size() == 3; }));
    EXPECT_EQ(stand_in_.calls[0].body, QString::fromUtf8("ana · follow"));
    EXPECT_EQ(stand_in_.calls[1].replaces_id, 0u);
    EXPECT_EQ(stand_in_.calls[2].replaces_id, 41u);
    // Stopped by hand because notifications and commands are destroyed before pools; no task may
    // still be running when they go.
    pools.stop();
}

}  // namespace
}  // namespace vornalith

#include "notifications_test.moc"
