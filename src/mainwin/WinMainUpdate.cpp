// The update check: the version file is fetched over HTTPS (certificates validated), the answer
// waits in Fncts::TexteVerMaJ until the interface is free, then is read and reported.
#include "config/WinMain.h"
#include "mainwin/UpdateCheck.h"

#include "app/App.h"
#include "core/Exceptions.h"
#include "core/Timer.h"
#include "helpers/FnctsDialogs.h"
#include "helpers/FnctsSounds.h"
#include "helpers/FnctsState.h"
#include "helpers/FnctsTexts.h"
#include "texts/Localisation.h"

#include <QDesktopServices>


namespace UpdateCheck {

namespace {
// While this is empty, OpenPage goes to the desktop's own handler.
std::function<void(const QUrl&)>& Opener() {
    static std::function<void(const QUrl&)> opener;
    return opener;
}
}  // namespace

QString VersionFileAddress() { return App::VersionFileAddress(); }

// Splits the stored text into the address on its first line and the version file after it. A text
// without a line end is a network failure's message, or nothing at all, and is returned before
// received is set.
Reading Read(const QString& stored) {
    Reading r;
    QString text = stored;
    // CRLF goes first: replaced one character at a time it would give two line ends and shift the
    // numbered lines below.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const qsizetype lf = text.indexOf(u'\n');
    if (lf < 0) return r;
    r.received = true;
    r.address = text.left(lf);
    QString file = text.mid(lf + 1);
    // Cut before the split, so the notes stop where the older releases begin.
    const qsizetype older = file.indexOf(QStringLiteral("Older versions"));
    if (older >= 0) file.truncate(older);

    const QStringList lines = file.split(u'\n');
    // Numbered from 1; a line past the end reads as empty, so a short file fails the checks below
    // instead of reading out of range.
    const auto line = [&lines](int n) { return n <= lines.size() ? lines.at(n - 1) : QString(); };
    const bool nextVers = line(3).startsWith(QStringLiteral("NextVers:"), Qt::CaseInsensitive);
    const int header = nextVers ? 5 : 3;
    r.siteLine = line(2);
    r.versionLine = line(header);
    // The notes: whatever follows the header's last line end.
    r.notes = lines.size() > header ? lines.mid(header).join(u'\n') : QString();
    while (r.notes.endsWith(u'\n')) r.notes.chop(1);
    // Inner items are split off first; an opening "-- " has no space before it and is caught by
    // the next step. "-- A -- B" becomes "• A" and, on its own line, "• B".
    r.notes.replace(QStringLiteral(" -- "), QStringLiteral("\n\u2022 "));
    const qsizetype dash = r.notes.indexOf(QStringLiteral("-- "));
    if (dash >= 0) r.notes.replace(dash, 3, QStringLiteral("\u2022 "));

    r.valid = line(1).startsWith(QStringLiteral("Release Notes"), Qt::CaseInsensitive) &&
              r.siteLine.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive) &&
              r.versionLine.startsWith(QStringLiteral("v."), Qt::CaseInsensitive);
    return r;
}

// Swaps the last six characters of the address for the page's ending: "name_x.txt" gives
// "name_AffV.html". The min is needed because chopped must not be asked for more characters than
// the address has.
QString HistoryPage(const QString& address) { return address.chopped(std::min<qsizetype>(6, address.size())) + QStringLiteral("_AffV.html"); }

void OpenPage(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // The server's answer never makes us open anything but a secure web page.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return;
    if (Opener())
        Opener()(url);
    else
        QDesktopServices::openUrl(url);
}

void SetOpenPageForTests(std::function<void(const QUrl&)> opener) { Opener() = std::move(opener); }

// Returns true only when the interface is busy; nothing is consumed then, and the caller must try
// again. False means the stored answer was dealt with and cleared. With AlertVerAjour off, only a
// new version is reported.
bool VrfVerMaJ(const QString& runningVersion, const QString& upToDateMessage, const QString& newVersionMessage,
               const QString& cannotCheckMessage, const QString& okCaption, const QString& historyCaption,
               const QString& siteCaption, const QString& closeCaption) {
    if (!Fncts::DrapMenu) return true;
    // Menus and buttons stay disabled while the result is on screen.
    Fncts::DrapMenu = false;
    const Reading r = Read(Fncts::TexteVerMaJ);
    if (!r.received) {
        if (Fncts::AlertVerAjour) {
            Fncts::BeepNbT(1);
            Fncts::MyDialogBox(cannotCheckMessage, QStringLiteral("Server Error ") + Fncts::TexteVerMaJ, okCaption,
                               QString(), QString(), Fncts::IconCaution, nullptr, false);
        }
    } else if (r.valid && r.versionLine.compare(QStringLiteral("v.") + runningVersion, Qt::CaseInsensitive) != 0) {
        if (!Fncts::AlertVerAjour) Fncts::BeepNbT(1);
        // The answer is the caption's place: 1 for the site, 3 for the history. The up-to-date
        // dialog below has the history caption second, hence its 2.
        const int answer = Fncts::MyDialogBox(newVersionMessage, r.versionLine + u'\n' + r.notes, siteCaption,
                                              closeCaption, historyCaption, Fncts::IconNote, nullptr, false);
        if (answer == 1) OpenPage(r.siteLine);
        if (answer == 3) OpenPage(HistoryPage(r.address));
    } else if (r.valid) {
        if (Fncts::AlertVerAjour) {
            const int answer = Fncts::MyDialogBox(upToDateMessage, r.versionLine, okCaption, historyCaption, QString(),
                                                  Fncts::IconNote, nullptr, false);
            if (answer == 2) OpenPage(HistoryPage(r.address));
        }
    } else if (Fncts::AlertVerAjour) {
        Fncts::BeepNbT(1);
        Fncts::MyDialogBox(cannotCheckMessage, QString(), okCaption, QString(), QString(), Fncts::IconCaution, nullptr,
                           false);
    }
    // A quiet check is quiet once: AlertVerAjour must be cleared again before the next one.
    Fncts::AlertVerAjour = true;
    Fncts::TexteVerMaJ.clear();
    Fncts::DrapMenu = true;
    return false;
}

}  // namespace UpdateCheck

// Puts the address ahead of the body, as the first line Read expects, and leaves the reporting to
// the timer, outside the network callback.
void WinMain::URLCnctVerMaJ_ContentReceived(const QString& url, int, const QByteArray& content) {
    // The status is not looked at: an error page lacks the markers and reads as invalid.
    const QByteArray whole = url.toUtf8() + '\n' + content;
    Fncts::TexteVerMaJ = Fncts::DefAppEncod.IsValidData(whole) ? Fncts::DefAppEncod.Decode(whole)
                                                                : Fncts::NettoiBadEncod(whole, Fncts::DefAppEncod);
    TimerVerMaJ->SetRunMode(Timer::RunModes::Single);
}

void WinMain::URLCnctVerMaJ_Error(const RuntimeException& error) {
    QString message = error.Message();
    // Without line ends the message cannot pass for a received file, since Read takes their
    // absence as a failure.
    message.remove(u'\r');
    message.remove(u'\n');
    Fncts::TexteVerMaJ = QString::number(error.ErrorNumber()) + u' ' + message;
    TimerVerMaJ->SetRunMode(Timer::RunModes::Single);
}

void WinMain::TimerVerMaJ_Action() {
    const bool busy = UpdateCheck::VrfVerMaJ(app().Version, Localisation::Txt_Ver_a_jour(), Localisation::Txt_Ver_Nouv(),
                                             Localisation::Txt_Ver_MaJ_impo(), Localisation::Btn_Ok(),
                                             Localisation::Btn_Historic(), Localisation::Btn_SiteWeb(),
                                             Localisation::Btn_Fermer());
    if (busy) {
        // Looked at again every second until the interface is free.
        if (TimerVerMaJ->Period() != 1000) TimerVerMaJ->SetPeriod(1000);
        TimerVerMaJ->SetRunMode(Timer::RunModes::Single);
        TimerVerMaJ->Reset();
    } else {
        // Back to the short period, so that the next answer does not wait a full second.
        if (TimerVerMaJ->Period() != 1) TimerVerMaJ->SetPeriod(1);
        TimerVerMaJ->SetRunMode(Timer::RunModes::Off);
    }
}
