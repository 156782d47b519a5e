/*
 * Ticks once per second, aligned to the turn of the second, through a chain of post_after calls
 * that each tick re-arms. When a tick finds the window hidden or minimised, it sets `paused_` and
 * ends the chain. The event filter on the window restarts it on a Show or WindowStateChange event
 * that finds the window showing again.
 */
#include "banners/window_clock.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

#include "ui/ui_thread.h"

namespace ostrel::banners {

WindowClock::WindowClock(QWidget& window, TickFn tick, QObject* parent)
    : QObject(parent), window_(window), tick_(std::move(tick)) {
    window_.installEventFilter(this);
}

void WindowClock::start(int first_ms) {
    ui::post_after(this, first_ms, [this] { tick(); });
}

// Example: 930 ms into a second gives 70 ms. At 980 ms, the 20 ms is raised to 50, so that tick
// lands 30 ms into the next second.
int WindowClock::rearm_delay(int ms_into_second) { return std::max(50, 1000 - ms_into_second); }

bool WindowClock::shows() const { return window_.isVisible() && !window_.isMinimized(); }

bool WindowClock::eventFilter(QObject* watched, QEvent* event) {
    const bool shown = event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange;
    // The event's type first: a window being destroyed still sends events (its children
    // leaving).
    if (shown && paused_ && watched == &window_ && shows()) {
        paused_ = false;
        // Only a paused clock is restarted here, so a second chain of ticks never starts beside a
        // running one.
        ui::guard([this] { tick(); });
    }
    return QObject::eventFilter(watched, event);
}

void WindowClock::tick() {
    if (!shows()) {
        // Ends the post_after chain; from here only the event filter starts it again.
        paused_ = true;
        return;
    }
    const QTime now = QTime::currentTime();
    tick_(now);
    ui::post_after(this, rearm_delay(now.msec()), [this] { tick(); });
}

}  // namespace ostrel::banners
