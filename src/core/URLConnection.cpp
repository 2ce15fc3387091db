#include "core/URLConnection.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace {
QList<QSslCertificate>& ExtraCas() {
    static QList<QSslCertificate> list;
    return list;
}
}  // namespace

void URLConnection::SetExtraCaCertificatesForTests(const QByteArray& pem) {
    ExtraCas() = QSslCertificate::fromData(pem, QSsl::Pem);
}

// The network layer is set up on the first request, not when the window holding the
// connection is built: most launches send none.
URLConnection::URLConnection(QObject* parent) : QObject(parent) {}

URLConnection::~URLConnection() { Disconnect(); }

void URLConnection::Disconnect() {
    if (!reply_) return;
    QNetworkReply* old = reply_;
    reply_ = nullptr;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
}

void URLConnection::Send(const QString& method, const QString& url, int timeoutSeconds) {
    Disconnect();
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutSeconds > 0 ? timeoutSeconds * 1000 : 0);
    if (!ExtraCas().isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(ExtraCas());
        request.setSslConfiguration(tls);
    }
    if (!manager_) {
        manager_ = new QNetworkAccessManager(this);
        manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    const QByteArray verb = method.trimmed().toUpper().toLatin1();
    QNetworkReply* reply = verb == "GET" ? manager_->get(request) : manager_->sendCustomRequest(request, verb);
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { Finished(reply, url); });
}

void URLConnection::Finished(QNetworkReply* reply, const QString& url) {
    reply->deleteLater();
    if (reply_ == reply) reply_ = nullptr;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        // An HTTP answer, even 3xx/4xx/5xx: the body is what the server sent.
        ContentReceived(url, status.toInt(), reply->readAll());
        return;
    }
    int code = static_cast<int>(reply->error());
    if (code == 0) code = static_cast<int>(QNetworkReply::UnknownNetworkError);
    Error(RuntimeException(reply->errorString(), code));
}
