// The event pump: drains the queue on the UI thread and routes each event to the feature
// that owns it; the news path (feed, announcer, journal); status rendering. While events
// come it passes every 200 ms; an empty queue lets it sleep until the next put wakes it,
// no sooner than 200 ms after the last pass began.
#include <algorithm>
#include <chrono>
#include <utility>

#include "app/app.h"
#include "app/main_window.h"
#include "audio/announcer.h"
#include "banners/strips_controller.h"
#include "feedview/feed_controller.h"
#include "i18n/i18n.h"
#include "notify/notify_controller.h"
#include "session/session_controller.h"
#include "ui/ui_thread.h"

namespace ostrel {

namespace {

// A pass ends after this long so a burst never freezes the window; the next one
// starts at once.
constexpr auto PUMP_PASS_BUDGET = std::chrono::milliseconds(30);

}  // namespace

void App::start_pump() {
    queue_->on_first_put([link = link_.get(), this] { link->post([this] { wake_pump(); }); });
    arm_pump(timing_.poll_ms);
}

// A put found the queue empty. A pass already coming (or running: a modal dialog inside
// one runs the loop) takes the event.
void App::wake_pump() {
    if (pump_armed_) return;
    using namespace std::chrono;
    const auto since = duration_cast<milliseconds>(steady_clock::now() - pass_started_).count();
    arm_pump(static_cast<int>(std::clamp<long long>(timing_.poll_ms - since, 0, timing_.poll_ms)));
}

void App::arm_pump(int delay_ms) {
    if (window_.get() == nullptr) return;
    pump_armed_ = true;
    ui::post_after(window_.get(), delay_ms, [this] { poll_queue(); });
}

void App::poll_queue() {
    pass_started_ = std::chrono::steady_clock::now();
    // An error in one event abandons the rest of the pass (logged by the guard); the
    // events still queued wait for the next pass.
    bool more = false;
    ui::guard([this, &more] { more = poll_once(PUMP_PASS_BUDGET); });
    if (more) {
        arm_pump(0);
    } else if (queue_->size() > 0) {
        arm_pump(timing_.poll_ms);
    } else {
        pump_armed_ = false;  // the next put wakes it
    }
}

bool App::poll_once(std::chrono::milliseconds budget) {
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

// The routing table: each event kind to the feature that owns it.
void App::register_handlers() {
    using namespace feed::events;
    on_event(NEWS, [this](const feed::FeedEvent& e) { route_news(e); });
    on_event(NEWS_BOOT, [this](const feed::FeedEvent& e) { route_news(e); });
    on_event(STATUS, [this](const feed::FeedEvent& e) { render_feed_status(e); });
    on_event(QUOTE, [this](const feed::FeedEvent& e) {
        if (!prefs_.switches().hide_quotes) feed_->insert_quote(e.data);
        journal_->log_quote(e.data);
    });
    on_event(BOOT_DONE, [this](const feed::FeedEvent&) { feed_->boot_done(); });
    on_event(TOKEN_EXPIRED, [this](const feed::FeedEvent&) { session_->on_token_expired(); });
    on_event(NOTICE, [this](const feed::FeedEvent& e) { strips_->set_notices(e.data); });
    on_event(VERSION, [this](const feed::FeedEvent& e) { strips_->maybe_show_update(e.data); });
}

// The feed draws what its gate admits; a live item it drew is then announced; every new
// item is journalled, drawn or not.
void App::route_news(const feed::FeedEvent& event) {
    const bool live = event.is(feed::events::NEWS);
    const feed::NewsItem item(event.data);  // its fields read here, once, for every step below
    const auto arrival = feed_->take_news(item, live);
    if (!arrival.fresh) return;
    if (arrival.drawn && live) {
        announcer_->announce(item, arrival.headline);
        notify_->on_live_item(item, arrival.headline);
    }
    journal_->log_news(item);
}

void App::render_feed_status(const feed::FeedEvent& event) {
    if (event.msg) {
        const auto& msg = *event.msg;
        // Anything but connected or a first connection under way is trouble: a lost
        // stream, a refusing proxy, an error.
        using feed::Connection;
        const Connection state = msg.key == "status.connected"    ? Connection::connected
                                 : msg.key == "status.connecting" ? Connection::connecting
                                                                  : Connection::trouble;
        set_conn_status(msg, state);
    } else {
        set_conn_status(feed::StatusMessage{}, feed::Connection::none);  // a status without a message shows nothing
    }
}

void App::set_conn_status(const feed::StatusMessage& msg, feed::Connection state) {
    window_->show_connection(msg, state);
    notify_->set_connection(state);
}

void App::set_conn_status(const std::string& key, feed::Connection state) {
    set_conn_status(feed::StatusMessage{key, nullptr}, state);
}

}  // namespace ostrel
