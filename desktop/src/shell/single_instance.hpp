#pragma once
// One instance per user: the first start listens on a local socket named from the identifier
// and the uid (guarded by a lock file, so two starts at the same moment cannot both win); a
// later start hands over to it and ends.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

#include "common/result.hpp"

namespace vornalith {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString identifier, QObject* parent = nullptr);

    enum class Role { first, handed_over };
    // First: this process now owns the instance. Handed over: a running instance was told to
    // show itself, and this process should end.
    Result<Role> claim();

    QString server_name() const { return name_; }

signals:
    // A later start asked this instance to show itself.
    void activated();

private:
    bool hand_over();

    QString name_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

}  // namespace vornalith
