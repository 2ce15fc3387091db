#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// The update check: the version file's address, the reading of a stored answer, its handling
// with the result dialogs, and the opening of the pages it names in the browser.
namespace UpdateCheck {

// The version file's address (a build setting, https).
QString VersionFileAddress();

// What a stored answer (Fncts::TexteVerMaJ) holds.
struct Reading {
    bool received = false;  // an answer of the server; False for a failure text
    QString address;        // the address that was requested
    QString siteLine;       // line 2: the page of the new version
    QString versionLine;
    QString notes;          // release notes, rewritten for display
    bool valid = false;     // the three markers are in place
};
Reading Read(const QString& stored);

// The version history page beside the version file at `address`.
QString HistoryPage(const QString& address);

// Handles the stored answer: False once it has been handled (dialog closed, page opened),
// True when the interface is busy and nothing was done yet.
bool VrfVerMaJ(const QString& runningVersion, const QString& upToDateMessage, const QString& newVersionMessage,
               const QString& cannotCheckMessage, const QString& okCaption, const QString& historyCaption,
               const QString& siteCaption, const QString& closeCaption);

// Opens an https page in the desktop's browser; any other address is ignored.
void OpenPage(const QString& address);
// Tests: receives the pages instead of the browser (empty = the browser again).
void SetOpenPageForTests(std::function<void(const QUrl&)> opener);

}  // namespace UpdateCheck
