#include "core/URLConnection.h"

#include "core/HttpTransport.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QMutex>
#include <QStringList>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// The network error code of a failure without a better one (Qt's "unknown network error").
constexpr int kUnknownNetworkError = 99;
constexpr char kModuleFile[] = "libvelutra_net.so";

struct Settings {
    QMutex mutex;
    QByteArray extraCaPem;
    QString moduleForTests;
    HttpTransportFactory factory = nullptr;  // the module found in its usual places, once loaded
};

Settings& settings() {
    static Settings s;
    return s;
}

// Beside the executable, then where an installation puts it, then the build tree's copy (tests
// and benchmarks run from other folders). Never the current folder nor the environment.
QStringList moduleCandidates() {
    QStringList candidates;
    // Without the application object Qt cannot say, and would answer with the current folder.
    if (const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        !dir.isEmpty())
        candidates << dir + u'/' + QLatin1String(kModuleFile) << dir + QStringLiteral("/../lib/velutra/") + QLatin1String(kModuleFile);
#ifdef VELUTRA_NET_MODULE_BUILT
    candidates << QStringLiteral(VELUTRA_NET_MODULE_BUILT);
#endif
    return candidates;
}

HttpTransportFactory load(const QStringList& candidates, QString* error) {
    QStringList present;
    for (const QString& path : candidates)
        if (::access(QFile::encodeName(path).constData(), F_OK) == 0) present << path;
    // None there: the loader itself says so.
    if (present.isEmpty() && !candidates.isEmpty()) present << candidates.first();
    QString failure = QLatin1String(kModuleFile) + QStringLiteral(": no place to look for it");
    for (const QString& path : present) {
        // Never unloaded: Qt's network library registers itself with Qt Core for the process's lifetime.
        void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            failure = QString::fromLocal8Bit(::dlerror());
            continue;
        }
        if (auto factory = reinterpret_cast<HttpTransportFactory>(::dlsym(handle, kHttpTransportFactoryName)))
            return factory;
        failure = QString::fromLocal8Bit(::dlerror());
    }
    *error = QStringLiteral("The network module could not be loaded: ") + failure;
    return nullptr;
}

HttpTransportFactory factory(QString* error) {
    Settings& s = settings();
    QMutexLocker lock(&s.mutex);
    if (!s.moduleForTests.isEmpty()) return load({s.moduleForTests}, error);
    if (s.factory == nullptr) s.factory = load(moduleCandidates(), error);
    return s.factory;
}

}  // namespace

void URLConnection::SetExtraCaCertificatesForTests(const QByteArray& pem) {
    QMutexLocker lock(&settings().mutex);
    settings().extraCaPem = pem;
}

void URLConnection::SetNetworkModuleForTests(const QString& path) {
    QMutexLocker lock(&settings().mutex);
    settings().moduleForTests = path;
}

// The network layer is set up on the first request, not when the window holding the
// connection is built: most launches send none.
URLConnection::URLConnection(QObject* parent) : QObject(parent) {}

URLConnection::~URLConnection() { Disconnect(); }

void URLConnection::Disconnect() {
    ++request_;
    if (transport_) transport_->Abandon();
}

void URLConnection::Send(const QString& method, const QString& url, int timeoutSeconds) {
    Disconnect();
    const quint64 request = request_;
    if (!transport_) {
        QString error;
        if (HttpTransportFactory make = factory(&error)) {
            transport_.reset(make());
            if (!transport_) error = QStringLiteral("The network module could not be loaded: it made no transport");
        }
        if (!transport_) {
            // Reported later, as every other failure is: callers set up their state after Send.
            QMetaObject::invokeMethod(
                this,
                [this, request, error] {
                    if (request_ == request) Error(RuntimeException(error, kUnknownNetworkError));
                },
                Qt::QueuedConnection);
            return;
        }
    }
    QByteArray extraCaPem;
    {
        QMutexLocker lock(&settings().mutex);
        extraCaPem = settings().extraCaPem;
    }
    transport_->Send(
        method.trimmed().toUpper().toLatin1(), url, timeoutSeconds, extraCaPem,
        [this, url](int status, const QByteArray& content) { ContentReceived(url, status, content); },
        [this](const QString& message, int code) { Error(RuntimeException(message, code)); });
}
