#pragma once
// The one application object: owns the window, the configuration, the event queue and
// all per-run state. Only the UI thread touches it, except the sign-in fields, which
// the sign-in workers write under `signin_mutex_`. Its operations live in the folder
// of their feature (the pump in app/pump.cpp, the window in app/main_window.cpp, ...).
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <functional>
#include <unordered_map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/event_queue.h"
#include "app/themes.h"
#include "feedview/article_entry.h"
#include "feedview/tagged_text.h"
#include "relay/records.h"
#include "relay/stream.h"
#include "storage/config.h"
#include "storage/journal.h"
#include "util/iso_time.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QWidget;

namespace ostrel::ui {
class ClickLabel;
class Link;
}

namespace ostrel {

// Timing of the UI timers (milliseconds) and of the stream thread; tests shorten them.
struct AppTiming {
    int poll_ms = 200;
    int clock_first_ms = 1000;
    feed::StreamOptions stream = {};
};

// The sign-in credentials of this run, written by the claim worker and read on the UI
// thread, under one mutex.
class Credentials {
public:
    struct Values {
        std::string token, jwt, device_id;
    };
    Values get() const;
    void set(Values values);

private:
    mutable std::mutex mutex_;
    Values values_;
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

    // ---- event queue and dispatch
    // The routing table: each event kind to the handler of the feature that owns it.
    using EventHandler = std::function<void(const feed::FeedEvent&)>;
    void on_event(const std::string& type, EventHandler handler);
    void _poll_queue();
    // One pass of the pump, without re-arming, ending after `budget`; true when events remain.
    bool _poll_once(std::chrono::milliseconds budget = std::chrono::milliseconds::max());
    void _render_feed_status(const feed::FeedEvent& event);
    void _set_conn_status(const std::string& msg, const std::string& kind);

    // ---- main window, themes and toolbar
    void _build_ui();
    void _apply_theme();
    void _configure_feed_tags();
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

    // ---- language
    void _on_lang_change(const std::string& code);

    // ---- sign-in and device binding
    static std::string _extract_token(const std::string& raw);
    std::string _resolve_jwt(const std::string& relay, const std::string& token);
    void _claim_and_start(const std::string& token, const std::string& device_id);
    void _fetch_me_async(const std::string& token, const std::string& device_id, const std::string& jwt);
    void _start_feed(const std::string& token, const std::string& device_id, const std::string& jwt);
    void _refresh_token_label();
    void _on_device_conflict();
    void _on_token_expired();
    std::string _ask_token();
    Credentials::Values credentials() const { return creds_->get(); }

    // ---- feed rendering (feedview/feed_render.cpp)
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
    void _copy_share_link(const std::string& hash, const std::string& tag);

    // ---- search window (feedview/search_window.cpp)
    void _show_search_help(bool show);
    void _run_search();
    void _open_search_window();
    void _close_search_window();
    void _set_search_status(const std::string& text);
    void _render_search_results(const std::string& q, const std::optional<Json>& reply);
    void _insert_search_item(feedview::TaggedTextView& view, const feed::NewsItem& item, int i);
    void _copy_share_from_results(const std::string& hash);

    // ---- topics and filters
    void _apply_topics_taxonomy(const Json& tax);
    bool _topic_allows(const feed::NewsItem& item) const;
    bool _item_financial(const feed::NewsItem& item) const;
    bool _has_financial_active() const;
    // The saved filters as the filters window edits them: change `filters()`, then
    // persist (sanitised, stored and saved) and rebuild the feed.
    Json& filters() { return selection_.filters; }
    void _persist_filters();

    // Accessors for the parts of the client that are not App operations, and tests.
    EventQueue& queue() { return *queue_; }
    config::Store& conf() { return *conf_; }
    QWidget* root() const { return root_; }
    const std::string& lang() const { return lang_; }
    const std::string& theme() const { return theme_; }
    const themes::Palette& colors() const { return *colors_; }

    // Widget handles of the main window.
    struct Widgets {
        QFrame* header = nullptr;
        QLabel* title = nullptr;
        QLabel* lbl_status = nullptr;
        QFrame* controls = nullptr;
        QLabel* lbl_impact = nullptr;
        QLineEdit* impact_entry = nullptr;
        QPushButton* btn_alarm = nullptr;
        QPushButton* btn_voice = nullptr;
        QPushButton* btn_topics = nullptr;
        QPushButton* btn_filters = nullptr;
        QComboBox* opt_lang = nullptr;
        QPushButton* btn_theme = nullptr;
        QPushButton* btn_clear = nullptr;
        QFrame* banner = nullptr;
        QLabel* banner_label = nullptr;
        QPushButton* btn_update_dismiss = nullptr;
        QPushButton* btn_update_dl = nullptr;
        QFrame* notice_box = nullptr;
        QFrame* holiday_box = nullptr;
        QFrame* weekend_box = nullptr;
        QLabel* weekend_label = nullptr;
        QPushButton* btn_weekend_dismiss = nullptr;
        QFrame* search_bar = nullptr;
        QLineEdit* search_entry = nullptr;
        QPushButton* btn_search = nullptr;
        QLabel* search_help = nullptr;
        QFrame* feed_frame = nullptr;
        feedview::TaggedTextView* feed = nullptr;
        QFrame* statusbar = nullptr;
        QLabel* lbl_token_info = nullptr;
        QLabel* lbl_clock = nullptr;
        QLabel* lbl_version = nullptr;
        QLabel* lbl_count = nullptr;
        ui::ClickLabel* lbl_log_text = nullptr;
        ui::ClickLabel* lbl_log_excel = nullptr;
    };
    const Widgets& widgets() const { return w_; }

    // The persisted switches of the toolbar and status bar.
    struct Switches {
        bool alarm = true;
        bool voice = false;
        bool log_text = true;
        bool log_excel = true;
    };
    const Switches& switches() const { return switches_; }

    // Per-run feed state.
    static constexpr size_t SEEN_CAP = 5000;
    struct FeedState {
        int news_count = 0;
        std::unordered_set<std::string> seen_hashes;
        std::deque<std::string> seen_order;
    };
    const FeedState& feed_state() const { return feed_; }

    // What the user selects: saved filters and topics.
    struct Selection {
        Json filters = Json::array();  // sanitised FilterRule records
        Json taxonomy = Json::array();
        std::vector<std::string> fin_ids;
        std::vector<std::string> selected;
    };
    const Selection& selection() const { return selection_; }

    logger::Journal& journal() { return *journal_; }

    // What the feed shows and remembers. All of it lives on the UI thread.
    static constexpr int FEED_MAX_LINES = 6000;
    static constexpr size_t FEED_ITEMS_CAP = 600;
    static constexpr size_t ARTICLES_CAP = 2000;   // registry size that triggers pruning
    static constexpr size_t ARTICLES_KEEP = 1500;  // newest entries kept by pruning
    struct FeedView {
        std::deque<feed::NewsItem> feed_items;  // remembered items, drawn or hidden, oldest first
        std::map<int, ArticleEntry> articles;   // article registry by item number
        std::uint64_t next_entry_id = 1;
        // The read-aloud action is drawn only when speech playback is available.
        bool speech_available = false;
        int fetches_in_flight = 0;
        iso_time::OffsetFn local_offset;  // empty: the machine's time zone
    };
    const FeedView& feed_view() const { return feed_view_; }
    // Time zone used for the times shown in the feed and the search results (tests).
    void set_local_offset(iso_time::OffsetFn offset_of) { feed_view_.local_offset = std::move(offset_of); }

    // The search results window and the search bar's help.
    struct SearchView {
        QPointer<QWidget> win;
        QPointer<QLabel> sum;
        QPointer<feedview::TaggedTextView> txt;
        std::string summary;             // the summary the share feedback returns to
        std::uint64_t latest_search = 0; // replies to older searches are dropped
        int help_generation = 0;         // a pending hide of the help is void once this moves
        int feedback_generation = 0;
        int in_flight = 0;
    };
    const SearchView& search_view() const { return search_; }

    // Run-time clock re-arm rule: next tick after max(50, 1000 - ms into the second).
    static int clock_rearm_delay(int ms_into_second);

private:
    void register_core_handlers();
    void news_path(const feed::FeedEvent& event);
    bool remember_hash(const std::string& hash);
    int impact_threshold() const;
    void relabel_texts();
    void save_switch(const char* key, bool value);
    void sign_in_at_start();

    // feed view
    void recolor_own_tags();
    void draw_actions(int n, const std::string& hash, const std::string& pfx, const std::string& headline,
                      const std::string& summary);
    void announce_news(const feed::NewsItem& item, const std::string& sentiment, int impact,
                       const std::string& headline);
    void announce_safely(const feed::NewsItem& item, const std::string& sentiment, int impact,
                         const std::string& headline);
    Credentials::Values credentials_or_config() const;
    void wire_search_bar();
    void create_search_window();

    Timing timing_;
    // Shared with worker threads, which may outlive this object.
    std::shared_ptr<config::Store> conf_;
    std::shared_ptr<EventQueue> queue_;
    std::shared_ptr<Credentials> creds_;
    std::shared_ptr<ui::Link> link_;
    std::shared_ptr<feed::StreamSlot> stream_ = std::make_shared<feed::StreamSlot>();  // one stream at a time
    std::unordered_map<std::string, EventHandler> handlers_;
    FeedState feed_;
    Selection selection_;
    std::unique_ptr<logger::Journal> journal_;
    FeedView feed_view_;
    SearchView search_;

    std::string theme_ = "light";
    const themes::Palette* colors_ = nullptr;
    std::string lang_ = "pt";
    Switches switches_;

    QPointer<QWidget> root_;
    Widgets w_;
};

}  // namespace ostrel
