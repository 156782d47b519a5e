#pragma once
// The window's clock: a tick each second while the window shows, at the turn of the
// second. Hidden (in the tray) or minimised it stops, and the window's return ticks it at
// once. UI thread only.
#include <QObject>
#include <QTime>
#include <functional>

class QWidget;

namespace ostrel::banners {

class WindowClock : public QObject {
  public:
    using TickFn = std::function<void(const QTime& now)>;

    // A child of `parent`, watching `window`, which outlives it.
    WindowClock(QWidget& window, TickFn tick, QObject* parent);

    // The first tick after `first_ms`, then one each second.
    void start(int first_ms);
    // Stopped while the window is hidden or minimised.
    bool paused() const { return paused_; }
    // The next tick after max(50, 1000 - ms into the second).
    static int rearm_delay(int ms_into_second);

  private:
    bool shows() const;
    void tick();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget& window_;
    TickFn tick_;
    bool paused_ = false;
};

}  // namespace ostrel::banners
