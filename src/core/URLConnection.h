#pragma once

#include "core/Event.h"
#include "core/Exceptions.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class HttpTransport;

// One HTTP(S) request at a time, answered on the main thread.
// Every HTTP answer, whatever its status, is content; a redirect is delivered as it is,
// never followed; server certificates are always validated. The network module is loaded on the
// first request; when it cannot be, that request ends with Error.
class URLConnection : public QObject {
    Q_OBJECT
public:
    explicit URLConnection(QObject* parent = nullptr);
    ~URLConnection() override;

    // Sends the request (method compared without regard to case). A request still in
    // flight is abandoned without an event. timeoutSeconds 0 = no limit.
    void Send(const QString& method, const QString& url, int timeoutSeconds);
    // Abandons the request in flight, if any, without an event.
    void Disconnect();

    // Tests: certificate authorities (PEM) trusted besides the system's for later requests;
    // empty = the system's alone. Validation itself can never be switched off.
    static void SetExtraCaCertificatesForTests(const QByteArray& pem);
    // Tests: the network module is looked for at this path alone; empty = its usual places.
    static void SetNetworkModuleForTests(const QString& path);

    // The address asked for, the HTTP status and the body.
    Event<void(const QString& url, int httpStatus, const QByteArray& content)> ContentReceived;
    // No HTTP answer: no connection, time-out, TLS failure. ErrorNumber is the network
    // error code, Message its description.
    Event<void(const RuntimeException& error)> Error;

private:
    std::unique_ptr<HttpTransport> transport_;
    // Counts requests, abandoned ones included: a failure reported later belongs to one of them.
    quint64 request_ = 0;
};
