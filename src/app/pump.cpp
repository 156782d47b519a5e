// The event pump: drains the queue every 200 ms on the UI thread and routes each
// event; the news path (de-duplication, threshold, gates, journal); status rendering.
#include <chrono>
#include <utility>

#include <QLabel>
#include <QLineEdit>

#include "app/app.h"
#include "app/main_window.h"
#include "app/ui_thread.h"
#include "app/widgets.h"
#include "feedview/reader_place.h"
#include "feedview/tagged_text.h"
#include "i18n/i18n.h"
#include "banners/strips_controller.h"
#include "relay/session_controller.h"
#include "selection/selection_controller.h"
#include "update/update_controller.h"
#include "util/text.h"

namespace ostrel {

namespace {

// A pass ends after this long so a burst never freezes the window; the next one
// starts at once.
constexpr auto PUMP_PASS_BUDGET = std::chrono::milliseconds(30);

}  // namespace

void App::_poll_queue() {
    // An error in one event abandons the rest of the pass (logged by the guard); the
    // events still queued wait for the next pass, which is always armed.
    bool more = false;
    ui::guard([this, &more] { more = _poll_once(PUMP_PASS_BUDGET); });
    ui::post_after(window_.get(), more ? 0 : timing_.poll_ms, [this] { _poll_queue(); });
}

bool App::_poll_once(std::chrono::milliseconds budget) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    while (auto event = queue_->try_take()) {
        auto handler = handlers_.find(event->type);
        if (handler != handlers_.end()) handler->second(*event);  // unknown kinds are ignored
        if (duration_cast<milliseconds>(steady_clock::now() - start) >= budget) return queue_->size() > 0;
    }
    return false;
}

void App::on_event(feed::EventKind kind, EventHandler handler) {
    handlers_[std::string(kind.name)] = std::move(handler);
}

void App::register_core_handlers() {
    using namespace feed::events;
    on_event(NEWS, [this](const feed::FeedEvent& e) { news_path(e); });
    on_event(NEWS_BOOT, [this](const feed::FeedEvent& e) { news_path(e); });
    on_event(STATUS, [this](const feed::FeedEvent& e) { _render_feed_status(e); });
    on_event(QUOTE, [this](const feed::FeedEvent& e) {
        _insert_quote(e.data);
        journal_->log_quote(e.data);
    });
    on_event(TOKEN_EXPIRED, [this](const feed::FeedEvent&) { session_->on_token_expired(); });
    on_event(BOOT_DONE,
             [this](const feed::FeedEvent&) { window_->reader->arrived(std::exchange(feed_.boot_drawn, 0)); });
}

void App::register_strip_handlers() {
    using namespace feed::events;
    on_event(NOTICE, [this](const feed::FeedEvent& e) { strips_->set_notices(e.data); });
    on_event(VERSION, [this](const feed::FeedEvent& e) {
        strips_->maybe_show_update(e.data.is_null() ? Json::object() : e.data);
    });
}

void App::register_update_handlers() {
    using namespace feed::events;
    on_event(UPDATE_INFO, [this](const feed::FeedEvent& e) { update_->on_update_info(e.data); });
    on_event(UPDATE_READY, [this](const feed::FeedEvent& e) { update_->on_update_ready(e.data); });
}

int App::impact_threshold() const {
    auto value = parse_whole_number(ui::ss(window_->impact_entry->text())).value_or(0);
    return static_cast<int>(std::clamp(value, -1'000'000LL, 1'000'000LL));
}

void App::news_path(const feed::FeedEvent& event) {
    const feed::NewsItem& item = event.data;
    if (!item.is_object()) return;  // a data line whose JSON is not a record (null too)
    if (!feed_.remember_hash(feed::news_hash(item))) return;
    const bool silent = event.is(feed::events::NEWS_BOOT);
    if (selection_->admits(item) && feed::impact_of(item) >= impact_threshold()) {
        _insert_news(item, silent);
        if (silent) ++feed_.boot_drawn;
    }
    journal_->log_news(item);
}

void App::_render_feed_status(const feed::FeedEvent& event) {
    if (event.msg) {
        const auto& msg = *event.msg;
        _set_conn_status(i18n::t_json(msg.key, msg.vars), msg.key == "status.connected" ? "connected" : "");
    } else {
        _set_conn_status("", "");  // a status without a message shows nothing
    }
}

void App::_set_conn_status(const std::string& msg, const std::string& kind) {
    window_->show_connection(ui::qs(msg), kind);
}

}  // namespace ostrel
