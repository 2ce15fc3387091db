/*
 * Tells whether the caller runs on the application object's thread, and queues callables as Qt
 * events whose exceptions stop at the queued call.
 */
#include "core/MainThread.h"

#include "core/Event.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void PostToMainThread(std::function<void()> fn, QObject* context) {
    QObject* target = context ? context : QCoreApplication::instance();
    // With neither a context nor an application object there is nothing to queue on, so fn is
    // dropped.
    if (!target) return;
    QMetaObject::invokeMethod(
        target,
        [fn = std::move(fn)] {
            try {
                fn();
            } catch (const std::exception& e) {
                ReportUnhandledException("queued call", &e);
            } catch (...) {
                ReportUnhandledException("queued call", nullptr);
            }
        },
        Qt::QueuedConnection);
}
