/*
 * Gives log tests a window over a journal they fill themselves. The journal, the symbols and the
 * colour setting live in objects shared by the whole program, so set-up saves the two settings and
 * puts known values in place before it creates the window, and tear-down deletes the window before
 * undoing this. A test then replaces the journal, lets the window show it and reads back the rows,
 * messages, dialogs or beeps.
 */
#pragma once

#include "app/App.h"
#include "config/WinMain.h"
#include "framework/DesktopListBox.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsSounds.h"
#include "helpers/FnctsState.h"
#include "log/WinLog.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <mutex>

// One journal row: the fields go, in this order, to columns 1, 3, 4, 5, 6 and 7.
struct JournalLine {
    QString code, symbols, ext, src, dir, cib;
};

// A log window on a journal of the test's own, with message boxes and beeps recorded.
class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageBoxTestResponder([this](const QString& text) { messages.append(text); });
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            shownDialogs.append(d.Message() + u'\n' + d.Explanation());
            return 0;
        });
        Fncts::SetAlertForTests([this] { ++beeps; });
        // Saved before the next line overwrites it, since the main window outlives the test.
        savedSymbols = WinMain()->TabSymb;
        WinMain()->TabSymb = defaultSymbols();
        savedColour = app().CoulDsListLog;
        app().CoulDsListLog = true;
        SetJournal({});
        w = new class WinLog;
    }
    void TearDown() override {
        // The pointer turns null if the test has already destroyed the window, and deleting null
        // does nothing.
        delete w.data();
        SetJournal({});
        app().SyncEnCours = false;
        app().LogSEnCours = false;
        app().CoulDsListLog = savedColour;
        WinMain()->TabSymb = savedSymbols;
        // The three recorders capture this fixture, so they are removed before it is destroyed.
        SetMessageBoxTestResponder({});
        MessageDialog::SetTestResponder({});
        Fncts::SetAlertForTests({});
    }

    static QStringList defaultSymbols() {
        return {QStringLiteral("◊"), QStringLiteral("•"), QStringLiteral("#"), QStringLiteral("?"),
                QStringLiteral("¿"), QStringLiteral("∆"), QStringLiteral("+"), QStringLiteral("-"),
                QStringLiteral("≠"), QStringLiteral("≈")};
    }

    // The root texts of the lines with paths, as a run stores them: they name /r/src and /r/cib.
    static QString Root(const char* folder) {
        return Fncts::AbsPath_f(FolderItem(QStringLiteral("/")), true) + QStringLiteral("r:") + QLatin1String(folder);
    }

    // Replaces the journal.
    static void SetJournal(const std::vector<JournalLine>& lines) {
        App& a = app();
        // Held until the last row is in, so code taking the same mutex cannot see columns of
        // different lengths.
        std::lock_guard lock(a.JournalMutex);
        for (JournalCodeColumn* l : {&a.JournCol1, &a.JournCol3, &a.JournCol4, &a.JournCol6}) l->clear();
        a.JournCol5.clear();
        a.JournCol7.clear();
        a.JournCol5b.clear();
        a.JournCol7b.clear();
        a.LogEltSrc.clear();
        a.LogEltCib.clear();
        a.LogEchecCopie.clear();
        a.LogDateFutur.clear();
        a.LogNote.clear();
        for (const JournalLine& l : lines) {
            a.JournCol1.append(l.code);
            a.JournCol3.append(l.symbols);
            a.JournCol4.append(l.ext);
            a.JournCol5.append(l.src);
            a.JournCol6.append(l.dir);
            a.JournCol7.append(l.cib);
            // A side without a path gets an empty root, but still an entry: every column grows by
            // one per line, which keeps the indexes aligned.
            a.JournCol5b.append(l.src.isEmpty() ? QString() : Root("src"));
            a.JournCol7b.append(l.cib.isEmpty() ? QString() : Root("cib"));
            a.LogEltSrc.emplace_back();
            a.LogEltCib.emplace_back();
        }
    }

    // Column 1 numbers in display order.
    std::vector<int> Order() const {
        std::vector<int> out;
        // A cell that is not a number comes out as 0.
        for (int r = 0; r < w->ListBoxLog->RowCount(); ++r) out.push_back(w->ListBoxLog->CellTextAt(r, 1).trimmed().toInt());
        return out;
    }

    QPointer<class WinLog> w;
    QStringList messages;
    QStringList shownDialogs;  // message and explanation, a line feed between them
    int beeps = 0;
    QStringList savedSymbols;
    bool savedColour = false;
};
