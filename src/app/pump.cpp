// The event pump: drains the queue every 200 ms on the UI thread and routes each
// event; the news path (de-duplication, threshold, gates, journal); status rendering.
#include <QLabel>
#include <QLineEdit>

#include "app/app.h"
#include "app/main_window.h"
#include "app/ui_thread.h"
#include "app/widgets.h"
#include "feedview/tagged_text.h"
#include "i18n/i18n.h"
#include "selection/filters.h"
#include "util/text.h"

namespace ostrel {

void App::_poll_queue() {
    // An error in one event abandons the rest of the pass (logged by the guard); the
    // events still queued wait for the next pass, which is always armed.
    ui::guard([this] { _poll_once(); });
    ui::post(this, [this] { _poll_queue(); }, timing_.poll_ms);
}

void App::_poll_once() {
    while (auto event = queue_->try_take()) {
        auto handler = handlers_.find(event->type);
        if (handler != handlers_.end()) handler->second(*event);  // unknown kinds are ignored
    }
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
    on_event(TOKEN_EXPIRED, [this](const feed::FeedEvent&) { _on_token_expired(); });
    on_event(BOOT_DONE, [this](const feed::FeedEvent&) { window_->feed->scroll_to_end(); });
}

int App::impact_threshold() const {
    auto value = parse_whole_number(ui::ss(window_->impact_entry->text())).value_or(0);
    return static_cast<int>(std::clamp(value, -1'000'000LL, 1'000'000LL));
}

void App::news_path(const feed::FeedEvent& event) {
    static const Json empty_record = Json::object();
    const feed::NewsItem& item = event.data.is_null() ? empty_record : event.data;
    if (!item.is_object()) return;  // a data line whose JSON is not a record
    if (!feed_.remember_hash(feed::news_hash(item))) return;
    const bool silent = event.is(feed::events::NEWS_BOOT);
    if (_topic_allows(item) && feed::impact_of(item) >= impact_threshold() &&
        filters::matches(item, selection_.filters)) {
        _insert_news(item, silent);
    }
    journal_->log_news(item);
}

void App::_render_feed_status(const feed::FeedEvent& event) {
    if (event.msg) {
        const auto& msg = *event.msg;
        _set_conn_status(i18n::t_json(msg.key, msg.vars), msg.key == "status.connected" ? "connected" : "");
    } else {
        _set_conn_status(text_of(event.data), "");
    }
}

void App::_set_conn_status(const std::string& msg, const std::string& kind) {
    window_->lbl_status->setText(ui::qs(msg));
    std::string fg = kind == "connected" ? themes::CONNECTED_FG
                     : kind == "expired" ? themes::EXPIRED_FG
                                         : theme_.colors->fg_dim;
    ui::set_colors(window_->lbl_status, fg, theme_.colors->header_bg);
}

}  // namespace ostrel
