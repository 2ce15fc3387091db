/*
 * Runs URLConnection against servers on the loopback address and checks how a request ends: an
 * HTTP answer, be it 200, 404 or 301, arrives through ContentReceived, while silence, a refused
 * port or a module that cannot be loaded arrives through Error. The fixture keeps the outcome of
 * both callbacks in optionals; a test sends, waits until one is filled and then looks at which.
 * The canned server answers from the event loop, so its results appear only while the test waits.
 */
#include "core/URLConnection.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace {

using testsupport::waitFor;

// A loopback server answering every request with one canned response (or never).
class CannedServer {
public:
    // Listening without a port number lets the system pick a free one, which Url then reads back.
    // The check is an EXPECT because ASSERT returns from its function, which a constructor does
    // not allow.
    explicit CannedServer(QByteArray response) : response_(std::move(response)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request may arrive in several pieces, so they are gathered until the blank
                    // line that ends the headers; an empty response leaves the connection open and
                    // silent.
                    request += s->readAll();
                    if (!request.contains("\r\n\r\n") || response_.isEmpty()) return;
                    s->write(response_);
                    // Qt sends the bytes still waiting before it closes, so the response is not
                    // cut short.
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString Url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path));
    }
    int connections = 0;
    QByteArray request;

private:
    QTcpServer server_;
    QByteArray response_;
};

struct Received {
    QString url;
    int status = 0;
    QByteArray content;
};

class URLConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        conn.ContentReceived = [this](const QString& url, int status, const QByteArray& content) {
            received = Received{url, status, content};
        };
        conn.Error = [this](const RuntimeException& e) { error = e.ErrorNumber(); };
    }
    URLConnection conn;
    std::optional<Received> received;
    std::optional<int> error;
};

TEST_F(URLConnectionTest, EveryHttpStatusIsContentAndRedirectsAreNotFollowed) {
    struct Case {
        QByteArray response;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", 200, "hello"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone", 404, "gone"},
        {"HTTP/1.1 301 Moved\r\nLocation: /elsewhere\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved", 301, "moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        CannedServer server(c.response);
        // The connection and both results are shared by all cases; a result left from the previous
        // one would end the wait at once.
        received.reset();
        error.reset();
        const QString url = server.Url("/v.txt");
        conn.Send(QStringLiteral("Get"), url, 10);
        ASSERT_TRUE(waitFor([&] { return received.has_value() || error.has_value(); }));
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(received->url, url);
        EXPECT_EQ(received->status, c.status);
        EXPECT_EQ(received->content, c.body);
        // The server closes after its 301 answer, so following the Location would show as a second
        // connection.
        EXPECT_EQ(server.connections, 1);
        EXPECT_TRUE(server.request.startsWith("GET /v.txt "));
    }
}

TEST_F(URLConnectionTest, NoAnswerWithinTheTimeOutIsAnError) {
    CannedServer silent{QByteArray()};
    conn.Send(QStringLiteral("GET"), silent.Url("/"), 1);
    ASSERT_TRUE(waitFor([&] { return received.has_value() || error.has_value(); }));
    EXPECT_FALSE(received.has_value());
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(*error, 0);
}

TEST_F(URLConnectionTest, RefusedConnectionIsAnError) {
    quint16 port;
    {
        // Taking a port and letting it go at the end of the block gives a number on which nothing
        // listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    conn.Send(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/").arg(port), 10);
    ASSERT_TRUE(waitFor([&] { return received.has_value() || error.has_value(); }));
    EXPECT_TRUE(error.has_value());
}

// Without its network module the program still runs: each request ends with an error, later,
// as every failure does; an abandoned request reports nothing.
TEST(URLConnectionModuleTest, AModuleThatCannotBeLoadedEndsTheRequestWithAnError) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "libvelutra_net.so", "not a library");
    // The module path is set through a static method and outlives the connection, so a destructor
    // clears it even when an ASSERT leaves the test early.
    struct Reset {
        ~Reset() { URLConnection::SetNetworkModuleForTests({}); }
    } reset;
    for (const std::string& module : {dir / "missing.so", dir / "libvelutra_net.so"}) {
        SCOPED_TRACE(module);
        URLConnection::SetNetworkModuleForTests(QString::fromStdString(module));
        URLConnection conn;
        QList<RuntimeException> errors;
        conn.Error = [&](const RuntimeException& e) { errors.append(e); };
        conn.ContentReceived = [&](const QString&, int, const QByteArray&) { ADD_FAILURE(); };
        conn.Send(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:9/"), 10);
        conn.Disconnect();
        conn.Send(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:9/"), 10);
        // Nothing is reported from within Send, even for a failure; the error may come only during
        // the wait.
        EXPECT_TRUE(errors.isEmpty());
        ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }));
        ASSERT_EQ(errors.size(), 1);  // the abandoned request's report came first and was dropped
        EXPECT_TRUE(errors[0].Message().startsWith(QStringLiteral("The network module could not be loaded: ")));
        EXPECT_TRUE(errors[0].Message().contains(QString::fromStdString(module))) << errors[0].what();
        EXPECT_NE(errors[0].ErrorNumber(), 0);
    }
}

}  // namespace
