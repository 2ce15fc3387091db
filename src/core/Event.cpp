/*
 * Keeps the process-wide handler for exceptions that escape an Event, and builds an IOException
 * from an errno value. Event's call operator catches and reports here; with no handler installed,
 * a warning is logged.
 */
#include "core/Event.h"
#include "core/Exceptions.h"

#include <QDebug>
#include <cstring>
#include <mutex>

namespace {
std::mutex g_handlerMutex;
UnhandledExceptionHandler g_handler;
}  // namespace

void SetUnhandledExceptionHandler(UnhandledExceptionHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    g_handler = std::move(handler);
}

void ReportUnhandledException(const char* where, const std::exception* e) noexcept {
    try {
        // Called on a copy, outside the lock, so a handler may install another without deadlocking
        // on the mutex.
        UnhandledExceptionHandler h;
        {
            std::lock_guard lock(g_handlerMutex);
            h = g_handler;
        }
        if (h) {
            h(where, e);
            return;
        }
        qWarning("Unhandled exception in %s: %s", where, e ? e->what() : "unknown exception");
    } catch (...) {
    }
}

IOException IOErrorFromErrno(int err, const QString& context) {
    return IOException(context + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)), err);
}
