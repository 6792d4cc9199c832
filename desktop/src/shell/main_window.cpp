#include "shell/main_window.hpp"

#include <algorithm>

#include <QCloseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebEngineView>

namespace vornalith {

namespace {

constexpr QSize kWindowSize(1380, 900);
constexpr QSize kMinimumSize(940, 640);

}  // namespace

QSize fitted_window_size(QSize wanted, QSize minimum, QSize room) {
    return wanted.boundedTo(room).expandedTo(minimum);
}

MainWindow::MainWindow(std::function<bool()> may_close) : may_close_(std::move(may_close)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("vornalith"));
    setMinimumSize(kMinimumSize);
    fit_to_screen();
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

void MainWindow::fit_to_screen() {
    const QScreen* screen = this->screen();
    if (!screen) {
        resize(kWindowSize);
        return;
    }
    // The frame is known once the window manager has framed the window, after the first show;
    // before that it counts as none.
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    const QRect area = screen->availableGeometry();
    const QSize size = fitted_window_size(kWindowSize, minimumSize(), area.size().shrunkBy(margins));
    resize(size);
    if (size == kWindowSize) return;
    // Made smaller to fit: the whole frame goes inside the area, where the system put it if it can.
    const QSize outer = size.grownBy(margins);
    const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    if (QPoint(x, y) != frame.topLeft()) move(x, y);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_once_) return;
    shown_once_ = true;
    // Once more when the frame is there, so that it fits the area too.
    QTimer::singleShot(0, this, [this] { fit_to_screen(); });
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
