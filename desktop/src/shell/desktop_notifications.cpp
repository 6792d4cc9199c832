#include "shell/desktop_notifications.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace vornalith {

namespace {

constexpr int kCallTimeoutMs = 5000;
constexpr int kServerDefaultExpiry = -1;

}  // namespace

DesktopNotifications::DesktopNotifications(BusConnector connect_bus, Fallback fallback, QObject* parent)
    : QObject(parent), connect_bus_(std::move(connect_bus)), fallback_(std::move(fallback)) {}

DesktopNotifications::DesktopNotifications(QDBusConnection bus, Fallback fallback, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), fallback_(std::move(fallback)) {}

void DesktopNotifications::show_fallback(const QString& summary, const QString& body) {
    if (fallback_) fallback_(summary, body);
}

void DesktopNotifications::notify(const QString& kind, const QString& summary, const QString& body) {
    if (!bus_) bus_ = connect_bus_();
    if (!bus_->isConnected()) return show_fallback(summary, body);
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                               QStringLiteral("/org/freedesktop/Notifications"),
                                               QStringLiteral("org.freedesktop.Notifications"),
                                               QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kNotificationDesktopEntry));
    call << QStringLiteral("vornalith") << shown_.value(kind, 0u) << QString::fromLatin1(kNotificationIcon)
         << summary << body << QStringList() << hints << kServerDefaultExpiry;
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, kind, summary, body] {
        watcher->deleteLater();
        QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) return show_fallback(summary, body);
        shown_.insert(kind, reply.value());
    });
}

}  // namespace vornalith
