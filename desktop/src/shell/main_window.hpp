#pragma once
// The single window "main": the web view with the application's page. A close request hides
// it to the tray unless the user's "close_to_tray" preference is the boolean false.
#include <QMainWindow>
#include <QMargins>
#include <QSize>
#include <functional>

class QWebEngineView;

namespace vornalith {

// The window's size on a screen whose available area leaves `room` for it (the area less the
// window's frame): the wanted size where it fits, else as much as there is, never below `minimum`.
QSize fitted_window_size(QSize wanted, QSize minimum, QSize room);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `may_close` answers a close request: true lets the window close.
    explicit MainWindow(std::function<bool()> may_close);

    QWebEngineView* view() const { return view_; }
    void show_and_focus();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Gives the window its size on the screen it is on, and keeps a window that had to be made
    // smaller inside the screen's available area.
    void fit_to_screen();

    bool shown_once_ = false;
    std::function<bool()> may_close_;
    QWebEngineView* view_;
};

}  // namespace vornalith
