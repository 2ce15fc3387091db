#pragma once

#include "core/RunLife.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>

// The file manager's scripted copy: copies an item (file, folder or link) into a folder under its
// own name on a helper thread, with a deadline. The result is one of
//   "Realise"              the copy is complete,
//   "Err n° N"             it failed with errno N (nothing is left behind),
//   a text beginning "Annule"  the deadline passed or stop was set (nothing is left behind).
class DeadlineCopy {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static QString Run(const QString& sourceNativePath, const QString& destinationFolderNativePath,
                       double timeoutSeconds);
    // stop (may be null) ends the copy early; clock replaces the steady clock for the deadline.
    static QString Run(const QString& sourceNativePath, const QString& destinationFolderNativePath,
                       double timeoutSeconds, const StopFlag* stop, const Clock& clock);

    // Runs at each piece of work of a copy, on the copying thread; empty in the program. Tests
    // act in the middle of a copy through it.
    static inline std::function<void()> OnPiece;

    static QString Done();
    static QString Stopped();
    static QString TimedOut();
};
