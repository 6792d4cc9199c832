#pragma once
// The single window "main": the web view with the application's page. A close request hides
// it to the tray unless the user's "close_to_tray" preference is the boolean false.
#include <QMainWindow>
#include <functional>

class QWebEngineView;

namespace vornalith {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `may_close` answers a close request: true lets the window close.
    explicit MainWindow(std::function<bool()> may_close);

    QWebEngineView* view() const { return view_; }
    void show_and_focus();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> may_close_;
    QWebEngineView* view_;
};

}  // namespace vornalith
