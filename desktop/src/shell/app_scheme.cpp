#include "shell/app_scheme.hpp"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <vector>

#include "policy/page_policy.hpp"

namespace vornalith {

void register_app_scheme() {
    QWebEngineUrlScheme scheme(kAppScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

AppSchemeHandler::AppSchemeHandler(const AssetTable& table, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), table_(table), prefetch_(table) {
    std::vector<std::string> hashes(table.script_hashes.begin(), table.script_hashes.end());
    policy_ = content_security_policy(hashes);
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String("localhost") || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    std::string path = url.path(QUrl::FullyEncoded).toStdString();
    if (path.empty() || path == "/") path = "/index.html";

    QByteArray body;
    if (path == "/qwebchannel.js") {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (!file.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        body = file.readAll();
    } else {
        auto bytes = prefetch_.take(path);
        if (!bytes) bytes = load_asset(table_, path);
        if (!bytes) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        if (content_type_for(path) == "text/html")
            *bytes = with_document_stylesheets(with_policy_meta(*bytes, policy_), ++documents_served_);
        body = QByteArray::fromStdString(*bytes);
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(body);
    job->reply(QByteArray::fromStdString(content_type_for(path)), buffer);
}

}  // namespace vornalith
