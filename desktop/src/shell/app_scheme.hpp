#pragma once
// The application's own scheme, app://localhost, serving the embedded front end and Qt's
// qwebchannel.js. Qt 6.4 cannot send headers from a scheme handler, so the page's security
// policy travels as a <meta http-equiv> tag written into every HTML file served.
#include <QWebEngineUrlSchemeHandler>
#include <cstdint>

#include "assets/asset_prefetch.hpp"
#include "assets/asset_table.hpp"

namespace vornalith {

inline constexpr char kAppScheme[] = "app";

// Must run before the QApplication exists.
void register_app_scheme();

class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    AppSchemeHandler(const AssetTable& table, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const AssetTable& table_;
    AssetPrefetch prefetch_;  // the first load's files
    std::string policy_;
    std::uint64_t documents_served_ = 0;  // numbers each page's stylesheet addresses
};

}  // namespace vornalith
