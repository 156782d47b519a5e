// The strips controller: the holiday and weekend strips, the operator notices and the
// version announcement.
#include "banners/strips_controller.h"

#include "banners/market_strips.h"
#include "banners/notice_area.h"
#include "banners/strips.h"
#include "banners/update_strip.h"
#include "banners/window_clock.h"
#include "relay/relay_api.h"
#include "storage/config.h"
#include "ui/worker.h"
#include "util/text.h"

namespace ostrel::banners {

// `strips_` is kept as a reference, so the Strips must outlive this controller.
StripsController::StripsController(Strips& strips, std::shared_ptr<config::Store> conf,
                                   FinancialFn financial_active, int banner_every_ms)
    : strips_(strips),
      conf_(std::move(conf)),
      financial_active_(std::move(financial_active)),
      banner_every_ms_(banner_every_ms) {}

// The weekend strip has no relabel of its own: re-rendering it for today rebuilds its text in the
// active language.
void StripsController::relabel() {
    render_weekend_banner();
    strips_.holiday().relabel();
    strips_.notices().relabel();
    strips_.update().relabel();
}

// ---- holidays and weekends

void StripsController::banner_loop() {
    // Each round posts the next one after banner_every_ms_, so a single call keeps the loop going.
    check_holidays_async();
    render_weekend_banner();
    ui::post_after(&strips_, banner_every_ms_, [this] { banner_loop(); });  // ends with the window
}

void StripsController::check_holidays_async() {
    // The relay host is read here on the UI thread and copied into the worker.
    const std::string relay = conf_->relay_host();
    ui::run_worker(
        link_.get(), "holidays", [relay] { return feed::fetch_holidays(relay); },
        [this](const std::optional<Json>& reply) { render_holiday_banner(reply); });
}

void StripsController::render_holiday_banner(const std::optional<Json>& reply) {
    // The financial gate is asked at each render. `financial_active_` must be set, since calling
    // an empty std::function throws.
    strips_.holiday().render(reply, financial_active_());
}


void StripsController::render_weekend_banner() {
    const auto now = iso_time::now();
    // An empty `local_offset_` falls back to the machine's zone.
    const auto today = local_offset_ ? iso_time::local_today(now, local_offset_) : iso_time::local_date(now);
    strips_.weekend().render(iso_time::format_date(today), financial_active_());
}


void StripsController::refresh_market_strips() {
    render_weekend_banner();
    check_holidays_async();
}

// ---- operator notices

void StripsController::set_notices(const Json& payload) { strips_.notices().set_payload(payload); }



// The clock is made a child of this controller, so it is deleted with it. Each tick shows the time
// and moves notice countdowns only while the notice area asks for ticks.
void StripsController::start_clock(QWidget& window, std::function<void(const QString&)> show_time, int first_ms) {
    clock_ = new WindowClock(
        window,
        [this, show_time = std::move(show_time)](const QTime& now) {
            // A 24-hour format with leading zeros, for example 09:05:07.
            show_time(now.toString(QStringLiteral("HH:mm:ss")));
            if (strips_.notices().wants_ticks()) strips_.notices().tick(iso_time::now());
        },
        this);
    clock_->start(first_ms);
}

// Before start_clock, `clock_` is null and the answer is false.
bool StripsController::clock_paused() const { return clock_ != nullptr && clock_->paused(); }

// ---- version announcement

void StripsController::check_version_async() {
    const std::string relay = conf_->relay_host();
    ui::run_worker(
        link_.get(), "version-check", [relay] { return feed::fetch_version(relay); },
        [this](const std::optional<Json>& reply) {
            // A failed fetch is dropped. Unlike the App path, the reply comes back here on the UI
            // thread and is shown directly.
            if (reply) maybe_show_update(*reply);
        });
}

void StripsController::maybe_show_update(const Json& announcement) {
    // A null announcement becomes an empty object, whose missing `latest` keeps the strip as it
    // is.
    strips_.update().maybe_show(announcement.is_null() ? Json::object() : announcement);
}


void StripsController::dismiss_update() { strips_.update().dismiss(); }

}  // namespace ostrel::banners
