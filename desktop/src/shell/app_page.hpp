#pragma once
// The main window's page, locked to the application: it navigates only within
// app://localhost (a dropped file, a followed link or a script's location change elsewhere is
// refused), opens no new windows and grants no device permission. A renderer that ends
// unexpectedly is replaced and the page loaded again.
#include <QWebEnginePage>

namespace vornalith {

class AppPage : public QWebEnginePage {
    Q_OBJECT
public:
    AppPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    static bool is_app_url(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;

private:
    bool restart_allowed_ = true;
};

}  // namespace vornalith
