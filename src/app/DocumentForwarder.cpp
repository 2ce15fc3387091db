#include "app/DocumentForwarder.h"

#include "core/NativeName.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <memory>
#include <unistd.h>

namespace {
// A path longer than this is not a path: the connection is dropped.
constexpr quint32 kMaxPathBytes = 1u << 20;
}  // namespace

DocumentForwarder::DocumentForwarder(const QString& socketName, QObject* parent)
    : QObject(parent), socketName_(socketName) {}

DocumentForwarder::~DocumentForwarder() = default;

QString DocumentForwarder::DefaultSocketName() {
    return QStringLiteral("velutra-") + QString::number(static_cast<qulonglong>(getuid()));
}

bool DocumentForwarder::Forward(const QList<QByteArray>& nativePaths, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketName_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray data;
    for (const QByteArray& p : nativePaths) {
        char len[4];
        qToBigEndian<quint32>(static_cast<quint32>(p.size()), len);
        data.append(len, 4).append(p);
    }
    socket.write(data);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

bool DocumentForwarder::Listen() {
    if (server_) return true;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketName_)) {
        // Nobody answered on that name (the caller tried first): a crashed instance left it.
        QLocalServer::removeServer(socketName_);
        if (!server->listen(socketName_)) {
            delete server;
            return false;
        }
    }
    server_ = server;
    QObject::connect(server_, &QLocalServer::newConnection, this, [this] { Accept(); });
    return true;
}

void DocumentForwarder::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        const auto drain = [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (;;) {
                if (buffer->size() < 4) return;
                const quint32 len = qFromBigEndian<quint32>(buffer->constData());
                if (len > kMaxPathBytes) {
                    buffer->clear();
                    socket->abort();
                    return;
                }
                if (static_cast<quint32>(buffer->size() - 4) < len) return;
                const QString path = FromNative(buffer->constData() + 4, static_cast<qsizetype>(len));
                buffer->remove(0, 4 + static_cast<qsizetype>(len));
                PathReceived(path);
            }
        };
        QObject::connect(socket, &QLocalSocket::readyRead, this, drain);
        QObject::connect(socket, &QLocalSocket::disconnected, this, [this, socket, drain] {
            drain();
            socket->deleteLater();
            LaunchReceived();
        });
        drain();
    }
}
