#include "shell/main_window.hpp"

#include <QCloseEvent>
#include <QSystemTrayIcon>
#include <QWebEngineView>

namespace vornalith {

MainWindow::MainWindow(std::function<bool()> may_close) : may_close_(std::move(may_close)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("vornalith"));
    resize(1380, 900);
    setMinimumSize(940, 640);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x13, 0x15, 0x1c));
    setPalette(palette);
    setAutoFillBackground(true);
    view_ = new QWebEngineView(this);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    setCentralWidget(view_);
}

void MainWindow::show_and_focus() {
    if (isMinimized()) showNormal();
    else show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (may_close_()) {
        event->accept();
        return;
    }
    event->ignore();
    // Without a tray there is no way back to a hidden window but a second start; a minimised
    // window stays reachable from the desktop's task list.
    if (QSystemTrayIcon::isSystemTrayAvailable()) hide();
    else showMinimized();
}

}  // namespace vornalith
