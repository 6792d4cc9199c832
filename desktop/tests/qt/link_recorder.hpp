#pragma once
// Stands in for the desktop's browser: records every URL handed to it.
#include <QObject>
#include <QString>
#include <QUrl>
#include <vector>

class LinkRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QString> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url.toString(QUrl::FullyEncoded)); }
};
