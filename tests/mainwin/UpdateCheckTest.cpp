/*
 * Exercises the update check from parsing an answer to showing its dialog and opening a page. An
 * answer, or a one-line failure, is held as text in Fncts::TexteVerMaJ, with Fncts::AlertVerAjour
 * telling a check on demand from an automatic one; handling it consumes the text. Most tests place
 * that text there themselves and call the handling directly, and the last one lets a real request
 * to a local HTTPS server produce it. The flags, the test hooks and the main window's connection
 * and timer are shared with other tests, so the fixture sets them before each test and puts them
 * back after it.
 */
#include "MainWinTestSupport.h"

#include "core/Timer.h"
#include "core/URLConnection.h"
#include "mainwin/UpdateCheck.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <memory>

namespace {

// Looks in the data folder beside this source file, through the path the compiler gave in
// __FILE__. A file that cannot be opened gives an empty array, so a caller has to check for
// emptiness itself.
QByteArray DataFile(const char* name) {
    std::string here = __FILE__;
    QFile f(QString::fromStdString(here.substr(0, here.rfind('/')) + "/data/" + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kAddress = QStringLiteral("https://velutra.app/Korvel/NtVers/Velutra_V.txt");
const QString kHistory = QStringLiteral("https://velutra.app/Korvel/NtVers/Velutra_AffV.html");

// A version file announcing `version`, in the layout the server publishes.
QString VersionFile(const QString& version, const QString& lineEnd = QStringLiteral("\n")) {
    // Line order matters: title, site address, version, then the notes. The two empty lines and
    // the older section are there so that a test can see them cut off, and the "--" marks so that
    // it can see them turned into bullets.
    return QStringList{QStringLiteral("Release Notes of Velutra"), QStringLiteral("https://velutra.app/new"),
                       QStringLiteral("v.") + version, QStringLiteral("-- Faster. -- Safer."), QString(), QString(),
                       QStringLiteral("Older versions"), QStringLiteral("v.0.1")}
        .join(lineEnd);
}

// Dialogs, beeps and opened pages of the update check are caught; the shared flags come back.
class UpdateCheck_ : public ::testing::Test {
protected:
    // A copy of what one dialog would have displayed. The cancel and alternate captions are added
    // only if those buttons are visible, so the length of the list varies.
    struct Shown {
        QString message, explanation;
        QStringList buttons;
        int icon;
    };
    QList<Shown> shown;
    int answer = 0;  // the button the dialogs answer with (0 first, 1 second, 2 third)
    int beeps = 0;
    QList<QUrl> opened;
    bool drapMenu = Fncts::DrapMenu, alert = Fncts::AlertVerAjour;
    // Taken from the application, so the "up to date" cases keep working when its version number
    // changes.
    QString running = app().Version;

    void SetUp() override {
        // Stands in for the user: the dialog is recorded and the current value of answer is
        // returned, so answer must be set before the code that raises the dialog runs.
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            QStringList buttons{d.ActionButton().Caption()};
            if (d.CancelButton().Visible()) buttons << d.CancelButton().Caption();
            if (d.AlternateActionButton().Visible()) buttons << d.AlternateActionButton().Caption();
            shown.append({d.Message(), d.Explanation(), buttons, d.IconType()});
            return answer;
        });
        Fncts::SetAlertForTests([this] { ++beeps; });
        UpdateCheck::SetOpenPageForTests([this](const QUrl& u) { opened << u; });
        // True means the interface is free. With false, the timer's action would put the answer
        // off instead of handling it.
        Fncts::DrapMenu = true;
        Fncts::TexteVerMaJ.clear();
    }
    void TearDown() override {
        // These hooks capture the fixture, which is destroyed after each test; left in place, they
        // would be called on a dead object.
        MessageDialog::SetTestResponder({});
        Fncts::SetAlertForTests({});
        UpdateCheck::SetOpenPageForTests({});
        URLConnection::SetExtraCaCertificatesForTests({});
        // The connection and the timer belong to the main window, not to the fixture, so a request
        // or a pending tick left by a test is stopped here. The period goes back to 1 because a
        // postponed answer raises it to 1000.
        WinMain()->URLCnctVerMaJ->Disconnect();
        WinMain()->TimerVerMaJ->SetRunMode(Timer::RunModes::Off);
        WinMain()->TimerVerMaJ->SetPeriod(1);
        Fncts::TexteVerMaJ.clear();
        Fncts::DrapMenu = drapMenu;
        Fncts::AlertVerAjour = alert;
    }

    // Handles a stored answer as the timer does.
    bool Handle(const QString& stored, bool manual) {
        // Neither the text nor the manual flag is a parameter of VrfVerMaJ, so both must be in
        // place before the call.
        Fncts::TexteVerMaJ = stored;
        Fncts::AlertVerAjour = manual;
        return UpdateCheck::VrfVerMaJ(running, Localisation::Txt_Ver_a_jour(), Localisation::Txt_Ver_Nouv(),
                                      Localisation::Txt_Ver_MaJ_impo(), Localisation::Btn_Ok(),
                                      Localisation::Btn_Historic(), Localisation::Btn_SiteWeb(),
                                      Localisation::Btn_Fermer());
    }
};

}  // namespace

TEST_F(UpdateCheck_, ReadsTheVersionFile) {
    // A stored answer is the address that was asked for, on a line of its own, followed by the
    // body of the file. Read has to split the two again.
    const UpdateCheck::Reading lf = UpdateCheck::Read(kAddress + u'\n' + VersionFile(QStringLiteral("9.9")));
    EXPECT_TRUE(lf.received);
    EXPECT_TRUE(lf.valid);
    EXPECT_EQ(lf.address, kAddress);
    EXPECT_EQ(lf.siteLine, QStringLiteral("https://velutra.app/new"));
    EXPECT_EQ(lf.versionLine, QStringLiteral("v.9.9"));
    // Trailing empty lines and everything from "Older versions" on are dropped; both items get a bullet.
    EXPECT_EQ(lf.notes, QStringLiteral("\u2022 Faster.\n\u2022 Safer."));

    // The same file with CRLF ends, after the address line too, must give the same reading, with
    // no stray carriage return in the version or the notes.
    const UpdateCheck::Reading crlf =
        UpdateCheck::Read(kAddress + QStringLiteral("\r\n") + VersionFile(QStringLiteral("9.9"), QStringLiteral("\r\n")));
    EXPECT_EQ(crlf.valid, lf.valid);
    EXPECT_EQ(crlf.versionLine, lf.versionLine);
    EXPECT_EQ(crlf.notes, lf.notes);

    // A "NextVers:" line and the one after it are passed over, so the version is "v.3" and not
    // "skipped". Notes without "--" marks come back without a bullet.
    const UpdateCheck::Reading next = UpdateCheck::Read(
        kAddress + QStringLiteral("\nRelease Notes\nhttps://velutra.app/new\nNextVers: soon\nskipped\nv.3\nnotes"));
    EXPECT_TRUE(next.valid);
    EXPECT_EQ(next.versionLine, QStringLiteral("v.3"));
    EXPECT_EQ(next.notes, QStringLiteral("notes"));

    // Two different failures: a page that arrived but is no version file is not valid, while text
    // that does not start with an address line counts as nothing received.
    EXPECT_FALSE(UpdateCheck::Read(kAddress + QStringLiteral("\n<html><body>404 Not Found</body></html>")).valid);
    EXPECT_FALSE(UpdateCheck::Read(QStringLiteral("3 Host not found")).received);
    EXPECT_EQ(UpdateCheck::HistoryPage(kAddress), kHistory);
}

// Every outcome, checked on demand (reports everything) and automatically (speaks only of another version).
TEST_F(UpdateCheck_, ReportsEachOutcome) {
    // Only the "v." marks become capitals, so this case shows that the comparison ignores their
    // case while the dialog still displays the line as written, "V." and the version.
    const QString same = kAddress + u'\n' + VersionFile(running).replace(QStringLiteral("v."), QStringLiteral("V."));
    const QString newer = kAddress + u'\n' + VersionFile(QStringLiteral("99.0"));
    const QString html = kAddress + QStringLiteral("\n<html>Not Found</html>");
    const QString failure = QStringLiteral("3 Host velutra.app not found");
    struct Case {
        const char* what;
        QString stored;
        bool manual;
        int answer;
        int beeps;
        QString message;  // "" = no dialog
        QString explanation;
        QList<QUrl> opened;
    };
    // The meaning of answer depends on the dialog. For a new version, 0 opens the site named in
    // the file, 1 closes and 2 opens the history; for an up-to-date program, 1 opens the history.
    // A beep goes with a failure checked on demand and with a new version found automatically, but
    // not with a new version the user asked about.
    const Case cases[] = {
        {"failure, manual", failure, true, 0, 1, Localisation::Txt_Ver_MaJ_impo(),
         QStringLiteral("Server Error ") + failure, {}},
        {"failure, automatic", failure, false, 0, 0, QString(), QString(), {}},
        {"up to date, manual, history", same, true, 1, 0, Localisation::Txt_Ver_a_jour(),
         QStringLiteral("V.") + running, {QUrl(kHistory)}},
        {"up to date, automatic", same, false, 0, 0, QString(), QString(), {}},
        {"new version, manual, web site", newer, true, 0, 0, Localisation::Txt_Ver_Nouv(),
         QStringLiteral("v.99.0\n\u2022 Faster.\n\u2022 Safer."), {QUrl(QStringLiteral("https://velutra.app/new"))}},
        {"new version, automatic, history", newer, false, 2, 1, Localisation::Txt_Ver_Nouv(),
         QStringLiteral("v.99.0\n\u2022 Faster.\n\u2022 Safer."), {QUrl(kHistory)}},
        {"new version, closed", newer, true, 1, 0, Localisation::Txt_Ver_Nouv(),
         QStringLiteral("v.99.0\n\u2022 Faster.\n\u2022 Safer."), {}},
        {"error page, manual", html, true, 0, 1, Localisation::Txt_Ver_MaJ_impo(), QString(), {}},
        {"error page, automatic", html, false, 0, 0, QString(), QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The hooks keep adding to these, so without a reset a case would also be judged on the
        // dialogs, pages and beeps of the cases before it.
        shown.clear();
        opened.clear();
        beeps = 0;
        answer = c.answer;
        EXPECT_FALSE(Handle(c.stored, c.manual));
        EXPECT_EQ(beeps, c.beeps);
        // Stops the test on a mismatch, because shown[0] is read just below.
        ASSERT_EQ(shown.size(), c.message.isEmpty() ? 0 : 1);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(shown[0].message, c.message);
            EXPECT_EQ(shown[0].explanation, c.explanation);
        }
        EXPECT_EQ(opened, c.opened);
        // The automatic cases set this flag to false, so finding it true shows that handling puts
        // it back, ready for a check on demand.
        EXPECT_TRUE(Fncts::AlertVerAjour);
        EXPECT_TRUE(Fncts::TexteVerMaJ.isEmpty());
        EXPECT_TRUE(Fncts::DrapMenu);
    }

}

// A failure is stored on one line; while the interface is busy the answer waits, looked at
// again every second, and is handled once the interface is free.
TEST_F(UpdateCheck_, AnswerWaitsForAFreeInterface) {
    // The function WinMain() hides the class of the same name, so the type needs the word class in
    // front.
    class WinMain* w = WinMain();
    // Needed for the dialog expected at the end: an automatic check says nothing about a failure.
    Fncts::AlertVerAjour = true;
    // The error number goes first and the line break is removed without a space in its place,
    // hence "5 first linesecond line".
    w->URLCnctVerMaJ_Error(RuntimeException(QStringLiteral("first line\r\nsecond line"), 5));
    EXPECT_EQ(Fncts::TexteVerMaJ, QStringLiteral("5 first linesecond line"));
    EXPECT_EQ(w->TimerVerMaJ->RunMode(), Timer::RunModes::Single);

    Fncts::DrapMenu = false;
    // The action is called directly, so the test does not have to wait for the timer. While busy
    // it must keep the text and arm a single further tick.
    w->TimerVerMaJ_Action();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(w->TimerVerMaJ->Period(), 1000);
    EXPECT_EQ(w->TimerVerMaJ->RunMode(), Timer::RunModes::Single);
    EXPECT_EQ(Fncts::TexteVerMaJ, QStringLiteral("5 first linesecond line"));

    Fncts::DrapMenu = true;
    w->TimerVerMaJ_Action();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].explanation, QStringLiteral("Server Error 5 first linesecond line"));
    // The longer waiting period must not outlast the wait, or the next answer would be handled a
    // second late.
    EXPECT_EQ(w->TimerVerMaJ->Period(), 1);
    EXPECT_EQ(w->TimerVerMaJ->RunMode(), Timer::RunModes::Off);
}

// Only secure web pages are ever handed to the browser, whatever the answer names.
TEST_F(UpdateCheck_, OpensOnlyHttpsPages) {
    for (const char* refused : {"http://velutra.app/new", "file:///etc/passwd", "javascript:alert(1)", "https://",
                                "ftp://velutra.app/x", "https//velutra.app"})
        UpdateCheck::OpenPage(QString::fromLatin1(refused));
    EXPECT_TRUE(opened.isEmpty());
    UpdateCheck::OpenPage(QStringLiteral("https://velutra.app/new"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://velutra.app/new"))});

    // A valid-looking answer whose page is not https opens nothing when its button is pressed.
    answer = 0;
    Handle(kAddress + QStringLiteral("\nRelease Notes\nhttps://\nv.99\n"), true);
    // The one entry is the page opened directly above; the button press added nothing.
    EXPECT_EQ(opened.size(), 1);
}

namespace {

// A one-page HTTPS server on the loopback, with the test certificate; `reply` is what it sends
// back to each request (nothing at all when empty, so the client's time-out runs out).
class LocalServer {
public:
    explicit LocalServer(QByteArray reply) : reply_(std::move(reply)) {
        // Set before listening, so that the first connection already finds the certificate and
        // key.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(DataFile("server-cert.pem")));
        tls.setPrivateKey(QSslKey(DataFile("server-key.pem"), QSsl::Rsa));
        server_.setSslConfiguration(tls);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
            while (server_.hasPendingConnections()) {
                auto* socket = static_cast<QSslSocket*>(server_.nextPendingConnection());
                // The socket is also the context object, so the handler goes away with it.
                QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    // A request may arrive in several pieces, so they are gathered until the blank
                    // line that ends the headers. With an empty reply the connection simply stays
                    // open and is not counted.
                    if (!request_.contains("\r\n\r\n") || reply_.isEmpty()) return;
                    ++requests;
                    socket->write(reply_);
                    // The socket closes only after the written reply has gone out.
                    socket->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free one; Url() is meaningful only once this has
        // succeeded.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    }
    QString Url() const {
        // The path matches that of the real address, so the history page can be derived from it in
        // the same way.
        return QStringLiteral("https://127.0.0.1:%1/Korvel/NtVers/Velutra_V.txt").arg(server_.serverPort());
    }
    int requests = 0;

private:
    QByteArray reply_;
    QByteArray request_;
    QSslServer server_;
};

QByteArray HttpAnswer(int status, const QByteArray& body) {
    // Content-Length counts bytes, so the body has to be encoded before it is passed in.
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

// The whole way from the request to the dialog, against a local server: a good answer, a
// damaged one, no answer in time, and a server whose certificate is not trusted.
TEST_F(UpdateCheck_, FetchesOverHttps) {
    ASSERT_TRUE(QSslSocket::supportsSsl());
    class WinMain* w = WinMain();
    const QByteArray ca = DataFile("test-ca.pem");
    ASSERT_FALSE(ca.isEmpty());
    // A dialog is how fetch knows that a request has ended, and a failed automatic check would
    // show none. Setting this once is enough, as handling an answer leaves the flag true.
    Fncts::AlertVerAjour = true;
    const auto fetch = [&](LocalServer& server, int timeout) {
        shown.clear();
        w->URLCnctVerMaJ->Send(QStringLiteral("GET"), server.Url(), timeout);
        // Client and server share this thread, so neither can advance unless events are processed
        // during the wait.
        EXPECT_TRUE(testsupport::waitFor([&] { return !shown.isEmpty(); }));
    };

    URLConnection::SetExtraCaCertificatesForTests(ca);
    {
        LocalServer good(HttpAnswer(200, VersionFile(QStringLiteral("99.0")).toUtf8()));
        answer = 2;
        fetch(good, 10);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].message, Localisation::Txt_Ver_Nouv());
        // The history page lies beside the file that was asked for.
        ASSERT_EQ(opened.size(), 1);
        // Only the path is compared, as the port differs from run to run.
        EXPECT_EQ(opened[0].path(), QStringLiteral("/Korvel/NtVers/Velutra_AffV.html"));
        EXPECT_EQ(w->TimerVerMaJ->RunMode(), Timer::RunModes::Off);
    }
    {
        // Bytes that are no UTF-8 and no markers: the file cannot be checked.
        LocalServer damaged(HttpAnswer(200, QByteArray("Relea\xff\xfe se Notes\nv.1")));
        answer = 0;
        fetch(damaged, 10);
        ASSERT_EQ(shown.size(), 1);
        // The transfer itself succeeded, so the dialog has no "Server Error" explanation, unlike
        // the two cases that follow.
        EXPECT_EQ(shown[0].message, Localisation::Txt_Ver_MaJ_impo());
        EXPECT_TRUE(shown[0].explanation.isEmpty());
    }
    {
        // Braces are needed: with parentheses this line would declare a function.
        LocalServer silent{QByteArray()};
        fetch(silent, 1);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].explanation.startsWith(QStringLiteral("Server Error "))) << shown[0].explanation.toStdString();
    }
    // From here the test authority is no longer accepted, so the same good answer as in the first
    // block must now end in an error.
    URLConnection::SetExtraCaCertificatesForTests({});
    {
        LocalServer untrusted(HttpAnswer(200, VersionFile(QStringLiteral("99.0")).toUtf8()));
        fetch(untrusted, 10);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].explanation.startsWith(QStringLiteral("Server Error ")));
        // Shows that the client gave up during the TLS handshake, before it sent any request.
        EXPECT_EQ(untrusted.requests, 0);
    }
}
