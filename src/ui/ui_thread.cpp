/*
 * Runs UI callbacks under guard(), which logs and swallows any exception, and schedules closures
 * on the UI thread through a context object. post_after picks a queued call, a timer, or a queued
 * hop to that thread that then starts the timer. Link serialises posting against detach() with a
 * mutex.
 */
#include "ui/ui_thread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <cassert>

#include "storage/applog.h"

namespace ostrel::ui {

bool guard(const std::function<void()>& fn) {
    try {
        // catch (...) takes every exception type, so none unwinds into Qt's event loop.
        fn();
        return true;
    } catch (...) {
        applog::log_exception("root", spdlog::level::err, "Exceção em callback Qt", std::current_exception());
        return false;
    }
}

std::function<void()> guarded(std::function<void()> fn) {
    return [fn = std::move(fn)] { guard(fn); };
}

void post_after(QObject* context, int delay_ms, std::function<void()> fn) {
    // The guarded pointer is checked when the closure runs, so a context deleted in the meantime
    // drops fn.
    QPointer<QObject> target(context);
    auto run = [target, fn = std::move(fn)] {
        if (target) guard(fn);
    };
    if (delay_ms <= 0) {
        // The call is queued even on the UI thread, so fn never runs inside its caller.
        QMetaObject::invokeMethod(context, run, Qt::QueuedConnection);
        return;
    }
    if (QThread::currentThread() == context->thread()) {
        QTimer::singleShot(delay_ms, context, run);
        return;
    }
    // Timers belong to the UI thread: hop there first when called from a worker.
    QMetaObject::invokeMethod(
        context, [context, delay_ms, run] { QTimer::singleShot(delay_ms, context, run); }, Qt::QueuedConnection);
}

void Link::post(std::function<void()> fn) {
    // The lock is held while posting, so a detach() from another thread either ends before this
    // call, which then drops fn, or waits until fn is posted.
    std::lock_guard lock(mutex_);
    if (target_ != nullptr) ui::post(target_, std::move(fn));
}

void Link::detach() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
}

bool on_ui_thread() {
    auto* app = QCoreApplication::instance();
    // Returns false before a QCoreApplication exists.
    return app != nullptr && QThread::currentThread() == app->thread();
}

// Does nothing in builds with NDEBUG defined.
void assert_ui_thread() { assert(on_ui_thread()); }

}  // namespace ostrel::ui
