#include "shell/browser.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

namespace vornalith {

bool open_url_on_gui(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

Status open_in_default_browser(const std::string& url) {
    bool opened = false;
    auto* app = QCoreApplication::instance();
    if (!app) return fail(kBrowserFailed);
    if (QThread::currentThread() == app->thread()) {
        opened = open_url_on_gui(url);
    } else {
        QMetaObject::invokeMethod(app, [&] { opened = open_url_on_gui(url); }, Qt::BlockingQueuedConnection);
    }
    if (!opened) return fail(kBrowserFailed);
    return {};
}

}  // namespace vornalith
