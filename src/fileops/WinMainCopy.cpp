// Completion of the asynchronous copies (copy thread, copy shell) and the engine's copy of one item.

#include "config/WinMain.h"

#include "app/App.h"
#include "fileops/CopyState.h"
#include "fileops/ReadyCopy.h"
#include "fileops/SourceRecord.h"
#include "fileops/WinAttFinCopy.h"
#include "framework/DesktopProgressBar.h"
#include "core/Exceptions.h"
#include "core/MainThread.h"
#include "core/RunLife.h"
#include "framework/MessageBox.h"
#include "core/Shell.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "helpers/Fncts.h"
#include "system/CopyHelper.h"
#include "texts/BundleResources.h"

#include <algorithm>

namespace {

QString BoolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

void InternalError(const QString& text) {
    MessageBox(QStringLiteral("Error ! Please contact the authors.\n") + text);
}

// Ends asynchronous copy seq and wakes the worker that waits for it. Nothing happens for a copy
// that has already ended.
void WakeWaitingSide(std::uint64_t seq) {
    CopyState& st = TheCopyState();
    bool worker;
    MailboxCore::Ticket ticket;
    {
        std::lock_guard lock(st.mutex);
        if (seq == 0 || st.seq != seq) return;
        worker = st.workerWaits;
        ticket = st.ticket;
        st.seq = 0;
        st.kind = CopyState::Kind::None;
    }
    if (worker) st.wait.Release(ticket);
}

void CloseCopyWaitWindow() {
    CopyState& st = TheCopyState();
    if (!st.waitWindowShown || st.Current(CopyState::Kind::Thread) != 0) return;
    st.waitWindowShown = false;
    if (st.waitWindow) st.waitWindow->CloseWithoutAsking();
}

// The end of a copy a worker waits for, on the copy thread itself: the worker goes on without
// a detour through the main thread, which only closes the stop's wait window if it shows it.
void FinishWorkerThreadCopy(class WinMain& w, std::uint64_t seq, const FolderItem& source, const FolderItem& dest,
                            const QString& code) {
    App& a = app();
    if (source.IsNil() || dest.IsNil()) {
        const QString text = QStringLiteral("FinThreadCopy : ThrCopySrc and/or ThrCopyDest are Nil !\nArretUrg : ") +
                             BoolText(Fncts::ArretUrg);
        PostToMainThread([text] { InternalError(text); }, &w);
        a.Cp().RepFitemCp = QStringLiteral("Err n° -1");
    } else if (code == QLatin1String("0")) {
        a.Cp().RepFitemCp = QStringLiteral("Realise");
        if (a.SfCopiDel) Fncts::PlayT(FileCopied_t(), false);
    } else {
        a.Cp().RepFitemCp = QStringLiteral("Err n° ") + code;
        // Whatever a failed copy left goes, a folder as well as a file.
        if (dest.Exists()) Fncts::RemoveFileOrFolder(dest, false);
    }
    a.ThrCopySrc = FolderItem();
    a.ThrCopyDest = FolderItem();
    WakeWaitingSide(seq);
    // A stop that came meanwhile may show the wait window; the copy it waits for has ended.
    if (Fncts::ArretUrg) PostToMainThread(CloseCopyWaitWindow, &w);
}

}  // namespace

bool WinMain::PrepCopyFitem(const FolderItem& src, const FolderItem& destFolder, const QString& name,
                            const FolderItem& replaced, std::int16_t useCopy, bool dittoNoRsrc, std::int32_t decHor,
                            bool copyFolder, const ItemState& replacedState, ReadyCopy* ready,
                            const ItemState& sourceListed, std::int32_t line) {
    // A worker whose run was given up while it waited on a disk writes nothing more.
    RunLife::HaltIfGivenUp();
    // The replaced item's trash as this run chose it, held by the copy: the field it came from
    // is set anew by the next run.
    const FolderItem trash = replaced;
    PostThr(11);  // the copy bar: a wish the main thread shows at its pace, never a wait
    App& a = app();
    bool failed = false;
    if (ready) {
        const SourceRecord madeFrom = ready->before;
        a.FitemCopyReady(src, destFolder, std::move(*ready), useCopy, decHor, name, trash, replacedState);
        failed = a.FitemCopyFin(FolderItem(), FolderItem(), QString(), 0, 0);
        // A source changed since its copy was made ahead is copied again, as it would have been
        // had its copy begun at its turn.
        if (failed && !Fncts::ArretUrg && !madeFrom.Matches(SourceRecord::Take(src))) ready = nullptr;
    }
    if (!ready) {
        a.FitemCopyDeb(src, destFolder, name, trash, useCopy, dittoNoRsrc, decHor, replacedState, sourceListed);
        failed = a.FitemCopyFin(FolderItem(), FolderItem(), QString(), 0, 0);
    }
    a.NoteEchecCopie(line, failed);
    // Said once per run and volume, after the copy's own line.
    if (line < 0 && !failed && a.Cp().CopyDroitsPerdus != 0 &&
        std::find(VolsSansDroits.begin(), VolsSansDroits.end(), a.Cp().CopyDroitsPerdus) == VolsSansDroits.end()) {
        VolsSansDroits.push_back(a.Cp().CopyDroitsPerdus);
        DossSansDroits = destFolder;
    }
    // Ignored entries are removed only from the copy this call has just placed, never from
    // an item that stood at the destination before.
    if (copyFolder && !failed) {
        const FolderItem copy = destFolder.Child(src.Name());
        const bool folder = copy.IsFolder();
        // Answered after the run was given up: the ignore lists may be a later run's by now.
        RunLife::HaltIfGivenUp();
        if (folder) FitemEffIgnor(copy);
    }
    return failed;
}

void WinMain::ThreadCopy_Run() {
    CopyState& st = TheCopyState();
    const std::uint64_t seq = st.Current(CopyState::Kind::Thread);
    const FolderItem source = app().ThrCopySrc;
    const FolderItem dest = app().ThrCopyDest;
    // Its calls are watched as its run's, and a run given up stops it as a stop does.
    RunLife::Enter(st.run);
    struct Leave {
        ~Leave() { RunLife::Enter(0); }
    } leave;
    QString code;
    try {
        // The stop ends a copy in progress; the copy then removes what it wrote.
        source.CopyAs(dest, [] { return Fncts::ArretUrg.load(); });
        code = QStringLiteral("0");
    } catch (const RuntimeException& e) {
        code = QString::number(e.ErrorNumber() != 0 ? e.ErrorNumber() : -1);
    } catch (...) {
        code = QStringLiteral("-1");
    }
    // Its run has ended without it: nothing of the program's state is its own any more.
    if (RunLife::GivenUp()) return;
    bool workerWaits;
    {
        std::lock_guard lock(st.mutex);
        workerWaits = seq != 0 && st.seq == seq && st.workerWaits;
    }
    if (workerWaits) {
        try {
            FinishWorkerThreadCopy(*this, seq, source, dest, code);
        } catch (...) {
            // The waiting worker is let go whatever happened: it judges the copy itself.
            WakeWaitingSide(seq);
        }
        return;
    }
    // The log re-synchronisation waits on the main thread, which takes it from here.
    PostToMainThread([this, seq, text = QStringLiteral("ThCp:") + code] { SignalFinCopy(seq, text); }, this);
}

void WinMain::ShellCopy_Completed() {
    CopyState& st = TheCopyState();
    std::uint64_t seq = 0;
    {
        std::lock_guard lock(st.mutex);
        if (!st.shellRuns.empty()) {
            seq = st.shellRuns.front();
            st.shellRuns.pop_front();
        }
    }
    SignalFinCopy(seq, QStringLiteral("ShCp:") + QString::number(ShellCopy->ExitCode()));
}

void WinMain::ShellCopy_DataAvailable() {}

void WinMain::SignalFinCopy(std::uint64_t seq, const QString& text) {
    CopyState& st = TheCopyState();
    {
        std::lock_guard lock(st.mutex);
        if (seq == 0 || seq != st.seq) return;  // a copy already ended (stopped): dropped
    }
    ThShCopyTxt = text;
    ThShCopySeq = seq;
    TimerFinThShCopy->SetRunMode(Timer::RunModes::Single);
}

void WinMain::TimerFinThShCopy_Action() {
    CopyState& st = TheCopyState();
    if (ThShCopyTxt.isEmpty()) return;
    {
        std::lock_guard lock(st.mutex);
        if (ThShCopySeq != st.seq) {
            ThShCopyTxt.clear();
            return;
        }
    }
    const QString head = ThShCopyTxt.left(5);
    const QString rest = ThShCopyTxt.mid(5);
    if (head == QLatin1String("ThCp:")) {
        ThreadCopy->Join();  // the body has posted its result: it is ending
        ThShCopyTxt.clear();
        FinThreadCopy(rest, false);
    } else if (head == QLatin1String("ShCp:")) {
        ThShCopyTxt.clear();
        FinShellCopy(rest);
    } else {
        const QString text = ThShCopyTxt;
        ThShCopyTxt.clear();
        InternalError(QStringLiteral("TimerFinThShCopy, Which copy mode ?\nThShCopyTxt = '") + text +
                      QStringLiteral("'"));
    }
}

void WinMain::FinThreadCopy(const QString& result, bool stopped) {
    CopyState& st = TheCopyState();
    App& a = app();
    if (stopped) {
        if (st.waitWindowShown) {
            InternalError(QStringLiteral("FinThreadCopy : WinAttFinCopy is already open !\nArretUrg : ") +
                          BoolText(Fncts::ArretUrg));
            return;
        }
        if (st.Current(CopyState::Kind::Thread) == 0) return;  // no copy left to wait for
        st.waitWindowShown = true;
        st.waitWindow = new WinAttFinCopy(this);
        st.waitWindow->ShowModal();  // until the completion below closes it
        return;
    }
    const std::uint64_t seq = st.Current(CopyState::Kind::Thread);
    if (seq == 0) return;
    if (st.waitWindowShown) {
        st.waitWindowShown = false;
        if (st.waitWindow) st.waitWindow->CloseWithoutAsking();
    }
    if (a.ThrCopySrc.IsNil() || a.ThrCopyDest.IsNil()) {
        InternalError(QStringLiteral("FinThreadCopy : ThrCopySrc and/or ThrCopyDest are Nil !\nArretUrg : ") +
                      BoolText(Fncts::ArretUrg));
        return;
    }
    if (result == QLatin1String("0")) {
        a.Cp().RepFitemCp = QStringLiteral("Realise");
        if (a.SfCopiDel) Fncts::PlayT(FileCopied_t(), false);
    } else {
        a.Cp().RepFitemCp = QStringLiteral("Err n° ") + result;
        // Whatever a failed copy left goes, a folder as well as a file.
        if (a.ThrCopyDest.Exists()) Fncts::RemoveFileOrFolder(a.ThrCopyDest, false);
    }
    a.ThrCopySrc = FolderItem();
    a.ThrCopyDest = FolderItem();
    WakeWaitingSide(seq);
}

void WinMain::FinShellCopy(const QString& result) {
    CopyState& st = TheCopyState();
    std::uint64_t seq;
    {
        std::lock_guard lock(st.mutex);
        // No shell copy pending (a late or repeated end changes nothing), or the worker's, which
        // the worker judges itself.
        if (st.kind != CopyState::Kind::Shell || st.workerWaits) return;
        seq = st.seq;
    }
    if (seq == 0) return;
    bool ok = false;
    int code = result.toInt(&ok);
    if (!ok) code = -1;
    // The helper stops a process still running, then places the copy or removes every trace of it.
    const QString rep = st.shellHelper ? st.shellHelper->Finish(code) : QStringLiteral("Err n° -1");
    App& a = app();
    a.Cp().RepFitemCp = rep;
    if (rep == QLatin1String("Realise") && a.SfCopiDel) Fncts::PlayT(FileCopied_t(), false);
    WakeWaitingSide(seq);
}
