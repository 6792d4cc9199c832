#include "shell/single_instance.hpp"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace vornalith {

SingleInstance::SingleInstance(QString identifier, QObject* parent) : QObject(parent) {
    // The socket lives in the temp folder, which may be shared: the uid keeps users apart.
    name_ = identifier + "-" + QString::number(getuid());
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    lock_ = std::make_unique<QLockFile>(dir + "/" + name_ + ".lock");
    // Only a dead owner makes the lock stale, never its age: the instance runs for days.
    lock_->setStaleLockTime(0);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) return;
                QByteArray line = socket->readLine().trimmed();
                if (line == "show") {
                    socket->write("ok\n");
                    socket->flush();
                    emit activated();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::hand_over() {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(500)) return false;
    // The arguments and working folder of this start are not passed on: the running instance
    // only shows itself.
    socket.write("show\n");
    if (!socket.waitForBytesWritten(1000)) return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(3000)) return false;
    return socket.readLine().trimmed() == "ok";
}

Result<SingleInstance::Role> SingleInstance::claim() {
    // Another start may hold the lock but not be listening yet: keep trying both for a while.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (hand_over()) return Role::handed_over;
        if (lock_->tryLock(0)) {
            QLocalServer::removeServer(name_);  // a socket left behind by a crash
            server_.setSocketOptions(QLocalServer::UserAccessOption);
            if (!server_.listen(name_)) return fail(server_.errorString().toStdString());
            return Role::first;
        }
        QThread::msleep(100);
    }
    return fail("Otra instancia de vornalith no responde");
}

}  // namespace vornalith
