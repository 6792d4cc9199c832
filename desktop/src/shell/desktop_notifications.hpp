#pragma once
// Desktop notifications through the desktop's notification service (org.freedesktop.Notifications
// on the session bus). A notification replaces the one shown before it of the same kind; where no
// service answers, the fallback (the tray's message) shows it, and without either nothing does.
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace vornalith {

// The icon's name in the icon theme and the desktop entry's id without ".desktop".
inline constexpr char kNotificationIcon[] = "app.vornalith.desktop";
inline constexpr char kNotificationDesktopEntry[] = "app.vornalith";

class DesktopNotifications : public QObject {
public:
    using Fallback = std::function<void(const QString& summary, const QString& body)>;
    // The bus the service is on, connected when the first notification is shown.
    using BusConnector = std::function<QDBusConnection()>;

    DesktopNotifications(BusConnector connect_bus, Fallback fallback, QObject* parent = nullptr);
    DesktopNotifications(QDBusConnection bus, Fallback fallback, QObject* parent = nullptr);

    // GUI thread only. Never waits for the service: its answer (the id to replace next time, or
    // the fallback) arrives on the event loop.
    void notify(const QString& kind, const QString& summary, const QString& body);
    // The service's id of the latest notification of `kind`; 0 when there is none.
    uint shown_id(const QString& kind) const { return shown_.value(kind, 0u); }

private:
    void show_fallback(const QString& summary, const QString& body);

    BusConnector connect_bus_;
    std::optional<QDBusConnection> bus_;
    Fallback fallback_;
    QHash<QString, uint> shown_;  // kind -> the id the service gave its latest notification
};

}  // namespace vornalith
