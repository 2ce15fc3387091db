#pragma once

#include <QString>
#include <functional>

class DesktopWindow;
class FolderItem;
class Timer;

// What the application object reaches of the windows. The window modules sit above this one,
// so they fill these entries in (each through its Link function); tests may replace any entry.
struct AppWindowLinks {
    // The windows, each created on first use (hidden, except the main window).
    std::function<DesktopWindow*()> WinMain;
    std::function<DesktopWindow*()> WinLog;
    std::function<DesktopWindow*()> WinBatch;
    std::function<DesktopWindow*()> WinRegl;
    // The batch window if it has been made, nullptr before: for what only keeps it up to date.
    std::function<DesktopWindow*()> WinBatchIfBuilt;

    // Main window.
    std::function<bool()> DrapSyncEnab;
    std::function<void(const FolderItem& item)> ActButtSource;
    std::function<void(const FolderItem& item)> ActButtCible;
    std::function<void()> ActButtSync;
    std::function<void()> FaireArretUrg;
    std::function<void()> QuitOnSignal;
    std::function<void(const QString& method, const QString& url, int timeoutSeconds)> SendVerMaJ;
    std::function<Timer*()> TimerAddTxtTrash;

    // Batch window.
    std::function<bool()> DrapBatchEnab;
    std::function<void()> ActButtBatchSync;

    // Log window.
    std::function<void()> EcrEdFieldLog;

    // Modal windows: shown modally, return when closed.
    std::function<void()> ShowModalWinPrefs;
    std::function<void()> ShowModalWinInfos;
};

// The links in force (filled by the window modules on first use).
AppWindowLinks& AppWindows();

// Defined by the window modules: each fills its own entries.
void LinkWinMain(AppWindowLinks& links);
void LinkWinRegl(AppWindowLinks& links);
void LinkWinLog(AppWindowLinks& links);
void LinkWinBatch(AppWindowLinks& links);
void LinkWinPrefs(AppWindowLinks& links);
void LinkWinInfos(AppWindowLinks& links);
