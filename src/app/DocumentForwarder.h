#pragma once

#include "core/Event.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;

// Hands the items a second launch was given (file arguments, as a launcher passes the items
// dropped on the application's icon) to the instance already running, over a per-user local
// socket. Each path travels as its native bytes behind a 4-byte big-endian length, so any name
// (line ends, bytes that are not UTF-8) arrives unchanged and in order.
class DocumentForwarder : public QObject {
public:
    explicit DocumentForwarder(const QString& socketName = DefaultSocketName(), QObject* parent = nullptr);
    ~DocumentForwarder() override;

    // "velutra-<uid>".
    static QString DefaultSocketName();

    // Sends the paths (native bytes) to a running instance; False when none answers.
    bool Forward(const QList<QByteArray>& nativePaths, int timeoutMs = 3000);

    // Becomes the running instance: listens for later launches (a stale socket left by a
    // crashed instance is removed first). False when listening failed.
    bool Listen();

    // One received path, as text (invalid UTF-8 bytes kept as lone surrogates, see FromNative).
    Event<void(const QString& path)> PathReceived;
    // A later launch has handed over all its paths (none, for a plain second start).
    Event<void()> LaunchReceived;

private:
    void Accept();

    QString socketName_;
    QLocalServer* server_ = nullptr;
};
