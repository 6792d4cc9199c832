#pragma once
// The tray icon: the application's icon, its tooltip and the menu "Abrir vornalith" / "Salir".
#include <QIcon>
#include <QString>
#include <functional>

#include "common/result.hpp"

class QObject;
class QSystemTrayIcon;

namespace vornalith {

class MainWindow;

inline constexpr char kTrayTooltip[] = "vornalith · Tu estudio conectado";

// The tray with its menu; every chosen item's id ("show", "quit") goes to `on_event`. Fails with
// "Falta el icono de aplicación" when there is no icon.
Result<QSystemTrayIcon*> build_tray(const QIcon& icon, std::function<void(const QString&)> on_event, QObject* parent);

// What a menu item does: "show" shows and focuses the window (when it exists), "quit" ends the
// application with exit code 0; other ids do nothing.
void on_tray_menu_event(const QString& id, MainWindow* window);

}  // namespace vornalith
