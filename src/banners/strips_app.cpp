// App operations of the strips below the header: the holiday and weekend strips, the
// operator notices and the version announcement.
#include "app/app.h"
#include "app/worker.h"
#include "banners/market_strips.h"
#include "banners/notice_area.h"
#include "banners/update_strip.h"
#include "relay/relay_api.h"
#include "util/text.h"

namespace ostrel {

// A notice event replaces the notice payload. A version event with null data becomes an empty
// object, which announced_latest reads as "" and is_update_available rejects, so nothing is shown.
void App::register_strip_handlers() {
    using namespace feed::events;
    on_event(NOTICE, [this](const feed::FeedEvent& e) { strips().notices().set_payload(e.data); });
    on_event(VERSION,
             [this](const feed::FeedEvent& e) { _maybe_show_update(e.data.is_null() ? Json::object() : e.data); });
}

// ---- holidays and weekends

void App::_banner_loop() {
    // One call starts a repeating cycle: the holidays are fetched in the background, the weekend
    // strip is redrawn at once, and the next round is posted after timing_.banner_every_ms.
    _check_holidays_async();
    _render_weekend_banner();
    ui::post_after(this, timing_.banner_every_ms, [this] { _banner_loop(); });
}

void App::_check_holidays_async() {
    // The relay host is read on the UI thread and captured by value, so the worker never touches
    // the configuration.
    const std::string relay = field_text(conf_->snapshot(), "relay_host");
    ui::run_worker(
        link_.get(), "holidays", [relay] { return feed::fetch_holidays(relay); },
        [this](const std::optional<Json>& reply) { _render_holiday_banner(reply); });
}

void App::_render_holiday_banner(const std::optional<Json>& reply) {
    strips().holiday().render(reply, _has_financial_active());
}

void App::_dismiss_holiday() { strips().holiday().dismiss(); }

void App::_render_weekend_banner() {
    const auto now = iso_time::now();
    // Uses feed_.local_offset when one is set, otherwise the machine's own zone.
    const auto today = feed_.local_offset ? iso_time::local_today(now, feed_.local_offset) : iso_time::local_date(now);
    strips().weekend().render(iso_time::format_date(today), _has_financial_active());
}

void App::_dismiss_weekend() { strips().weekend().dismiss(); }

// The weekend strip is redrawn at once, and the holiday strip only when its fetch returns.
void App::_refresh_market_strips() {
    _render_weekend_banner();
    _check_holidays_async();
}

// ---- operator notices

void App::_render_notices() { strips().notices().render(); }

void App::_dismiss_notice(const Json& id) { strips().notices().dismiss(id); }

void App::_tick_countdowns() { strips().notices().tick(iso_time::now()); }

// ---- version announcement

void App::_check_version_async() {
    const std::string relay = field_text(conf_->snapshot(), "relay_host");
    // The result does not come back through a UI-thread callback (nullptr). The worker queues a
    // VERSION event, which the handler registered above then shows; a failed fetch, an empty
    // optional, queues nothing.
    ui::run_worker(
        link_.get(), "version-check",
        [relay, queue = queue_] {
            if (auto reply = feed::fetch_version(relay)) {
                queue->put(feed::make_event(feed::events::VERSION, std::move(*reply)));
            }
        },
        nullptr);
}

void App::_maybe_show_update(const Json& announcement) { strips().update().maybe_show(announcement); }

void App::_open_update_url() { strips().update().open_url(); }

void App::_dismiss_update() { strips().update().dismiss(); }

}  // namespace ostrel
