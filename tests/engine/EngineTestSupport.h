/*
 * Lets tests run the synchronisation engine in-process through the main window. WinMainTestAccess
 * reaches the window's private settings, counters and SynchroRcs; EngineTest puts them, the stop
 * flag and the app's journal into a known state before a test. A test lays out files under src and
 * cib, calls Run or RunOnWorkerStack, then compares the journal rows that Lines returns. Settings
 * and journal outlive a single test, so whatever SetUp does not reset carries over to the next
 * one.
 */
#pragma once

#include "app/App.h"
#include "common/TestSupport.h"
#include "config/WinMain.h"
#include "control/RunControl.h"
#include "helpers/Fncts.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// Journal cells the engine tests compare against.
inline const QString kNe = QStringLiteral("NeRienFaire");
// Same characters as the entries of the symbol table set in SetUp, not ASCII arrows, because cells
// are compared as whole strings.
inline const QString kTo = QString::fromUtf8("ー＞");
inline const QString kBack = QString::fromUtf8("＜ー");
inline const QString kDelC = QString::fromUtf8("―⊠");

inline QString U(const char* s) { return QString::fromUtf8(s); }

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to be in QString's own
// namespace, which these macros open when Qt is built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

// The main window's private parts the engine tests drive.
struct WinMainTestAccess {
    // A function WinMain hides the class of that name, hence the "class" keyword in the return
    // type. The result is dereferenced unchecked, so the window must exist first.
    static class WinMain& W() { return *WinMain(); }
    static QString SynchroRcs(const FolderItem& s, const FolderItem& c) { return W().SynchroRcs(s, c); }
    static void RecordRunStarted() { W().RecordRunStarted(); }
    static void RecordRunFinished() { W().RecordRunFinished(); }
    // SetUp does not restore this limit; a test that changes it has to put it back.
    static void SetDepthLimit(int n) { W().SyncMaxDepth = n; }
    static int DepthLimit() { return W().SyncMaxDepth; }
    static int Depth() { return W().SyncDepth; }
    // Returning auto& hands out the member itself, so a test can assign through the call, as in
    // ThSimul() = true.
    static auto& DossCibTrash() { return W().DossCibTrash; }
    static auto& DossSrcTrash() { return W().DossSrcTrash; }
    static auto& ExclusParcours() { return W().ExclusParcours; }
    static auto& FinPathCib() { return W().FinPathCib; }
    static auto& FinPathSrc() { return W().FinPathSrc; }
    static auto& GTextTrash() { return W().GTextTrash; }
    static auto& MemDecHor() { return W().MemDecHor; }
    static auto& MemIgnorEltExt() { return W().MemIgnorEltExt; }
    static auto& MemIgnorEltNom() { return W().MemIgnorEltNom; }
    static auto& MemMargeTps() { return W().MemMargeTps; }
    static auto& MemPasIgnor() { return W().MemPasIgnor; }
    static auto& NbErrRemplAnc() { return W().NbErrRemplAnc; }
    static auto& NbTotFich() { return W().NbTotFich; }
    static auto& NomIgnrTrash() { return W().NomIgnrTrash; }
    static auto& TabSymb() { return W().TabSymb; }
    static auto& ThDittoNoRsrc() { return W().ThDittoNoRsrc; }
    static auto& ThDossExtFich() { return W().ThDossExtFich; }
    static auto& ThDossPackFich() { return W().ThDossPackFich; }
    static auto& ThGererDate() { return W().ThGererDate; }
    static auto& ThMngInv() { return W().ThMngInv; }
    static auto& ThPremNiv() { return W().ThPremNiv; }
    static auto& ThRdGrpSyncMode() { return W().ThRdGrpSyncMode; }
    static auto& ThRemplRecent() { return W().ThRemplRecent; }
    static auto& ThRenomCass() { return W().ThRenomCass; }
    static auto& ThSegButtAffLog() { return W().ThSegButtAffLog; }
    static auto& ThSimul() { return W().ThSimul; }
    static auto& ThSyncIcones() { return W().ThSyncIcones; }
    static auto& ThUseCopy() { return W().ThUseCopy; }
    static auto& ThBarOutils() { return W().ThBarOutils; }
    static auto& ThrNo() { return W().ThrNo; }
    static auto& ThrPt1() { return W().ThrPt1; }
    static auto& VolsSansDroits() { return W().VolsSansDroits; }
};

// Default settings of a run, with copies made in-process, trash off and an empty journal.
class EngineTest : public ::testing::Test {
protected:
    testsupport::TempDir tmp;
    std::string src, cib;
    using w = WinMainTestAccess;

    // A derived fixture calls this first and changes settings afterwards, or the assignments below
    // would overwrite its own.
    void SetUp() override {
        src = tmp / "S";
        cib = tmp / "C";
        // Writing a file and then removing it leaves both folders in place and empty.
        testsupport::writeFile(src + "/.keep-dir", "");
        testsupport::writeFile(cib + "/.keep-dir", "");
        ::remove((src + "/.keep-dir").c_str());
        ::remove((cib + "/.keep-dir").c_str());
        Fncts::ArretUrg = false;
        // The table is positional: the split gives 17 entries, with ー＞ at index 11. A doubled
        // space would add an empty entry and shift those after it.
        w::TabSymb() = QString::fromUtf8("◊ • # ? ¿ ∆ + - ≠ ≈ ＜ー＞ ー＞ ＜ー ―⊠ ⊠― ƒ »").split(u' ');
        // 0 is two-way. The tests also use 1, which keeps what only the target holds, and 2, which
        // removes it.
        w::ThRdGrpSyncMode() = 0;
        w::ThSimul() = false;
        w::ThUseCopy() = 3;
        w::ThDittoNoRsrc() = false;
        w::MemDecHor() = 0;
        w::MemMargeTps() = 2;
        w::ThGererDate() = true;
        w::ThRemplRecent() = false;
        w::ThRenomCass() = false;
        w::ThMngInv() = false;
        w::ThPremNiv() = false;
        w::ThSyncIcones() = false;
        w::ThSegButtAffLog() = false;
        w::ThDossExtFich() = false;
        w::ThDossPackFich() = false;
        w::MemIgnorEltNom().clear();
        w::MemIgnorEltExt().clear();
        w::MemPasIgnor().clear();
        w::NomIgnrTrash().clear();
        w::GTextTrash().clear();
        w::DossSrcTrash() = FolderItem();
        w::DossCibTrash() = FolderItem();
        w::FinPathSrc() = 0;
        w::FinPathCib() = 0;
        // ClearJournal leaves this counter alone, so a test that checks it over several runs
        // zeroes it in between.
        w::NbErrRemplAnc() = 0;
        w::NbTotFich() = 0;
        w::VolsSansDroits().clear();
        app().ExtAliasLnk = QStringLiteral("\t");
        app().SfCopiDel = false;
        ClearJournal();
    }
    void TearDown() override {
        Fncts::ArretUrg = false;
        ClearJournal();
    }
    static void ClearJournal() {
        App& a = app();
        // Rows are matched by index across the columns, and LogNote is keyed by row number, so
        // everything is emptied together under one lock.
        std::lock_guard lock(a.JournalMutex);
        for (JournalCodeColumn* l : {&a.JournCol1, &a.JournCol3, &a.JournCol4, &a.JournCol6}) l->clear();
        a.JournCol5.clear();
        a.JournCol7.clear();
        a.JournCol5b.clear();
        a.JournCol7b.clear();
        a.LogEltSrc.clear();
        a.LogEltCib.clear();
        a.LogDossTrash.clear();
        a.LogUseCopy.clear();
        a.LogDittoNoRsrc.clear();
        a.LogDecHor.clear();
        a.LogCopiDoss.clear();
        a.LogDateFutur.clear();
        a.LogNote.clear();
    }
    // Runs on the calling thread and its stack. The tests take an empty result as success.
    QString Run() { return WinMainTestAccess::SynchroRcs(FolderItem(QString::fromStdString(src)),
                                                         FolderItem(QString::fromStdString(cib))); }
    // The same on a thread with the stack the run's worker gets.
    QString RunOnWorkerStack() {
        // Stays if the thread cannot be created, so a check for an empty result fails instead of
        // passing.
        QString result = QStringLiteral("not run");
        std::atomic<bool> done = false;
        std::function<void()> body = [&] {
            result = Run();
            done = true;
        };
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        // Set through pthreads because std::thread offers no choice of stack size.
        pthread_attr_setstacksize(&attr, RunControl::kWorkerStack);
        pthread_t thread;
        // pthread_create takes a plain function pointer, so this lambda captures nothing and
        // receives the body through its argument.
        const auto start = [](void* p) -> void* {
            (*static_cast<std::function<void()>*>(p))();
            return nullptr;
        };
        // The walk's requests (copy bar, messages) are served by this thread's event loop meanwhile.
        if (::pthread_create(&thread, &attr, start, &body) == 0) {
            // Joining at once would block the event loop the walk depends on. The join after this
            // wait is still needed, as the body uses this function's locals by reference.
            testsupport::waitFor([&] { return done.load(); }, std::chrono::minutes(5));
            ::pthread_join(thread, nullptr);
        }
        pthread_attr_destroy(&attr);
        return result;
    }
    // Every journal line as code|cell|ext|source|direction|target.
    static std::vector<QString> Lines() {
        // Takes no lock, so call it once the run has ended.
        const App& a = app();
        std::vector<QString> out;
        for (qsizetype i = 0; i < a.JournCol1.size(); ++i)
            out.push_back(a.JournCol1[i] + u'|' + a.JournCol3[i] + u'|' + a.JournCol4[i] + u'|' + a.JournCol5[i] +
                          u'|' + a.JournCol6[i] + u'|' + a.JournCol7[i]);
        return out;
    }
    static QString P(const std::string& path) {
        // Expected paths go through the engine's own conversion, to match the journal's path
        // cells.
        return Fncts::AbsPath_f(FolderItem(QString::fromStdString(path)), true);
    }
    static QString L(const QString& code, const QString& cell, const QString& ext, const QString& s,
                     const QString& dir, const QString& c) {
        // Same layout as Lines, empty cells included: L("a", "b", "", "/s", "x", "/c") gives
        // a|b||/s|x|/c.
        return code + u'|' + cell + u'|' + ext + u'|' + s + u'|' + dir + u'|' + c;
    }
};
