/*
 * Sends HTTP requests one at a time through Qt Network and hands the outcome to one of two
 * callbacks. Send drops a request still running, then starts the new one; a reply with an HTTP
 * status goes to answered, one without to failed. Abandon, also run on destruction, ends a request
 * without calling either.
 */
#include "net/QtHttpTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

// The unmangled, exported name can be looked up at run time; the caller owns the returned object.
extern "C" __attribute__((visibility("default"))) HttpTransport* velutra_new_http_transport() {
    return new QtHttpTransport;
}

QtHttpTransport::QtHttpTransport() = default;

QtHttpTransport::~QtHttpTransport() { Abandon(); }

void QtHttpTransport::Abandon() {
    if (!reply_) return;
    QNetworkReply* old = reply_;
    reply_ = nullptr;
    // Disconnected before the abort, which emits finished itself and would otherwise call failed.
    QObject::disconnect(finished_);
    old->abort();
    old->deleteLater();
}

void QtHttpTransport::Send(const QByteArray& verb, const QString& url, int timeoutSeconds, const QByteArray& extraCaPem,
                           Answered answered, Failed failed) {
    Abandon();
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // 30 gives 30000 ms; zero or less turns the timeout off.
    request.setTransferTimeout(timeoutSeconds > 0 ? timeoutSeconds * 1000 : 0);
    const QList<QSslCertificate> extraCas = QSslCertificate::fromData(extraCaPem, QSsl::Pem);
    if (!extraCas.isEmpty()) {
        // Starting from the defaults adds the extra certificates to the usual ones instead of
        // replacing them.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extraCas);
        request.setSslConfiguration(tls);
    }
    if (!manager_) {
        manager_ = std::make_unique<QNetworkAccessManager>();
        manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    QNetworkReply* reply = verb == "GET" ? manager_->get(request) : manager_->sendCustomRequest(request, verb);
    reply_ = reply;
    finished_ = QObject::connect(reply, &QNetworkReply::finished, manager_.get(), [this, reply, answered, failed] {
        reply->deleteLater();
        // Cleared before the callbacks, so that a Send made from one of them does not abort this
        // reply.
        if (reply_ == reply) reply_ = nullptr;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            // An HTTP answer, even 3xx/4xx/5xx: the body is what the server sent.
            answered(status.toInt(), reply->readAll());
            return;
        }
        int code = static_cast<int>(reply->error());
        // Keeps 0, Qt's code for no error, from reaching failed.
        if (code == 0) code = static_cast<int>(QNetworkReply::UnknownNetworkError);
        failed(reply->errorString(), code);
    });
}
