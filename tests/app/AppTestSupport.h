#pragma once

#include "app/App.h"

#include <QStringList>
#include <ostream>

// Readable test failures for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(" | ").toStdString() << ']'; }
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
QT_END_NAMESPACE

// Number of entries in App.EncodFich once the start-up had finished.
extern int g_encodCountAtStart;

// Reaches the application object's private parts for the tests.
struct AppTest {
    static QStringList& TampTab(App& a) { return a.TampTab; }
    static void CreerEncodTab(App& a) { a.CreerEncodTab(); }
    static void CheckWinMenu(App& a) { a.CheckWinMenu(); }
};

#include "helpers/FnctsState.h"

// Puts the run-state flags back as they were when the test began.
struct FlagsGuard {
    bool drapMenu = Fncts::DrapMenu, drapDiagBox = Fncts::DrapDiagBox, ainitProg = Fncts::AinitProg;
    bool sync = app().SyncEnCours, logS = app().LogSEnCours, ddOuv = app().DragDropOuv, ddAlerte = app().DragDropAlerte;
    bool tampOpen = app().TampOpenLog, tampClose = app().TampCloseLog, demarrage = app().DemarrageFini;
    QString front = app().NomFenetrFront;
    ~FlagsGuard() {
        Fncts::DrapMenu = drapMenu;
        Fncts::DrapDiagBox = drapDiagBox;
        Fncts::AinitProg = ainitProg;
        App& a = app();
        a.SyncEnCours = sync;
        a.LogSEnCours = logS;
        a.DragDropOuv = ddOuv;
        a.DragDropAlerte = ddAlerte;
        a.TampOpenLog = tampOpen;
        a.TampCloseLog = tampClose;
        a.DemarrageFini = demarrage;
        a.NomFenetrFront = front;
        a.EltsDragDrop.clear();
    }
};
