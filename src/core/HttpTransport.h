#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// HTTP(S) requests as the network module makes them. The module, and the network library behind
// it, is loaded on the first request (see URLConnection): a launch that sends none never loads it.
// One request at a time; its answer comes on the thread that sent it, never from within Send.
class HttpTransport {
public:
    // Any HTTP answer, whatever its status.
    using Answered = std::function<void(int httpStatus, const QByteArray& content)>;
    // No HTTP answer: the network error code and its description.
    using Failed = std::function<void(const QString& message, int errorNumber)>;

    virtual ~HttpTransport() = default;

    // Sends the request (verb in capitals), abandoning the one in flight. Redirects are
    // delivered, not followed; certificates are validated against the system's authorities and
    // extraCaPem (PEM, may be empty). timeoutSeconds 0 = no limit.
    virtual void Send(const QByteArray& verb, const QString& url, int timeoutSeconds, const QByteArray& extraCaPem,
                      Answered answered, Failed failed) = 0;
    // Abandons the request in flight, if any: neither function is called for it.
    virtual void Abandon() = 0;
};

// The module's one entry point, an extern "C" function of this name and type: a new transport,
// owned by the caller.
using HttpTransportFactory = HttpTransport* (*)();
inline constexpr const char* kHttpTransportFactoryName = "velutra_new_http_transport";
