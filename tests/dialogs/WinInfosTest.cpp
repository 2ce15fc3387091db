/*
 * Tests the About window: its texts, the ways it closes, the copying of the build line, the links
 * and its showing at first launch. The tests act on the open window with synthetic keys and
 * clicks, or call its OK handler directly. Close is refused while the window is open, so TearDown
 * ends it through that same handler before the shared state is restored. Addresses, URL handlers
 * and the hook that shows the window are global, and the tests that replace them put them back
 * themselves.
 */
#include "DialogsTestSupport.h"

#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopTextArea.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

namespace {

// Receives the addresses the window opens, so no browser or mail program starts. QDesktopServices
// calls the slot by its name, which needs the code moc generates, hence the .moc include at the
// end of the file.
struct UrlCatcher : QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    // The encoded form keeps the percent signs, so the test compares the exact address.
    void open(const QUrl& url) { opened << QString::fromUtf8(url.toEncoded()); }
};

class AboutWindowTest : public DialogsFixture {
protected:
    // The word class is needed because a function of the same name, which returns the window,
    // hides the type.
    class WinInfos* w = nullptr;

    void Open() {
        w = WinInfos();
        w->Show();
        // Tests count only the beeps that come after opening.
        beeps = 0;
    }
    void TearDown() override {
        if (w && !w->HasClosed()) w->BoutonOk_Pressed();
        DialogsFixture::TearDown();
    }
    // In the interface's language (here the defaults, each text with its mark), with this build's date.
    static QString BuildLine() {
        return QString::fromUtf8("‡Velutra v.2.5.6 compilé pour Linux ") + QSysInfo::buildCpuArchitecture() +
               QString::fromUtf8(" ‡64 bits avec Qt ") + QStringLiteral(QT_VERSION_STR) + QStringLiteral(" le ") +
               App::BuildDate();
    }
    static void Key(QWidget* target, int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
};

TEST_F(AboutWindowTest, TextsAndModalLife) {
    Fncts::AffHelpTag = true;
    Fncts::DrapMenu = true;
    w = WinInfos();
    // This is the design's text; Show replaces it with the real version, checked below.
    EXPECT_EQ(w->StaticTextVersion->Text(), QStringLiteral("v.0.0.0"));
    EXPECT_EQ(w->Controls().size(), 12u);
    EXPECT_EQ(w->LabBlockUI(1), nullptr);  // members the set does not hold are Nil
    w->Show();
    beeps = 0;
    // Show has added member 1, which was Nil just before.
    ASSERT_NE(w->LabBlockUI(1), nullptr);
    EXPECT_EQ(w->LabBlockUI(2), nullptr);
    EXPECT_EQ(w->LabBlockUI(-1), nullptr);
    EXPECT_EQ(w->Width(), 430);
    EXPECT_EQ(w->Height(), 480);
    EXPECT_EQ(w->StaticTextVersion->Text(), QStringLiteral("v.2.5.6"));
    EXPECT_EQ(w->StaticTextNomProg->Text(), QStringLiteral("Velutra"));
    EXPECT_EQ(w->StTextCopRight->Text(), app().Copyright + Localisation::Infos_StTextCopRight());
    EXPECT_EQ(w->StaticTextVersion->Tooltip(), BuildLine() + Localisation::Infos_StTextVersion());
    EXPECT_EQ(w->TexteInfo->Text(), Localisation::Infos_Texte());
    EXPECT_TRUE(w->TexteInfo->ReadOnly());
    EXPECT_FALSE(w->Web1->Visible());
    EXPECT_FALSE(w->Email1->Visible());
    EXPECT_FALSE(w->CanvIcon->AllowFocus());
    EXPECT_FALSE(Fncts::DrapMenu);

    EXPECT_FALSE(w->Close());
    EXPECT_TRUE(w->CancelClosing(true));
    // One beep for each refusal, from Close and from CancelClosing.
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(w->HasClosed());
    EXPECT_EQ(WinInfos(), w);
    Key(w, Qt::Key_Return);
    EXPECT_TRUE(w->HasClosed());
    EXPECT_TRUE(Fncts::DrapMenu);
    EXPECT_EQ(beeps, 2);
    // Escape closes it as well.
    Fncts::DrapMenu = true;
    Open();
    Key(w, Qt::Key_Escape);
    EXPECT_TRUE(w->HasClosed());
    EXPECT_TRUE(Fncts::DrapMenu);
    EXPECT_EQ(beeps, 0);

    // Help tags off: no tooltip on the version line.
    Fncts::AffHelpTag = false;
    Open();
    EXPECT_NE(w, nullptr);
    EXPECT_TRUE(w->StaticTextVersion->Tooltip().isEmpty());

    // The session ends: the window closes as OK would and the program saves.
    int saves = 0;
    // Counts the saves instead of writing the preferences; the base TearDown takes the counter out
    // again.
    FinSession::SetSauverForTests([&] { ++saves; });
    FinSession::Declencher();
    EXPECT_TRUE(w->HasClosed());
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(Fncts::DrapMenu);
}

// Alt-click (or Ctrl-click) inside the version line puts the build line alone on the clipboard.
TEST_F(AboutWindowTest, VersionLineCopy) {
    Open();
    QClipboard* clip = QGuiApplication::clipboard();
    QWidget* label = w->StaticTextVersion;
    // A release at exactly (width, height) still counts as inside, though it is one past the last
    // pixel; x = width + 1 does not.
    const QPoint in(5, 5), out(label->width() + 1, 5), edge(label->width(), label->height());
    const struct {
        QPoint release;
        Qt::KeyboardModifiers mods;
        bool copies;
    } cases[] = {
        {in, Qt::NoModifier, false}, {out, Qt::AltModifier, false}, {in, Qt::ShiftModifier, false},
        {in, Qt::AltModifier, true}, {edge, Qt::AltModifier, true}, {in, Qt::ControlModifier, true},
    };
    for (const auto& c : cases) {
        // A known text put there beforehand shows when nothing was copied.
        clip->setText(QStringLiteral("before"));
        Click(label, in, c.release, c.mods);
        EXPECT_EQ(clip->text(), c.copies ? BuildLine() : QStringLiteral("before")) << int(c.mods);
    }
}

// The web-site and e-mail links show only where the build gives their addresses.
TEST_F(AboutWindowTest, LinksOnlyWithTheirAddresses) {
    const QString site = QStringLiteral("https://example.org"), mail = QStringLiteral("team@example.org");
    for (const auto& [s, m] : {std::pair{QString(), QString()}, std::pair{site, QString()}, std::pair{QString(), mail},
                               std::pair{site, mail}}) {
        App::SetAddressesForTests(s, m, QString());
        Open();
        EXPECT_EQ(w->Web2->Visible(), !s.isEmpty()) << s.toStdString();
        EXPECT_EQ(w->Email2->Visible(), !m.isEmpty()) << m.toStdString();
        EXPECT_EQ(w->Web2->Text(), s);
        EXPECT_EQ(w->Email2->Text(), m);
        EXPECT_FALSE(w->Web1->Visible() || w->Email1->Visible());
        // Closed here so that the next pair of addresses is tested on a newly opened window.
        w->BoutonOk_Pressed();
    }
    App::ResetAddressesForTests();
}

// A release inside a link (its edges included) opens it; outside, nothing opens.
TEST_F(AboutWindowTest, Links) {
    App::SetAddressesForTests(QStringLiteral("https://example.org"), QStringLiteral("team@example.org"), QString());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    Open();
    QWidget* web = w->Web2;
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(web->mapToGlobal(QPoint(2, 2))));
    QApplication::sendEvent(web, &enter);
    EXPECT_EQ(web->cursor().shape(), Qt::PointingHandCursor);
    Click(web, QPoint(2, 2), QPoint(web->width(), web->height()), Qt::NoModifier);
    Click(web, QPoint(2, 2), QPoint(web->width() + 1, 2), Qt::NoModifier);
    Click(web, QPoint(2, 2), QPoint(-1, 2), Qt::NoModifier);
    Click(w->Email2, QPoint(2, 2), QPoint(2, 2), Qt::NoModifier);
    Click(w->CanvDevLogo, QPoint(2, 2), QPoint(2, 2), Qt::NoModifier);
    // The catcher is a local object, so the handlers that name it must be gone before the test
    // ends.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));

    const QString subject = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("About ") + BuildLine()));
    // Five clicks give three addresses: of the three on the web link, the release at (width,
    // height) opens it, while those at x = width + 1 and x = -1 do not.
    const QStringList expected = {QStringLiteral("https://example.org"),
                                  QStringLiteral("mailto:team%40example.org?Subject=") + subject,
                                  QStringLiteral("https://www.qt.io/")};
    EXPECT_EQ(catcher.opened, expected);
    App::ResetAddressesForTests();
    EXPECT_EQ(web->cursor().shape(), Qt::ArrowCursor);  // set back by the release
}

// A first launch shows the About window once, after the main window, before the interface is
// freed; a later launch with saved configurations shows none.
TEST_F(AboutWindowTest, FirstLaunchOpensItOnce) {
    class WinMain* m = WinMain();
    AppWindowLinks& links = AppWindows();
    const auto oldShow = links.ShowModalWinInfos;
    int shown = 0;
    // Starts as true so that the check below fails if the timer never ran.
    bool menuWhileOpen = true;
    links.ShowModalWinInfos = [&] {
        ++shown;
        // ShowModal returns only once the window has closed, so the press of OK is queued first
        // and runs from the modal event loop.
        QTimer::singleShot(0, [&] {
            menuWhileOpen = Fncts::DrapMenu;
            WinInfos()->BoutonOk_Pressed();
        });
        WinInfos()->ShowModal();
    };
    const bool firstLaunch = WinMainTestAccess::ThrPd1(*m);
    for (bool first : {true, false}) {
        // Both flags are cleared on each turn, so the action has to set them itself, with or
        // without the About window.
        Fncts::AinitProg = false;
        Fncts::DrapMenu = false;
        WinMainTestAccess::ThrPd1(*m) = first;
        WinMainTestAccess::TimerFinWMOpen_Action(*m);
        EXPECT_TRUE(Fncts::AinitProg);
        EXPECT_TRUE(Fncts::DrapMenu);
    }
    WinMainTestAccess::ThrPd1(*m) = firstLaunch;
    links.ShowModalWinInfos = oldShow;
    // The count covers both turns: one showing for the first launch, none for the later one.
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(menuWhileOpen);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    // TearDown will then leave the menu flag on, whatever it was before the test.
    drapMenu = true;
}

// about-light.png and about-dark.png in the working directory, for a look by eye.
TEST_F(AboutWindowTest, Screenshots) {
    // Lives until the end of the test, so both windows take their pictures and texts from the
    // source tree.
    const SourceResources resources;
    App::SetAddressesForTests(QStringLiteral("https://example.org"), QStringLiteral("team@example.org"), QString());
    LightAndDarkShots(
        "about", QSize(430, 480),
        [this](DesktopLabel*& label) {
            Open();
            label = w->StaticTextNomProg;
            return w;
        },
        [this] { w->BoutonOk_Pressed(); });
    App::ResetAddressesForTests();
}

}  // namespace

#include "WinInfosTest.moc"
