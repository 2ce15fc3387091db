#pragma once

#include "core/Event.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <thread>
#include <vector>

class QSocketNotifier;

// Hands the items a second launch was given (file arguments, as a launcher passes the items
// dropped on the application's icon) to the instance already running, over a per-user local
// socket (reachable by its owner alone; a connection from another user is dropped). Each path travels as its native bytes behind a 4-byte big-endian length, so any name
// (line ends, bytes that are not UTF-8) arrives unchanged and in order.
class DocumentForwarder : public QObject {
public:
    explicit DocumentForwarder(const QString& socketName = DefaultSocketName(), QObject* parent = nullptr);
    ~DocumentForwarder() override;

    // "velutra-<uid>".
    static QString DefaultSocketName();

    // Sends the paths (native bytes) to a running instance; False when none of this user answers.
    // Connecting and each wait for the listener to take more bytes last at most timeoutMs.
    bool Forward(const QList<QByteArray>& nativePaths, int timeoutMs = 3000);

    // Becomes the running instance: listens for later launches (a stale socket left by a
    // crashed instance is removed first). False when listening failed: another instance
    // listens on the name, something else stands at its path, or the path is too long.
    bool Listen();

    // One received path, as text (invalid UTF-8 bytes kept as lone surrogates, see FromNative).
    Event<void(const QString& path)> PathReceived;
    // A later launch has handed over all its paths (none, for a plain second start).
    Event<void()> LaunchReceived;

private:
    struct Connection;
    void Accept();
    void Read(const std::shared_ptr<Connection>& connection);
    void Close(std::shared_ptr<Connection> connection);
    void RemoveLater(const QByteArray& folder);

    QString socketName_;
    int listenFd_ = -1;
    QSocketNotifier* listenNotifier_ = nullptr;
    // What stands at the socket's path once listening: removed on destruction only if still ours.
    unsigned long long socketDevice_ = 0, socketInode_ = 0;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::thread removal_;
};
