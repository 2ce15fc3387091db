#pragma once

#include "core/HttpTransport.h"

#include <QMetaObject>
#include <QPointer>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// The network module's transport: Qt Network's access manager, set up on the first request.
class QtHttpTransport final : public HttpTransport {
public:
    QtHttpTransport();
    ~QtHttpTransport() override;

    void Send(const QByteArray& verb, const QString& url, int timeoutSeconds, const QByteArray& extraCaPem,
              Answered answered, Failed failed) override;
    void Abandon() override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
    QPointer<QNetworkReply> reply_;
    QMetaObject::Connection finished_;
};
