#pragma once
// The strips below the header: the holiday and weekend strips (shown only while the
// selection is financial), the operator notices, and the version announcement with the
// version check. The six-hourly loop re-checks the holidays and redraws the weekend strip.
// UI thread only; the workers' results come back here on the UI thread (ui::run_worker).
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/ui_thread.h"
#include "util/iso_time.h"
#include "util/json.h"

class QWidget;

namespace ostrel::config {
class Store;
}

namespace ostrel::banners {

class Strips;
class WindowClock;

class StripsController : public QObject {
  public:
    // Whether the selection in force is financial (the market strips show only then).
    using FinancialFn = std::function<bool()>;

    StripsController(Strips& strips, std::shared_ptr<config::Store> conf, FinancialFn financial_active, int banner_every_ms);

    Strips& strips() const { return strips_; }
    // The calendar's clock: the local "today" of the weekend strip (empty: the machine's zone).
    void set_local_offset(iso_time::OffsetFn offset_of) { local_offset_ = std::move(offset_of); }

    // ---- holidays and weekends
    void banner_loop();
    void check_holidays_async();
    void render_holiday_banner(const std::optional<Json>& reply);
    void render_weekend_banner();
    // The financial gate may have changed (topics ticked, taxonomy arrived): both market
    // strips are drawn again.
    void refresh_market_strips();

    // ---- operator notices
    void set_notices(const Json& payload);
    // ---- the window's clock: it shows the time through `show_time` and moves a notice's
    // countdown, while `window` shows (WindowClock), from `first_ms` on.
    void start_clock(QWidget& window, std::function<void(const QString& hh_mm_ss)> show_time, int first_ms);
    // Stopped while the window is hidden or minimised; false before the start.
    bool clock_paused() const;

    // ---- version announcement
    void check_version_async();
    // An announcement from the version check or the stream; null counts as empty.
    void maybe_show_update(const Json& announcement);
    void dismiss_update();

    // Every strip's texts again in the active language.
    void relabel();

  private:
    Strips& strips_;
    std::shared_ptr<config::Store> conf_;
    FinancialFn financial_active_;
    int banner_every_ms_;
    iso_time::OffsetFn local_offset_;
    WindowClock* clock_ = nullptr;  // a child
    ui::OwnedLink link_{this};
};

}  // namespace ostrel::banners
