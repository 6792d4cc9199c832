/*
 * Builds the system tray icon and gives its menu choices their effect. Each menu action carries a
 * short id in its data, and the menu's triggered signal passes that id to the caller's callback.
 * on_tray_menu_event turns an id into an action, so an id changed in one function must change in
 * the other.
 */
#include "shell/tray.hpp"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "shell/main_window.hpp"

namespace vornalith {

namespace {

QSystemTrayIcon* set_tray_tooltip(QSystemTrayIcon* tray) {
    tray->setToolTip(QString::fromUtf8(kTrayTooltip));
    return tray;
}

}  // namespace

Result<QSystemTrayIcon*> build_tray(const QIcon& icon, std::function<void(const QString&)> on_event, QObject* parent) {
    // An icon made from a file that is missing can be non-null and still have no sizes, so both
    // are checked.
    if (icon.isNull() || icon.availableSizes().isEmpty()) return fail("Falta el icono de aplicación");
    auto* menu = new QMenu();
    QAction* show = menu->addAction(QStringLiteral("Abrir vornalith"));
    show->setData(QStringLiteral("show"));
    QAction* quit = menu->addAction(QStringLiteral("Salir"));
    quit->setData(QStringLiteral("quit"));
    QObject::connect(menu, &QMenu::triggered, menu,
                     [on_event = std::move(on_event)](QAction* action) { on_event(action->data().toString()); });
    auto* tray = set_tray_tooltip(new QSystemTrayIcon(icon, parent));
    tray->setContextMenu(menu);
    tray->show();
    return tray;
}

void on_tray_menu_event(const QString& id, MainWindow* window) {
    if (id == QLatin1String("show")) {
        if (window) window->show_and_focus();
    } else if (id == QLatin1String("quit")) {
        QApplication::exit(0);
    }
}

}  // namespace vornalith
