#include "shell/app_page.hpp"

#include <QLoggingCategory>

namespace vornalith {

Q_LOGGING_CATEGORY(pageLog, "page")

AppPage::AppPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    // A renderer that crashed or was killed leaves an empty window: the page is loaded again in a
    // new one. A page whose load never finishes since the last such restart is not restarted
    // again, so a renderer that dies on every load is not restarted for ever.
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus status, int) {
        if (status == NormalTerminationStatus || !restart_allowed_) return;
        restart_allowed_ = false;
        qWarning("the page's renderer ended unexpectedly; the page loads again");
        triggerAction(Reload);
    });
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok) restart_allowed_ = true;
    });
}

bool AppPage::is_app_url(const QUrl& url) {
    return url.scheme() == QLatin1String("app") && url.host() == QLatin1String("localhost") &&
           url.port() == -1 && url.userInfo().isEmpty();
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    // Frames are refused by the page policy too; every load must stay on the app origin.
    return is_app_url(url);
}

QWebEnginePage* AppPage::createWindow(WebWindowType) { return nullptr; }

void AppPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                       int line, const QString& source) {
#ifdef VORNALITH_RELEASE
    (void)level, (void)message, (void)line, (void)source;
#else
    // Only warnings and errors pass the log's filter; the log cleans what it writes.
    if (level == ErrorMessageLevel)
        qCWarning(pageLog, "error: %s (%s:%d)", qUtf8Printable(message), qUtf8Printable(source), line);
    else if (level == WarningMessageLevel)
        qCWarning(pageLog, "%s (%s:%d)", qUtf8Printable(message), qUtf8Printable(source), line);
#endif
}

}  // namespace vornalith
