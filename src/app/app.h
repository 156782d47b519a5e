#pragma once
// The one application object: runs the start-up sequence and the routing table, holds
// one member per feature, and offers the client's operations. Each feature's state and
// each window's widgets live in types of the feature's own folder; the operations are
// defined there too (the pump in app/pump.cpp, the feed in feedview/feed_render.cpp, ...).
// Only the UI thread touches it; workers reach it through the link and the shared parts.
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/event_queue.h"
#include "app/main_window.h"
#include "app/switches.h"
#include "app/themes.h"
#include "app/ui_thread.h"
#include "app/widgets.h"
#include "feedview/feed_state.h"
#include "feedview/text_tags.h"
#include "relay/credentials.h"
#include "relay/records.h"
#include "relay/stream.h"
#include "selection/selection.h"
#include "selection/selection_windows.h"
#include "storage/config.h"
#include "storage/journal.h"
#include "util/iso_time.h"

class QLabel;

namespace ostrel::feedview {
class SearchController;
class TaggedTextView;
class Zoom;
}  // namespace ostrel::feedview
namespace ostrel::update {
class UpdateController;
}
namespace ostrel::banners {
class StripsController;
}
namespace ostrel::relay {
class SessionController;
}

namespace ostrel {

// Timing of the UI timers (milliseconds) and of the stream thread; tests shorten them.
struct AppTiming {
    int poll_ms = 200;
    int clock_first_ms = 1000;
    int banner_first_ms = 800;
    int banner_every_ms = 21'600'000;  // six hours
    int tags_first_ms = 900;           // the one taxonomy fetch of the run
    feed::StreamOptions stream = {};
    std::string executable;  // what the self-update checks and replaces; empty: the running one
};

class App : public QObject {
  public:
    using Timing = AppTiming;

    // Runs the start-up sequence. `config_path` defaults to config.json in the data
    // directory.
    explicit App(std::string config_path = config::default_path(), Timing timing = {});
    ~App() override;

    // Enters the UI loop; returns when the main window has been closed.
    int run();

    // ---- event queue and dispatch (app/pump.cpp)
    // The routing table: each event kind to the handler of the feature that owns it.
    using EventHandler = std::function<void(const feed::FeedEvent&)>;
    void on_event(feed::EventKind kind, EventHandler handler);
    void _poll_queue();
    // One pass of the pump, without re-arming, ending after `budget`; true when events remain.
    bool _poll_once(std::chrono::milliseconds budget = std::chrono::milliseconds::max());
    void _render_feed_status(const feed::FeedEvent& event);
    void _set_conn_status(const std::string& msg, const std::string& kind);

    // ---- main window, themes and toolbar (app/main_window.cpp, app/switches.cpp)
    void _build_ui();
    void _apply_theme();
    void _toggle_alarm();
    void _update_alarm_btn();
    void _toggle_voice();
    void _update_voice_btn();
    void _toggle_theme();
    void _on_impact_change();
    void _toggle_log_text();
    void _update_log_text_btn();
    void _toggle_log_excel();
    void _update_log_excel_btn();
    void _tick_clock();
    void _set_window_icon();
    // Run-time clock re-arm rule: next tick after max(50, 1000 - ms into the second).
    static int clock_rearm_delay(int ms_into_second);

    // ---- language (i18n/lang_switch.cpp)
    void _on_lang_change(const std::string& code);

    // ---- feed rendering (feedview/feed_render.cpp)
    void _configure_feed_tags();
    void _insert_news(const feed::NewsItem& item, bool silent = false);
    void _insert_quote(const feed::QuoteItem& item);
    void _trim_feed();
    void _prune_articles();
    void _clear_feed();
    void _rebuild_feed();
    void _update_count_label();

    // ---- article actions (feedview/article_actions.cpp)
    using FetchDone = std::function<void(std::optional<std::string> text)>;
    void _bind_action(const std::string& tag, std::function<void()> fn);
    void _relabel_action(const std::string& tag, const std::string& new_text);
    void _toggle_article(int n);
    void _fetch_article_async(int n, FetchDone then);
    void _insert_body(int n);
    void _collapse_article(int n);
    void _toggle_read(int n);
    void _start_read(int n);
    // Watches the reading that the entry `entry_id` (under n) started, every 400 ms.
    void _watch_reading(int n, std::uint64_t entry_id);
    void _copy_share_link(const std::string& hash, const std::string& tag);

    // ---- topics and filters (selection/topics_app.cpp)
    void _apply_topics_taxonomy(const Json& tax);
    void _check_tags_async();
    void _on_tags_loaded(const Json& tax);
    void _open_topics();
    void _on_topic_toggle(const std::string& tid, bool ticked);
    void _open_filters();
    bool _topic_allows(const feed::NewsItem& item) const;
    bool _item_financial(const feed::NewsItem& item) const;
    bool _has_financial_active() const;
    // The saved filters as the filters window edits them: change `filters()`, then
    // persist (sanitised, stored and saved) and rebuild the feed.
    Json& filters() { return selection_.filters; }
    void _persist_filters();

    // ---- the controllers
    banners::StripsController& strips_controller() const { return *strips_; }
    relay::SessionController& session() const { return *session_; }
    feedview::SearchController& search() const { return *search_; }
    feedview::Zoom& zoom() const { return *zoom_; }
    banners::Strips& strips() const { return *window_->strips; }

    // ---- the features, for the parts of the client that are not App operations, and tests
    EventQueue& queue() { return *queue_; }
    config::Store& conf() { return *conf_; }
    logger::Journal& journal() { return *journal_; }
    QWidget* root() const { return window_.get(); }
    const MainWindow& widgets() const { return *window_; }
    std::string lang() const;
    const std::string& theme() const { return theme_.name; }
    const themes::Palette& colors() const { return *theme_.colors; }
    const Switches& switches() const { return switches_; }
    const feedview::FeedState& feed_state() const { return feed_; }
    const selection::Selection& selection() const { return selection_; }
    const selection::SelectionWindows& selection_windows() const { return selection_windows_; }
    // Time zone used for the times shown in the feed and the search results (tests).
    void set_local_offset(iso_time::OffsetFn offset_of);

  private:
    void register_core_handlers();
    void register_strip_handlers();
    void register_update_handlers();
    void news_path(const feed::FeedEvent& event);
    int impact_threshold() const;
    void save_switch(const char* key, bool value);
    // The journal switches of the status bar: one flipped and saved, and each drawn
    // with its text and colour for its state.
    void toggle_journal_switch(bool& on, const char* key);
    void paint_journal_switch(QLabel& label, bool on, const char* on_key, const char* off_key);
    bool article_in(feedview::TextRange range) const;
    void draw_actions(int n, const std::string& hash, const std::string& pfx, const std::string& headline,
                      const std::string& summary);
    void announce_news(const feed::NewsItem& item, const std::string& headline);
    bool keep_fetched(ArticleEntry& entry, const std::optional<std::string>& text, const std::string& tag,
                      const char* idle_key);
    feed::Credentials credentials_or_config() const;

    // Shared with worker threads, which may outlive this object.
    Timing timing_;
    std::shared_ptr<config::Store> conf_;
    std::shared_ptr<EventQueue> queue_;
    std::shared_ptr<feed::SharedCredentials> creds_;
    ui::OwnedLink link_;  // detached on every way out, a throwing constructor included
    std::unordered_map<std::string, EventHandler> handlers_;

    // One member per feature.
    themes::Theme theme_;
    Switches switches_;
    std::unique_ptr<logger::Journal> journal_;
    selection::Selection selection_;
    selection::SelectionWindows selection_windows_;
    feedview::FeedState feed_;
    // The controllers: each built with what it uses, after the window.
    std::unique_ptr<update::UpdateController> update_;
    std::unique_ptr<banners::StripsController> strips_;
    std::unique_ptr<relay::SessionController> session_;
    std::unique_ptr<feedview::Zoom> zoom_;  // before the search, which keeps a pointer to it
    std::unique_ptr<feedview::SearchController> search_;
    ui::OwnedWindow<MainWindow> window_;  // last: goes first, with every widget callback
};

}  // namespace ostrel
